#pragma once

#include "playback/mpv_video_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class FailurePanel;
class Navigator;
class PlayerFrame;
class QLabel;
class QPushButton;
class QShortcut;
class QSlider;
class QToolButton;
class Spinner;
class WakeLock;

// The native stream player: one live stream full-screen through the video player
// component, with its own overlay (back button and title, play/pause, seek bar), a
// buffering spinner and a failure panel. The player library is loaded when the first
// player opens.
//
//   NativePlayerScreen::open(liveScreen, channelUrl, channelName); // pushed onto the navigator
//
// Desktop keys: F11 or a double click toggles full screen, Esc leaves full screen (then it is
// a back request), Space plays or pauses, M mutes, Up/Down change the volume by 5,
// Left/Right seek by 10 s when the stream can seek.
class NativePlayerScreen : public QWidget {
    Q_OBJECT
public:
    // `headers` (name, value) override the settings' request headers of the same name.
    NativePlayerScreen(QString url, QString title, StreamHeaders headers = {}, QWidget* parent = nullptr);
    ~NativePlayerScreen() override;

    // Pushes a player page onto the navigator that holds `from`; nullptr (and nothing
    // opened) when `from` lies in no navigator.
    static NativePlayerScreen* open(QWidget* from, const QString& url, const QString& title,
                                    const StreamHeaders& headers = {});

    bool hasError() const { return m_hasError; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool controlsShown() const;
    bool isFullScreenShown() const { return m_fullScreenWindow != nullptr; }
    MpvVideoView* videoView() const { return m_player; }
    // The request headers sent with the stream: the settings' three, then the screen's own.
    StreamHeaders requestHeaders() const;

    // Period of the overlay check (5 s) and the limit for a stream to show its first
    // picture (20 s); tests shorten them. Apply to screens made afterwards.
    static void setHideCheckIntervalMs(int ms);
    static void setOpenTimeoutMs(int ms);

signals:
    // The page was taken off its navigator (closed).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct NativePlayerTestAccess;

    QCoro::Task<> _initPlayer();
    void _startHideTimer();
    void _onInteraction();
    QCoro::Task<> _exitPlayer();
    void _onPlayerError(const QString& message);

    void buildStage();
    QWidget* buildFailurePanel();
    void placeLayers();
    void redraw();
    void toggleFullScreen();
    void leaveFullScreen();
    void closeDirectly();
    bool isOpen() const;
    void watchNavigator();

    QString m_url;
    QString m_title;
    StreamHeaders m_headers;

    // screen state (the overlay's is the frame's)
    bool m_hasError = false;
    std::optional<QString> m_errorMessage;
    std::optional<bool> m_playingReport;   // latest value of the playing stream
    std::optional<bool> m_bufferingReport; // latest value of the buffering stream
    qint64 m_positionMs = 0;
    bool m_exiting = false;
    bool m_closed = false;
    int m_hideIntervalMs;

    QPointer<Navigator> m_navigator;
    QWidget* m_stage = nullptr; // everything drawn; moves into the full-screen window and back
    QWidget* m_fullScreenWindow = nullptr;
    MpvVideoView* m_player = nullptr;
    std::unique_ptr<WakeLock> m_wakeLock;
    QWidget* m_failurePanel = nullptr;
    FailurePanel* m_failure = nullptr;
    Spinner* m_spinner = nullptr;
    PlayerFrame* m_frame = nullptr;
    QWidget* m_topBar = nullptr;
    QToolButton* m_backButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    QSlider* m_seekBar = nullptr;
    QShortcut* m_escapeKey = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
};
