#pragma once
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class BottomMenuContainerView;
class ChatCoordinator;
class ModelContext;
class QPainter;
class ScaledLayer;
class SideChatView;
class TaskData;
class TaskWorkspaceViewModel;
class WebView;
class WebViewManager;

// The workspace of one task: a rounded, translucent panel holding the task's web content (the
// newest generated document, the selected app's page or the fallback address; see
// TaskWorkspaceViewModel) over a dock of the task's apps, with the task's chat beside them.
//
// The host gives the address to start from, the task, the store context the workspace reads
// (the host's own: the queries and the side chat use it) and the coordinator the chat needs;
// webViews is the web view factory (required; it outlives the view). The web content is a
// native web view, so the host places the workspace as a native child (never inside a
// QGraphicsProxyWidget). Each change of what is shown replaces the web view; a document is
// shown in the isolated document profile, a page in the shared web profile. A change of what is
// shown cross-fades over 0.3 s: the old content, as it was last drawn, fades out over the new
// one, and at rest only the new one is left. The panel's soft shadow falls on whatever lies
// around the workspace in its parent (a sibling beneath it that takes no input); the shadows
// of the content, the dock and the chat fall on the panel.
//
// The host may frame the panel smaller (the canvas's scale): everything inside is laid out at
// the panel's size at scale 1 and shown at the host's scale, as the canvas shows its columns.
// The dock and the chat are each drawn through a scaled layer (ScaledLayer), the content's
// page at the matching zoom, and the panel, its shadows and edges are painted scaled.
class TaskWorkspaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    static constexpr int contentHeight = 858;
    static constexpr int contentCornerRadius = 24;
    static constexpr int panelCornerRadius = 36;
    static constexpr int crossFadeMs = 300;

    TaskWorkspaceView(const QString &initialUrl, TaskData *selectedTask, ModelContext *modelContext,
                      ChatCoordinator *coordinator, WebViewManager *webViews, QWidget *parent = nullptr);
    ~TaskWorkspaceView() override;

    TaskWorkspaceViewModel *viewModel() const { return m_viewModel; }
    // The view showing the content; null while there is none.
    WebView *webView() const { return m_webView; }
    // The identity of what is shown now ("none" with no content).
    QString shownIdentity() const { return m_shownIdentity; }
    SideChatView *sideChat() const { return m_sideChat; }
    BottomMenuContainerView *dock() const { return m_dock; }
    // The old content fading out over the new one; null at rest.
    QWidget *crossFade() const { return m_crossFade; }
    // The panel's shadow in the parent; null without a parent.
    QWidget *panelShadow() const { return m_panelShadow; }

    QSize sizeHint() const override;

    // Where the host shows the panel (in the parent's pixels), at which scale, and the size it
    // has at scale 1; a plain resize shows it at scale 1 at its own size.
    void setFrame(const QRect &frame, qreal scale, const QSize &logicalSize);
    qreal scale() const { return m_scale; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateContent();
    // Places the content, the dock and the chat for the panel's size and scale.
    void layoutPanel();
    void layoutContent();
    // The page follows the panel's scale as far as the engine allows.
    void zoomContent();
    QSize logicalSize() const;
    // A rectangle in the panel's points at scale 1, in the panel's pixels.
    QRect toView(const QRectF &logical) const;
    // Fades out the given picture of the content slot over what it shows next.
    void startCrossFade(const QPixmap &old);
    void placePanelShadow();
    // The panel with the shadows on it, in points at scale 1.
    void paintPanel(QPainter &p) const;

    TaskWorkspaceViewModel *m_viewModel;
    QPointer<WebViewManager> m_webViews;
    QWidget *m_contentSlot;
    QWidget *m_contentFrame;
    WebView *m_webView = nullptr;
    QString m_shownIdentity;
    qreal m_scale = 1;
    QSize m_logicalSize;
    // Where the content lies, in points at scale 1.
    QRectF m_contentRect;
    BottomMenuContainerView *m_dock;
    SideChatView *m_sideChat;
    ScaledLayer *m_dockLayer;
    ScaledLayer *m_sideChatLayer;
    QPointer<QWidget> m_crossFade;
    QPointer<QWidget> m_panelShadow;
};
