/*
 * Turns sideways wheel motion into movement of a scroll bar.
 */
#include "widgets/wheel_scroll.h"

#include <QScrollBar>
#include <QWheelEvent>

bool scrollSideways(QWheelEvent* event, QScrollBar* bar)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint delta = pixels.isNull() ? event->angleDelta() : pixels;
    const bool horizontal = qAbs(delta.x()) > qAbs(delta.y()) || (event->modifiers() & Qt::ShiftModifier);
    if (!horizontal) {
        event->ignore();
        return false;
    }
    // Shift with a plain wheel leaves the motion in y. A notch gives 120 * 40 / 120 * 3 = 120
    // pixels.
    const int d = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    // a wheel notch (120) moves three steps of 40 pixels; touch pads give pixels
    const int step = pixels.isNull() ? d * 40 / 120 * 3 : d;
    bar->setValue(bar->value() - step);
    event->accept();
    return true;
}
