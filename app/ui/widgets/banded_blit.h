#pragma once

#include <QPixmap>
#include <QPointF>

class QPainter;

// Draws `pixmap` at `topLeft` in horizontal bands of at most 64 device rows. Qt's raster
// painter hands every blit of more rows to its thread pool in pieces and waits for them;
// on few cores that round trip costs more than the copy itself, and a frame of posters
// makes a hundred of them. Bands this short are copied on the calling thread.
void drawPixmapInBands(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap);
