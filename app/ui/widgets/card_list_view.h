#pragma once

#include "models/movie.h"
#include "widgets/painted_grid_view.h"

#include <QList>
#include <QPoint>
#include <QRectF>

class QScrollBar;

// A scrolling list of poster cards that paints only the cells in view: either a
// vertical grid (columns = its whole width / 250 rounded up, 10 pixels apart and 10 from
// each side, cells as high as their width / 0.6) or a horizontal row of 140-wide cards.
// The grid's scroll bar floats over its right margin, so it never takes width from the
// cells and the column count does not change when it appears. Trailing spinner cells
// stand for a page that is loading. A tap on a card reports its title.
//
// From the keyboard the view is one focus stop whose current card carries the focus
// ring: arrows move it by cell (Left/Right along a row; in a grid also Up/Down by a row),
// Home/End go to the ends, Page Up/Down by a viewful, and Enter, Return or Space open it.
// A move past the edge is left to the page (FocusNavigation moves on to the neighbouring
// control): the LeaveAtEdge style of PaintedGridView, which holds the geometry and the
// current card. Spinner cells are no items: the keyboard never reaches them.
//
// Removable lists show a small close mark on the card under the pointer or with the
// focus, and offer the removal in a context menu (and by Delete).
class CardListView : public PaintedGridView {
    Q_OBJECT
public:
    enum class Mode { Grid, Row };
    static constexpr int kSpacing = 10;
    static constexpr qreal kTargetColumnWidth = 250;
    static constexpr int kGridPadding = 8; // room for the glow above the first and below the last row
    static constexpr int kSideMargin = 10; // left and right of the grid's cells

    explicit CardListView(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMovies(const QList<Movie>& movies);
    const QList<Movie>& movies() const { return m_movies; }
    void setSpinnerCells(int count);
    int spinnerCells() const { return m_spinnerCells; }

    // Geometry (cellRect, cellAt, visibleRange, … are PaintedGridView's).
    int cellCount() const { return cellTotal(); }
    int cellTotal() const override;
    int itemTotal() const override { return int(m_movies.size()); }
    // Back to the start without reporting a scroll (a new list is about to come).
    void scrollToStart();
    int scrollExtent() const;

    // Static layout rule of the grids: (columns, cell width) for a grid area `width` wide
    // (the count from the whole width, the cells between the side margins).
    static std::pair<int, qreal> gridColumns(qreal width);
    // A page holding a grid across its whole width; `grid` receives it.
    static QWidget* gridPage(QWidget* parent, CardListView** grid);
    // The grid's scroll bar, floating over its right margin (nullptr for a row).
    QScrollBar* overlayScrollBar() const { return m_overlayBar; }

    // The card that holds the keyboard focus (-1: none yet).
    int currentIndex() const { return current(); }
    void setCurrentIndex(int index) { moveCurrent(index); }
    // True while the view has a focus it got from the keyboard (the ring is drawn).
    bool showsKeyboardFocus() const { return hasKeyboardFocus() && current() >= 0; }
    // Makes the card nearest to `globalPoint` among those in view the current one.
    void setCurrentNearest(QPoint globalPoint);
    // The current card's rectangle in global coordinates (the view's when there is none).
    QRect focusRectGlobal() const;

    // A short text drawn on each card's poster (by index; empty: none), e.g. an episode.
    void setBadges(const QStringList& badges);
    // Cards that can be taken off the list: the close mark, the context menu entry
    // `menuText` and Delete report removeRequested().
    void setRemovable(const QString& menuText);
    bool isRemovable() const { return !m_removeText.isEmpty(); }
    // The close mark of a card, in viewport coordinates.
    QRectF removeMarkRect(int index) const;

    // Reports the card's title as activated.
    void activateItem(int index) override;
    // "Movie, The Title, 2024, rating 7.5" (widgets/accessibility.h).
    QString accessibleItemName(int index) const override;

signals:
    // The scroll position moved (by the user or the wheel, not by a change of content).
    void scrolled(int position, int maximum);
    // A tap on a card (not a drag): the card's title.
    void activated(const Movie& movie);
    // The view changed size (its scroll range has been updated).
    void viewResized();
    // The viewer asked to take this title off the list (removable views).
    void removeRequested(const Movie& movie);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardFocusArrived() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QSize viewportSizeHint() const override;
    Metrics metrics() const override;

private:
    void updateScrollRange();
    void onImageFinished(const QString& source);
    void showRemoveMenu(int index, QPoint globalPos);

    Mode m_mode;
    QList<Movie> m_movies;
    int m_spinnerCells = 0;
    bool m_adjustingRange = false;
    // press, drag-to-scroll (rows) and tap
    QPoint m_pressPos;
    int m_pressScroll = 0;
    int m_pressedCell = -1;
    bool m_dragging = false;
    QScrollBar* m_overlayBar = nullptr;
    // hover, badges, removal
    int m_hovered = -1;
    QStringList m_badges;
    QString m_removeText;
};
