/*
 * Covers the canvas with a full-window tutorial: a blurred, veiled backdrop, a close button and a
 * card slot that shows one phase at a time, from the step views to the final app-store card.
 * setPhase builds the new card, cross-fades it over the old one and then updates the timer that
 * moves the logos. Each show installs an application-wide key monitor and, on a later main-queue
 * turn, asks for the appear sequence. That sequence runs once per overlay: it draws the logo
 * places and their float timings from the random source, scales and fades the content in after a
 * delay, and moves the logos while the store card is visible. Callbacks to the owner are copied
 * before they are called.
 */
#include "tutorial/CanvasTutorialOverlayView.h"
#include "tutorial/AppStoreContentView.h"
#include "tutorial/CanvasTutorial3StepView.h"
#include "tutorial/CanvasTutorial4StepView.h"
#include "tutorial/CanvasTutorial5StepView.h"
#include "tutorial/CanvasTutorial6StepView.h"
#include "tutorial/CanvasTutorial8StepView.h"
#include "tutorial/CanvasTutorial9StepView.h"
#include "tutorial/CanvasTutorialStepWrapper.h"
#include "tutorial/TutorialHoverFlag.h"

#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/Scheduler.h"
#include "theme/Animations.h"
#include "theme/CircleButton.h"
#include "theme/BackdropBlur.h"
#include "theme/Materials.h"
#include "theme/ScaleEffect.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {
// Separate ScaleEffect channels, so the appear animation and the phase fades set scale and opacity
// independently.
const QString kAppearChannel = QStringLiteral("tutorialAppear");
const QString kPhaseChannel = QStringLiteral("tutorialPhase");

// Fades a card's opacity between two values over the phase change; done runs at the end.
void fadeCard(QWidget *card, qreal from, qreal to, int ms, std::function<void()> done = {})
{
    // The start opacity is set before the animation runs, so the card never shows a frame at full
    // opacity first.
    ScaleEffect::of(card)->setOpacity(kPhaseChannel, from);
    auto *animation = new QVariantAnimation(card);
    animation->setDuration(ms);
    animation->setEasingCurve(Animations::easeInOut());
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, card,
                     [card](const QVariant &v) { ScaleEffect::of(card)->setOpacity(kPhaseChannel, v.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, card, [card, done = std::move(done)] {
        // Once the fade ends the effect is released if no other channel still needs it, and only
        // then does done run.
        ScaleEffect::releaseIfIdle(card);
        if (done)
            done();
    });
    // The animation deletes itself when it stops; it is also a child of the card, so it goes when
    // the card goes.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns null for appStore; showCard builds that card itself and never calls this for it.
QWidget *makeStepView(CanvasTutorialOverlayView::TutorialPhase phase)
{
    using P = CanvasTutorialOverlayView::TutorialPhase;
    switch (phase) {
    case P::tutorial3:
        return new CanvasTutorial3StepView;
    case P::tutorial4:
        return new CanvasTutorial4StepView;
    case P::tutorial5:
        return new CanvasTutorial5StepView;
    case P::tutorial6:
        return new CanvasTutorial6StepView;
    case P::tutorial8:
        return new CanvasTutorial8StepView;
    case P::tutorial9:
        return new CanvasTutorial9StepView;
    case P::appStore:
        break;
    }
    return nullptr;
}
}

std::optional<CanvasTutorialOverlayView::TutorialPhase> CanvasTutorialOverlayView::phase(int rawValue)
{
    // Raw values are taken as running from 0 to appStore without gaps; -1 or anything past
    // appStore gives nullopt.
    if (rawValue < 0 || rawValue > int(TutorialPhase::appStore))
        return std::nullopt;
    return TutorialPhase(rawValue);
}

QList<CanvasTutorialOverlayView::TutorialPhase> CanvasTutorialOverlayView::allPhases()
{
    QList<TutorialPhase> out;
    for (int raw = 0; raw <= int(TutorialPhase::appStore); ++raw)
        out << TutorialPhase(raw);
    return out;
}

CanvasTutorialOverlayView::RandomSource CanvasTutorialOverlayView::systemRandomSource()
{
    return [](double low, double high) {
        // 2^53 + 1 evenly spaced values from low to high, both bounds included.
        constexpr quint64 steps = quint64(1) << 53;
        // bounded(2^53 + 1) yields 0 to 2^53 inclusive, so k / 2^53 spans [0, 1]; k = 2^52 gives
        // the midpoint of low and high.
        const double k = double(QRandomGenerator::global()->bounded(steps + 1));
        return low + (high - low) * (k / double(steps));
    };
}

const QStringList &CanvasTutorialOverlayView::appIcons()
{
    // Seven names; their count sets how many logo places are generated.
    static const QStringList icons{QStringLiteral("google_sheets_logo"), QStringLiteral("gmail_logo"),  QStringLiteral("google_docs_logo"),
                                   QStringLiteral("slack_logo"),         QStringLiteral("asana_logo"),  QStringLiteral("hubspot_logo"),
                                   QStringLiteral("google_drive_logo")};
    return icons;
}

CanvasTutorialOverlayView::CanvasTutorialOverlayView(std::function<void()> onDismiss, std::function<void()> onBrowseApps, QWidget *parent,
                                                     RandomSource random)
    : QWidget(parent)
    , m_onDismiss(std::move(onDismiss))
    , m_onBrowseApps(std::move(onBrowseApps))
    , m_random(random ? std::move(random) : systemRandomSource())
    , m_browseAppsHovered(new TutorialHoverFlag(this))
    , m_cardHovered(new TutorialHoverFlag(this))
    , m_nextHovered(new TutorialHoverFlag(this))
    , m_backHovered(new TutorialHoverFlag(this))
    , m_content(new QWidget(this))
    , m_slot(new QWidget(m_content))
    , m_backdrop(new BackdropBlur(this))
{
    setObjectName(QStringLiteral("canvasTutorialOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // What the overlay paints over the canvas, made into one opaque picture while the canvas
    // rests: what moves on the tutorial then repaints nothing beneath it.
    m_backdrop->setComposer([](const QImage &beneath, const QImage &blurred) {
        QImage out = beneath.convertToFormat(QImage::Format_RGB32);
        QPainter p(&out);
        // Logical size, so the veil covers the same area on high-density screens.
        const QRectF area(QPointF(0, 0), beneath.deviceIndependentSize());
        paintMaterial(p, area, [&] { p.drawImage(area, blurred); });
        return out;
    });
    m_content->setObjectName(QStringLiteral("tutorialContent"));
    m_slot->setObjectName(QStringLiteral("tutorialCardSlot"));
    auto *cards = new QStackedLayout(m_slot);
    cards->setStackingMode(QStackedLayout::StackAll); // the outgoing card stays visible while it fades

    // Close button centred above the card; the card takes the rest of the height.
    QPointer<CanvasTutorialOverlayView> self(this);
    // No parent is given here; the button is reparented to m_content when its row joins
    // m_content's layout.
    m_closeButton = new CircleButton(QStringLiteral("btn_close"), nullptr, std::nullopt, closeButtonSize, [self] {
        if (self)
            self->closeTapped();
    });
    m_closeButton->setObjectName(QStringLiteral("tutorialClose"));
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(m_closeButton);
    closeRow->addStretch(1);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addSpacing(28);
    stack->addLayout(closeRow);
    stack->addSpacing(20);
    stack->addWidget(m_slot, 1);
    stack->addSpacing(8);
    // Builds the card for the current phase; with no outgoing card yet, it appears without a fade.
    m_content->hide(); // until showContent
    showCard();
}

CanvasTutorialOverlayView::~CanvasTutorialOverlayView()
{
    removeKeyMonitor();
}

// Phases

void CanvasTutorialOverlayView::nextPhase()
{
    // Any phase up to tutorial9 steps one on; phases after tutorial9 stay where they are.
    if (int(m_currentPhase) <= int(TutorialPhase::tutorial9))
        setPhase(TutorialPhase(int(m_currentPhase) + 1));
}

void CanvasTutorialOverlayView::previousPhase()
{
    // The first phase has nowhere to go back to.
    if (int(m_currentPhase) >= 1)
        setPhase(TutorialPhase(int(m_currentPhase) - 1));
}

void CanvasTutorialOverlayView::setPhase(TutorialPhase phase)
{
    // There is no check for the same phase: setting it again still builds and fades in a new card.
    m_currentPhase = phase;
    showCard();
    updateFloating();
}

void CanvasTutorialOverlayView::showCard()
{
    QPointer<CanvasTutorialOverlayView> self(this);
    QWidget *card = nullptr;
    if (m_currentPhase == TutorialPhase::appStore) {
        auto *store = new AppStoreContentView(
            [self] {
                if (self && self->m_onBrowseApps) {
                    // The callback is copied first, so the call runs on its own copy even if it
                    // destroys the overlay.
                    const std::function<void()> browse = self->m_onBrowseApps;
                    browse();
                }
            },
            m_browseAppsHovered, m_cardHovered, m_iconPositions, appIcons());
        m_appStoreCard = store;
        card = store;
    } else {
        // Wraps a member step in a callback for the card. Each click posts the step to the main
        // queue, and the overlay is checked both at the click and when the step runs.
        auto later = [self](void (CanvasTutorialOverlayView::*step)()) {
            return [self, step] {
                if (self)
                    MainQueue::post(self, [self, step] {
                        if (self)
                            (self.data()->*step)();
                    });
            };
        };
        std::function<void()> onBack;
        // tutorial3 gets no back action; every later step does.
        if (m_currentPhase != TutorialPhase::tutorial3)
            onBack = later(&CanvasTutorialOverlayView::previousPhase);
        card = new CanvasTutorialStepWrapper(makeStepView(m_currentPhase), later(&CanvasTutorialOverlayView::nextPhase), onBack,
                                             m_nextHovered, m_backHovered, m_cardHovered);
    }
    auto *cards = static_cast<QStackedLayout *>(m_slot->layout());
    // Guarded, so an outgoing card deleted elsewhere is not faded.
    QPointer<QWidget> outgoing = m_card;
    m_card = card;
    cards->addWidget(card);
    cards->setCurrentWidget(card); // on top
    if (!outgoing)
        return;
    // The outgoing card fades out while the new one fades in; it takes no more clicks.
    outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
    fadeCard(card, 0.0, 1.0, phaseChangeMs);
    // Fades out from the card's current opacity: a card still at 0.4 from its own fade-in goes
    // from 0.4 to 0, not from 1.
    fadeCard(outgoing, ScaleEffect::of(outgoing)->opacity(), 0.0, phaseChangeMs, [outgoing] {
        if (outgoing)
            outgoing->deleteLater();
    });
}

void CanvasTutorialOverlayView::closeTapped()
{
    QPointer<CanvasTutorialOverlayView> self(this);
    // Dismissal is posted, so the owner is called after the click handling has returned.
    MainQueue::post(this, [self] {
        if (self && self->m_onDismiss) {
            const std::function<void()> dismiss = self->m_onDismiss;
            dismiss();
        }
    });
}

void CanvasTutorialOverlayView::handleBackgroundTap()
{
    // A tap on the backdrop dismisses only on the store card; during the steps it does nothing.
    if (m_currentPhase == TutorialPhase::appStore)
        closeTapped();
}

void CanvasTutorialOverlayView::handleReturnKey()
{
    // Return during the steps posts a page turn; on the last card it calls browse at once.
    if (int(m_currentPhase) <= int(TutorialPhase::tutorial9)) {
        QPointer<CanvasTutorialOverlayView> self(this);
        MainQueue::post(this, [self] {
            if (self)
                self->nextPhase();
        });
    } else if (m_onBrowseApps) {
        const std::function<void()> browse = m_onBrowseApps;
        browse();
    }
}

// Keys

void CanvasTutorialOverlayView::leave()
{
    // Once leaving, Return is ignored; Escape still dismisses.
    m_leaving = true;
}

void CanvasTutorialOverlayView::installKeyMonitor()
{
    // The monitor is kept across repeated shows; the appear request is posted each time, but
    // startAppearAnimations acts only once.
    if (!m_keyMonitor) {
        QPointer<CanvasTutorialOverlayView> self(this);
        m_keyMonitor = new LocalKeyMonitor([self](QKeyEvent &event) { return self && self->handleKeyDown(event); }, this);
    }
    QPointer<CanvasTutorialOverlayView> self(this);
    MainQueue::post(this, [self] {
        if (self)
            self->startAppearAnimations();
    });
}

void CanvasTutorialOverlayView::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    // Removed and then deleted later, since this may run from within the monitor's own callback.
    m_keyMonitor->remove();
    m_keyMonitor->deleteLater();
    m_keyMonitor = nullptr;
}

bool CanvasTutorialOverlayView::ownsKeyboard() const
{
    // The monitor sees the presses of every window of the application; only those typed for
    // the window the tutorial is in are the tutorial's: the focus window's, or while a window is
    // being handed the keyboard, that window's. Return typed for another window (the transcript
    // panel still waiting for the keyboard, say) goes there instead of turning the page.
    if (!LocalKeyMonitor::isTypedFor(this))
        return false;
    const QWidget *own = window();
    // A layer shown over the tutorial (the store, the profile) takes its keys first: Escape
    // closes the topmost layer, and Return does not turn a page nobody sees.
    for (const QWidget *w = this; w && w != own; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        const QObjectList &siblings = parent->children();
        // Later children are drawn above earlier ones, so only siblings after w in the list can
        // cover it.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings[i]);
            // Only a visible sibling whose rectangle holds all of w's counts as covering it.
            if (above && above->isVisible() && above->geometry().contains(w->geometry()))
                return false;
        }
    }
    return true;
}

bool CanvasTutorialOverlayView::handleKeyDown(QKeyEvent &event)
{
    if (!ownsKeyboard())
        return false;
    // Only the key counts: modifiers held with it do not change what it does.
    if (LocalKeyMonitor::isReturn(event)) {
        if (m_leaving)
            return false;
        QPointer<CanvasTutorialOverlayView> self(this);
        // Posted, so the page turns after the key event has been consumed.
        MainQueue::post(this, [self] {
            if (self)
                self->handleReturnKey();
        });
        return true;
    }
    if (LocalKeyMonitor::isEscape(event)) {
        if (m_onDismiss) {
            const std::function<void()> dismiss = m_onDismiss;
            // Escape dismisses at once and is consumed even when no dismiss callback is set.
            dismiss();
        }
        return true;
    }
    return false;
}

// Appearance

void CanvasTutorialOverlayView::startAppearAnimations()
{
    if (m_appearStarted)
        return; // once per overlay: the logos keep their places for its whole life
    m_appearStarted = true;
    // Places are drawn after the first show and kept for the overlay's whole life; a store card
    // that already exists gets them at once.
    m_iconPositions = generateIconPositions(int(appIcons().size()), m_random);
    if (m_appStoreCard)
        m_appStoreCard->setIconPositions(m_iconPositions);
    QPointer<CanvasTutorialOverlayView> self(this);
    // The content appears after appearDelayMs, while the logo clock starts now.
    Scheduler::instance().singleShot(appearDelayMs, this, [self] {
        if (self)
            self->setShowContent();
    });
    m_floating.clear();
    for (int i = 0; i < m_iconPositions.size(); ++i) {
        // For each logo: amplitude from -8 to 8, one leg lasting 2.5 to 4 s, and a start delay of
        // 0 to 2.5 s, stored in ms.
        const double amplitude = m_random(-8.0, 8.0);
        const double duration = m_random(2.5, 4.0);
        const double delay = m_random(0.0, 2.5);
        m_floating.append({amplitude, duration * 1000.0, delay * 1000.0});
    }
    // From now on the start time is set, which updateFloating requires before it moves anything.
    m_floatingStartMs = Scheduler::instance().monotonicMs();
    updateFloating();
}

void CanvasTutorialOverlayView::setShowContent()
{
    if (m_showContent)
        return;
    m_showContent = true;
    // Scales up from 0.8 about its centre while it fades in.
    ScaleEffect *effect = ScaleEffect::of(m_content);
    // Set before show(), so the first frame is already small and transparent.
    effect->setScale(kAppearChannel, 0.8);
    effect->setOpacity(kAppearChannel, 0.0);
    m_content->show();
    auto *animation = new QVariantAnimation(m_content);
    animation->setDuration(appearMs);
    animation->setEasingCurve(Animations::easeInOut());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QWidget *content = m_content;
    connect(animation, &QVariantAnimation::valueChanged, content, [content](const QVariant &v) {
        ScaleEffect *e = ScaleEffect::of(content);
        e->setScale(kAppearChannel, 0.8 + 0.2 * v.toReal());
        e->setOpacity(kAppearChannel, v.toReal());
    });
    connect(animation, &QVariantAnimation::finished, content, [content] {
        ScaleEffect *e = ScaleEffect::of(content);
        // The finishing values are set exactly before the effect is released.
        e->setScale(kAppearChannel, 1.0);
        e->setOpacity(kAppearChannel, 1.0);
        ScaleEffect::releaseIfIdle(content);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QList<FloatingIconPosition> CanvasTutorialOverlayView::generateIconPositions(int count, const RandomSource &random)
{
    QList<FloatingIconPosition> positions;
    for (int n = 0; n < count; ++n) {
        bool placed = false;
        // Tries up to maxAttempts random candidates. One is kept when it lies at least
        // minimumDistance from every placed logo, in fractions of the area; the first logo is
        // always kept, since all_of over no places is true.
        for (int attempt = 0; attempt < maxAttempts && !placed; ++attempt) {
            FloatingIconPosition candidate;
            candidate.size = random(35.0, 55.0);
            candidate.x = random(0.1, 0.9);
            candidate.y = random(0.1, 0.65);
            candidate.rotation = random(-20.0, 20.0);
            placed = std::all_of(positions.cbegin(), positions.cend(), [&](const FloatingIconPosition &other) {
                return std::hypot(candidate.x - other.x, candidate.y - other.y) >= minimumDistance;
            });
            if (placed)
                positions.append(candidate);
        }
        if (placed)
            continue;
        FloatingIconPosition fallback;
        // After every attempt fails, the place is taken from the fixed table by the number already
        // placed; it may lie close to another logo.
        const QPointF place = fallbackPlace(int(positions.size()));
        fallback.x = place.x();
        fallback.y = place.y();
        fallback.size = random(35.0, 55.0);
        fallback.rotation = random(-20.0, 20.0);
        positions.append(fallback);
    }
    return positions;
}

QPointF CanvasTutorialOverlayView::fallbackPlace(int index)
{
    static const QPointF table[] = {{0.2, 0.15}, {0.5, 0.12}, {0.8, 0.18}, {0.15, 0.35}, {0.7, 0.38}, {0.25, 0.55}, {0.85, 0.52}};
    // Wraps any index, negatives too: 9 gives entry 2, and -1 gives ((-1 % 7) + 7) % 7 = 6.
    return table[((index % 7) + 7) % 7];
}

qreal CanvasTutorialOverlayView::floatingOffsetAt(int index, qint64 ms) const
{
    if (index < 0 || index >= m_floating.size())
        return 0;
    const Floating &f = m_floating[index];
    const double t = double(ms) - f.delayMs;
    // No movement before the logo's delay has passed, or when its duration is zero.
    if (t <= 0 || f.durationMs <= 0)
        return 0;
    // There and back again, without end: even legs go out, odd legs return.
    const double legs = t / f.durationMs;
    const double leg = std::floor(legs);
    const double progress = legs - leg;
    // With a 3000 ms leg, t = 7500 gives leg 2 going out at progress 0.5, and t = 4500 gives leg 1
    // returning, eased at 1 - 0.5.
    const bool returning = std::fmod(leg, 2.0) >= 1.0;
    return f.amplitude * Animations::easeInOut().valueForProgress(returning ? 1.0 - progress : progress);
}

void CanvasTutorialOverlayView::setFloatingOffset(int index, double offset)
{
    // Out-of-range indices are ignored.
    if (index >= 0 && index < m_iconPositions.size())
        m_iconPositions[index].floatingOffset = offset;
}

void CanvasTutorialOverlayView::updateFloating()
{
    // The offsets follow the clock; they are worked out only while the logos are on screen.
    const bool shown = m_currentPhase == TutorialPhase::appStore && m_floatingStartMs >= 0 && isVisible();
    Scheduler &scheduler = Scheduler::instance();
    if (!shown) {
        if (m_floatingTimer)
            scheduler.cancel(m_floatingTimer);
        m_floatingTimer = 0;
        return;
    }
    auto tick = [this] {
        const qint64 elapsed = Scheduler::instance().monotonicMs() - m_floatingStartMs;
        for (int i = 0; i < m_iconPositions.size(); ++i)
            setFloatingOffset(i, floatingOffsetAt(i, elapsed));
        if (m_appStoreCard)
            m_appStoreCard->setIconPositions(m_iconPositions);
    };
    // Runs once now, so the offsets are current without waiting a frame.
    tick();
    // A single repeating timer is kept and reused while the logos stay shown.
    if (!m_floatingTimer)
        m_floatingTimer = scheduler.repeating(floatingFrameMs, this, tick);
}

// Events

void CanvasTutorialOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    installKeyMonitor();
    // Starts the logo timer again if the store card is already up.
    updateFloating();
}

void CanvasTutorialOverlayView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeKeyMonitor();
    // The overlay is no longer visible here, so this stops the logo timer.
    updateFloating();
}

void CanvasTutorialOverlayView::paintMaterial(QPainter &p, const QRectF &area, const std::function<void()> &drawBlurred)
{
    // The ultra-thin material at half strength: the canvas, blurred, and the veil over it.
    QColor dim = Materials::ultraThin();
    dim.setAlphaF(dim.alphaF() * 0.5);
    // The blurred canvas at half opacity, then the veil at half its own alpha: a veil at 0.6 alpha
    // is painted at 0.3.
    p.setOpacity(0.5);
    drawBlurred();
    p.setOpacity(1.0);
    p.fillRect(area, dim);
}

void CanvasTutorialOverlayView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Paints the composed opaque picture when there is one; otherwise blurs and veils live.
    if (m_backdrop->paintComposed(p, QRectF(event->rect())))
        return;
    paintMaterial(p, QRectF(rect()), [&] { m_backdrop->paint(p, QRectF(rect())); });
}

void CanvasTutorialOverlayView::mousePressEvent(QMouseEvent *event)
{
    // Presses that no card or button took end on the backdrop, never on the canvas.
    event->accept();
    // Accepted, so the press never reaches the canvas beneath.
    m_backdropPressed = event->button() == Qt::LeftButton;
}

void CanvasTutorialOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A click needs a left press and a left release inside the overlay.
    const bool click = m_backdropPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_backdropPressed = false;
    if (click)
        handleBackgroundTap();
}

void CanvasTutorialOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content fills the overlay; its layout places the close button and the card slot inside
    // it.
    m_content->setGeometry(rect());
}
