#pragma once

#include "models/hls_master.h"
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
class QMenu;
class QPushButton;
class QShortcut;
class QSlider;
class QTimer;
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
// Left/Right seek by 10 s when the stream can seek, A takes the next sound track, S the next
// subtitles (then none), T opens the menu of tracks (shown when there is a choice), Q the
// menu of picture qualities (shown for an HLS master of two or more variants).
//
// An http(s) address is read once by the app before mpv gets it: an HLS master of two or
// more variants is played one variant at a time (mpv is handed that variant's list and its
// separate sound and subtitle lists, so FFmpeg never fetches every variant's list), a list
// larger than 4 MB is refused, and anything else goes to mpv as it is.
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
    // How long a stream that stopped delivering is opened again (30 s), and how long the
    // player may wait for data before that counts as stopped (3 s); tests shorten them.
    static void setReconnectWindowMs(int ms);
    static void setStallGraceMs(int ms);
    // True while the viewer's last choices (volume, languages) are being written.
    static bool writingPreferences();
    // "Reconnecting…" shows over the video.
    bool reconnectingShown() const;
    // The menu of sound and subtitle tracks (made when opened; nullptr before).
    QMenu* trackMenu() const { return m_trackMenu; }
    void openTrackMenu();
    // The stream information (I): shown, and its text (updated every second while shown).
    bool streamInfoShown() const;
    QString streamInfoText() const;
    void toggleStreamInfo();
    // The picture qualities of an HLS master of two or more variants (empty otherwise),
    // the viewer's choice (-1: automatic) and the variant playing (-1: none of them).
    QList<HlsVariant> qualities() const { return m_master ? m_master->variants : QList<HlsVariant>(); }
    int qualityChoice() const { return m_quality; }
    int playingQuality() const { return m_playingQuality; }
    // The menu of qualities ("Auto", then each variant; made when opened, nullptr before).
    QMenu* qualityMenu() const { return m_qualityMenu; }
    void openQualityMenu();
    // Plays variant `index` (-1: the automatic choice), opened again where it stands.
    void chooseQuality(int index);
    // The largest HLS list the app reads (4 MB).
    static constexpr qint64 kListLimitBytes = 4 * 1000 * 1000;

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
    QCoro::Task<> _openStream();
    // Reads the address, then opens it (or the variant chosen) in the player. Throws.
    QCoro::Task<> _loadStream();
    QCoro::Task<> _playVariant(int index, double startSeconds);
    void placeCornerButtons();
    void _retry();
    // Remembers the viewer's volume and mute, and the language of a chosen track.
    void rememberVolume();
    void rememberTrack(MediaTrack::Kind kind, qint64 id);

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
    QLabel* m_reconnecting = nullptr;
    bool m_reconnectingReport = false;
    PlayerFrame* m_frame = nullptr;
    QWidget* m_topBar = nullptr;
    QToolButton* m_backButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    QSlider* m_seekBar = nullptr;
    QToolButton* m_tracksButton = nullptr;
    QMenu* m_trackMenu = nullptr;
    QToolButton* m_qualityButton = nullptr;
    QMenu* m_qualityMenu = nullptr;
    std::optional<HlsMaster> m_master; // the master read, when it offers a choice
    int m_quality = -1;                // the viewer's choice; -1 automatic
    int m_playingQuality = -1;
    QLabel* m_info = nullptr;
    QTimer* m_infoTimer = nullptr;
    void updateStreamInfo();
    QShortcut* m_escapeKey = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
};
