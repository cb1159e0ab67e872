#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Fades one overlay layer of the canvas in or out by its opacity, ticking through Scheduler
// so that tests run it in virtual time. The opacity is a channel of the widget's scale effect,
// which draws the layer through the one shared painter, so effects nested in its content (the
// tutorial's shadows and scaled cards) draw too; the effect goes once the layer is fully shown.
// A new fade of the same widget replaces the one under way; done runs at the end of the fade it
// was given to, unless the widget has gone or a newer fade replaced it. Owned by the widget it
// fades.
class CanvasOverlayFade : public QObject {
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    // Fades widget from its current opacity to `to` over ms, and scales its drawing about its
    // centre from the current scale to toScale on the same curve.
    static void run(QWidget *widget, qreal to, int ms, std::function<void()> done = {}, qreal toScale = 1.0);
    // Shows widget at opacity 0 and fades it to 1 over ms.
    static void fadeIn(QWidget *widget, int ms);
    // The opacity the widget is drawn with now (1 without a fade under way).
    static qreal opacity(const QWidget *widget);
    // The scale the widget is drawn with now (1 without a fade under way).
    static qreal scale(const QWidget *widget);

private:
    explicit CanvasOverlayFade(QWidget *widget);
    void start(qreal from, qreal to, qreal fromScale, qreal toScale, int ms, std::function<void()> done);
    void stop();
    static CanvasOverlayFade *of(const QWidget *widget);

    QPointer<QWidget> m_widget;
    quint64 m_generation = 0;
    quint64 m_ticker = 0;
    quint64 m_doneTimer = 0;
    qreal m_opacity = 1;
    qreal m_scale = 1;
};
