#pragma once

#include <QList>
#include <QStackedWidget>

class QShortcut;

// The stack of full pages below the title bar. The base page (the tabs) is never
// removed; pushed pages cover it until they are popped, which closes and deletes them.
// Esc, Alt+Left and the mouse's back button close the top page.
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBackKeys();
    QList<QShortcut*> m_backKeys;
};
