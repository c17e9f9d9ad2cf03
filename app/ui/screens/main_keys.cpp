/*
 * Catches key presses for the whole application and turns a few of them into actions on the main
 * window, such as going back, searching or changing tab. The event filter first drops whatever is
 * not a key event for the focused control of this window, then hands the key to handleKey(), where
 * the order of the checks decides which keys still work over a player page. A result of true
 * consumes the key; false lets it go on to the control. The same filter keeps the title bar in
 * step with full screen.
 */
#include "screens/main_keys.h"

#include "screens/main_screen.h"
#include "screens/search_screen.h"
#include "widgets/focus_navigation.h"
#include "widgets/navigator.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/title_bar.h"
#include "widgets/window_helper.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

MainKeys::MainKeys(MainScreen* screen) : QObject(screen), m_screen(screen)
{
    qApp->installEventFilter(this);
}

bool MainKeys::isTyping(const QWidget* focus)
{
    if (!focus)
        return false;
    // Inside a web page the focus may sit on an inner child widget, so the parents are searched
    // too, up to and including the window.
    for (const QWidget* p = focus; p; p = p->parentWidget()) {
        if (p->inherits("QWebEngineView"))
            return true;
        if (p->isWindow())
            break;
    }
    if (auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->isReadOnly();
    if (auto* box = qobject_cast<const QComboBox*>(focus))
        return box->isEditable();
    return qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus)
           || qobject_cast<const QAbstractSpinBox*>(focus);
}

bool MainKeys::isPlayerPage(const QWidget* page)
{
    if (!page)
        return false;
    if (page->property("playerPage").toBool())
        return true;
    // className() includes any namespace, so only the end of the name is compared.
    return QByteArray(page->metaObject()->className()).endsWith("PlayerScreen");
}

bool MainKeys::playerOnTop() const
{
    Navigator* nav = m_screen->navigator();
    return nav->depth() > 1 && isPlayerPage(nav->top());
}

bool MainKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::WindowStateChange || type == QEvent::Resize) && watched == m_screen->window()) {
        // full screen shows the page alone, without the title bar
        m_screen->titleBar()->setVisible(!WindowHelper::isFullScreen(m_screen));
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // The cast is valid only after isWidgetType(), since an application-wide filter also sees
    // objects that are not widgets. An open dialog or popup keeps its keys.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_screen->window()
        || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // seen once, as the event reaches the focused control
    if (watched != QApplication::focusWidget() && QApplication::focusWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
        // Esc in full screen leaves it first: the back shortcut must not see it
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier
            && WindowHelper::isFullScreen(m_screen)) {
            // Accepting the override makes Qt deliver Esc as a plain key press instead of matching
            // shortcuts; that press comes back through this filter and handleKey() leaves full
            // screen.
            event->accept();
            return true;
        }
        return false;
    }
    return handleKey(key);
}

bool MainKeys::handleKey(QKeyEvent* key)
{
    const int k = key->key();
    // Without the keypad flag, Ctrl+2 on the number pad equals Ctrl+2 on the main row.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    QWidget* focus = QApplication::focusWidget();
    Navigator* nav = m_screen->navigator();

    if (k == Qt::Key_F11 && mods == Qt::NoModifier) {
        WindowHelper::toggleFullScreen(m_screen);
        return true;
    }
    if (k == Qt::Key_Escape && mods == Qt::NoModifier && WindowHelper::isFullScreen(m_screen)) {
        WindowHelper::toggleFullScreen(m_screen);
        return true;
    }
    if (k == Qt::Key_F1 && mods == Qt::NoModifier) {
        ShortcutsDialog::present(m_screen);
        return true;
    }
    if (k == Qt::Key_Backspace && mods == Qt::NoModifier) {
        if (isTyping(focus) || nav->depth() <= 1)
            return false;
        nav->pop();
        return true;
    }
    // The keys above work over a player too; those below are left to it.
    if (playerOnTop())
        return false;
    if (k == Qt::Key_F && mods == Qt::ControlModifier) {
        openSearch();
        return true;
    }
    // The typed text is compared, not the key code, because some layouts need Shift for the slash;
    // Shift is therefore allowed.
    if (key->text() == QLatin1String("/") && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (isTyping(focus))
            return false;
        openSearch();
        return true;
    }
    if (k == Qt::Key_Comma && mods == Qt::ControlModifier) {
        m_screen->showSettings();
        return true;
    }
    if (mods == Qt::ControlModifier && k >= Qt::Key_1 && k <= Qt::Key_4) {
        // The digit key codes are consecutive: Ctrl+3 gives index 2, the Series tab.
        showTab(k - Qt::Key_1);
        return true;
    }
    return false;
}

void MainKeys::openSearch()
{
    Navigator* nav = m_screen->navigator();
    // Only the top page is reused; a search page further down stays there and a new one is pushed.
    auto* search = qobject_cast<SearchScreen*>(nav->top());
    if (!search) {
        search = new SearchScreen;
        nav->push(search);
    }
    search->searchField()->setFocus(Qt::ShortcutFocusReason);
    search->searchField()->selectAll();
}

void MainKeys::showTab(int index)
{
    Navigator* nav = m_screen->navigator();
    while (nav->depth() > 1)
        nav->pop();
    m_screen->setCurrentTab(index);
    // the keyboard goes on in the tab: its first control, with the ring
    QWidget* tab = m_screen->tabScreen(index);
    // The focus chain is a ring that also runs through controls outside the tab, hence the
    // ancestor test below. The walk ends when it is back at the tab, or after 2000 steps.
    QWidget* w = tab;
    for (int i = 0; i < 2000; ++i) {
        w = w->nextInFocusChain();
        if (!w || w == tab)
            break;
        if (tab->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy()) {
            FocusNavigation::focusFromKeyboard(w, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
            return;
        }
    }
    // No control in the tab can take the focus, so the tab itself gets it.
    tab->setFocus();
}
