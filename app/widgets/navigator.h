#pragma once

#include <QPointer>
#include <QStackedWidget>

// The stack of full pages below the title bar. The base page (the tabs) is never
// removed; pushed pages cover it until they are popped, which closes and deletes them.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* basePage, QWidget* parent = nullptr);

    // The navigator that holds `widget`, or nullptr.
    static Navigator* of(const QWidget* widget);

    void push(QWidget* page);
    // Closes the top page (never the base page).
    void pop();
    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }
    // True when `widget` lies in a page that another page covers.
    bool isCovered(const QWidget* widget) const;

signals:
    void pagesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
