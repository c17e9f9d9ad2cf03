/*
 * Shows a list of movies as cells painted straight onto the viewport, with no widget per card,
 * either as one sideways row or as a grid that scrolls down. The scroll bars hold the position:
 * geometry is worked out from their values on demand, and painting, hit testing and poster
 * repaints all go through the same visible range and cell rectangle. Changes of content or size
 * first recompute the scroll range, then repaint or notify. Indexes past the end of the movie list
 * stand for spinner cells, which are drawn but cannot be activated.
 */
#include "widgets/card_list_view.h"

#include "platform/image_loader.h"
#include "widgets/movie_card.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/wheel_scroll.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
// Manhattan distance in pixels that a press may wander and still be a tap: a move of (3, 3) gives
// 6 and stays a tap, (4, 3) gives 7 and starts a drag.
constexpr int kDragThreshold = 6;
}

CardListView::CardListView(Mode mode, QWidget* parent) : QAbstractScrollArea(parent), m_mode(mode)
{
    setObjectName(mode == Mode::Grid ? QStringLiteral("cardGrid") : QStringLiteral("cardRow"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Without tracking, move events come only while a button is held, and the hover cursor would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    if (mode == Mode::Grid) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // the area's own bar would take width from the viewport when it appears; a bar
        // of our own floats over the right margin instead
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setSingleStep(40);
        m_overlayBar = new QScrollBar(Qt::Vertical, this);
        m_overlayBar->setObjectName(QStringLiteral("gridScrollBar"));
        m_overlayBar->setFocusPolicy(Qt::NoFocus);
        m_overlayBar->setStyleSheet(QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 4px; min-height: 30px; }"
            "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,110); }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                                        .arg(kScrollBarWidth));
        m_overlayBar->hide();
        QScrollBar* own = verticalScrollBar();
        // The hidden bar stays the source of truth, and the floating one copies its range and page
        // step and shows only when there is something to scroll.
        connect(own, &QScrollBar::rangeChanged, this, [this, own](int min, int max) {
            m_overlayBar->setRange(min, max);
            m_overlayBar->setPageStep(own->pageStep());
            m_overlayBar->setVisible(max > min);
        });
        // The two bars drive each other. This does not loop, because setValue emits valueChanged
        // only when the value really changes.
        connect(own, &QScrollBar::valueChanged, m_overlayBar, &QScrollBar::setValue);
        connect(m_overlayBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        horizontalScrollBar()->setSingleStep(40);
    }
    QScrollBar* bar = mode == Mode::Grid ? verticalScrollBar() : horizontalScrollBar();
    // Reports scrolling by the user or by outside calls, but not value changes caused by a range
    // update or a jump to the start, which raise m_adjustingRange.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_adjustingRange)
            emit scrolled(value, bar->maximum());
    });
    connect(ImageLoader::instance(), &ImageLoader::finished, this, &CardListView::onImageFinished);
}

std::pair<int, qreal> CardListView::gridColumns(qreal width)
{
    const int columns = qMax(1, int(std::ceil(width / kTargetColumnWidth)));
    const qreal inner = width - 2 * kSideMargin;
    const qreal cellWidth = qMax<qreal>(0, (inner - kSpacing * (columns - 1)) / columns);
    return {columns, cellWidth};
}

int CardListView::columnCount() const
{
    return m_mode == Mode::Grid ? gridColumns(viewport()->width()).first : 1;
}

QSizeF CardListView::cellSize() const
{
    if (m_mode == Mode::Row)
        return {MovieCard::kDefaultWidth, qreal(viewport()->height())};
    const qreal w = gridColumns(viewport()->width()).second;
    return {w, w / MovieCard::kAspectRatio};
}

qreal CardListView::contentExtent() const
{
    const int n = cellCount();
    // An empty list has no extent at all, not even the grid's padding, so it cannot scroll.
    if (n == 0)
        return 0;
    if (m_mode == Mode::Row)
        return n * MovieCard::kDefaultWidth;
    const int cols = columnCount();
    // Rounds up to count a part-filled last row: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows,
    // with 2 gaps between them.
    const int rows = (n + cols - 1) / cols;
    return 2 * kGridPadding + rows * cellSize().height() + (rows - 1) * kSpacing;
}

int CardListView::scrollPosition() const
{
    return m_mode == Mode::Grid ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

int CardListView::scrollExtent() const
{
    return m_mode == Mode::Grid ? verticalScrollBar()->maximum() : horizontalScrollBar()->maximum();
}

void CardListView::scrollToStart()
{
    m_adjustingRange = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_adjustingRange = false;
}

// The result is in viewport coordinates, with the scroll value already subtracted, so it changes
// with every scroll. In a grid of 3 columns, index 7 falls in row 2, column 1, both counted from
// 0.
QRectF CardListView::cellRect(int index) const
{
    const QSizeF cell = cellSize();
    if (m_mode == Mode::Row)
        return QRectF(index * cell.width() - horizontalScrollBar()->value(), 0, cell.width(), cell.height());
    const int cols = columnCount();
    const int row = index / cols;
    const int col = index % cols;
    return QRectF(kSideMargin + col * (cell.width() + kSpacing),
                  kGridPadding + row * (cell.height() + kSpacing) - verticalScrollBar()->value(), cell.width(),
                  cell.height());
}

// Both ends are inclusive. With nothing to show the result is {0, -1}, which makes the callers'
// first-to-last loops run zero times.
std::pair<int, int> CardListView::visibleRange() const
{
    const int n = cellCount();
    if (n == 0)
        return {0, -1};
    const QSizeF cell = cellSize();
    if (m_mode == Mode::Row) {
        const qreal from = horizontalScrollBar()->value();
        const qreal to = from + viewport()->width();
        const int first = qBound(0, int(std::floor(from / cell.width())), n - 1);
        // Ceil minus one leaves out a cell that only touches the far edge: a view exactly three
        // cells wide at scroll 0 gives 0 to 2, not 3.
        const int last = qBound(0, int(std::ceil(to / cell.width())) - 1, n - 1);
        return {first, last};
    }
    if (cell.height() <= 0)
        return {0, -1};
    const int cols = columnCount();
    const qreal stride = cell.height() + kSpacing;
    // Moves into coordinates that start at the first row, below the top padding. At scroll 0 this
    // is negative or zero, hence the lower bound of 0 on the rows.
    const qreal from = verticalScrollBar()->value() - kGridPadding;
    const qreal to = from + viewport()->height();
    const int firstRow = qMax(0, int(std::floor(from / stride)));
    const int lastRow = qMax(0, int(std::floor(to / stride)));
    // Whole rows are taken, from the first cell of the first row to the last cell of the last,
    // then cut to the cells that exist.
    return {qMin(n - 1, firstRow * cols), qMin(n - 1, (lastRow + 1) * cols - 1)};
}

// Returns -1 for a point in a gap or margin. Neighbouring cells of a row share an edge, and a
// point on it goes to the lower index.
int CardListView::cellAt(QPoint pos) const
{
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

// The scroll position is kept, unless the new content is shorter and the smaller range pulls it
// back.
void CardListView::setMovies(const QList<Movie>& movies)
{
    m_movies = movies;
    updateScrollRange();
    viewport()->update();
}

void CardListView::setSpinnerCells(int count)
{
    if (count == m_spinnerCells)
        return;
    m_spinnerCells = count;
    updateScrollRange();
    viewport()->update();
}

void CardListView::updateScrollRange()
{
    // A shrinking range can clamp the value and emit valueChanged; the flag keeps that from going
    // out as a scroll.
    m_adjustingRange = true;
    const int extent = int(std::ceil(contentExtent()));
    if (m_mode == Mode::Grid) {
        const int page = viewport()->height();
        // The page step goes in before the range, because the floating bar's rangeChanged handler
        // reads it from this bar.
        verticalScrollBar()->setPageStep(qMax(1, page));
        verticalScrollBar()->setRange(0, qMax(0, extent - page));
    } else {
        const int page = viewport()->width();
        horizontalScrollBar()->setPageStep(qMax(1, page));
        horizontalScrollBar()->setRange(0, qMax(0, extent - page));
    }
    m_adjustingRange = false;
}

QSize CardListView::viewportSizeHint() const
{
    if (m_mode == Mode::Row)
        return QSize(int(MovieCard::kDefaultWidth * 3), 250);
    return QSize(500, 600);
}

void CardListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_overlayBar) {
        m_overlayBar->setGeometry(width() - kScrollBarWidth - 1, 0, kScrollBarWidth, height());
        // The floating bar is a sibling of the viewport and must be stacked above it to be seen
        // and clicked.
        m_overlayBar->raise();
    }
    // The column count and cell height follow the width, so a resize can change the extent. The
    // range is brought up to date before viewResized, so listeners read current figures.
    updateScrollRange();
    emit viewResized();
}

void CardListView::scrollContentsBy(int, int)
{
    // Cells are placed from the scroll value at paint time, so a repaint is all that scrolling
    // needs.
    viewport()->update();
}

void CardListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        if (i < m_movies.size())
            MovieCard::paint(p, r, m_movies.at(i), viewport());
        else
            Spinner::paint(p, r.center(), 36, 4, Theme::accent, viewport());
    }
}

void CardListView::onImageFinished(const QString& source)
{
    if (!isVisible())
        return;
    const auto [first, last] = visibleRange();
    // Stops at the end of the movies, since spinner cells have no poster to compare.
    for (int i = first; i <= last && i < m_movies.size(); ++i) {
        if (posterAddress(m_movies.at(i)) == source) {
            viewport()->update(cellRect(i).toAlignedRect().adjusted(-12, -12, 12, 12));
            return;
        }
    }
}

void CardListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position().toPoint();
    // The drag is measured from this starting value, not step by step: pressed at x 200 with
    // scroll 100, a move to x 150 sets 100 + 50 = 150.
    m_pressScroll = scrollPosition();
    m_pressedCell = cellAt(m_pressPos);
    m_dragging = false;
    event->accept();
}

void CardListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        const QPoint delta = pos - m_pressPos;
        // Once set, the drag lasts until release, so returning to the starting point does not turn
        // it back into a tap.
        if (!m_dragging && (delta.manhattanLength() > kDragThreshold))
            m_dragging = true;
        if (m_dragging) {
            // drag to scroll, as on a touch screen
            if (m_mode == Mode::Row)
                horizontalScrollBar()->setValue(m_pressScroll - delta.x());
            else
                verticalScrollBar()->setValue(m_pressScroll - delta.y());
        }
        return;
    }
    const int cell = cellAt(pos);
    viewport()->setCursor(cell >= 0 && cell < m_movies.size() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CardListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const int cell = cellAt(event->position().toPoint());
    // A tap needs press and release on the same cell, no drag between them, and a movie in that
    // cell.
    const bool tap = !m_dragging && cell >= 0 && cell == m_pressedCell && cell < m_movies.size();
    m_dragging = false;
    m_pressedCell = -1;
    // Emitted last, after the press state is cleared, so a slot that comes back into this view
    // finds no press pending.
    if (tap)
        emit activated(m_movies.at(cell));
}

void CardListView::wheelEvent(QWheelEvent* event)
{
    if (m_mode == Mode::Row)
        scrollSideways(event, horizontalScrollBar());
    else
        QAbstractScrollArea::wheelEvent(event);
}

void CardListView::leaveEvent(QEvent* event)
{
    viewport()->unsetCursor();
    QAbstractScrollArea::leaveEvent(event);
}

// The caller gets the page back and the grid through `grid`, which must not be null. The grid is a
// child of the page and is deleted with it.
QWidget* CardListView::gridPage(QWidget* parent, CardListView** grid)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *grid = new CardListView(Mode::Grid, page);
    layout->addWidget(*grid);
    return page;
}
