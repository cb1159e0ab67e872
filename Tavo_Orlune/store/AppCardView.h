#pragma once
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "store/AppCardActionButton.h"
#include "store/AppCardSize.h"

#include "integrations/AppStoreModel.h"
#include "integrations/StoreServices.h"
#include "model/AppStoreData.h"

class QPainter;
class QPushButton;
class QVariantAnimation;
class TavoCircleLoading;

// The card of one store app: its icon tile, its name, a second line (the developer on a large
// card, the category on a small one) and the action button, over a blurred copy of the app's
// logo. Hovering an installed app shows a delete control that asks before it uninstalls.
// The card fetches the logo itself (shared loader and cache), shrinks it to a 64 x 64 bitmap,
// and shows a placeholder until then or when the fetch fails.
//
// The card holds no store logic: every action is one call of the model, and everything it
// shows follows the app's fields and the model's busy set. The model is required.
class AppCardView : public QWidget {
    Q_OBJECT
public:
    // What the icon tile shows, and what the blurred backdrop is made from.
    enum class IconContent { Logo, Spinner, Symbol, Resource };
    Q_ENUM(IconContent)

    static constexpr qreal cornerRadius = 34;
    static constexpr qreal backdropBlur = 30;
    // The one catalog app that comes installed and cannot be uninstalled from its card.
    static QString preinstalledCatalogId() { return QStringLiteral("app_7Lho0v"); }

    AppCardView(AppStoreData *app, bool isFeatured, AppCardSize size, const QString &iconMaskName,
                AppStoreModel *viewModel, const StoreServices &services, QWidget *parent = nullptr);
    ~AppCardView() override;

    AppStoreData *app() const { return m_app; }
    bool isFeatured() const { return m_isFeatured; }
    AppCardSize cardSize() const { return m_size; }
    QString iconMaskName() const { return m_iconMaskName; }

    bool isHovered() const { return m_isHovered; }
    bool hasAppeared() const { return m_hasAppeared; }
    // The fade-in's opacity: 0 until the card's delay has passed, 1 once it has come in.
    qreal appearOpacity() const { return m_appearOpacity; }
    // Shows the card at once, without its fade-in.
    void appearNow();
    QImage appIcon() const { return m_appIcon; }
    bool isLoadingIcon() const { return m_isLoadingIcon; }
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }

    IconContent tileContent() const;
    IconContent backdropContent() const;
    QString secondLine() const;
    bool isDeleteControlShown() const;

    // The action button and its rules, over this card's app and model.
    AppCardActionButton *actionButton() const { return m_button; }
    QString buttonTitle() const { return AppCardActionButton::title(m_button->flags()); }
    QString buttonIconName() const { return AppCardActionButton::iconName(m_button->flags()); }
    QColor buttonForegroundColor() const { return AppCardActionButton::foregroundColor(m_button->flags()); }
    void performAction() { m_button->performAction(); }

    void setHovered(bool hovered);
    // Starts the logo fetch when the app has a logo address, none is shown and none is running.
    void loadIconIfNeeded();
    // The delete control's tap: asks, and uninstalls on "Uninstall".
    void confirmUninstall();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class Shadow;
    void appear();
    void setAppearOpacity(qreal opacity);
    // allows: the catalog's rule for the logo's address and its redirects.
    void loadIcon(const QString &address, const std::function<bool(const QUrl &)> &allows);
    void refresh();
    QRect tileRect() const;
    QImage tileImage(qreal dpr);
    QImage backdropImage(qreal dpr);
    QImage groundImage(qreal dpr);
    QImage textsImage(qreal dpr);
    void textRects(QRectF &nameRect, QRectF &lineRect) const;
    QImage drawTile(IconContent content, const QString &iconName, qreal dpr) const;
    QImage drawBackdrop(IconContent content, const QString &iconName, qreal dpr) const;
    void paintTexts(QPainter &painter, const QString &name, const QString &line, const QRectF &nameRect,
                    const QRectF &lineRect) const;

    QPointer<AppStoreData> m_app;
    bool m_isFeatured;
    AppCardSize m_size;
    QString m_iconMaskName;
    QPointer<AppStoreModel> m_viewModel;
    RemoteImageLoader *m_images;

    bool m_isHovered = false;
    bool m_hasAppeared = false;
    bool m_appearScheduled = false;
    qreal m_appearOpacity = 0.0;
    QImage m_appIcon;
    bool m_isLoadingIcon = false;
    bool m_showDeleteConfirmation = false;

    AppCardActionButton *m_button;
    QPushButton *m_deleteControl = nullptr;
    bool m_deleteControlShown = false; // shown or on its way in
    QPointer<Shadow> m_shadow;
    TavoCircleLoading *m_tileSpinner;
    QVariantAnimation *m_hoverAnimation;
    QVariantAnimation *m_appearAnimation;
    QImage m_tile;
    QString m_tileKey;
    QImage m_backdrop;
    QString m_backdropKey;
    // Everything the card paints itself, drawn once per look: a grid repaints its cards on
    // every step of their appearing and on every move. The ground is often shared by every
    // card of a page; the texts are a strip of their own over it.
    QImage m_ground;
    QString m_groundKey;
    QImage m_texts;
    QString m_textsKey;
    QRect m_textsRect;
};
