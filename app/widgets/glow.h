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
} // namespace Glow
