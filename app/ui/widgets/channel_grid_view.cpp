#include "widgets/channel_grid_view.h"

#include "widgets/channel_card.h"
#include "widgets/double_click_guard.h"
#include "widgets/overlay_scroll_bar.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

ChannelGridView::ChannelGridView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("channelGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // the area's own bar would take width from the cells when it appears (and change the
    // column count); a bar of our own floats over the right padding instead
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    m_overlayBar = OverlayScrollBar::attach(this, QStringLiteral("channelGridScrollBar"));
}

std::pair<int, qreal> ChannelGridView::gridColumns(qreal width)
{
    const int columns = qMax(1, int(std::ceil(width / (kMaxCellWidth + kSpacing))));
    const qreal cellWidth = qMax<qreal>(0, (width - kSpacing * (columns - 1)) / columns);
    return {columns, cellWidth};
}

qreal ChannelGridView::gridWidth() const
{
    return qMax(0, viewport()->width() - 2 * kSidePadding);
}

int ChannelGridView::columnCount() const
{
    return gridColumns(gridWidth()).first;
}

QSizeF ChannelGridView::cellSize() const
{
    const qreal w = gridColumns(gridWidth()).second;
    return {w, w / kAspectRatio};
}

qreal ChannelGridView::contentHeight() const
{
    const int n = count();
    if (n == 0)
        return 0;
    const int cols = columnCount();
    const qint64 rows = (n + cols - 1) / cols;
    return 2 * kTopPadding + rows * cellSize().height() + (rows - 1) * kSpacing;
}

int ChannelGridView::scrollPosition() const
{
    return verticalScrollBar()->value();
}

void ChannelGridView::setScrollPosition(int position)
{
    verticalScrollBar()->setValue(position);
}

QRectF ChannelGridView::cellRect(int cell) const
{
    const QSizeF size = cellSize();
    const int cols = columnCount();
    const int row = cell / cols;
    const int col = cell % cols;
    return QRectF(kSidePadding + col * (size.width() + kSpacing),
                  kTopPadding + row * (size.height() + kSpacing) - verticalScrollBar()->value(), size.width(),
                  size.height());
}

std::pair<int, int> ChannelGridView::visibleRange() const
{
    const int n = count();
    const QSizeF size = cellSize();
    if (n == 0 || size.height() <= 0)
        return {0, -1};
    const int cols = columnCount();
    const qreal stride = size.height() + kSpacing;
    const qreal from = verticalScrollBar()->value() - kTopPadding;
    const qreal to = from + viewport()->height();
    const qint64 firstRow = qMax<qint64>(0, qint64(std::floor(from / stride)));
    const qint64 lastRow = qMax<qint64>(0, qint64(std::floor(to / stride)));
    return {int(qMin<qint64>(n - 1, firstRow * cols)), int(qMin<qint64>(n - 1, (lastRow + 1) * cols - 1))};
}

int ChannelGridView::cellAt(QPoint pos) const
{
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

void ChannelGridView::setContent(const QList<IPTVChannel>& channels, const QList<int>& positions)
{
    m_channels = channels;
    m_positions = positions;
    m_current = m_positions.isEmpty() ? -1 : 0;
    m_hovered = -1;
    m_pressedCell = -1;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit currentCellChanged(m_current);
}

void ChannelGridView::setCurrentCell(int cell)
{
    if (count() == 0)
        return;
    cell = qBound(0, cell, count() - 1);
    if (cell == m_current)
        return;
    const int old = m_current;
    m_current = cell;
    if (old >= 0)
        viewport()->update(cellRect(old).toAlignedRect().adjusted(-8, -8, 8, 8));
    ensureVisible(cell);
    viewport()->update(cellRect(cell).toAlignedRect().adjusted(-8, -8, 8, 8));
    emit currentCellChanged(cell);
}

bool ChannelGridView::isHighlighted(int cell) const
{
    return cell >= 0 && (cell == m_hovered || (cell == m_current && showsFocusRing()));
}

void ChannelGridView::updateCell(int cell)
{
    if (cell >= 0 && cell < count())
        viewport()->update(cellRect(cell).toAlignedRect().adjusted(-8, -8, 8, 8));
}

void ChannelGridView::setHovered(int cell)
{
    if (cell == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = cell;
    updateCell(old);
    updateCell(cell);
}

void ChannelGridView::ensureVisible(int cell)
{
    const QRectF r = cellRect(cell);
    const int value = verticalScrollBar()->value();
    if (r.top() < kTopPadding)
        verticalScrollBar()->setValue(value + int(std::floor(r.top())) - kTopPadding);
    else if (r.bottom() > viewport()->height() - kTopPadding)
        verticalScrollBar()->setValue(value + int(std::ceil(r.bottom() - viewport()->height())) + kTopPadding);
}

void ChannelGridView::updateScrollRange()
{
    const int extent = int(std::ceil(contentHeight()));
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(qMax(1, page));
    verticalScrollBar()->setSingleStep(qMax(40, int(cellSize().height() / 2)));
    verticalScrollBar()->setRange(0, qMax(0, extent - page));
}

QSize ChannelGridView::viewportSizeHint() const
{
    return QSize(600, 600);
}

void ChannelGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    OverlayScrollBar::place(m_overlayBar, this);
    updateScrollRange();
}

void ChannelGridView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ChannelGridView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect dirty = event->rect().adjusted(-12, -12, 12, 12);
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        if (!dirty.intersects(r.toAlignedRect()))
            continue;
        if (m_painter)
            m_painter(p, r, channelAt(i), isHighlighted(i));
    }
    if (showsFocusRing() && m_current >= first && m_current <= last) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cellRect(m_current).adjusted(-4, -4, 4, 4), 15, 15);
    }
}

void ChannelGridView::logoArrived(const QString& source)
{
    if (!isVisible())
        return;
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (channelAt(i).logo == source)
            viewport()->update(cellRect(i).toAlignedRect());
}

void ChannelGridView::keyPressEvent(QKeyEvent* event)
{
    const int n = count();
    if (n == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int cols = columnCount();
    const int rowsPerPage = qMax(1, int(viewport()->height() / (cellSize().height() + kSpacing)));
    const int current = qMax(0, m_current);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = current - 1;
        break;
    case Qt::Key_Right:
        target = current + 1;
        break;
    case Qt::Key_Up:
        target = current - cols;
        break;
    case Qt::Key_Down:
        // to the row below; from the last full row, to the last cell when the row below is shorter
        target = current + cols < n ? current + cols : ((current / cols) < (n - 1) / cols ? n - 1 : -1);
        break;
    case Qt::Key_PageUp:
        target = qMax(current % cols, current - rowsPerPage * cols);
        break;
    case Qt::Key_PageDown:
        target = qMin(n - 1, current + rowsPerPage * cols);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat() && m_current >= 0)
            emit activated(channelAt(m_current));
        event->accept();
        return;
    case Qt::Key_F:
        if (event->modifiers() & ~(Qt::KeypadModifier)) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        if (!event->isAutoRepeat() && m_current >= 0) {
            m_keyboardFocus = true; // the ring shows which card it was
            updateCell(m_current);
            emit favouriteToggleRequested(channelAt(m_current));
        }
        event->accept();
        return;
    case Qt::Key_F10:
        if (event->modifiers() != Qt::ShiftModifier) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        requestMenuForCurrent();
        event->accept();
        return;
    case Qt::Key_Menu:
        requestMenuForCurrent();
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    m_keyboardFocus = true;
    if (target >= 0 && target < n)
        setCurrentCell(target);
    else
        viewport()->update();
    event->accept();
}

void ChannelGridView::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    QAbstractScrollArea::focusInEvent(event);
    if (m_keyboardFocus && m_current >= 0)
        ensureVisible(m_current);
    viewport()->update();
}

void ChannelGridView::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ChannelGridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    setHovered(cellAt(at));
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressedCell = cellAt(at);
    m_pressedOnStar = m_pressedCell >= 0 && ChannelCard::starRect(cellRect(m_pressedCell)).contains(event->position());
    m_pressTimestamp = event->timestamp();
    m_pressGlobalPos = event->globalPosition().toPoint();
    event->accept();
}

void ChannelGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // the second press of a double click on the grid itself: a click of its own would open
    // the channel again (the guard keeps it from a page the first click opened)
    event->accept();
}

void ChannelGridView::mouseMoveEvent(QMouseEvent* event)
{
    const int cell = cellAt(event->position().toPoint());
    setHovered(cell);
    if (!(event->buttons() & Qt::LeftButton))
        viewport()->setCursor(cell >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChannelGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const int cell = cellAt(event->position().toPoint());
    const bool tap = cell >= 0 && cell == m_pressedCell;
    const bool onStar = m_pressedOnStar;
    m_pressedCell = -1;
    m_pressedOnStar = false;
    if (!tap)
        return;
    // the star only when both the press and the release hit it exactly; anywhere else on
    // the card opens it
    if (onStar && ChannelCard::starRect(cellRect(cell)).contains(event->position())) {
        emit favouriteToggleRequested(channelAt(cell));
        return;
    }
    m_keyboardFocus = false;
    const int old = m_current;
    m_current = cell;
    if (old != cell)
        emit currentCellChanged(cell);
    viewport()->update();
    DoubleClickGuard::arm(m_pressTimestamp, m_pressGlobalPos);
    emit activated(channelAt(cell));
}

void ChannelGridView::leaveEvent(QEvent* event)
{
    viewport()->unsetCursor();
    setHovered(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void ChannelGridView::requestMenuForCurrent()
{
    if (m_current < 0 || m_current >= count())
        return;
    m_keyboardFocus = true;
    ensureVisible(m_current);
    viewport()->update();
    emit menuRequested(m_current, viewport()->mapToGlobal(cellRect(m_current).center().toPoint()));
}

void ChannelGridView::contextMenuEvent(QContextMenuEvent* event)
{
    int cell = -1;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Mouse) {
        cell = cellAt(event->pos()); // delivered from the viewport, in its coordinates
        at = event->globalPos();
    } else {
        // the Menu key (or Shift+F10) as the platform reports it
        event->accept();
        requestMenuForCurrent();
        return;
    }
    if (cell < 0)
        return;
    event->accept();
    emit menuRequested(cell, at);
}
