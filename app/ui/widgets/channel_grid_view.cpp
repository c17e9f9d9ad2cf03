/*
 * Shows a list of channels as a scrolling grid of painted cards and turns mouse and keyboard input
 * into signals carrying the channel or cell meant. Cells are plain indexes into m_positions, which
 * in turn index m_channels, so hover, press and current cell hold only until setContent replaces
 * both lists. Column count and cell size are worked out from the viewport width through metrics(),
 * and the scroll range is renewed after new content or a resize. Painting goes through the
 * m_painter callback for the cells in view. A tap needs a press and a release on one cell; it
 * either asks for the favourite toggle or arms DoubleClickGuard and opens the channel.
 */
#include "widgets/channel_grid_view.h"

#include "widgets/accessibility.h"
#include "widgets/channel_card.h"
#include "widgets/double_click_guard.h"
#include "widgets/overlay_scroll_bar.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

ChannelGridView::ChannelGridView(QWidget* parent) : PaintedGridView(Flow::Grid, KeyStyle::StayInside, parent)
{
    setObjectName(QStringLiteral("channelGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Neither the view nor its viewport fills its background, and paintEvent draws only cards and
    // the ring, so the parent shows through the gaps.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Without tracking, moves would arrive only while a button is held and the hover highlight
    // would not follow the mouse.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // the area's own bar would take width from the cells when it appears (and change the
    // column count); a bar of our own floats over the right padding instead
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    m_overlayBar = OverlayScrollBar::attach(this, QStringLiteral("channelGridScrollBar"));
}

// Rounding the column count up makes cells shrink to fill the row. A width of 1000 gives 1000 /
// 192 = 5.2, so 6 columns, each (1000 − 60) / 6 = 156.7 wide. A width of 0 still gives one column,
// of width 0, so there is no division by zero.
std::pair<int, qreal> ChannelGridView::gridColumns(qreal width)
{
    const int columns = qMax(1, int(std::ceil(width / (kMaxCellWidth + kSpacing))));
    const qreal cellWidth = qMax<qreal>(0, (width - kSpacing * (columns - 1)) / columns);
    return {columns, cellWidth};
}

qreal ChannelGridView::gridWidth() const
{
    // A viewport narrower than the two paddings (32) counts as 0, not as a negative width.
    return qMax(0, viewport()->width() - 2 * kSidePadding);
}

PaintedGridView::Metrics ChannelGridView::metrics() const
{
    Metrics m;
    const auto [columns, width] = gridColumns(gridWidth());
    m.columns = columns;
    m.cell = {width, width / kAspectRatio};
    m.left = kSidePadding;
    m.top = kTopPadding;
    m.spacing = kSpacing;
    return m;
}

void ChannelGridView::setScrollPosition(int position)
{
    verticalScrollBar()->setValue(position);
}

void ChannelGridView::setContent(const QList<IPTVChannel>& channels, const QList<int>& positions)
{
    m_channels = channels;
    m_positions = positions;
    // Both indexes refer to the old list. With m_pressedCell at -1, a button still held from
    // before the change cannot open a new channel on release.
    m_hovered = -1;
    m_pressedCell = -1;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    const int first = m_positions.isEmpty() ? -1 : 0;
    if (first == current()) // new content: reported even when the first cell stays current
        emit currentCellChanged(first);
    else
        setCurrentValue(first);
}

void ChannelGridView::setCurrentCell(int cell)
{
    // The empty check must come first, since qBound needs an upper limit not below the lower one.
    // The clamp makes an index past the end equal to the last cell: with 10 cells and cell 9
    // current, asking for 50 changes nothing.
    if (count() == 0 || qBound(0, cell, count() - 1) == current())
        return;
    moveCurrent(cell);
}

bool ChannelGridView::isHighlighted(int cell) const
{
    // The test for a negative cell matters because m_hovered is -1 when the mouse is over no card,
    // and -1 would otherwise match it.
    return cell >= 0 && (cell == m_hovered || (cell == current() && showsFocusRing()));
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

void ChannelGridView::updateScrollRange()
{
    applyScrollRange();
    // A step is half a card, but at least 40: cells 120 high scroll by 60. It is set again here
    // because the cell height changes with the view's width.
    verticalScrollBar()->setSingleStep(qMax(40, int(cellSize().height() / 2)));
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

void ChannelGridView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    // Cards and the focus ring draw beyond their cell's rectangle, so a cell just outside the
    // dirty area may still have pixels in it and is painted too.
    const QRect dirty = event->rect().adjusted(-12, -12, 12, 12);
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        if (!dirty.intersects(r.toAlignedRect()))
            continue;
        if (m_painter)
            m_painter(p, r, m_positions.at(i), channelAt(i), isHighlighted(i));
    }
    // Drawn after the cards, so that no neighbour covers it. It reaches 5 pixels out of the cell
    // (4 of offset and half the pen), which fits in the 12 pixel spacing.
    if (showsFocusRing() && current() >= first && current() <= last) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cellRect(current()).adjusted(-4, -4, 4, 4), 15, 15);
    }
}

bool ChannelGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = cellAt(help->pos());
        const QString text = cell >= 0 && m_toolTip ? m_toolTip(cell) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Given the cell's rectangle, Qt hides the tip once the mouse leaves that card.
            QToolTip::showText(help->globalPos(), text, viewport(), cellRect(cell).toAlignedRect());
        }
        return true;
    }
    return PaintedGridView::viewportEvent(event);
}

void ChannelGridView::logoArrived(const QString& source)
{
    if (!isVisible())
        return;
    // Several channels may share one logo, so the search goes on after a match. Cells out of view
    // need no update, as they are painted when scrolled in.
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (channelAt(i).logo == source)
            viewport()->update(cellRect(i).toAlignedRect());
}

void ChannelGridView::keyPressEvent(QKeyEvent* event)
{
    const int cell = current();
    // An empty grid is treated as key 0, so F, Menu and Shift+F10 skip their cases and the event
    // goes to the base class.
    switch (count() == 0 ? 0 : event->key()) {
    case Qt::Key_F:
        if (event->modifiers() & ~(Qt::KeypadModifier))
            break;
        // A held F is swallowed after its first press; otherwise the favourite would flip on and
        // off with each repeat.
        if (!event->isAutoRepeat() && cell >= 0) {
            setKeyboardFocus(true); // the ring shows which card it was
            updateCell(cell);
            emit favouriteToggleRequested(channelAt(cell));
        }
        event->accept();
        return;
    case Qt::Key_F10:
        if (event->modifiers() != Qt::ShiftModifier)
            break;
        requestMenuForCurrent();
        event->accept();
        return;
    case Qt::Key_Menu:
        requestMenuForCurrent();
        event->accept();
        return;
    default: break;
    }
    // the movement keys, Enter, Return and Space
    PaintedGridView::keyPressEvent(event);
}

void ChannelGridView::activateItem(int cell)
{
    if (cell >= 0 && cell < count())
        emit activated(channelAt(cell));
}

QString ChannelGridView::accessibleItemName(int cell) const
{
    return cell >= 0 && cell < count() ? Accessibility::channelText(channelAt(cell)) : QString();
}

void ChannelGridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // A press may come with no move before it, as from a touch screen, so the hover is brought up
    // to date here.
    setHovered(cellAt(at));
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressedCell = cellAt(at);
    m_pressedOnStar = m_pressedCell >= 0 && ChannelCard::starRect(cellRect(m_pressedCell)).contains(event->position());
    // The time and place of the press, not of the release, are kept because the guard measures the
    // second press against them.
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
    // While the left button is held the cursor keeps its shape, though the hover still follows the
    // mouse.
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
    // Copied before the reset, which is done on every left release, so that one ending elsewhere
    // leaves no press behind.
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
    // Opening by mouse takes the focus ring away; the whole viewport is repainted below because
    // the ring lies partly outside its cell.
    setKeyboardFocus(false);
    setCurrentValue(cell);
    viewport()->update();
    // Armed before the signal, so the guard is in place when a handler shows another page. With a
    // double click interval of 400 ms, a second press 300 ms after the first is taken and one 400
    // ms after is not.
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
    const int cell = current();
    if (cell < 0 || cell >= count())
        return;
    setKeyboardFocus(true);
    // Scrolling must come before cellRect is read below: the rectangle is in viewport coordinates,
    // so it moves with the scroll position.
    ensureCellVisible(cell);
    viewport()->update();
    emit menuRequested(cell, viewport()->mapToGlobal(cellRect(cell).center().toPoint()));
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
    // A right click in a gap or the padding asks for no menu, and the event is not accepted here.
    if (cell < 0)
        return;
    event->accept();
    emit menuRequested(cell, at);
}
