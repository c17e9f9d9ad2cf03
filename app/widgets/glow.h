#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// Soft shadows and glows around rounded boxes, drawn from cached pictures (boxes of
// one size share one picture), so painting them costs one pixmap blit.
namespace Glow {
// Paints, around `box`, the glow of a rounded rectangle of corner `radius` grown by
// `spread`, blurred by `blur` (the blur radius as design tools give it) and moved by `offset`.
void paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal blur, qreal spread,
           QPointF offset = {});

// Paints the outline of a rounded rectangle (a pen of `width` inside `box`) from a cached
// picture, like the glows: one blit instead of stroking a path every frame.
void paintFrame(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal width);
} // namespace Glow
