#pragma once
#include <QImage>

// Gaussian-like blur of a picture, done once and cached by the caller (never per frame).
// Works on a reduced copy for large radii: a blurred picture has no fine detail to lose.
namespace ImageBlur {
// What the blur reads beyond the image's edges.
enum class Edges {
    Transparent, // nothing: the edges fade out
    Clamp,       // the outermost pixels, repeated: the picture stays whole up to its edges
};
// Blurs the image (any format; the result is premultiplied ARGB of the same size, same device
// pixel ratio). radius is in logical pixels of the image, about the standard deviation of the
// blur.
QImage blurred(const QImage &image, qreal radius, Edges edges = Edges::Transparent);
}
