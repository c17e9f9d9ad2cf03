#pragma once

#include <QHash>
#include <QPointer>
#include <QList>
#include <QStackedWidget>

#include <functional>

class QShortcut;

// The stack of full pages below the title bar. The base page (the tabs) is never
// removed; pushed pages cover it until they are popped, which closes and deletes them.
// Esc, Alt+Left and the mouse's back button close the top page.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* basePage, QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that holds `widget`, or nullptr.
    static Navigator* of(const QWidget* widget);

    void push(QWidget* page);
    // Closes the top page (never the base page).
    void pop();
    // A back request (Esc, Alt+Left, the mouse's back button): the top page's back handler
    // when it has one, which then closes the page itself; otherwise pop().
    void requestBack();
    // Makes `page` answer back requests itself while it is on top (a player pauses before
    // it closes). The handler goes with the page.
    void setBackHandler(QWidget* page, std::function<void()> handler);
    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }
    // Calls `onRemoved` once, when `page` (a page of the navigator that holds it) is taken
    // off that navigator; the call goes with `page`. False, with nothing armed, when
    // `page` lies in no navigator. A player page stops its playback there.
    static bool whenRemoved(QWidget* page, std::function<void()> onRemoved);
    // True when `widget` lies in a page that another page covers.
    bool isCovered(const QWidget* widget) const;
    // True when `widget` lies in a page that has been taken off its navigator: pop()
    // deletes the page later, so work that answers meanwhile must not act for it. False
    // while the page is one of the navigator's pages, and for a widget in no navigator.
    static bool isTakenOff(const QWidget* widget);

signals:
    void pagesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBackKeys();
    QList<QShortcut*> m_backKeys;
    QHash<QWidget*, std::function<void()>> m_backHandlers;
    // for each pushed page, the control that had the focus under it: it gets the focus back
    // when the page goes
    QHash<QWidget*, QPointer<QWidget>> m_focusUnder;
};
