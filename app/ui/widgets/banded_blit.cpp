/*
 * Copies a pixmap strip by strip, taking source strips in device pixels and placing them in
 * logical ones.
 */
#include "widgets/banded_blit.h"

#include <QPainter>

void drawPixmapInBands(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap)
{
    constexpr int kBandRows = 64;
    const qreal dpr = pixmap.devicePixelRatio();
    const int rows = pixmap.height();
    for (int y = 0; y < rows; y += kBandRows) {
        const int h = qMin(kBandRows, rows - y);
        const QRectF source(0, y, pixmap.width(), h);
        // At ratio 2 the strip from row 64 lands 32 below the top.
        const QRectF target(topLeft.x(), topLeft.y() + y / dpr, pixmap.width() / dpr, h / dpr);
        painter.drawPixmap(target, pixmap, source);
    }
}
