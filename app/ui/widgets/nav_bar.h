#pragma once

#include <QStringList>
#include <QWidget>

// The bottom navigation bar: one item per tab, the current one in the accent colour.
class NavBar : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString label;
        QString icon; // Material icon name
    };
    explicit NavBar(QList<Item> items, QWidget* parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QRect itemRect(int index) const;
    QSize sizeHint() const override;

signals:
    void itemTapped(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    int indexAt(const QPoint& pos) const;
    QList<Item> m_items;
    int m_current = 0;
    int m_hover = -1;
};
