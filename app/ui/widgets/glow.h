#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

// Soft shadows and glows around rounded boxes, drawn from cached pictures (boxes of
// one size share one picture), so painting them costs one pixmap blit.
namespace Glow {
// Blurs an 8-bit alpha image in place: three passes of a box of 2 * `radius` + 1 samples
// along the rows, then down the columns, the edge samples repeated outside the image
// (close to a Gaussian of sigma `radius`).
void blurAlpha(QImage& image, int radius);

// How far a glow of this blur and spread reaches beyond its box, in logical pixels.
int margin(qreal blur, qreal spread);

// A glow's coverage: the rounded rectangle of `box`'s size and corner `radius`, grown by
// `spread`, `margin(blur, spread)` from each side of an 8-bit plane at `dpr`, blurred.
QImage coverage(QSizeF box, qreal radius, qreal blur, qreal spread, qreal dpr);

// Paints, around `box`, the glow of a rounded rectangle of corner `radius` grown by
// `spread`, blurred by `blur` (the blur radius as design tools give it) and moved by `offset`.
void paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal blur, qreal spread,
           QPointF offset = {});

// Paints the outline of a rounded rectangle (a pen of `width` inside `box`) from a cached
// picture, like the glows: one blit instead of stroking a path every frame.
void paintFrame(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal width);
} // namespace Glow
