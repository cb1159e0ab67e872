/*
 * Runs the intro screen: a large flower under a centred column of four text lines and two buttons,
 * drawn over the nebula background. build lays out the column and starts every element scaled up
 * and invisible. Once the nebula has finished, at once if it already had, startIntroSequence lands
 * the flower and reveals one element per stage on a timer. Get Started, by click or by Return,
 * records that the intro was seen and crosses over to an invitation view made by a factory in
 * Parts. Close shrinks and fades the content, then calls the terminate part. The nebula observer
 * and the key monitor exist only while the view is shown.
 */
#include "onboarding/IntroView.h"
#include "onboarding/InvitationView.h"
#include "Platform/AppTermination.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/SpringEasing.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/NebulaBackgroundView.h"
#include "theme/Animations.h"
#include "theme/ScaleEffect.h"
#include "theme/ScaleFadeTransition.h"
#include "voice/AudioManagerService.h"
#include "voice/AudioManagerServiceRecorder.h"
#include "widgets/FlowerAnimationView.h"
#include "theme/Notifications.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The flower's disc and the depth of its shadow, in points before the intro's scale.
constexpr qreal kFlowerDisc = 140;
// The shadow is added on both sides when the flower's size is worked out in build.
constexpr qreal kFlowerShadow = 8;
// The name under which every reveal, landing and closing value is set on ScaleEffect.
const QString kReveal = QStringLiteral("reveal");
// A Settings key written only by getStarted.
const QString kHasSeenIntro = QStringLiteral("hasSeenIntro");
constexpr int kSwitchMs = 300;
// The crossover's length in milliseconds and the scale the two views pass through.
constexpr qreal kSwitchScale = 0.95;

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and t = 0.5
    // takes alpha from 0.9 to 1.0 to 0.95.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// One line of the column, drawn in the overlay blend mode over the nebula.
class IntroText : public QWidget {
public:
    IntroText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QWidget(parent), m_text(text), m_color(color)
    {
        setFont(font);
        setAttribute(Qt::WA_TranslucentBackground);
        const QFontMetrics metrics(font);
        // Height and minimum width are set a little over the font's line height and the text's
        // advance, so the layout never clips the line.
        setFixedHeight(metrics.height() + 2);
        setMinimumWidth(metrics.horizontalAdvance(text) + 4);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Overlay blends the text with whatever is painted under it, which here shows through the
        // translucent background.
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_color;
};

// Get Started and Close: painted labels whose colours blend between rest and hover.
class IntroButton : public QAbstractButton {
public:
    IntroButton(const QString &text, QSize size, bool filled, std::function<void(bool)> onHover, QWidget *parent)
        : QAbstractButton(parent), m_filled(filled), m_onHover(std::move(onHover))
    {
        setText(text);
        setFixedSize(size);
        setFont(Fonts::system(14, QFont::Bold));
        setCursor(Qt::PointingHandCursor);
        // The button never takes keyboard focus; Return is handled by the view's key monitor.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        m_hover = new QVariantAnimation(this);
        m_hover->setDuration(150);
        m_hover->setEasingCurve(QEasingCurve::InOutQuad);
        // Progress runs from 0 at rest to 1 hovered, and every step repaints.
        connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toDouble();
            update();
        });
    }
    void animateHover(bool hovered)
    {
        // Restarts from the current progress, so leaving at 0.4 animates from 0.4 to 0 instead of
        // jumping to 1 first.
        m_hover->stop();
        m_hover->setStartValue(m_progress);
        m_hover->setEndValue(hovered ? 1.0 : 0.0);
        m_hover->start();
    }

protected:
    // Hover goes through the view's callback, setHover, which records the state and calls
    // animateHover back on this button.
    void enterEvent(QEnterEvent *) override { m_onHover(true); }
    void leaveEvent(QEvent *) override { m_onHover(false); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Color::textPrimary();
        QColor textColor;
        if (m_filled) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 24, 24);
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Overlay);
            // The filled button fades its fill from 90% white to the primary colour while its text
            // goes the other way, so the two colours swap on hover.
            painter.fillPath(shape, mix(white(0.9), primary, m_progress));
            painter.restore();
            textColor = mix(primary, white(1), m_progress);
        } else {
            // The plain button only moves its text from 80% white to the primary colour at 0.8
            // alpha.
            textColor = mix(white(0.8), QColor::fromRgbF(primary.redF(), primary.greenF(), primary.blueF(), 0.8), m_progress);
        }
        painter.setPen(textColor);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_filled;
    std::function<void(bool)> m_onHover;
    QVariantAnimation *m_hover;
    qreal m_progress = 0;
};
}

// Builds the real Parts: a recorder over the audio service, an invitation factory and a request to
// end the app. The other constructor takes any Parts.
IntroView::IntroView(BackgroundVisibilityManager *bgManager, AudioManagerService &audio,
                     const InvitationView::Services &invitation, QWidget *parent)
    : IntroView(bgManager,
                Parts{new AudioManagerServiceRecorder(audio),
                      [bgManager, invitation](QWidget *host) -> QWidget * { return new InvitationView(bgManager, invitation, host); },
                      [] { AppTermination::request(); }},
                parent)
{
}

IntroView::IntroView(BackgroundVisibilityManager *bgManager, Parts parts, QWidget *parent)
    : QWidget(parent), m_bgManager(bgManager), m_parts(std::move(parts))
{
    // A recorder without a parent gets this view as its parent and is deleted with it. One that
    // already has a parent keeps that owner.
    if (m_parts.audio && !m_parts.audio->parent())
        m_parts.audio->setParent(this);
    build();
}

IntroView::~IntroView()
{
    // An observer is registered only between showEvent and hideEvent or getStarted.
    if (m_observing)
        NotificationCenter::defaultCenter().removeObserver(m_nebulaObserver);
}

void IntroView::build()
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_stack = new QGridLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto *columnBox = new QWidget(m_content);
    // A fixed 800 × 600 box, centred in the content.
    columnBox->setFixedSize(800, 600);
    contentLayout->addWidget(columnBox, 0, Qt::AlignCenter);
    auto *column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The flower is centred on the height the text column leaves, but drawn whole: its
    // widget reaches as far as its petals (and their shadow) at the intro's scale, over the
    // column's edges, under the text and never in the way of a click.
    m_flowerHost = new QWidget(columnBox);
    m_flowerHost->installEventFilter(this);
    // Both filters lead to placeFlower when the host or the box is resized or moved.
    columnBox->installEventFilter(this);
    FlowerAnimationView::Options options;
    options.showBackground = false;
    options.isCompact = false;
    options.showButtons = false;
    options.showLabels = false;
    options.recordingSource = QStringLiteral("unknown");
    // 360/140 ≈ 2.571, so the 140-point disc is drawn 360 points across.
    options.scale = 360.0 / 140.0;
    options.alwaysExpanded = true;
    options.showShadow = false;
    options.onTap = [] {};
    options.onCanvasTap = [] {};
    options.onTranscriptTap = [] {};
    AudioRecorderInterface *audio = m_parts.audio;
    // The flower is a child of m_content rather than part of the column, so it can spread past the
    // box's edges. placeFlower positions it by hand.
    m_flower = new FlowerAnimationView(audio, options, m_content);
    // (140 + 2 × 8) × 360/140 ≈ 401.14, which rounds up to 402, plus 2 gives a 404 × 404 widget.
    const int reach = int(std::ceil((kFlowerDisc + 2 * kFlowerShadow) * options.scale)) + 2;
    m_flower->setFixedSize(reach, reach);
    m_flower->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placed below its siblings in m_content, the column box among them, so the text draws over
    // the flower.
    m_flower->lower();
    // Stretch 1 gives the host whatever height the text, spacings and buttons leave, and the
    // flower is centred on that height.
    column->addWidget(m_flowerHost, 1);
    // One flattened layer, scaled and faded as a whole; invisible until it lands.
    ScaleEffect::of(m_flower)->setScale(kReveal, 4.0);
    ScaleEffect::of(m_flower)->setOpacity(kReveal, 0.0);

    // stage indexes m_elements: 0 to 3 are the text lines, 4 is Get Started and 5 is Close, which
    // getStartedButton and closeButton rely on.
    auto addElement = [&](int stage, QWidget *element, int spaceBefore, int spaceAfter) {
        if (spaceBefore)
            column->addSpacing(spaceBefore);
        column->addWidget(element, 0, Qt::AlignHCenter);
        if (spaceAfter)
            column->addSpacing(spaceAfter);
        ScaleEffect::of(element)->setScale(kReveal, 1.5);
        ScaleEffect::of(element)->setOpacity(kReveal, 0.0);
        // An element not yet revealed is invisible, and an invisible button takes no click.
        element->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_elements[stage] = element;
    };
    addElement(0, new IntroText(QStringLiteral("Tavo Orlune"), Fonts::displayFont(), white(0.9), columnBox), 0, 8);
    addElement(1, new IntroText(QStringLiteral("Your AI Workspace"), Fonts::headlineFont(), white(0.8), columnBox), 0, 8);
    addElement(2, new IntroText(QStringLiteral("This is your home for all your AI Apps & Agents"), Fonts::introSubtitleFont(),
                                white(0.6), columnBox), 0, 0);
    addElement(3, new IntroText(QStringLiteral("Here, Tavo helps make your day simple & productive"),
                                Fonts::introSubtitleFont(), white(0.6), columnBox), 0, 20);
    auto *getStarted = new IntroButton(QStringLiteral("Get Started"), QSize(296, 48), true,
                                       [this](bool h) { setHover(true, h); }, columnBox);
    connect(getStarted, &QAbstractButton::clicked, this, &IntroView::getStarted);
    addElement(4, getStarted, 8, 12);
    auto *close = new IntroButton(QStringLiteral("Close"), QSize(296, 32), false, [this](bool h) { setHover(false, h); },
                                  columnBox);
    connect(close, &QAbstractButton::clicked, this, &IntroView::closeIntro);
    addElement(5, close, 0, 8);

    // The invitation view is later added to the same cell, so the two views overlap during the
    // crossover.
    m_stack->addWidget(m_content, 0, 0);
}

void IntroView::placeFlower()
{
    if (!m_flower || !m_flowerHost)
        return;
    // The host's centre in m_content's coordinates, where the flower lives.
    const QPoint centre = m_flowerHost->mapTo(m_content, m_flowerHost->rect().center());
    m_flower->move(centre - QPoint(m_flower->width() / 2, m_flower->height() / 2));
}

bool IntroView::eventFilter(QObject *watched, QEvent *event)
{
    // The host's parent is the column box: moving the box moves the host without a Resize event on
    // it, so the box is watched too.
    const bool host = m_flowerHost && (watched == m_flowerHost || watched == m_flowerHost->parentWidget());
    if (host && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFlower();
    return QWidget::eventFilter(watched, event);
}

QAbstractButton *IntroView::getStartedButton() const
{
    // The cast holds because build put an IntroButton at stage 4, and at stage 5 for closeButton.
    return static_cast<QAbstractButton *>(m_elements[4]);
}

QAbstractButton *IntroView::closeButton() const
{
    return static_cast<QAbstractButton *>(m_elements[5]);
}

void IntroView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the crossover, a new show sets up neither the observer nor the key monitor.
    if (m_showInvitationView)
        return;
    if (!m_observing) {
        m_observing = true;
        QPointer<IntroView> self = this;
        // The QPointer makes the callback do nothing once the view has been deleted.
        m_nebulaObserver = NotificationCenter::defaultCenter().addObserver(
            ThemeNotifications::NebulaAnimationFinished, this, [self](const Notification &) {
                if (self)
                    self->setNebulaFinished(true);
            });
    }
    // The nebula posts once, about a second after it first shows: an intro shown later (a long
    // credential check, or back after a sign-out) would wait for nothing.
    if (NebulaBackgroundView::hasFinished())
        setNebulaFinished(true);
    if (!m_keyMonitor) {
        QPointer<IntroView> self = this;
        m_keyMonitor = new LocalKeyMonitor([self](QKeyEvent &key) {
            // Return starts only a visible intro that is neither closing nor switched, and only
            // for a key typed for this view.
            if (!self || !LocalKeyMonitor::isReturn(key) || self->m_showInvitationView || self->m_isClosing
                || !self->isVisible() || !LocalKeyMonitor::isTypedFor(self))
                return false;
            self->getStarted();
            return true;
        }, this);
    }
}

void IntroView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_observing) {
        NotificationCenter::defaultCenter().removeObserver(m_nebulaObserver);
        m_observing = false;
    }
    // Deleted on hide so Return is not caught while hidden. The next show creates a new monitor.
    delete m_keyMonitor;
    m_keyMonitor = nullptr;
}

void IntroView::setNebulaFinished(bool finished)
{
    if (m_nebulaFinished == finished)
        return;
    m_nebulaFinished = finished;
    // m_animationsStarted never resets, so the sequence plays once per view, even across hide and
    // show.
    if (finished && !m_animationsStarted) {
        m_animationsStarted = true;
        // Runs on a later turn of the main queue, after the current show event or notification has
        // returned.
        MainQueue::post(this, [self = QPointer<IntroView>(this)] {
            if (self)
                self->startIntroSequence();
        });
    }
}

void IntroView::animate(QWidget *target, double fromScale, double toScale, double fromOpacity, double toOpacity,
                        double response, double damping)
{
    // Parented to the target, so the animation is deleted with the widget, or at its end through
    // DeleteWhenStopped.
    auto *animation = new QVariantAnimation(target);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    Spring{response, damping}.apply(animation);
    QPointer<QWidget> guard = target;
    connect(animation, &QVariantAnimation::valueChanged, target, [guard, fromScale, toScale, fromOpacity, toOpacity](const QVariant &v) {
        if (!guard)
            return;
        const double t = v.toDouble();
        ScaleEffect::of(guard)->setScale(kReveal, fromScale + (toScale - fromScale) * t);
        // Opacity is clamped to 0 to 1 in case the spring carries t past its ends, while scale
        // follows t as it is.
        ScaleEffect::of(guard)->setOpacity(kReveal, std::clamp(fromOpacity + (toOpacity - fromOpacity) * t, 0.0, 1.0));
    });
    connect(animation, &QVariantAnimation::finished, target, [guard, toScale, toOpacity] {
        if (!guard)
            return;
        // Sets the exact end values once the animation has finished.
        ScaleEffect::of(guard)->setScale(kReveal, toScale);
        ScaleEffect::of(guard)->setOpacity(kReveal, toOpacity);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void IntroView::startIntroSequence()
{
    m_flowerLanded = true;
    // The flower goes from 4× and invisible to 1× and opaque, with response 2 and damping 1.
    animate(m_flower, 4.0, 1.0, 0.0, 1.0, 2.0, 1.0);
    for (int k = 0; k < stageCount; ++k)
        Scheduler::instance().singleShot(firstRevealMs + revealStepMs * k, this, [this, k] { setStage(k); });
}

void IntroView::setStage(int stage)
{
    m_currentStage = stage;
    if (QWidget *element = m_elements[stage]) {
        // The element takes clicks from the moment its reveal starts.
        element->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Each element goes from 1.5× and invisible to 1× and opaque, with response 0.6 and
        // damping 0.9.
        animate(element, 1.5, 1.0, 0.0, 1.0, 0.6, 0.9);
    }
}

void IntroView::setHover(bool getStarted, bool hovered)
{
    (getStarted ? m_getStartedHover : m_closeHover) = hovered;
    // The cast holds because stages 4 and 5 are IntroButtons.
    static_cast<IntroButton *>(getStarted ? getStartedButton() : closeButton())->animateHover(hovered);
}

void IntroView::getStarted()
{
    if (m_showInvitationView)
        return;
    // The intro is recorded as seen before the switch, so a later launch knows it.
    Settings::instance().setValue(kHasSeenIntro, true);
    m_showInvitationView = true;
    // Keeps the nebula showing behind the invitation view.
    if (m_bgManager)
        m_bgManager->setShowNebula(true);
    if (m_observing) {
        NotificationCenter::defaultCenter().removeObserver(m_nebulaObserver);
        m_observing = false;
    }
    delete m_keyMonitor;
    m_keyMonitor = nullptr;
    // The intro and the invitation screen cross over in place, faded and scaled from 0.95.
    QWidget *content = m_content;
    // The intro's content fades out and is hidden at the end; it is not deleted.
    ScaleFadeTransition::remove(content, kSwitchScale, kSwitchMs, Animations::easeInOut(), [content] { content->hide(); });
    // Without a factory, the content fades out and nothing takes its place.
    if (m_parts.makeInvitation) {
        m_invitation = m_parts.makeInvitation(this);
        m_stack->addWidget(m_invitation, 0, 0);
        ScaleFadeTransition::insert(m_invitation, kSwitchScale, kSwitchMs, Animations::easeInOut());
        m_invitation->show();
    }
}

void IntroView::closeIntro()
{
    if (m_isClosing)
        return;
    m_isClosing = true;
    // Parented to m_content, so the animation dies with the content.
    auto *animation = new QVariantAnimation(m_content);
    animation->setDuration(closeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QWidget *content = m_content;
    connect(animation, &QVariantAnimation::valueChanged, content, [content](const QVariant &v) {
        const double t = v.toDouble();
        // Over closeMs, scale goes from 1 to 0.4 and opacity from 1 to 0; at t = 0.5 both are 0.7
        // and 0.5.
        ScaleEffect::of(content)->setScale(kReveal, 1.0 - 0.6 * t);
        ScaleEffect::of(content)->setOpacity(kReveal, 1.0 - t);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // "hasSeenIntro" stays as it is: the intro shows again at the next launch.
    Scheduler::instance().singleShot(closeMs, this, [this] {
        // Without a terminate part, the content fades out and the view stays.
        if (m_parts.terminate)
            m_parts.terminate();
    });
}
