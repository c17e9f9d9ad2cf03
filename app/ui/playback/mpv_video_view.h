#pragma once

#include "models/media_tracks.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QOpenGLWidget>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QElapsedTimer>

#include <atomic>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct MpvLibrary;
class MpvReplies;

// HTTP request headers for a stream, in order: (name, value).
using StreamHeaders = QList<QPair<QByteArray, QByteArray>>;

// What the player opens beside a stream (see MpvVideoView::open).
struct StreamCompanions {
    QStringList audio;
    QStringList subtitles;
    double startSeconds = -1;
};

// The video player component: one libmpv player drawn through mpv's render API into this
// OpenGL widget (vo=libmpv, software decoding). It reports what the player does through
// its signals, all on the UI thread.
//
//   auto* view = new MpvVideoView(parent);
//   view->create();                       // throws Exception when the player cannot start
//   QCoro::Task<> opening = view->open(url, headers);
//   co_await opening;                     // the stream is queued; failures come as errorMessage
//
// Destroying the view frees mpv's render context with the GL context current, then the
// player; no callback from mpv reaches the widget afterwards.
//
// The UI thread draws the video, and mpv's video output waits for each picture to be drawn:
// once the player is made, nothing on this thread waits for mpv's core (a core waiting for
// its video output would hold both until mpv's own time limit, 200 ms, at every such call).
// Requests and options go asynchronously, in order; what the view must know comes from
// observed properties and answers among the events. (streamInfo() alone asks and waits.)
class MpvVideoView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MpvVideoView(QWidget* parent = nullptr);
    ~MpvVideoView() override;

    // Loads the library when needed, makes and configures the player. Throws Exception.
    void create();
    bool isCreated() const { return m_handle != nullptr; }

    // A stream that has shown no picture after this long is stopped and reported as an
    // error (also mpv's own network time limit). Takes effect for the next open().
    void setOpenTimeoutMs(int ms) { m_openTimeoutMs = ms; }
    int openTimeoutMs() const { return m_openTimeoutMs; }
    // A stream that stops delivering after its first picture is opened again for this long
    // (30 s) before it is reported as an error; a stall shorter than the grace (3 s) is only
    // buffering. Take effect for the next open().
    void setReconnectWindowMs(int ms) { m_reconnectWindowMs = ms; }
    int reconnectWindowMs() const { return m_reconnectWindowMs; }
    void setStallGraceMs(int ms) { m_stallGraceMs = ms; }

    // Opens `url` and starts playback. User-Agent and Referer go out as mpv's own options,
    // the other headers as extra header fields. Throws Exception for an address that is
    // not a network stream (StreamAddress, before mpv sees it) and when the player refuses
    // the request; failures while loading arrive as errorMessage. mpv and FFmpeg are told
    // to open network protocols only, also for whatever the stream names.
    //
    // `companions`: what mpv opens beside the stream (the separate sound and subtitle lists
    // of one HLS variant; network addresses only, others are left out) and where it starts
    // (seconds; below 0, where the stream itself starts). They hold for this stream, also
    // when it is opened again after a stall.
    using Companions = StreamCompanions;
    QCoro::Task<> open(QString url, StreamHeaders headers, Companions companions = {});
    // The address given to mpv by the last open() (normalised).
    QString address() const { return QString::fromUtf8(m_address); }
    // Pauses; finishes when the player has taken it (or after a short limit).
    QCoro::Task<> pause();
    void playOrPause();
    void setVolume(int volume); // 0 to 100
    int volume() const { return m_volume; }
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    void seekTo(qint64 ms);
    void seekBy(qint64 ms); // only when the stream is seekable

    // Playing: the first picture has been drawn and the player is neither paused nor at
    // the end (also while it reconnects).
    bool isPlaying() const { return m_playing; }
    // The stream stopped delivering after its first picture and is being opened again.
    bool isReconnecting() const { return m_phase == Phase::Reconnecting; }
    bool isSeekable() const { return m_seekable; }
    qint64 durationMs() const { return m_durationMs; }
    qint64 positionMs() const { return m_positionMs; }
    // The sound and subtitle tracks of the stream (from mpv's track-list).
    QList<MediaTrack> tracks() const { return m_tracks; }
    // What the player says of the stream now, from mpv's properties: the video codec, the
    // picture's size, frames per second, the video bit rate (bits/s, 0 unknown), the
    // seconds buffered ahead and the frames dropped (by the decoder and the output).
    struct StreamInfo {
        QString codec;
        int width = 0;
        int height = 0;
        double fps = 0;
        double bitRate = 0;
        double bufferedSeconds = 0;
        qint64 droppedFrames = 0;
    };
    StreamInfo streamInfo() const;
    // The languages a stream opened from now on starts in (mpv's alang and slang); the
    // subtitle language "off" starts without subtitles, an empty one leaves mpv's choice.
    void setPreferredLanguages(const QString& audio, const QString& subtitle);
    // Selects a track of `kind` by its id; 0 turns subtitles off.
    void selectTrack(MediaTrack::Kind kind, qint64 id);
    // True once a video frame of the stream has been drawn.
    bool hasDrawnFrame() const { return m_frameDrawn; }
    // The last `http-header-fields`, `user-agent` and `referrer` given to mpv (for tests).
    QString lastUserAgent() const { return m_userAgent; }

signals:
    // The stream has failed for good: it failed to load (with the first error line mpv gave
    // while loading it), showed no picture in time, or stopped and did not come back within
    // the reconnect window. The player is stopped.
    void errorMessage(const QString& message);
    // The stream stopped delivering and is being opened again (true), or plays again (false).
    void reconnectingChanged(bool reconnecting);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void seekableChanged(bool seekable);
    void volumeChanged(int volume, bool muted);
    // The first video frame of the stream has been drawn.
    void firstFrameDrawn();
    // tracks() changed (a stream loaded, a track chosen).
    void tracksChanged();
    // mpv has begun to load the stream given to open().
    void loadingStarted();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    static void* procAddress(void* ctx, const char* name);

    Q_INVOKABLE void drainEvents();
    Q_INVOKABLE void renderUpdate();
    void handleEvent(const mpv_event& event);
    void readTracks(const struct mpv_node* list);
    void createRenderContext();
    void freeRenderContext();
    void setPlaying();
    void setBuffering();
    void openTimedOut();
    void pictureArrived();
    void stalled();
    void reload();
    void reconnectGaveUp();
    void fail(const QString& message);
    quint64 nextRequestId() { return ++m_lastRequestId; }
    // Sets mpv's option `name` to `value` without waiting for the player.
    void setOption(const char* name, const QByteArray& value);
    // Waits for the answer to request `id`, at most `limitMs`; returns mpv's error code.
    QCoro::Task<int> awaitReply(quint64 id, int limitMs);

    const MpvLibrary* m_mpv = nullptr;
    mpv_handle* m_handle = nullptr;
    mpv_render_context* m_render = nullptr;
    std::shared_ptr<MpvReplies> m_replies;
    std::atomic<bool> m_drainQueued{false};
    std::atomic<bool> m_renderQueued{false};
    quint64 m_lastRequestId = 0;
    int m_openTimeoutMs = 20000;
    int m_reconnectWindowMs = 30000;
    int m_stallGraceMs = 3000;
    QTimer m_openTimer;
    QTimer m_stallTimer;     // paused for the cache this long while playing: a stall
    QTimer m_reconnectTimer; // the reconnect window
    QTimer m_reloadTimer;    // the next reload while reconnecting
    QTimer m_watchTimer;     // the picture's position checked while playing
    // A stall and the reconnects after it are one episode until the stream has played this
    // long without stalling again: a stream that comes back only to stall again (a list
    // that answers and never grows) is given one reconnect window in all, not one per stall.
    QTimer m_steadyTimer;
    bool m_inEpisode = false;
    QElapsedTimer m_episodeClock;
    qint64 m_watchedPositionMs = -1;
    int m_stillChecks = 0;
    // Idle: nothing asked; Opening: open() until the first picture; Playing: pictures have
    // come; Reconnecting: stopped delivering, opened again until a picture comes; Failed:
    // reported as an error and stopped.
    enum class Phase { Idle, Opening, Playing, Reconnecting, Failed };
    Phase m_phase = Phase::Idle;
    QByteArray m_address;
    int m_reloads = 0;
    bool m_buffering = true;
    bool m_glReady = false;

    bool m_loaded = false;
    bool m_paused = false;
    bool m_eof = false;
    bool m_playing = false;
    bool m_restarted = false;
    bool m_pausedForCache = false;
    bool m_seekable = false;
    bool m_voConfigured = false;
    bool m_frameAvailable = false;
    bool m_frameDrawn = false;
    bool m_hasVideo = true;   // the loaded file has a video track
    quint64 m_videoQuery = 0; // the request asking the loaded file's video track, until answered
    qint64 m_durationMs = 0;
    qint64 m_positionMs = 0;
    int m_volume = 100;
    bool m_muted = false;
    QString m_userAgent;
    QList<MediaTrack> m_tracks;
    QString m_audioLanguage;
    QString m_subtitleLanguage;
    bool m_startGiven = false; // a start position was given for the stream being loaded
    QString m_lastError;       // the first warning or error line while the current stream loads
};
