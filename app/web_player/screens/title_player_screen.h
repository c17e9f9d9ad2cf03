#pragma once

#include "screens/player_args.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class FailurePanel;
class Navigator;
class PlayerFrame;
class PlayerWebView;
class QKeyEvent;
class QLabel;
class QToolButton;
class ServerDropdown;
class Spinner;

// The player of a catalogue title: the embed page in a web view that fills the page, the
// page script run after every completed navigation, and the overlay controls in the
// player frame (close, title, server choice, show/hide, previous and next episode). The
// web engine is started when the first player opens; closing the page disposes its web view.
class TitlePlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit TitlePlayerScreen(PlayerArgs args, QWidget* parent = nullptr);
    ~TitlePlayerScreen() override;

    // Prepares the web view if needed and loads `address`, or the current address when
    // none is given. Failures are printed ("Error initializing webview: ..."), never thrown.
    QCoro::Task<> initWebview(std::optional<QString> address = std::nullopt);

    bool isLoading() const { return m_isLoading; }
    // True while the failure panel is shown (the page's renderer ended, or the page draws
    // nothing or does not answer); its Retry loads the current address again.
    bool hasFailed() const { return m_failed; }
    bool controlsShown() const;
    QString currentUrl() const { return m_currentUrl; }
    std::optional<QString> selectedServer() const { return m_selectedServer; }
    // The web view, once prepared (nullptr before).
    PlayerWebView* webView() const;
    // Full screen on or off: the page's own full screen when it has one, else the window's.
    void toggleFullScreen();

signals:
    // The close button was pressed (the page is then popped off its navigator).
    void closeRequested();
    // The page script has run in the page that was at `url` (after each completed navigation).
    void pageScriptRan(const QUrl& url);
    // A player key has been handled: `command` ("toggle", "mute", "volume+", "seek-"...,
    // or this screen's own "fullscreen", "next", "previous") and what the page answered
    // (see assets/player_keys.js; "ok" for a key of this screen pressed outside the page);
    // a key typed into a field of the page, or one the page could not act on, has been
    // handed back to it.
    void playerKeyDone(const QString& command, const QString& answer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct WebPlayerTestAccess;

    void _injectPlayerConfig();
    void _changeServer(const QString& name);
    QWidget* _buildServerDropdown();
    QToolButton* _buildNavButton(const QString& icon, std::function<void()> action);

    void prepareController();
    void buildTopBar();
    void buildNavButtons();
    void closePage();
    void placeOverlays();
    void redraw();
    void watchNavigator();
    void pageClosed();
    // Parks the web view for the next player (PlayerWebView::park); its playback stops.
    void releaseController();
    void showFailure(const QString& reason);
    bool handlePlayerKey(QKeyEvent* key);
    void runPlayerKey(const QString& command, QKeyEvent* key);
    // The keys this screen acts on itself ("fullscreen", "next", "previous"), once the page
    // has said the key was not typed into one of its fields.
    static bool _isScreenKey(const QString& command);
    void _runScreenKey(const QString& command);

    PlayerArgs m_args;
    QPointer<PlayerWebView> m_controller;
    bool m_isLoading = true;
    bool m_failed = false;
    QString m_currentUrl;
    std::optional<QString> m_selectedServer;
    bool m_disposing = false;      // being destroyed
    bool m_closed = false;         // taken off its navigator
    bool m_passingKey = false;     // a key handed back to the page is on its way
    int m_documents = 0;           // navigations started in the view: a script sent to an earlier document
                                   // that ended gives no value, and that is no failure
    bool m_madeFullScreen = false; // the window went full screen from this player
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_page; // the navigator's page that holds this screen

    QWidget* m_webHost = nullptr;
    Spinner* m_spinner = nullptr;
    FailurePanel* m_failure = nullptr;
    PlayerFrame* m_frame = nullptr; // top bar, title, showing and hiding of the controls
    QWidget* m_topBar = nullptr;
    QToolButton* m_closeButton = nullptr;
    QLabel* m_title = nullptr;
    ServerDropdown* m_serverDropdown = nullptr;
    QToolButton* m_showHideButton = nullptr;
    QToolButton* m_previousButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QToolButton* m_cornerTap = nullptr;
};
