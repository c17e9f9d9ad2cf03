#pragma once

#include "models/iptv_channel.h"
#include "widgets/painted_grid_view.h"

#include <QList>
#include <QRectF>

#include <functional>

class QScrollBar;

// The scrolling grid of live channel cards. It paints only the cells in view, so a list
// of hundreds of thousands of channels costs no more than a screenful: the grid holds
// the channel list (shared, not copied) and the positions of the channels it shows.
//
// Geometry: the grid area is the view's width less kSidePadding on each side; columns =
// that width / 192 rounded up (at least 1), cells kSpacing apart in both directions,
// each (width − 12 × (columns − 1)) / columns wide and as high as its width / 1.3.
//
// The keyboard moves a current cell (arrows, Page Up/Down, Home/End: the StayInside style
// of PaintedGridView, which holds the geometry and the current cell) and Enter, Return
// or Space opens it; the current cell carries a focus ring while the grid has the focus
// from the keyboard. F asks to add the current cell's channel to the favourites or take it
// out, and the Menu key and Shift+F10 ask for its menu.
//
// A click anywhere on a cell opens it, except on the card's star (press and release both
// on ChannelCard::starRect), which asks for the favourite toggle instead. The star shows on
// the cell under the mouse and on the focused cell (the painter is told which). A double
// click opens the channel once: the rest of the double click never reaches the page that
// the first click opened.
class ChannelGridView : public PaintedGridView {
    Q_OBJECT
public:
    static constexpr qreal kMaxCellWidth = 180;
    static constexpr int kSpacing = 12;
    static constexpr qreal kAspectRatio = 1.3;
    static constexpr int kSidePadding = 16; // left and right of the cells (room for their glow)
    static constexpr int kTopPadding = 12;  // above the first row and below the last

    // Paints the card of `channel` (at `position` of the list) into `rect` (viewport
    // coordinates); `highlighted`: the mouse is over it, or it is the focused cell.
    using CardPainter = std::function<void(QPainter& painter, const QRectF& rect, int position,
                                           const IPTVChannel& channel, bool highlighted)>;
    // The tooltip of the card in `cell` (empty: none).
    using ToolTipText = std::function<QString(int cell)>;

    explicit ChannelGridView(QWidget* parent = nullptr);

    void setCardPainter(CardPainter painter) { m_painter = std::move(painter); }
    void setToolTipText(ToolTipText text) { m_toolTip = std::move(text); }
    // Shows the channels of `channels` at `positions` (in that order), from the top.
    void setContent(const QList<IPTVChannel>& channels, const QList<int>& positions);
    int count() const { return int(m_positions.size()); }
    int cellTotal() const override { return count(); }
    // The channel shown in cell `cell`.
    const IPTVChannel& channelAt(int cell) const { return m_channels.at(m_positions.at(cell)); }
    const QList<int>& positions() const { return m_positions; }

    // Geometry, for painting, hit tests and tests.
    // (columns, cell width) for a grid area `width` wide.
    static std::pair<int, qreal> gridColumns(qreal width);
    // (cellRect, cellAt, visibleRange, … are PaintedGridView's.)
    qreal gridWidth() const;
    void setScrollPosition(int position);

    // The keyboard's current cell (-1 when the grid is empty).
    int currentCell() const { return current(); }
    void setCurrentCell(int cell);
    bool showsFocusRing() const { return hasKeyboardFocus(); }
    // The cell under the mouse (-1: none).
    int hoveredCell() const { return m_hovered; }
    // Whether the card in `cell` is drawn highlighted (with its star): under the mouse, or
    // the current cell while the grid has the focus.
    bool isHighlighted(int cell) const;
    QScrollBar* overlayScrollBar() const { return m_overlayBar; }

    // Repaints the cells in view whose logo is `source` (its picture has come).
    void logoArrived(const QString& source);

    // Reports the cell's channel as activated.
    void activateItem(int cell) override;
    // The channel's name and group (widgets/accessibility.h).
    QString accessibleItemName(int cell) const override;

signals:
    // A cell was opened (click, Enter, Return or Space): the channel it shows.
    void activated(const IPTVChannel& channel);
    // (currentCellChanged(int) is PaintedGridView's.)
    // The star of a card was tapped, or F pressed on the focused card.
    void favouriteToggleRequested(const IPTVChannel& channel);
    // A menu was asked for over a cell (right click, the menu key, Shift+F10): the cell
    // and where the menu goes, in global coordinates.
    void menuRequested(int cell, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent*) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QSize viewportSizeHint() const override;
    Metrics metrics() const override;

private:
    void updateScrollRange();
    // The menu of the current cell, asked for from the keyboard.
    void requestMenuForCurrent();
    void setHovered(int cell);

    QList<IPTVChannel> m_channels;
    QList<int> m_positions;
    CardPainter m_painter;
    ToolTipText m_toolTip;
    int m_pressedCell = -1;
    bool m_pressedOnStar = false;
    quint64 m_pressTimestamp = 0;
    QPoint m_pressGlobalPos;
    int m_hovered = -1;
    QScrollBar* m_overlayBar = nullptr;
};
