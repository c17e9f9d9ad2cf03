/*
 * Shows titles as cards in a wrapping grid or a single sideways row, on top of a base view that
 * handles cell geometry, the current item and general key handling. Cell indices run through the
 * movies first and then the spinner cells, so code that reads a movie checks the index against the
 * list's size. Mouse input passes from press through move to release, which decides between drag,
 * removal and activation. Results leave as signals: the view asks for a removal but does not
 * change its own list. A shared flag silences the scrolled signal while the view itself adjusts
 * its scroll bars.
 */
#include "widgets/card_list_view.h"

#include "platform/image_loader.h"
#include "widgets/accessibility.h"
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
    // 6 of padding at each side of the text; the pill is 20 high, so a radius of 10 rounds its
    // ends fully.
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

CardListView::CardListView(Mode mode, QWidget* parent)
    : PaintedGridView(mode == Mode::Grid ? Flow::Grid : Flow::Row, KeyStyle::LeaveAtEdge, parent), m_mode(mode)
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
    // Passes on movements of the bar that matches the mode, with its maximum so a listener can
    // tell how near the end is. Changes made under m_adjustingRange stay silent.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_adjustingRange)
            emit scrolled(value, bar->maximum());
    });
    connect(ImageLoader::instance(), &ImageLoader::finished, this, &CardListView::onImageFinished);
}

// Rounding up means a column is not wider than the target: were the target 200, a width of 900
// would give ceil(4.5) = 5 columns. Margins and gaps are taken off afterwards, and the cell width
// stops at zero when they exceed a very narrow view.
std::pair<int, qreal> CardListView::gridColumns(qreal width)
{
    const int columns = qMax(1, int(std::ceil(width / kTargetColumnWidth)));
    const qreal inner = width - 2 * kSideMargin;
    const qreal cellWidth = qMax<qreal>(0, (inner - kSpacing * (columns - 1)) / columns);
    return {columns, cellWidth};
}

// Movies come first and spinner cells after them; a negative spinner count adds nothing.
int CardListView::cellTotal() const
{
    // cut so that no count of spinner cells can overflow
    return int(qMin<qint64>(qint64(m_movies.size()) + qMax(0, m_spinnerCells), std::numeric_limits<int>::max()));
}

PaintedGridView::Metrics CardListView::metrics() const
{
    Metrics m;
    if (m_mode == Mode::Row) {
        // A row's cards take the full height of the viewport, so the height given to the view sets
        // theirs.
        m.cell = {MovieCard::kDefaultWidth, qreal(viewport()->height())};
        return m;
    }
    const auto [columns, width] = gridColumns(viewport()->width());
    m.columns = columns;
    m.cell = {width, width / MovieCard::kAspectRatio};
    m.left = kSideMargin;
    m.top = kGridPadding;
    m.spacing = kSpacing;
    return m;
}

int CardListView::scrollExtent() const
{
    return m_mode == Mode::Grid ? verticalScrollBar()->maximum() : horizontalScrollBar()->maximum();
}

void CardListView::scrollToStart()
{
    // Going back to the start is not reported as scrolling, since the bar's handler checks this
    // flag.
    m_adjustingRange = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_adjustingRange = false;
}

void CardListView::setMovies(const QList<Movie>& movies)
{
    m_movies = movies;
    // Keeps the current item inside the new list: with 15 current and 8 movies left it becomes 7,
    // and an empty list gives -1. The position is kept by index, not by title.
    if (current() >= m_movies.size())
        setCurrentValue(m_movies.isEmpty() ? -1 : int(m_movies.size()) - 1);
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
    // A new range can force the bar's value to change, for instance when the list gets shorter.
    // The flag keeps that from going out as a scroll by the user.
    m_adjustingRange = true;
    applyScrollRange();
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
    // The range is brought up to date before viewResized goes out, so a listener that reads
    // scrollExtent gets the value for the new size.
    updateScrollRange();
    emit viewResized();
}

void CardListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        if (i < m_movies.size()) {
            MovieCard::paint(p, r, m_movies.at(i), viewport());
            // The badge, remove mark and focus ring sit on the poster rather than the whole cell,
            // so its rectangle is worked out with the same layout call that removeMarkRect uses.
            const QRectF poster = MovieCard::layout(r, m_movies.at(i).title).poster;
            if (i < m_badges.size() && !m_badges.at(i).isEmpty())
                paintBadge(p, poster, m_badges.at(i));
            // The mark also appears on the current card during keyboard use, where no pointer
            // hovers; its darker look is kept for real hovering.
            if (isRemovable() && (i == m_hovered || (i == current() && showsKeyboardFocus())))
                paintRemoveMark(p, removeMarkRect(i), i == m_hovered);
            if (i == current() && showsKeyboardFocus())
                Theme::paintFocusRing(p, poster.adjusted(5, 5, -5, -5), 7);
        } else {
            Spinner::paint(p, r.center(), 36, 4, Theme::accent, viewport());
        }
    }
}

void CardListView::onImageFinished(const QString& source)
{
    // A hidden view is painted in full when it is shown again, so it needs no repaint now.
    if (!isVisible())
        return;
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last && i < m_movies.size(); ++i) {
        if (posterAddress(m_movies.at(i)) == source) {
            // The margin of 12 takes in what is drawn just outside the cell.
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
    // The press position, scroll position and cell are kept together: moves scroll relative to the
    // first two, and the release compares its cell with the third.
    m_pressPos = event->position().toPoint();
    m_pressScroll = scrollPosition();
    // the pointer took over: no ring until the keyboard is used again
    if (keyboardFocusFlag()) {
        setKeyboardFocus(false);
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
        // The distance is the sum of both axes, so 4 across and 3 down is 7 and starts a drag.
        // Once started it lasts until the release, even if the pointer returns to where it was
        // pressed.
        if (!m_dragging && (delta.manhattanLength() > kDragThreshold))
            m_dragging = true;
        if (m_dragging) {
            // drag to scroll, as on a touch screen
            if (m_mode == Mode::Row)
                horizontalScrollBar()->setValue(m_pressScroll - delta.x());
            else
                verticalScrollBar()->setValue(m_pressScroll - delta.y());
        }
        // No hover or cursor changes while the button is held.
        return;
    }
    const int cell = cellAt(pos);
    viewport()->setCursor(cell >= 0 && cell < m_movies.size() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Spinner cells count as nothing hovered, so m_hovered is -1 or a valid movie index.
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
    // A tap needs press and release on the same card with no drag between them; spinner cells do
    // not react.
    const bool tap = !m_dragging && cell >= 0 && cell == m_pressedCell && cell < m_movies.size();
    // The press state is cleared before signals go out, so a slot that changes the view finds no
    // gesture in progress.
    m_dragging = false;
    m_pressedCell = -1;
    if (!tap)
        return;
    // Tested before activation because the mark lies on the card; otherwise removing a title would
    // also open it.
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
    // The title is passed because the card's layout takes it as an input; a cell without a movie
    // uses an empty one.
    const QRectF poster =
        MovieCard::layout(cellRect(index), index < m_movies.size() ? m_movies.at(index).title : QString()).poster;
    return QRectF(poster.right() - 6 - kRemoveMark, poster.top() + 6, kRemoveMark, kRemoveMark);
}

void CardListView::setBadges(const QStringList& badges)
{
    // Badges match movies by index and setMovies leaves them as they are, so a changed order needs
    // a new list here. A shorter list or an empty entry means no badge.
    m_badges = badges;
    viewport()->update();
}

void CardListView::setRemovable(const QString& menuText)
{
    m_removeText = menuText;
    viewport()->update();
}

void CardListView::activateItem(int index)
{
    if (index >= 0 && index < m_movies.size())
        emit activated(m_movies.at(index));
}

QString CardListView::accessibleItemName(int index) const
{
    // Spinner cells have no title and give an empty name.
    return index >= 0 && index < m_movies.size() ? Accessibility::titleText(m_movies.at(index)) : QString();
}

void CardListView::setCurrentNearest(QPoint globalPoint)
{
    if (m_movies.isEmpty())
        return;
    const QPoint pos = viewport()->mapFromGlobal(globalPoint);
    auto [first, last] = visibleRange();
    // The visible range may end in spinner cells, which cannot become current here.
    last = qMin(last, int(m_movies.size()) - 1);
    int best = qMax(0, first);
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (int i = first; i <= last; ++i) {
        const QRectF r = cellRect(i);
        // whole cards first: a card cut by the edge counts as farther away
        const bool whole = r.left() >= 0 && r.right() <= viewport()->width() && r.top() >= 0
                           && r.bottom() <= viewport()->height();
        // The penalty outweighs ordinary distances on screen: a whole card 300 away beats a cut
        // one 20 away, which counts as 10020. If every card is cut, the nearest still wins.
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
    // Without a current card the whole view stands in, so a caller still gets a usable rectangle.
    if (current() < 0 || current() >= m_movies.size())
        return QRect(mapToGlobal(QPoint(0, 0)), size());
    const QRect r = cellRect(current()).toAlignedRect();
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

void CardListView::keyPressEvent(QKeyEvent* event)
{
    const int n = int(m_movies.size());
    const int key = event->key();
    // Delete and Menu are handled here, other keys go to the base view. The keypad flag is masked
    // out so that Delete on the keypad counts too, while combinations with Shift or Ctrl do not.
    if (n == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
        || (key != Qt::Key_Delete && key != Qt::Key_Menu)) {
        PaintedGridView::keyPressEvent(event);
        return;
    }
    // the removal, from the keyboard
    setKeyboardFocus(true);
    if (!isRemovable()) {
        // Ignoring the event lets Qt offer the key to the parent widget.
        event->ignore();
        return;
    }
    // With no current card (-1) this picks the first one, and an index beyond the list picks the
    // last.
    const int at = qBound(0, current(), n - 1);
    if (key == Qt::Key_Delete)
        emit removeRequested(m_movies.at(at));
    else
        showRemoveMenu(at, focusRectGlobal().center());
    event->accept();
}

void CardListView::keyboardFocusArrived()
{
    if (m_movies.isEmpty())
        return;
    // the current card, if it is still in view; else the first card in view
    const auto [first, last] = visibleRange();
    // Focus coming back after the page was scrolled elsewhere starts at a card in view instead of
    // jumping back to the old one.
    if (current() < first || current() > last)
        setCurrentIndex(first);
    else
        ensureCellVisible(current());
}

void CardListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isRemovable())
        return;
    // A menu opened from the keyboard has no meaningful pointer position, so it applies to the
    // current card; the check below drops -1 and spinner cells.
    const int cell = event->reason() == QContextMenuEvent::Mouse ? cellAt(viewport()->mapFrom(this, event->pos()))
                                                                 : current();
    if (cell < 0 || cell >= m_movies.size())
        return;
    showRemoveMenu(cell, event->globalPos());
}

void CardListView::showRemoveMenu(int index, QPoint globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cardMenu"));
    // popup returns at once, so the menu outlives this call and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copied because the list may be replaced while the menu is open; the index could then name
    // another title.
    const Movie movie = m_movies.at(index);
    QAction* remove = menu->addAction(Theme::icon(QStringLiteral("close"), Qt::white, 18), m_removeText);
    connect(remove, &QAction::triggered, this, [this, movie] { emit removeRequested(movie); });
    menu->popup(globalPos);
}
