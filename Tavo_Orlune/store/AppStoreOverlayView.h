#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

class CircleButton;

// One content view shown as a floating panel over a dimmed backdrop, with a round close
// button above the panel. It knows nothing of what it shows (the canvas puts the store in it).
// It never hides or removes itself: the close button, a click on the backdrop and Escape (each
// press and each auto-repeat) ask the owner through onClose, which may come several times for
// one overlay and may delete it.
//
// Layout: the close button (24 across) with 20 above and below it, centred; under it the
// panel, inset 40 left, right and bottom, filled with the app background, rounded (radius 12)
// and shadowed. Clicks inside the panel belong to the content; any other spot is backdrop.
// When it first comes on screen the panel grows from 0.9 to 1 and fades in over 0.3 s; the
// backdrop and the close button are shown from the start. Main thread only.
class AppStoreOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int closeButtonSize = 24;
    static constexpr int closeRowPadding = 20;
    static constexpr int panelMargin = 40;
    static constexpr int panelRadius = 12;
    static constexpr int entranceMs = 300;
    static constexpr qreal hiddenScale = 0.9;

    AppStoreOverlayView(QWidget *appStoreView, std::function<void()> onClose, QWidget *parent = nullptr);

    QWidget *appStoreView() const { return m_appStoreView; }
    CircleButton *closeButton() const { return m_closeButton; }
    QWidget *panel() const { return m_panel; }
    // The panel has made its entrance (the entrance animation started).
    bool isPanelVisible() const { return m_isVisible; }
    // The panel's look now: scale about its centre and opacity (1, 1 once it has arrived).
    qreal panelScale() const { return m_scale; }
    qreal panelOpacity() const { return m_opacity; }

    // Where the panel and the close button lie for a given overlay size.
    static QRect panelRect(const QSize &size);
    static QRect closeButtonRect(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void requestClose();
    void startEntrance();
    void setEntranceProgress(qreal progress);

    QWidget *m_appStoreView;
    std::function<void()> m_onClose;
    bool m_isVisible = false;
    qreal m_scale = hiddenScale;
    qreal m_opacity = 0;
    QWidget *m_panel;
    CircleButton *m_closeButton;
    quint64 m_entranceTicker = 0;
};
