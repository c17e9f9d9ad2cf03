/*
 * Turns a cell index into a rectangle and a point back into an index for a scrolled list of
 * painted cells, and moves a current cell through it by keyboard. cellRect() and visibleRange()
 * work from the subclass's metrics() and the scroll bar's value at that moment, so their results
 * hold until the next scroll or layout change. A movement key goes through moveTarget(), which
 * picks a cell and changes nothing, then moveCurrent(), which stores, scrolls and reports it.
 * applyScrollRange() has to run after the cell count or the viewport changes, since the bar's
 * range limits how far a cell can be scrolled into view.
 */
#include "widgets/painted_grid_view.h"

#include <QFocusEvent>

#include "widgets/accessibility.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace {
// Room for a card's glow and ring around its cell when only the cell is repainted.
constexpr int kCellRepaintMargin = 12;

int clampToInt(qint64 value)
{
    return int(qBound(qint64(std::numeric_limits<int>::min()), value, qint64(std::numeric_limits<int>::max())));
}

// floor(x) as a 64-bit integer, cut to what a cell index can hold.
qint64 floorIndex(qreal x)
{
    // The bound comes before the cast, as converting a floating-point value outside the range of
    // qint64 is undefined. It also keeps a row index times an int column count within 64 bits.
    constexpr qreal kLimit = qreal(std::numeric_limits<int>::max());
    return qint64(std::floor(qBound(-kLimit, x, kLimit)));
}
} // namespace

PaintedGridView::PaintedGridView(Flow flow, KeyStyle keyStyle, QWidget* parent)
    : QAbstractScrollArea(parent), m_flow(flow), m_keyStyle(keyStyle)
{
    Accessibility::install();
}

QScrollBar* PaintedGridView::scrollBar() const
{
    return m_flow == Flow::Grid ? verticalScrollBar() : horizontalScrollBar();
}

int PaintedGridView::scrollPosition() const
{
    return scrollBar()->value();
}

QRectF PaintedGridView::cellRect(int index) const
{
    const Metrics m = metrics();
    const qreal scroll = scrollBar()->value();
    if (m_flow == Flow::Row)
        return QRectF(m.left + qreal(index) * (m.cell.width() + m.spacing) - scroll, 0, m.cell.width(),
                      m.cell.height());
    // A column count of 0 would divide by zero below, so it counts as 1. With 4 columns, index 10
    // is row 2, column 2.
    const int cols = qMax(1, m.columns);
    const qint64 row = index / cols;
    const int col = index % cols;
    return QRectF(m.left + col * (m.cell.width() + m.spacing),
                  m.top + qreal(row) * (m.cell.height() + m.spacing) - scroll, m.cell.width(), m.cell.height());
}

qreal PaintedGridView::contentExtent() const
{
    const qint64 n = cellTotal();
    if (n <= 0)
        return 0;
    const Metrics m = metrics();
    // There is one gap fewer than there are cells: 3 cells 100 wide, 10 apart, with a left margin
    // of 20 make 40 + 300 + 20 = 360.
    if (m_flow == Flow::Row)
        return 2 * m.left + qreal(n) * m.cell.width() + qreal(n - 1) * m.spacing;
    const qint64 cols = qMax(1, m.columns);
    // Rounds up so that a part-filled last row counts: 10 cells in 4 columns give (10 + 3) / 4 = 3
    // rows.
    const qint64 rows = (n + cols - 1) / cols;
    return 2 * m.top + qreal(rows) * m.cell.height() + qreal(rows - 1) * m.spacing;
}

std::pair<int, int> PaintedGridView::visibleRange() const
{
    const qint64 n = cellTotal();
    if (n <= 0)
        return {0, -1};
    const Metrics m = metrics();
    const qreal scroll = scrollBar()->value();
    if (m_flow == Flow::Row) {
        const qreal stride = m.cell.width() + m.spacing;
        if (stride <= 0)
            return {0, -1};
        const qreal from = scroll - m.left;
        const qreal to = from + viewport()->width();
        // a cell that starts exactly at the right edge is not in view
        const qint64 first = qBound<qint64>(0, floorIndex(from / stride), n - 1);
        // Minus the floor of the negated value is a ceiling. With a stride of 110 and `to` at 220
        // this gives 2 - 1 = 1, leaving out cell 2, which starts at 220; with `to` at 221 it gives
        // 3 - 1 = 2.
        const qint64 last = qBound<qint64>(0, -floorIndex(-to / stride) - 1, n - 1);
        return {int(first), int(last)};
    }
    // A default QSizeF is -1 by -1, so a layout without a cell size ends here, before the
    // divisions by the stride.
    if (m.cell.height() <= 0)
        return {0, -1};
    const qint64 cols = qMax(1, m.columns);
    const qreal stride = m.cell.height() + m.spacing;
    const qreal from = scroll - m.top;
    const qreal to = from + viewport()->height();
    const qint64 firstRow = qMax<qint64>(0, floorIndex(from / stride));
    const qint64 lastRow = qMax<qint64>(0, floorIndex(to / stride));
    // The range is made of whole rows: with 4 columns, rows 1 to 2 give cells 4 to 11, cut to the
    // last cell of the list.
    return {int(qMin(n - 1, firstRow * cols)), int(qMin(n - 1, (lastRow + 1) * cols - 1))};
}

int PaintedGridView::cellAt(QPoint pos) const
{
    // Testing just the cells in view keeps the cost independent of the list's length. An empty
    // range {0, -1} skips the loop, and a point in the spacing between cells gives -1.
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

void PaintedGridView::applyScrollRange()
{
    QScrollBar* bar = scrollBar();
    const qreal extent = std::ceil(contentExtent());
    const int page = m_flow == Flow::Grid ? viewport()->height() : viewport()->width();
    // The extent is cut while still a qreal, so the cast cannot overflow. Content shorter than the
    // page makes this negative, and the range below becomes 0 to 0.
    const qint64 maximum = qint64(qMin<qreal>(extent, std::numeric_limits<int>::max())) - page;
    bar->setPageStep(qMax(1, page));
    bar->setRange(0, qMax(0, clampToInt(maximum)));
}

void PaintedGridView::ensureCellVisible(int index)
{
    // The rectangle is in viewport coordinates, so the part that sticks out is what the bar has to
    // move by. A grid cell from 580 to 780 in a view 600 high, with a margin of 20, moves it by
    // 780 + 20 - 600 = 200.
    const QRectF r = cellRect(index);
    const qreal margin = m_flow == Flow::Grid ? metrics().top : 0;
    const qreal start = m_flow == Flow::Grid ? r.top() : r.left();
    const qreal end = m_flow == Flow::Grid ? r.bottom() : r.right();
    const int length = m_flow == Flow::Grid ? viewport()->height() : viewport()->width();
    QScrollBar* bar = scrollBar();
    // with the margin above and below for the ring and glow
    if (start - margin < 0)
        bar->setValue(clampToInt(bar->value() + qint64(std::floor(start - margin))));
    else if (end + margin > length)
        bar->setValue(clampToInt(bar->value() + qint64(std::ceil(end + margin - length))));
}

void PaintedGridView::updateCell(int index)
{
    // moveCurrent() passes its old cell here, which is -1 before the first move and may lie past
    // the end of a list that has shrunk.
    if (index >= 0 && index < cellTotal())
        viewport()->update(cellRect(index).toAlignedRect().adjusted(-kCellRepaintMargin, -kCellRepaintMargin,
                                                                    kCellRepaintMargin, kCellRepaintMargin));
}

void PaintedGridView::setCurrentValue(int index)
{
    if (index == m_current)
        return;
    // Stored as given, with no clamping and no repaint, so both are left to the caller. It is set
    // before the signal, so a slot that asks current() gets the new cell.
    m_current = index;
    emit currentCellChanged(index);
    Accessibility::notifyFocus(this, index);
}

void PaintedGridView::moveCurrent(int index)
{
    const int n = itemTotal();
    if (n == 0) {
        setCurrentValue(-1);
        return;
    }
    const int old = m_current;
    const int cell = qBound(0, index, n - 1);
    m_current = cell;
    // Each updateCell() works out its rectangle from the scroll position at that time: the old
    // cell is marked where it stands now, the new one where the scroll has put it.
    updateCell(old);
    ensureCellVisible(cell);
    updateCell(cell);
    // A move to the same cell still scrolls and repaints, which is how the first arrow shows the
    // ring, but it is not reported as a change.
    if (old != cell) {
        emit currentCellChanged(cell);
        Accessibility::notifyFocus(this, cell);
    }
}

int PaintedGridView::moveTarget(int key, int from) const
{
    const qint64 n = itemTotal();
    if (n == 0)
        return -1;
    const qint64 at = from;
    const qint64 cols = columnCount();
    const bool grid = m_flow == Flow::Grid;
    const bool leave = m_keyStyle == KeyStyle::LeaveAtEdge;
    // The arrow cases may also run below 0 or past the last item; the return line turns those into
    // -1 as well.
    qint64 target = -1;
    switch (key) {
    case Qt::Key_Left:
        // With 4 columns, Left from cell 4 finds no target in LeaveAtEdge, as 4 % 4 is 0, and goes
        // to cell 3 in StayInside.
        if (!leave || (grid ? at % cols > 0 : at > 0))
            target = at - 1;
        break;
    case Qt::Key_Right:
        if (!leave || !grid || at % cols < cols - 1)
            target = at + 1;
        break;
    case Qt::Key_Up:
        if (grid)
            target = at - cols;
        break;
    case Qt::Key_Down:
        // the last row may be shorter: down from above it lands on its last cell
        if (grid && at / cols < (n - 1) / cols)
            target = qMin(n - 1, at + cols);
        break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = n - 1; break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        qint64 step = 0;
        if (leave) {
            // a viewful of cells on, less a row
            const auto [first, last] = visibleRange();
            // With 12 cells in view and 4 columns the step is 8, so one row stays in view as a
            // link. A view of a single row would give 0, hence the minimum of 1.
            step = qMax<qint64>(1, qint64(last) - first + 1 - (grid ? cols : 1));
        } else {
            // as many whole rows as the view shows
            const qreal stride = cellSize().height() + metrics().spacing;
            const qint64 rows = stride > 0 ? qMax<qint64>(1, floorIndex(viewport()->height() / stride)) : 1;
            step = rows * cols;
        }
        // Page Up from cell 6 with 4 columns and a step of 12 stops at 0 in LeaveAtEdge and at 6 %
        // 4 = 2 in StayInside. A page move from the very end returns the cell it came from, not
        // -1, so keyPressEvent() accepts the key instead of passing it to the page.
        if (key == Qt::Key_PageDown)
            target = qMin(n - 1, at + step);
        else
            target = leave ? qMax<qint64>(0, at - step) : qMax(at % cols, at - step);
        break;
    }
    default: break;
    }
    return target >= 0 && target < n ? int(target) : -1;
}

bool PaintedGridView::canMove(Qt::Key key) const
{
    if (itemTotal() == 0)
        return false;
    if (m_keyStyle == KeyStyle::LeaveAtEdge && !(hasKeyboardFocus() && m_current >= 0))
        return true; // the first arrow shows where the focus is
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    return moveTarget(key, qMax(0, m_current)) >= 0;
}

void PaintedGridView::keyPressEvent(QKeyEvent* event)
{
    const int n = itemTotal();
    const bool leave = m_keyStyle == KeyStyle::LeaveAtEdge;
    // Qt sets KeypadModifier for arrows on the number pad; it is masked out so that these still
    // move the current cell.
    if (n == 0 || (leave && (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (leave && arrow && !(hasKeyboardFocus() && m_current >= 0)) {
        // focused by a click (or with the window): the first arrow shows the ring on the
        // current cell, or the first one in view
        m_keyboardFocus = true;
        const auto [first, last] = visibleRange();
        // A current cell of -1 lies below `first`, so the first cell in view is taken then too.
        moveCurrent(m_current >= first && m_current <= last ? m_current : first);
        event->accept();
        return;
    }
    // The current cell may be -1 or past the end of a list that has shrunk, so a move starts from
    // the nearest item.
    const int at = qBound(0, m_current, n - 1);
    if (leave)
        m_keyboardFocus = true;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int target = moveTarget(key, at);
        if (target < 0 && leave) {
            // at the edge: the page moves the focus on
            event->ignore();
            return;
        }
        // In StayInside a blocked move still turns the ring on, so the view is repainted though
        // the current cell stays.
        m_keyboardFocus = true;
        if (target >= 0)
            moveCurrent(target);
        else
            viewport()->update();
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) {
            // Makes the cell current before it opens: with none current, `at` is 0, and the first
            // item is both chosen and opened.
            setCurrentValue(at);
            activateItem(at);
        }
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void PaintedGridView::scrollContentsBy(int, int)
{
    // The cells are painted and not child widgets that could be shifted, so a scroll repaints them
    // at their new offsets.
    viewport()->update();
}

void PaintedGridView::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Set before keyboardFocusArrived() runs, so an override that asks hasKeyboardFocus() gets the
    // new state.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    QAbstractScrollArea::focusInEvent(event);
    if (m_keyboardFocus)
        keyboardFocusArrived();
    viewport()->update();
}

void PaintedGridView::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PaintedGridView::keyboardFocusArrived()
{
    if (m_current >= 0)
        ensureCellVisible(m_current);
}
