#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// The category creation popup over the canvas, asked for by a right press on empty canvas. From
// its opening until its 0.2 s fade-out has ended the canvas ignores presses and scrolls, and no
// second popup opens; a second confirmation while it fades out creates nothing. Owned by the
// canvas controller. Main thread only.
class CanvasCategoryPopup : public QObject {
    Q_OBJECT
public:
    // What the popup asks of the canvas.
    struct Canvas {
        // The canvas point under a point of the root view.
        std::function<QPointF(const QPointF &viewPoint)> canvasPoint;
        // Whether a category can be created now (the canvas has its store and coordinator).
        std::function<bool()> canCreate;
        // Creates the category of that title at the canvas point and adds its column once done.
        std::function<void(const QString &title, const QPointF &canvasPosition)> create;
    };

    static constexpr int popupFadeInMs = 300;
    static constexpr int popupFadeOutMs = 200;
    static constexpr qreal popupHiddenScale = 0.8;

    // view: the root view the popup lies over.
    CanvasCategoryPopup(Canvas canvas, QWidget *view, QObject *parent = nullptr);

    // Opens the popup for a press at that point of the root view.
    void show(const QPointF &point);
    void hide();
    // The popup's Save: creates the category at the canvas point and closes.
    void confirm(const QString &title, const QPointF &canvasPosition);
    QWidget *popup() const { return m_popup; }
    bool isCreatingCategory() const { return m_isCreating; }
    void setCreatingCategory(bool creating) { m_isCreating = creating; }

Q_SIGNALS:
    // A popup opened for a right press at that point.
    void requested(const QPointF &point);

private:
    Canvas m_canvas;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_popup;
    bool m_isCreating = false;
    bool m_isHiding = false;
};
