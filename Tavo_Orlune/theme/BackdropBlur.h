#pragma once
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <functional>

class QPainter;
class QWidget;

// The frosted material of a surface inside our own window: what the window draws beneath the
// surface (its ancestors' own drawing and everything stacked under it), rendered once, shrunk,
// blurred and kept. The surface paints the kept picture under its tint. Nothing is redone while
// the region is at rest; the picture is made again when the surface is shown, moves or changes
// size, when a widget beneath moves, changes size, shows or hides, when the scene of a
// graphics view beneath changes or scrolls, and when contentChanged() is called for the
// window. Changes that keep coming are followed at most every refreshMs.
class BackdropBlur : public QObject {
    Q_OBJECT
public:
    static constexpr int downscale = 4;
    static constexpr qreal defaultRadius = 20; // in points, about the blur's standard deviation
    static constexpr int refreshMs = 100;

    // WholeSurface: the surface paints the picture over all of itself (an overlay), so what lies
    // beneath it is hidden from the surfaces inside it; Shape: only over a part (a card).
    enum class Extent { WholeSurface, Shape };
    explicit BackdropBlur(QWidget *surface, Extent extent = Extent::Shape, qreal radius = defaultRadius);
    ~BackdropBlur() override;

    // Draws the blurred backdrop into `area` of the surface (the surface's own coordinates),
    // clipped to `shape` when one is given. Draws nothing until the first picture is ready.
    void paint(QPainter &painter, const QRectF &area) const;
    void paint(QPainter &painter, const QPainterPath &shape) const;
    bool isReady() const { return !m_picture.isNull(); }
    // The kept picture at the surface's size (null before the first capture).
    QPixmap picture() const { return m_picture; }

    // For a surface whose material is more than the blur (an overlay that leaves the canvas
    // half visible under its blurred copy): with each picture, the composer also makes the
    // whole of what the surface shows for its material, from the sharp rendering of what the
    // window shows beneath it and the blurred picture (both at the surface's size and pixel
    // ratio). That picture is opaque: while it is ready, the layers the surface fills wholly
    // (the ancestors of its size) are marked as painting opaquely, so that what repaints inside
    // the surface (a video, an animation) no longer repaints all that lies beneath them, which
    // the picture holds already.
    using Composer = std::function<QImage(const QImage &beneath, const QImage &blurred)>;
    void setComposer(Composer composer);
    // Draws the composed picture into `area`; false (nothing drawn) before there is one, and
    // while the picture of what lies beneath this surface is made: that one shows the surface's
    // surroundings without it. While the composed picture is ready the surface hides all that
    // lies beneath it from the surfaces inside it, as one of Extent::WholeSurface does.
    bool paintComposed(QPainter &painter, const QRectF &area) const;

    // Marks the picture stale: it is made again on a later turn. A composed picture is let go
    // at once.
    void invalidate();
    // Something beneath the surfaces of this window changed that they cannot see themselves.
    // Surfaces that hold the widget that changed never show it in their pictures: they keep them.
    static void contentChanged(const QWidget *inWindow);
    // For a surface that paints its picture, opaque, over all of a rounded rectangle of its size
    // (a card): that rectangle's corner radius. Only such a surface hides what lies beneath it.
    void setOpaqueShape(qreal cornerRadius);
    // What such a surface hides of the widgets beneath it, in the coordinates of `in` (a widget of
    // the same window; the surface's own when none is given): the inside of its rounded rectangle
    // clear of the corners, as far as its picture reaches, once the picture is ready; nothing
    // before, nor while a picture is being made (a picture of what lies beneath a surface shows
    // it all).
    static QRegion hiddenBy(const QWidget *surface, const QWidget *in = nullptr);
    // How many pictures have been made, in the whole process (for tests and benchmarks).
    static int captureCount();
    // True while a picture is being rendered: effects draw their widget plainly then, at its
    // place in the layout (a picture of the backdrop has no business with a running scale).
    static bool isCapturing();

    // A widget that belongs to a surface though it lies under it (the surface's own shadow):
    // left out of every backdrop.
    static void excludeFromBackdrops(QWidget *widget);

    // Renders what lies beneath `surface` in its window, for `area` in surface coordinates,
    // into `painter` (already placed so that the area's top-left is the origin).
    static void renderBeneath(QPainter &painter, QWidget *surface, const QRect &area, QSet<QWidget *> *seen = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool coversWholly(const QWidget *widget);
    void schedule(int delayMs);
    void capture();
    void watch(QWidget *widget);
    void unwatchAll();
    void setPaintsOpaque(bool opaque);
    // Lets the composed picture go; the layers around the surface paint again.
    void dropComposed();
    static QList<QPointer<QWidget>> liftMarks();
    static void restoreMarks(const QList<QPointer<QWidget>> &lifted);

    QPointer<QWidget> m_surface;
    qreal m_radius;
    bool m_wholeSurface;
    qreal m_opaqueCornerRadius = -1; // none: the surface hides nothing
    QPixmap m_picture;
    Composer m_composer;
    QPixmap m_composed;
    // The layers marked as painting opaquely for the composed picture.
    QList<QPointer<QWidget>> m_madeOpaque;
    // The picture cut to the shape last painted, and where it goes.
    mutable QPixmap m_shaped;
    mutable QPoint m_shapedAt;
    mutable QPainterPath m_shapedFor;
    bool m_scheduled = false;
    qint64 m_lastCaptureMs = -1;
    QList<QPointer<QObject>> m_watched;
    QList<QMetaObject::Connection> m_connections;
};
