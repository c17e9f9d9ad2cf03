#pragma once

#include "playback/wake_lock.h"
#include "screens/shaka_args.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <QWidget>

#include <optional>

class FailurePanel;
class Navigator;
class PlayerFrame;
class PlayerWebView;
class QAbstractButton;
class QLabel;
class QToolButton;
class Spinner;

// The DASH web player of a live channel: the player page (shaka_player.html around the
// bundled Shaka Player library, filled with the stream address and the channel's Clear Key
// pairs) in a web view that fills the page, with the player frame's overlay of a back
// button, the channel name and a button that hides the overlay; while it is hidden a small
// "MENU" pill brings it back. The page plays, buffers, decrypts and reports its own errors; the screen only
// watches that it lives and draws (PageHealthWatch) and otherwise never talks to it after
// handing it over: a page whose renderer ends or that shows nothing is replaced by a
// failure panel with Retry and Go Back. The web engine starts when the first player opens.
//
//   ShakaPlayerScreen::open(liveScreen, channel.url, channel.name, channel.drmKey);
//
// Desktop keys: Esc, Alt+Left and the mouse's back button leave the player (Esc first
// leaves full screen), F11 and a double click on the picture toggle full screen.
class ShakaPlayerScreen : public QWidget {
    Q_OBJECT
public:
    ShakaPlayerScreen(QString url, QString title, std::optional<QString> drmKey, QWidget* parent = nullptr);
    ~ShakaPlayerScreen() override;

    // Pushes a player page onto the navigator that holds `from`; nullptr (and nothing
    // opened) when `from` lies in no navigator.
    static ShakaPlayerScreen* open(QWidget* from, const QString& url, const QString& title,
                                   const std::optional<QString>& drmKey);
    // The same, with the arguments the player library passes on (PlayerModule).
    static ShakaPlayerScreen* open(QWidget* from, ShakaArgs args);

    bool isLoading() const { return m_isLoading; }
    // True while the failure panel is shown.
    bool hasFailed() const { return m_failed; }
    bool controlsShown() const;
    // The web view, once prepared (nullptr before).
    PlayerWebView* webView() const;
    // True while the screen keeps the window full screen.
    bool isFullScreen() const { return m_madeFullScreen; }

    // The resource the page is read from (":/assets/shaka_player.html"); tests point it
    // at a missing one.
    static void setPageResource(const QString& path);
    static QString pageResource();
    // Period of the overlay check and the idle time that hides the overlay (5000 ms);
    // tests shorten it. Applies to players opened afterwards.
    static void setHideCheckIntervalMs(int ms);

signals:
    // The page has been handed to the web view.
    void pageHandedOver();
    // The screen has left its navigator (once).
    void left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct ShakaPlayerTestAccess;

    QCoro::Task<> _initWebview();
    QCoro::Task<QString> _loadPlayerHtml();
    void _startHideTimer();
    QCoro::Task<> _setPortraitAndPop();

    void toggleFullScreen();
    void leaveFullScreen();
    void requestLeave();
    // The page can show nothing (its renderer ended, it draws no frame or does not answer):
    // the failure panel with `reason`, Retry and Go Back.
    void showFailure(const QString& reason);
    // Loads the page again in the same web view (a renderer that ended is started anew).
    void retry();
    void watchNavigator();
    void pageClosed();
    void placeOverlays();
    void redraw();
    bool isOpen() const;
    // Keeps the display awake while the player is open (the screen saver stays off during
    // playback); `on` false lets it sleep again.
    void keepScreenAwake(bool on);

    QString m_url;
    QString m_title;
    std::optional<QString> m_drmKey;

    QPointer<PlayerWebView> m_controller;
    bool m_isLoading = true;
    bool m_failed = false;
    QString m_pageHtml; // the filled-in page, kept for Retry
    int m_hideInterval;

    bool m_disposing = false; // being destroyed
    bool m_closed = false;    // taken off its navigator
    bool m_leaving = false;   // _setPortraitAndPop has run
    bool m_madeFullScreen = false;
    bool m_awake = false;
    WakeLock m_wakeLock{QStringLiteral("Playing a live channel")};
    Qt::WindowStates m_windowStateBefore;
    QPointer<Navigator> m_navigator;

    QWidget* m_webHost = nullptr;
    Spinner* m_spinner = nullptr;
    FailurePanel* m_failure = nullptr;
    PlayerFrame* m_frame = nullptr; // top bar, title, hiding of the overlay
    QWidget* m_topBar = nullptr;
    QToolButton* m_backButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_hideButton = nullptr;
    QAbstractButton* m_menuPill = nullptr;
};
