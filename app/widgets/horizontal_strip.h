#pragma once

#include <QScrollArea>

class QHBoxLayout;

// A horizontally scrolling strip of widgets (brand tiles, chips). Horizontal wheel
// motion or shift + wheel scrolls it; plain vertical motion goes to the page around it.
class HorizontalStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalStrip(int spacing, QMargins padding, QWidget* parent = nullptr);
    void addWidget(QWidget* widget);
    QHBoxLayout* stripLayout() const { return m_layout; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QHBoxLayout* m_layout;
};
