#pragma once

#include <QString>

class QAbstractScrollArea;
class QScrollBar;

// A thin vertical scroll bar drawn over the right edge of a painted view instead of beside
// it, so the view keeps its whole width. It mirrors the view's own (hidden) scroll bar both
// ways and shows only while there is something to scroll. The view places it with place()
// from its resizeEvent.
namespace OverlayScrollBar {

constexpr int kWidth = 8;

QScrollBar* attach(QAbstractScrollArea* view, const QString& objectName);
void place(QScrollBar* bar, const QAbstractScrollArea* view);

} // namespace OverlayScrollBar
