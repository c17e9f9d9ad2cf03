#include "widgets/card_list_view.h"

#include "platform/image_loader.h"
#include "widgets/movie_card.h"
#include "widgets/overlay_scroll_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/wheel_scroll.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QFontMetricsF>
#include <QLineF>

#include <cmath>
#include <limits>

namespace {
constexpr int kDragThreshold = 6;
constexpr qreal kRemoveMark = 24;

// A small pill in the poster's lower left corner ("S2 E5").
void paintBadge(QPainter& p, const QRectF& poster, const QString& text)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::font(11, QFont::Bold);
    const qreal w = QFontMetricsF(font).horizontalAdvance(text) + 12;
    const QRectF pill(poster.left() + 8, poster.bottom() - 8 - 20, w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::accent);
    p.drawRoundedRect(pill, 10, 10);
    p.setFont(font);
    p.setPen(Theme::onAccent);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
}

// The close mark of a removable card: a white cross on a dark round button.
void paintRemoveMark(QPainter& p, const QRectF& box, bool hovered)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::withAlpha(Qt::white, 0.6), 1));
    p.setBrush(Theme::withAlpha(Qt::black, hovered ? 0.85 : 0.7));
    p.drawEllipse(box);
    Theme::drawIcon(p, box.adjusted(4, 4, -4, -4), QStringLiteral("close"), Qt::white);
    p.restore();
}
} // namespace

CardListView::CardListView(Mode mode, QWidget* parent) : QAbstractScrollArea(parent), m_mode(mode)
{
    setObjectName(mode == Mode::Grid ? QStringLiteral("cardGrid") : QStringLiteral("cardRow"));
    // one focus stop by tab or click; the arrows move within it
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    if (mode == Mode::Grid) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // the area's own bar would take width from the viewport when it appears; a bar
        // of our own floats over the right margin instead
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setSingleStep(40);
        m_overlayBar = OverlayScrollBar::attach(this, QStringLiteral("gridScrollBar"));
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        horizontalScrollBar()->setSingleStep(40);
    }
    QScrollBar* bar = mode == Mode::Grid ? verticalScrollBar() : horizontalScrollBar();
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
    if (n == 0)
        return 0;
    if (m_mode == Mode::Row)
        return n * MovieCard::kDefaultWidth;
    const int cols = columnCount();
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
        const int last = qBound(0, int(std::ceil(to / cell.width())) - 1, n - 1);
        return {first, last};
    }
    if (cell.height() <= 0)
        return {0, -1};
    const int cols = columnCount();
    const qreal stride = cell.height() + kSpacing;
    const qreal from = verticalScrollBar()->value() - kGridPadding;
    const qreal to = from + viewport()->height();
    const int firstRow = qMax(0, int(std::floor(from / stride)));
    const int lastRow = qMax(0, int(std::floor(to / stride)));
    return {qMin(n - 1, firstRow * cols), qMin(n - 1, (lastRow + 1) * cols - 1)};
}

int CardListView::cellAt(QPoint pos) const
{
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

void CardListView::setMovies(const QList<Movie>& movies)
{
    m_movies = movies;
    if (m_current >= m_movies.size())
        m_current = m_movies.isEmpty() ? -1 : int(m_movies.size()) - 1;
    if (m_hovered >= m_movies.size())
        m_hovered = -1;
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
    m_adjustingRange = true;
    const int extent = int(std::ceil(contentExtent()));
    if (m_mode == Mode::Grid) {
        const int page = viewport()->height();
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
        OverlayScrollBar::place(m_overlayBar, this);
    }
    updateScrollRange();
    emit viewResized();
}

void CardListView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CardListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        if (i < m_movies.size()) {
            MovieCard::paint(p, r, m_movies.at(i), viewport());
            const QRectF poster = MovieCard::layout(r, m_movies.at(i).title).poster;
            if (i < m_badges.size() && !m_badges.at(i).isEmpty())
                paintBadge(p, poster, m_badges.at(i));
            if (isRemovable() && (i == m_hovered || (i == m_current && showsKeyboardFocus())))
                paintRemoveMark(p, removeMarkRect(i), i == m_hovered);
            if (i == m_current && showsKeyboardFocus())
                Theme::paintFocusRing(p, poster.adjusted(5, 5, -5, -5), 7);
        } else {
            Spinner::paint(p, r.center(), 36, 4, Theme::accent, viewport());
        }
    }
}

void CardListView::onImageFinished(const QString& source)
{
    if (!isVisible())
        return;
    const auto [first, last] = visibleRange();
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
    m_pressScroll = scrollPosition();
    // the pointer took over: no ring until the keyboard is used again
    if (m_keyboardFocus) {
        m_keyboardFocus = false;
        viewport()->update();
    }
    m_pressedCell = cellAt(m_pressPos);
    m_dragging = false;
    event->accept();
}

void CardListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        const QPoint delta = pos - m_pressPos;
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
    const int hovered = cell < m_movies.size() ? cell : -1;
    if (isRemovable() && hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
}

void CardListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int cell = cellAt(pos);
    const bool tap = !m_dragging && cell >= 0 && cell == m_pressedCell && cell < m_movies.size();
    m_dragging = false;
    m_pressedCell = -1;
    if (!tap)
        return;
    if (isRemovable() && removeMarkRect(cell).contains(pos)) {
        emit removeRequested(m_movies.at(cell));
        return;
    }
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
    if (m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

QWidget* CardListView::gridPage(QWidget* parent, CardListView** grid)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *grid = new CardListView(Mode::Grid, page);
    layout->addWidget(*grid);
    return page;
}

QRectF CardListView::removeMarkRect(int index) const
{
    const QRectF poster = MovieCard::layout(cellRect(index), index < m_movies.size() ? m_movies.at(index).title : QString()).poster;
    return QRectF(poster.right() - 6 - kRemoveMark, poster.top() + 6, kRemoveMark, kRemoveMark);
}

void CardListView::setBadges(const QStringList& badges)
{
    m_badges = badges;
    viewport()->update();
}

void CardListView::setRemovable(const QString& menuText)
{
    m_removeText = menuText;
    viewport()->update();
}

void CardListView::setCurrentIndex(int index)
{
    if (m_movies.isEmpty()) {
        m_current = -1;
        return;
    }
    m_current = qBound(0, index, int(m_movies.size()) - 1);
    ensureCellVisible(m_current);
    viewport()->update();
}

void CardListView::ensureCellVisible(int index)
{
    const QRectF r = cellRect(index);
    if (m_mode == Mode::Row) {
        QScrollBar* bar = horizontalScrollBar();
        if (r.left() < 0)
            bar->setValue(bar->value() + int(std::floor(r.left())));
        else if (r.right() > viewport()->width())
            bar->setValue(bar->value() + int(std::ceil(r.right() - viewport()->width())));
    } else {
        QScrollBar* bar = verticalScrollBar();
        // room for the ring and glow above and below the card
        if (r.top() - kGridPadding < 0)
            bar->setValue(bar->value() + int(std::floor(r.top() - kGridPadding)));
        else if (r.bottom() + kGridPadding > viewport()->height())
            bar->setValue(bar->value() + int(std::ceil(r.bottom() + kGridPadding - viewport()->height())));
    }
}

bool CardListView::canMove(Qt::Key key) const
{
    const int n = int(m_movies.size());
    if (n == 0)
        return false;
    if (!showsKeyboardFocus())
        return true; // the first arrow shows where the focus is
    const int at = qMax(0, m_current);
    const int cols = columnCount();
    switch (key) {
    case Qt::Key_Left:
        return m_mode == Mode::Row ? at > 0 : at % cols > 0;
    case Qt::Key_Right:
        return m_mode == Mode::Row ? at < n - 1 : (at % cols < cols - 1 && at < n - 1);
    case Qt::Key_Up:
        return m_mode == Mode::Grid && at >= cols;
    case Qt::Key_Down:
        // the last row may be shorter: down from above it lands on its last card
        return m_mode == Mode::Grid && (at / cols) < (n - 1) / cols;
    default:
        return false;
    }
}

void CardListView::setCurrentNearest(QPoint globalPoint)
{
    if (m_movies.isEmpty())
        return;
    const QPoint pos = viewport()->mapFromGlobal(globalPoint);
    auto [first, last] = visibleRange();
    last = qMin(last, int(m_movies.size()) - 1);
    int best = qMax(0, first);
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        // whole cards first: a card cut by the edge counts as farther away
        const bool whole = r.left() >= 0 && r.right() <= viewport()->width() && r.top() >= 0
                           && r.bottom() <= viewport()->height();
        const qreal d = QLineF(r.center(), pos).length() + (whole ? 0 : 10000);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    setCurrentIndex(best);
}

QRect CardListView::focusRectGlobal() const
{
    if (m_current < 0 || m_current >= m_movies.size())
        return QRect(mapToGlobal(QPoint(0, 0)), size());
    const QRect r = cellRect(m_current).toAlignedRect();
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

void CardListView::keyPressEvent(QKeyEvent* event)
{
    const int n = int(m_movies.size());
    if (n == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const int cols = columnCount();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrow && !showsKeyboardFocus()) {
        // focused by a click (or with the window): the first arrow shows the ring on the
        // current card, or the first one in view
        m_keyboardFocus = true;
        const auto [first, last] = visibleRange();
        setCurrentIndex(m_current >= first && m_current <= last ? m_current : first);
        event->accept();
        return;
    }
    const int at = qBound(0, m_current, n - 1);
    m_keyboardFocus = true;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!canMove(Qt::Key(key))) {
            // at the edge: the page moves the focus on
            event->ignore();
            return;
        }
        if (key == Qt::Key_Left)
            setCurrentIndex(at - 1);
        else if (key == Qt::Key_Right)
            setCurrentIndex(at + 1);
        else if (key == Qt::Key_Up)
            setCurrentIndex(at - cols);
        else
            setCurrentIndex(qMin(n - 1, at + cols));
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(n - 1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        // a viewful of cards on
        const auto [first, last] = visibleRange();
        const int step = qMax(1, (last - first + 1) - (m_mode == Mode::Grid ? cols : 1));
        setCurrentIndex(key == Qt::Key_PageDown ? qMin(n - 1, at + step) : qMax(0, at - step));
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) {
            m_current = at;
            emit activated(m_movies.at(at));
        }
        break;
    case Qt::Key_Delete:
        if (!isRemovable()) {
            event->ignore();
            return;
        }
        emit removeRequested(m_movies.at(at));
        break;
    case Qt::Key_Menu:
        if (!isRemovable()) {
            event->ignore();
            return;
        }
        showRemoveMenu(at, focusRectGlobal().center());
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CardListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    if (m_keyboardFocus && !m_movies.isEmpty()) {
        // the current card, if it is still in view; else the first card in view
        const auto [first, last] = visibleRange();
        if (m_current < first || m_current > last)
            setCurrentIndex(first);
        else
            ensureCellVisible(m_current);
    }
    viewport()->update();
}

void CardListView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_keyboardFocus = false;
    viewport()->update();
}

void CardListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isRemovable())
        return;
    const int cell = event->reason() == QContextMenuEvent::Mouse ? cellAt(viewport()->mapFrom(this, event->pos()))
                                                                  : m_current;
    if (cell < 0 || cell >= m_movies.size())
        return;
    showRemoveMenu(cell, event->globalPos());
}

void CardListView::showRemoveMenu(int index, QPoint globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Movie movie = m_movies.at(index);
    QAction* remove = menu->addAction(Theme::icon(QStringLiteral("close"), Qt::white, 18), m_removeText);
    connect(remove, &QAction::triggered, this, [this, movie] { emit removeRequested(movie); });
    menu->popup(globalPos);
}
