#pragma once

#include <QGuiApplication>
#include <QList>
#include <QWidget>

#include "widgets/named_stack.h"

class Navigator;
class NavBar;
class SettingsScreen;
class TitleBar;

// The whole content of the window: the title bar, the four tab screens (created at
// start and kept alive side by side) and the bottom navigation bar. Home is made with
// the screen; the three others once its first frame and Home's cached lists are painted (so
// the start costs only what it shows), or earlier when one of them is asked for.
class MainScreen : public QWidget {
    Q_OBJECT
public:
    // The tabs, in the order of the navigation bar.
    enum class Tab { Home, Movies, Series, LiveTV };
    Q_ENUM(Tab)

    explicit MainScreen(QWidget* parent = nullptr);

    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int index);
    QWidget* tabScreen(int index) const;
    QWidget* tabScreen(Tab tab) const { return tabScreen(int(tab)); }
    TitleBar* titleBar() const { return m_titleBar; }
    NavBar* navBar() const { return m_navBar; }
    Navigator* navigator() const { return m_navigator; }

    // Opens the about dialog over the main screen (the title bar's button and the home
    // screen's menu ask for it), without waiting for it to close.
    void showAboutDialog();
    // Opens the settings page over the page on top (Ctrl+, and the title bar's gear), or
    // the one already open, and returns it.
    SettingsScreen* showSettings();
    // Offers a playlist file (dropped on the window, named on the command line) as a new
    // source: the settings page with the file in the form for a new playlist.
    void offerPlaylistFile(const QString& path);
    // True for a file that is offered as a playlist (.m3u, .m3u8).
    static bool isPlaylistFile(const QString& path);

signals:
    // The first frame is on screen (the title bar's first paint); emitted once.
    void firstFrameShown();
    // The start is over: the first frame and Home's first lists are painted and the other
    // tabs are made (or the tabs were made without them, at the latest moment); emitted once.
    void startUpSettled();
    // Emitted each time the update offer is considered (after the first frame and on
    // every return to the foreground).
    void updateOfferConsidered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    void _maybeOfferStoreUpdate();
    // Makes the Movies, Series and Live TV tabs, once.
    void _buildOtherTabs() const;
    // New catalogue keys: the Movies and Series tabs made anew with a service that uses them.
    void _renewCatalogueTabs();
    // Once the first frame and Home's cached lists are both on screen, makes the other
    // tabs (after the paint of the lists that is under way).
    void _buildOtherTabsWhenHomeIsUp();

    TitleBar* m_titleBar = nullptr;
    Navigator* m_navigator = nullptr;
    NamedStack<Tab>* m_tabStack = nullptr;
    NavBar* m_navBar = nullptr;
    int m_currentTab = 0;
    bool m_firstFrameSeen = false;
    mutable bool m_otherTabsBuilt = false;
    bool m_homeListsShown = false;
    Qt::ApplicationState m_lastState = Qt::ApplicationInactive;
    bool m_wasActive = false;
};
