#pragma once

#include <QObject>

class MainScreen;
class QKeyEvent;
class QWidget;

// The keys that work on every page of the main window:
//
// - Ctrl+F and "/" open the search page with its field focused ("/" not while typing in
//   a field); Ctrl+1 to Ctrl+4 show that tab (closing the pages over the tabs);
// - Backspace goes back like Esc and Alt+Left (never while a text field has the focus);
// - F11 turns full screen on or off, and Esc in full screen leaves it first;
// - F1 lists the shortcuts;
// - Ctrl+, opens the settings page.
//
// A player page keeps its keys: while one is on top, only F11, F1 and the back keys act.
class MainKeys : public QObject {
    Q_OBJECT
public:
    explicit MainKeys(MainScreen* screen);

    // True while the focused control takes typed text (a text field, a web page).
    static bool isTyping(const QWidget* focus);
    // True for a player page (the title player and the Live TV players).
    static bool isPlayerPage(const QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QKeyEvent* key);
    void openSearch();
    void showTab(int index);
    bool playerOnTop() const;

    MainScreen* m_screen;
};
