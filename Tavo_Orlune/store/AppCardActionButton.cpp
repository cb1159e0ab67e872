/*
 * A store card's action button: it reads an app's install, update, sign-in and busy flags and
 * derives from them the label, icon, colour and click action. Changes on the app, or in the
 * model's set of installing apps, call refresh, which toggles the enabled state and the spinner
 * and schedules a repaint. paintEvent draws a cached face image, rebuilt only when a key made of
 * everything the face shows changes. The face is a blurred shadow, shared between buttons of equal
 * size, ratio and shade, under a rounded surface and a centred icon-and-title row. Clicks go to
 * performAction, which asks the model to update, connect or install.
 */
#include "store/AppCardActionButton.h"
#include "integrations/AppStoreModel.h"
#include "model/AppStoreData.h"
#include "store/AppCardSize.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/ImageBlur.h"
#include "theme/ScaleEffect.h"
#include "theme/TavoCircleLoading.h"
#include "theme/TemplateImage.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {
// Logical-pixel geometry: the shadow is the surface shape moved down by kShadowOffsetY and blurred
// with half of kShadowBlur, at kShadowOpacity alpha.
constexpr qreal kCornerRadius = 24;
constexpr qreal kIconSide = 16;
constexpr qreal kIconSpacing = 8;
constexpr qreal kShadowBlur = 8;
constexpr qreal kShadowOffsetY = 2;
constexpr qreal kShadowOpacity = 0.04;
} // namespace

// The first matching case wins, so busy beats everything. Example: installed, not authenticated,
// verifying gives "Verifying..."; the same app with updatable set shows "Update".
QString AppCardActionButton::title(const Flags &f)
{
    if (f.busy)
        return QStringLiteral("Installing...");
    if (f.updatable)
        return QStringLiteral("Update");
    if (f.installed && f.authenticated)
        return QStringLiteral("Installed");
    if (f.installed)
        return f.verifying ? QStringLiteral("Verifying...") : QStringLiteral("Authenticate");
    return QStringLiteral("Install");
}

// Follows the same order as title, so label and icon always agree; the verifying and the
// authenticate states share one icon.
QString AppCardActionButton::iconName(const Flags &f)
{
    if (f.busy)
        return QStringLiteral("ic_installed");
    if (f.updatable)
        return QStringLiteral("btn_expand");
    if (f.installed && f.authenticated)
        return QStringLiteral("ic_installed");
    if (f.installed)
        return QStringLiteral("ic_authenticate");
    return QStringLiteral("ic_install");
}

QColor AppCardActionButton::foregroundColor(const Flags &f)
{
    // Where the app stands, whatever the button is busy with or offers.
    if (f.installed)
        return f.authenticated ? Color::statusBlue() : Color::statusOrange();
    return Color::textPrimary();
}

// Installed and authenticated, or installed and verifying, give None: the button still takes
// clicks but starts nothing.
AppCardActionButton::Action AppCardActionButton::action(const Flags &f)
{
    // Separate from the title: an updatable app updates whatever else holds.
    if (f.updatable)
        return Action::UpdateApp;
    if (f.installed && !f.authenticated && !f.verifying)
        return Action::ConnectInstalledApp;
    if (!f.installed)
        return Action::ToggleInstallation;
    return Action::None;
}

// The size is fixed from sizeHint, so the padding margin around the button is part of the widget.
AppCardActionButton::AppCardActionButton(AppStoreData *app, AppStoreModel *model, int width, QWidget *parent)
    : QAbstractButton(parent)
    , m_app(app)
    , m_model(model)
    , m_width(width)
    , m_spinner(new TavoCircleLoading(20, Color::accentBlue(), this))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The spinner lets the mouse through, so a click on it still reaches hitButton.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize spin = m_spinner->sizeHint();
    // The spinner is centred on the button rectangle, not on the whole widget with its shadow
    // margin.
    m_spinner->setGeometry(QRect(buttonRect().center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
    if (app) {
        // Every flag that flags() reads, and the app's id, triggers a refresh.
        for (auto signal : {&AppStoreData::isInstalledChanged, &AppStoreData::isUpdatableChanged,
                            &AppStoreData::isAuthenticatedChanged, &AppStoreData::isVerifyingAuthChanged, &AppStoreData::idChanged})
            connect(app, signal, this, &AppCardActionButton::refresh);
    }
    if (model)
        connect(model, &AppStoreModel::appsCurrentlyInstallingChanged, this, &AppCardActionButton::refresh);
    connect(this, &QAbstractButton::clicked, this, &AppCardActionButton::performAction);
    // The first refresh sets the enabled state, spinner and accessible name before anything is
    // shown.
    refresh();
}

AppCardActionButton::Flags AppCardActionButton::flags() const
{
    // With no app, the default Flags comes back unchanged.
    Flags f;
    if (!m_app)
        return f;
    // Busy comes only from the model; with no model the button is never busy.
    f.busy = m_model && m_model->isBusy(m_app);
    f.installed = m_app->isInstalled();
    f.updatable = m_app->isUpdatable();
    f.authenticated = m_app->isAuthenticated();
    f.verifying = m_app->isVerifyingAuth();
    return f;
}

QRect AppCardActionButton::buttonRect() const
{
    // The button sits padding in from the left at the top; sizeHint adds padding on the right and
    // below, room for the shadow. Example: width 120 gives a widget 120 + 2 × padding wide.
    return QRect(padding, 0, m_width, AppCardMetrics::buttonHeight);
}

bool AppCardActionButton::isSpinnerShown() const
{
    return !m_spinner->isHidden();
}

QSize AppCardActionButton::sizeHint() const
{
    return QSize(m_width + 2 * padding, AppCardMetrics::buttonHeight + padding);
}

// Clicks count only inside the rounded button, not on the shadow margin.
bool AppCardActionButton::hitButton(const QPoint &pos) const
{
    return buttonRect().contains(pos);
}

void AppCardActionButton::refresh()
{
    const Flags f = flags();
    // Disabled while busy, so a click cannot start a second operation; the fade is set again
    // because the spinner's visibility just changed.
    setEnabled(!f.busy);
    m_spinner->setVisible(f.busy);
    ScaleEffect::fade(m_spinner, QStringLiteral("cardFade"), m_opacity);
    setAccessibleName(title(f));
    update();
}

void AppCardActionButton::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    // The cached face is kept; only the opacity it is drawn at changes.
    ScaleEffect::fade(m_spinner, QStringLiteral("cardFade"), opacity);
    update();
}

void AppCardActionButton::performAction()
{
    if (!m_app || !m_model)
        return;
    const Flags f = flags();
    // A busy button is disabled; a tap that slips through still starts nothing.
    if (f.busy)
        return;
    switch (action(f)) {
    case Action::UpdateApp:
        m_model->updateApp(m_app);
        break;
    case Action::ConnectInstalledApp:
        m_model->connectInstalledApp(m_app);
        break;
    case Action::ToggleInstallation:
        m_model->toggleInstallation(m_app);
        break;
    case Action::None:
        break;
    }
}

// Each button keeps its own copy and rebuilds it only when the device pixel ratio changes.
const QImage &AppCardActionButton::shadow()
{
    const qreal dpr = devicePixelRatioF();
    if (m_shadow.isNull() || m_shadow.devicePixelRatio() != dpr) {
        // Buttons of one width share their shadow: a page of new cards blurs it once.
        static QHash<QString, QImage> shared;
        // The key holds size, ratio and shade, so buttons on screens with different ratios or
        // under another shade get separate images.
        const QString key = QString::number(width()) + u'x' + QString::number(height()) + u'@' + QString::number(dpr)
            + u'|' + QString::number(Color::workspaceShade().rgba());
        if (const auto found = shared.constFind(key); found != shared.constEnd()) {
            m_shadow = *found;
            return m_shadow;
        }
        QImage shape((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor c = Color::workspaceShade();
        c.setAlphaF(kShadowOpacity);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(buttonRect()).translated(0, kShadowOffsetY), kCornerRadius, kCornerRadius);
        p.end();
        // Blurs with a radius of 4 (kShadowBlur / 2), then stores the result for later buttons
        // with the same key.
        m_shadow = ImageBlur::blurred(shape, kShadowBlur / 2);
        shared.insert(key, m_shadow);
    }
    return m_shadow;
}

void AppCardActionButton::paintEvent(QPaintEvent *)
{
    // At zero opacity nothing is painted and the face is not rebuilt.
    if (m_opacity <= 0.0)
        return;
    const Flags f = flags();
    const qreal dpr = devicePixelRatioF();
    // The key lists everything paintFace draws from; any change in it, such as a new title, colour
    // or size, forces a rebuild.
    const QString key = title(f) + u'|' + iconName(f) + u'|' + QString::number(foregroundColor(f).rgba()) + u'|'
        + QString::number(Color::cardSurface().rgba()) + u'|' + QString::number(int(f.busy)) + u'|'
        + QString::number(width()) + u'x' + QString::number(height()) + u'@' + QString::number(dpr);
    if (key != m_faceKey || m_face.isNull()) {
        QImage face((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        face.setDevicePixelRatio(dpr);
        face.fill(Qt::transparent);
        QPainter p(&face);
        paintFace(p, f);
        p.end();
        m_face = face;
        m_faceKey = key;
    }
    QPainter p(this);
    // Fades only change the opacity the cached face is drawn at; the face itself is not redrawn.
    p.setOpacity(m_opacity);
    p.drawImage(QPointF(0, 0), m_face);
}

void AppCardActionButton::paintFace(QPainter &p, const Flags &f)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Busy: the whole button at 0.9.
    p.setOpacity(f.busy ? 0.9 : 1.0);
    p.drawImage(QPointF(0, 0), shadow());

    const QRectF r = buttonRect();
    QPainterPath shape;
    shape.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.fillPath(shape, Color::cardSurface());

    if (f.busy)
        return; // the row keeps its place but is transparent: the spinner shows alone
    const QString text = title(f);
    const QColor colour = foregroundColor(f);
    const QFont &font = Fonts::captionBoldFont();
    const QFontMetricsF fm(font);
    // The icon, gap and text are centred as one row. Example: a text 60 wide gives a row of 16 + 8
    // + 60 = 84, starting 42 left of the centre.
    const qreal textWidth = fm.horizontalAdvance(text);
    const qreal rowWidth = kIconSide + kIconSpacing + textWidth;
    const qreal x = r.center().x() - rowWidth / 2;
    TemplateImage::draw(p, iconName(f), QRectF(x, r.center().y() - kIconSide / 2, kIconSide, kIconSide), colour);
    p.setFont(font);
    p.setPen(colour);
    // The text box is one pixel wider than the measured advance and left-aligned, so it starts
    // right after the icon gap.
    p.drawText(QRectF(x + kIconSide + kIconSpacing, r.top(), textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}
