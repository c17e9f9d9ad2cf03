#pragma once

#include <QAbstractScrollArea>
#include <QRectF>
#include <QSizeF>

#include <utility>

// The common ground of the views that paint a long list of cards into cells instead of
// building a widget per card (the poster grids and rows, the channel grid): the cell
// geometry, hit tests, the current cell the keyboard moves and scrolling it into view.
// What a cell shows, and what a pointer does on it, is the subclass's.
//
// A Grid flows its cells in rows of columnCount() cells and scrolls vertically; a Row is
// one line of cells that scrolls sideways. The subclass gives the layout (metrics()): the
// column count and cell size for the current width, the margins and the spacing.
// Positions are computed in 64 bits and clamped, so neither a huge cell count nor a
// viewport too narrow for a cell can overflow the geometry.
//
// Keyboard: arrows move the current cell by one (Left/Right along a row, Up/Down by a
// row in a grid), Home/End go to the ends, Page Up/Down by a page, and Enter, Return or
// Space open it (activateItem()). Two styles:
//  - LeaveAtEdge (lists inside a page of several): keys with modifiers go to the page;
//    while no ring shows, the first arrow only shows it (on the current cell if in view,
//    else the first in view); an arrow at an edge (also Left/Right at the ends of a grid
//    row) is ignored, so the page can move the focus on; a page is a viewful of cells
//    less one row.
//  - StayInside (a grid that fills its page): Left/Right run on across the ends of the
//    rows, a move past the first or last cell does nothing, and a page is as many whole
//    rows as fit in the view (Page Up stops in the first row's column).
// The down arrow from above a shorter last row lands on its last cell in both.
//
// Assistive technology sees the view as a list whose items are the cells holding an item
// (see widgets/accessibility.h); a change of the current cell while the view has the
// focus is reported to it.
class PaintedGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Flow { Grid, Row };
    enum class KeyStyle { LeaveAtEdge, StayInside };

    // The layout for the current viewport.
    struct Metrics {
        int columns = 1;   // cells per row (a Row: 1, unused)
        QSizeF cell;       // every cell's size
        qreal left = 0;    // before the first column (a Row: before the first cell)
        qreal top = 0;     // above the first row and below the last (a Row: 0)
        qreal spacing = 0; // between cells in both directions
    };

    PaintedGridView(Flow flow, KeyStyle keyStyle, QWidget* parent = nullptr);

    Flow flow() const { return m_flow; }

    // Cells in all (items and any placeholders after them), and the leading cells that hold
    // an item (the ones the keyboard reaches and activateItem() opens).
    virtual int cellTotal() const = 0;
    virtual int itemTotal() const { return cellTotal(); }

    // Geometry, for painting, hit tests and tests.
    int columnCount() const { return m_flow == Flow::Grid ? metrics().columns : 1; }
    QSizeF cellSize() const { return metrics().cell; }
    // The cell's rectangle in viewport coordinates at the current scroll position.
    QRectF cellRect(int index) const;
    // The cell under a viewport point, or -1.
    int cellAt(QPoint viewportPos) const;
    // The cells that intersect the viewport: [first, last], empty when first > last.
    std::pair<int, int> visibleRange() const;
    // The length of all the cells along the scrolling direction, with the margins.
    qreal contentExtent() const;
    int scrollPosition() const;

    // The cell the keyboard is on (-1: none).
    int current() const { return m_current; }
    // True while the view holds a focus that came from the keyboard.
    bool hasKeyboardFocus() const { return hasFocus() && m_keyboardFocus; }
    // Whether an arrow key would move the current cell (LeaveAtEdge: false at an edge,
    // where the page moves on; true while no ring shows, as the first arrow shows it).
    bool canMove(Qt::Key key) const;

    // Makes `index` (clamped to the items) the current cell and scrolls it into view.
    void setCurrentItem(int index) { moveCurrent(index); }

    // Opens item `index` (Enter, Return, Space, or a screen reader's press).
    virtual void activateItem(int index) = 0;
    // What assistive technology reads for item `index`, and what a cell is (ListItem).
    virtual QString accessibleItemName(int index) const = 0;

signals:
    // The current cell changed (the keyboard, a tap, new content): the new one, or -1.
    void currentCellChanged(int cell);

protected:
    virtual Metrics metrics() const = 0;

    // Makes `index` (clamped to the items) the current cell and scrolls it into view;
    // reports a change. No items: no current cell.
    void moveCurrent(int index);
    // Sets the current cell without scrolling (a tap, new content); reports a change.
    void setCurrentValue(int index);
    // Scrolls so that cell `index` (with the top margin above and below it) is in view.
    void ensureCellVisible(int index);
    // Sets the scroll bar's range and page step to the content (an extent beyond the
    // bar's integer range is cut to it).
    void applyScrollRange();
    // Repaints cell `index` with room for its glow and ring.
    void updateCell(int index);
    void setKeyboardFocus(bool keyboard) { m_keyboardFocus = keyboard; }
    bool keyboardFocusFlag() const { return m_keyboardFocus; }
    // The target of the movement key `key` from cell `from` (-1: no move).
    int moveTarget(int key, int from) const;

    // A focus from the keyboard (Tab, Backtab, a shortcut) shows the ring: the view then
    // calls keyboardFocusArrived(). Any focus change repaints.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The keyboard brought the focus: by default the current cell scrolls into view.
    virtual void keyboardFocusArrived();
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QScrollBar* scrollBar() const;

    Flow m_flow;
    KeyStyle m_keyStyle;
    int m_current = -1;
    bool m_keyboardFocus = false;
};
