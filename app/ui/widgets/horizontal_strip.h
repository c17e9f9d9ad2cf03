#pragma once

#include <QScrollArea>

class QHBoxLayout;
class QScrollBar;

// A horizontally scrolling strip of widgets (brand tiles, chips). It scrolls by dragging
// it with the mouse (a press that moves less than kDragThreshold sideways is still a
// tap on the widget under it), by horizontal wheel motion or shift + wheel, and by plain
// vertical wheel motion while it can still move that way (at either end the page around
// it scrolls on). While the pointer is over a strip wider than its view, a thin bar
// along its bottom shows where it stands.
class HorizontalStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 6;
    static constexpr int kIndicatorHeight = 6;

    explicit HorizontalStrip(int spacing, QMargins padding, QWidget* parent = nullptr);
    void addWidget(QWidget* widget);
    QHBoxLayout* stripLayout() const { return m_layout; }
    bool isDragging() const { return m_dragging; }
    // The thin bar shown along the bottom while the pointer is over the strip.
    QScrollBar* indicator() const { return m_indicator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool dragEvent(QObject* watched, QEvent* event);
    void updateIndicator();

    QHBoxLayout* m_layout;
    QScrollBar* m_indicator;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    int m_pressValue = 0;
};
