#include "playback/mpv_video_view.h"

#include "playback/shared_gl_context.h"

#include "base/error.h"
#include "models/stream_address.h"
#include "platform/sound_output.h"
#include "playback/mpv_library.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <vector>
#include <cmath>

// Answers of mpv to asynchronous requests. Shared by the view and the requests waiting
// for an answer, so a request outlives a view that goes away while it waits.
class MpvReplies : public QObject {
    Q_OBJECT
signals:
    // id 0: every request (the player has gone)
    void finished(quint64 id, int error);
};

namespace {
enum Observed : quint64 {
    kPause = 1,
    kPausedForCache,
    kTimePos,
    kDuration,
    kSeekable,
    kEofReached,
    kVoConfigured,
    kVolume,
    kMute,
    kTrackList,
};

constexpr int kPauseReplyLimitMs = 1500;
constexpr int kCommandReplyLimitMs = 5000;
constexpr int kFailureDetailWaitMs = 100;
// while reconnecting, the stream is opened again this often (an attempt that hangs is replaced)
constexpr int kReloadEveryMs = 5000;
// the position of the picture is looked at this often while playing
constexpr int kWatchEveryMs = 1000;
// a stream that came back after a stall has recovered once it plays this long without another
constexpr int kSteadyAfterMs = 10000;

// FFmpeg's protocols for the schemes StreamAddress allows and those they are built on
// (RTSP is a reader of FFmpeg's, not a protocol: it opens tcp, tls, udp and rtp)
constexpr const char* kFfmpegProtocols = "http,https,tls,tcp,httpproxy,crypto,data,"
                                         "rtmp,rtmps,rtmpt,rtmpts,rtmpe,rtmpte,ffrtmphttp,ffrtmpcrypt,"
                                         "rtp,srt,udp";

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
} // namespace

MpvVideoView::MpvVideoView(QWidget* parent) : QOpenGLWidget(parent), m_replies(std::make_shared<MpvReplies>())
{
    // shared with the full-screen window's context, so the video survives the move there
    SharedGlContext::ensure();
    setObjectName(QStringLiteral("mpvVideoView"));
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, &MpvVideoView::openTimedOut);
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &MpvVideoView::stalled);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MpvVideoView::reconnectGaveUp);
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &MpvVideoView::reload);
    m_steadyTimer.setSingleShot(true);
    connect(&m_steadyTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Playing)
            m_inEpisode = false;
    });
    m_watchTimer.setInterval(kWatchEveryMs);
    connect(&m_watchTimer, &QTimer::timeout, this, [this] {
        // a picture that stands still while the player neither pauses nor waits for its
        // cache (a reader stuck without an error) is a stall as well
        if (m_phase != Phase::Playing || m_paused || m_pausedForCache || m_eof) {
            m_stillChecks = 0;
            m_watchedPositionMs = m_positionMs;
            return;
        }
        if (m_positionMs != m_watchedPositionMs) {
            m_watchedPositionMs = m_positionMs;
            m_stillChecks = 0;
            return;
        }
        if (++m_stillChecks * kWatchEveryMs > m_stallGraceMs)
            stalled();
    });
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_render)
            m_mpv->renderContextReportSwap(m_render);
    });
}

MpvVideoView::~MpvVideoView()
{
    if (m_handle)
        m_mpv->setWakeupCallback(m_handle, nullptr, nullptr); // no call into this object from now on
    freeRenderContext();
    if (m_handle)
        m_mpv->terminateDestroy(m_handle);
    m_handle = nullptr;
    // requests still waiting end once this object is gone
    std::shared_ptr<MpvReplies> replies = m_replies;
    QMetaObject::invokeMethod(
        replies.get(), [replies] { emit replies->finished(0, MPV_ERROR_UNINITIALIZED); }, Qt::QueuedConnection);
}

void MpvVideoView::create()
{
    if (m_handle)
        return;
    QString error;
    m_mpv = MpvLibrary::load(&error);
    if (!m_mpv)
        throw Exception(error);
    mpv_handle* h = m_mpv->create();
    if (!h)
        throw Exception(QStringLiteral("mpv_create failed (is LC_NUMERIC set to \"C\"?)"));
    std::vector<std::pair<const char*, const char*>> options = {
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"terminal", "no"},
        {"config", "no"},
        // nothing but the stream: no scripts (also none of mpv's own), no ytdl hook, no
        // files found beside a stream, no playlist entry the player thinks unsafe
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"autoload-files", "no"},
        {"load-unsafe-playlists", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"audio-client-name", "VELDO+"},
        // subtitles: white 32, regular weight, no extra spacing, on a translucent black box,
        // centred, 16 in from the sides and 24 up from the bottom
        {"sub-font-size", "32"},
        {"sub-color", "#FFFFFFFF"},
        {"sub-bold", "no"},
        {"sub-spacing", "0"},
        {"sub-border-size", "0"},
        {"sub-back-color", "#AA000000"},
        {"sub-shadow-offset", "6"},
        {"sub-align-x", "center"},
        {"sub-align-y", "bottom"},
        {"sub-justify", "center"},
        {"sub-margin-x", "16"},
        {"sub-margin-y", "24"},
    };
    // without a sound device or server, no search for one (seconds of it, in every player)
    if (!SoundOutput::available())
        options.emplace_back("ao", "null");
    auto refused = [&](const char* name, const char* value, int rc) {
        m_mpv->terminateDestroy(h);
        throw Exception(QStringLiteral("mpv refused the option %1=%2: %3")
                            .arg(QLatin1String(name), QLatin1String(value), QLatin1String(m_mpv->errorString(rc))));
    };
    for (const auto& [name, value] : options) {
        if (const int rc = m_mpv->setOptionString(h, name, value); rc < 0)
            refused(name, value, rc);
    }
    // FFmpeg opens only network protocols, for the stream and for everything the stream
    // names (playlists, segments, keys, redirects): no local file, pipe, cache or tee
    const QByteArray protocols = kFfmpegProtocols;
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> avOptions = {
        {"stream-lavf-o", {{"protocol_whitelist", protocols.constData()}}},
        // FFmpeg 5's HLS reader takes WebVTT subtitle renditions only when allowed experimental parts
        {"demuxer-lavf-o", {{"protocol_whitelist", protocols.constData()}, {"strict", "experimental"}}},
    };
    for (const auto& [name, pairs] : avOptions) {
        std::vector<mpv_node> values;
        std::vector<char*> keys;
        for (const auto& [key, value] : pairs) {
            mpv_node v{};
            v.format = MPV_FORMAT_STRING;
            v.u.string = const_cast<char*>(value);
            values.push_back(v);
            keys.push_back(const_cast<char*>(key));
        }
        mpv_node_list list{int(values.size()), values.data(), keys.data()};
        mpv_node map{};
        map.format = MPV_FORMAT_NODE_MAP;
        map.u.list = &list;
        if (const int rc = m_mpv->setProperty(h, name, MPV_FORMAT_NODE, &map); rc < 0)
            refused(name, protocols.constData(), rc);
    }

    const int rc = m_mpv->initialize(h);
    if (rc < 0) {
        m_mpv->terminateDestroy(h);
        throw Exception(QStringLiteral("mpv_initialize failed: ") + QLatin1String(m_mpv->errorString(rc)));
    }
    m_handle = h;
    m_mpv->requestLogMessages(h, "warn");
    m_mpv->observeProperty(h, kPause, "pause", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(h, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(h, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(h, kDuration, "duration", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(h, kSeekable, "seekable", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(h, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(h, kVoConfigured, "vo-configured", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(h, kVolume, "volume", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(h, kMute, "mute", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(h, kTrackList, "track-list", MPV_FORMAT_NODE);
    m_mpv->setWakeupCallback(h, &MpvVideoView::onWakeup, this);
    if (m_glReady) {
        makeCurrent();
        createRenderContext();
        doneCurrent();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void* MpvVideoView::procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

void MpvVideoView::initializeGL()
{
    m_glReady = true;
    // the context goes with its window when the view moves to another one
    connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            makeCurrent();
            freeRenderContext();
            doneCurrent();
            m_glReady = false;
        },
        Qt::DirectConnection);
    createRenderContext();
}

void MpvVideoView::createRenderContext()
{
    if (!m_handle || m_render)
        return;
    mpv_opengl_init_params gl{&MpvVideoView::procAddress, nullptr};
    int advanced = 0;
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* render = nullptr;
    if (m_mpv->renderContextCreate(&render, m_handle, params) < 0 || !render)
        return; // no picture; open() reports it
    m_render = render;
    m_mpv->renderContextSetUpdateCallback(m_render, &MpvVideoView::onRenderUpdate, this);
}

void MpvVideoView::freeRenderContext()
{
    if (!m_render)
        return;
    // mpv's GL objects belong to this widget's context: it must be current
    makeCurrent();
    m_mpv->renderContextSetUpdateCallback(m_render, nullptr, nullptr);
    m_mpv->renderContextFree(m_render);
    m_render = nullptr;
    doneCurrent();
}

void MpvVideoView::paintGL()
{
    if (!m_render)
        return;
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(std::lround(width() * ratio)),
                       int(std::lround(height() * ratio)), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flipY}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    m_mpv->renderContextRender(m_render, params);
    if (m_frameAvailable && m_voConfigured && !m_frameDrawn) {
        m_frameDrawn = true;
        QMetaObject::invokeMethod(this, &MpvVideoView::pictureArrived, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &MpvVideoView::firstFrameDrawn, Qt::QueuedConnection);
    }
}

void MpvVideoView::onRenderUpdate(void* self)
{
    // any thread: only ask the UI thread to look
    auto* view = static_cast<MpvVideoView*>(self);
    if (!view->m_renderQueued.exchange(true))
        QMetaObject::invokeMethod(view, "renderUpdate", Qt::QueuedConnection);
}

void MpvVideoView::renderUpdate()
{
    m_renderQueued = false;
    if (!m_render)
        return;
    const uint64_t flags = m_mpv->renderContextUpdate(m_render);
    if (flags & MPV_RENDER_UPDATE_FRAME) {
        // while reconnecting, only a frame of the stream opened again counts (the video
        // output keeps the last one of the stream that stopped)
        if (m_voConfigured && (m_phase != Phase::Reconnecting || m_restarted))
            m_frameAvailable = true;
        update();
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void MpvVideoView::onWakeup(void* self)
{
    auto* view = static_cast<MpvVideoView*>(self);
    if (!view->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(view, "drainEvents", Qt::QueuedConnection);
}

void MpvVideoView::drainEvents()
{
    m_drainQueued = false;
    QPointer<MpvVideoView> self(this);
    while (self && m_handle) {
        mpv_event* event = m_mpv->waitEvent(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvVideoView::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* msg = static_cast<const mpv_event_log_message*>(event.data);
        const QString text = QString::fromUtf8(msg->text).trimmed();
        if (text.isEmpty())
            break;
        // error lines say why a load fails; they are told with that failure (an error line
        // alone, such as an audio output that is missing, does not stop the stream)
        // the first warning or error of the stream's reading (not of the video or audio
        // output) says why a load fails; it is told with that failure
        const QString prefix = QString::fromUtf8(msg->prefix);
        const bool output = prefix.startsWith(QLatin1String("libmpv_render")) || prefix.startsWith(QLatin1String("vo"))
                            || prefix.startsWith(QLatin1String("ao"));
        if (m_phase != Phase::Playing && !output && m_lastError.isEmpty() && msg->log_level <= MPV_LOG_LEVEL_WARN)
            m_lastError = prefix + QStringLiteral(": ") + text;
        break;
    }
    case MPV_EVENT_START_FILE:
        m_videoQuery = 0;
        m_loaded = false;
        m_eof = false;
        m_restarted = false;
        setPlaying();
        emit loadingStarted();
        break;
    case MPV_EVENT_FILE_LOADED: {
        m_loaded = true;
        // a start position is for the first load only: opened again after a stall, the
        // stream starts where it stands then
        if (m_startGiven) {
            m_startGiven = false;
            setOption("start", "none");
        }
        // a stream without a picture (radio) counts as started once its sound does; whether
        // it has one is asked without waiting (the answer may come after the restart)
        m_videoQuery = nextRequestId();
        if (m_mpv->getPropertyAsync(m_handle, m_videoQuery, "vid", MPV_FORMAT_STRING) < 0)
            m_videoQuery = 0;
        setPlaying();
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (event.reply_userdata == 0 || event.reply_userdata != m_videoQuery)
            break; // a stream loaded before the current one
        m_videoQuery = 0;
        const auto* p = static_cast<const mpv_event_property*>(event.data);
        if (event.error >= 0 && p && p->format == MPV_FORMAT_STRING && p->data)
            m_hasVideo = qstrcmp(*static_cast<char**>(p->data), "no") != 0;
        if (!m_hasVideo && m_restarted)
            pictureArrived();
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        m_restarted = true;
        if (!m_hasVideo && m_videoQuery == 0)
            pictureArrived();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        m_loaded = false;
        setPlaying();
        const bool failed = end->reason == MPV_END_FILE_REASON_ERROR;
        if (m_phase == Phase::Opening && failed) {
            // mpv hands out its log lines apart from its events, sometimes after the end of
            // the file: the failure is told a moment later, with the line that explains it
            m_openTimer.stop();
            m_phase = Phase::Failed;
            setPlaying();
            setBuffering();
            const QString failure = capitalised(QString::fromUtf8(m_mpv->errorString(end->error)));
            QTimer::singleShot(kFailureDetailWaitMs, this, [this, failure] {
                if (m_phase == Phase::Failed)
                    emit errorMessage(m_lastError.isEmpty()
                                          ? failure
                                          : failure + QStringLiteral(" (") + m_lastError + QLatin1Char(')'));
            });
        } else if (m_phase == Phase::Playing && (failed || end->reason == MPV_END_FILE_REASON_EOF)) {
            // a live channel ends only when it stops delivering
            stalled();
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(event.data);
        const bool has = p->data != nullptr && p->format != MPV_FORMAT_NONE;
        const bool flag = has && p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
        const double number = has && p->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(p->data) : 0.0;
        switch (event.reply_userdata) {
        case kPause:
            m_paused = flag;
            setPlaying();
            break;
        case kPausedForCache:
            m_pausedForCache = flag;
            if (m_phase == Phase::Playing) {
                // waiting for data longer than the grace: the stream stopped delivering
                if (flag)
                    m_stallTimer.start(m_stallGraceMs);
                else
                    m_stallTimer.stop();
            }
            setBuffering();
            break;
        case kTimePos: {
            const qint64 ms = has ? qint64(std::llround(number * 1000.0)) : 0;
            if (ms != m_positionMs) {
                m_positionMs = ms;
                emit positionChanged(ms);
            }
            break;
        }
        case kDuration: {
            const qint64 ms = has && number > 0 ? qint64(std::llround(number * 1000.0)) : 0;
            if (ms != m_durationMs) {
                m_durationMs = ms;
                emit durationChanged(ms);
            }
            break;
        }
        case kSeekable:
            if (flag != m_seekable) {
                m_seekable = flag;
                emit seekableChanged(flag);
            }
            break;
        case kEofReached:
            m_eof = flag;
            setPlaying();
            // the end of a channel: it stopped delivering (its last picture stays). mpv gives
            // a live list a duration as well (its window), so any end counts: a recording
            // that ends is opened again from its start
            if (flag && m_phase == Phase::Playing)
                stalled();
            break;
        case kVoConfigured: m_voConfigured = flag; break;
        case kVolume:
            if (has) {
                m_volume = int(std::lround(number));
                emit volumeChanged(m_volume, m_muted);
            }
            break;
        case kMute:
            m_muted = flag;
            emit volumeChanged(m_volume, m_muted);
            break;
        case kTrackList:
            readTracks(has && p->format == MPV_FORMAT_NODE ? static_cast<const mpv_node*>(p->data) : nullptr);
            break;
        default: break;
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.reply_userdata)
            emit m_replies->finished(event.reply_userdata, event.error);
        break;
    default: break;
    }
}

void MpvVideoView::readTracks(const mpv_node* list)
{
    QList<MediaTrack> tracks;
    if (list && list->format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list->u.list->num; ++i) {
            const mpv_node& item = list->u.list->values[i];
            if (item.format != MPV_FORMAT_NODE_MAP)
                continue;
            MediaTrack t;
            QByteArray type;
            for (int k = 0; k < item.u.list->num; ++k) {
                const char* key = item.u.list->keys[k];
                const mpv_node& v = item.u.list->values[k];
                const QString text = v.format == MPV_FORMAT_STRING ? QString::fromUtf8(v.u.string) : QString();
                if (qstrcmp(key, "id") == 0 && v.format == MPV_FORMAT_INT64)
                    t.id = v.u.int64;
                else if (qstrcmp(key, "type") == 0)
                    type = text.toUtf8();
                else if (qstrcmp(key, "lang") == 0)
                    t.language = text;
                else if (qstrcmp(key, "title") == 0)
                    t.title = text;
                else if (qstrcmp(key, "selected") == 0 && v.format == MPV_FORMAT_FLAG)
                    t.selected = v.u.flag != 0;
            }
            if (type == "audio")
                t.kind = MediaTrack::Kind::Audio;
            else if (type == "sub")
                t.kind = MediaTrack::Kind::Subtitle;
            else
                continue;
            tracks << t;
        }
    }
    const auto same = [](const MediaTrack& a, const MediaTrack& b) {
        return a.id == b.id && a.kind == b.kind && a.language == b.language && a.title == b.title
               && a.selected == b.selected;
    };
    if (tracks.size() == m_tracks.size() && std::equal(tracks.begin(), tracks.end(), m_tracks.begin(), same))
        return;
    m_tracks = tracks;
    emit tracksChanged();
}

MpvVideoView::StreamInfo MpvVideoView::streamInfo() const
{
    StreamInfo info;
    if (!m_handle)
        return info;
    const auto number = [this](const char* name) {
        double v = 0;
        return m_mpv->getProperty(m_handle, name, MPV_FORMAT_DOUBLE, &v) >= 0 ? v : 0.0;
    };
    const auto integer = [this](const char* name) {
        int64_t v = 0;
        return m_mpv->getProperty(m_handle, name, MPV_FORMAT_INT64, &v) >= 0 ? qint64(v) : qint64(0);
    };
    char* codec = nullptr;
    if (m_mpv->getProperty(m_handle, "video-codec", MPV_FORMAT_STRING, &codec) >= 0 && codec) {
        info.codec = QString::fromUtf8(codec);
        m_mpv->free(codec);
    }
    info.width = int(integer("video-params/w"));
    info.height = int(integer("video-params/h"));
    info.fps = number("container-fps");
    if (info.fps <= 0)
        info.fps = number("estimated-vf-fps");
    info.bitRate = number("video-bitrate");
    info.bufferedSeconds = number("demuxer-cache-duration");
    info.droppedFrames = integer("frame-drop-count") + integer("decoder-frame-drop-count");
    return info;
}

void MpvVideoView::setPreferredLanguages(const QString& audio, const QString& subtitle)
{
    m_audioLanguage = audio;
    m_subtitleLanguage = subtitle;
}

void MpvVideoView::selectTrack(MediaTrack::Kind kind, qint64 id)
{
    if (!m_handle)
        return;
    const QByteArray value = id > 0 ? QByteArray::number(id) : QByteArray("no");
    const char* name = kind == MediaTrack::Kind::Audio ? "aid" : "sid";
    const char* set[] = {"set", name, value.constData(), nullptr};
    m_mpv->commandAsync(m_handle, 0, set);
}

void MpvVideoView::setPlaying()
{
    // playing from the first picture on; while reconnecting, unless paused by the viewer
    const bool playing = (m_phase == Phase::Playing && m_loaded && !m_paused && !m_eof)
                         || (m_phase == Phase::Reconnecting && !m_paused);
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void MpvVideoView::setBuffering()
{
    const bool buffering = m_phase == Phase::Idle || m_phase == Phase::Opening || m_phase == Phase::Reconnecting
                           || (m_phase == Phase::Playing && m_pausedForCache);
    if (buffering == m_buffering)
        return;
    m_buffering = buffering;
    emit bufferingChanged(buffering);
}

void MpvVideoView::pictureArrived()
{
    if (m_phase == Phase::Opening) {
        m_openTimer.stop();
        m_phase = Phase::Playing;
    } else if (m_phase == Phase::Reconnecting) {
        m_reconnectTimer.stop();
        m_reloadTimer.stop();
        m_phase = Phase::Playing;
        m_steadyTimer.start(kSteadyAfterMs);
        emit reconnectingChanged(false);
    } else {
        return;
    }
    m_stillChecks = 0;
    m_watchedPositionMs = m_positionMs;
    m_watchTimer.start();
    if (m_pausedForCache)
        m_stallTimer.start(m_stallGraceMs);
    setPlaying();
    setBuffering();
}

void MpvVideoView::stalled()
{
    if (m_phase != Phase::Playing || !m_handle)
        return;
    m_phase = Phase::Reconnecting;
    m_stallTimer.stop();
    m_watchTimer.stop();
    m_steadyTimer.stop();
    m_lastError.clear();
    m_reloads = 0;
    // a stall soon after the stream came back goes on with the window of the first
    if (!m_inEpisode) {
        m_inEpisode = true;
        m_episodeClock.start();
    }
    const qint64 left = m_reconnectWindowMs - m_episodeClock.elapsed();
    emit reconnectingChanged(true);
    setPlaying();
    setBuffering();
    if (left <= 0) {
        reconnectGaveUp();
        return;
    }
    m_reconnectTimer.start(int(left));
    reload();
}

void MpvVideoView::reload()
{
    if (m_phase != Phase::Reconnecting || !m_handle)
        return;
    ++m_reloads;
    m_restarted = false;
    m_frameDrawn = false;
    m_frameAvailable = false;
    // the end of a file pauses it (keep-open): the stream opened again plays
    int no = 0;
    m_mpv->setPropertyAsync(m_handle, 0, "pause", MPV_FORMAT_FLAG, &no);
    const char* command[] = {"loadfile", m_address.constData(), "replace", nullptr};
    m_mpv->commandAsync(m_handle, 0, command);
    // an attempt that has shown nothing by then is replaced by the next one
    m_reloadTimer.start(std::min(kReloadEveryMs, std::max(500, m_reconnectWindowMs / 3)));
}

void MpvVideoView::reconnectGaveUp()
{
    if (m_phase != Phase::Reconnecting)
        return;
    QString message = QStringLiteral("The stream stopped and did not come back within %1 seconds")
                          .arg((m_reconnectWindowMs + 999) / 1000);
    if (!m_lastError.isEmpty())
        message += QStringLiteral(" (") + m_lastError + QLatin1Char(')');
    fail(message);
}

void MpvVideoView::openTimedOut()
{
    if (m_phase != Phase::Opening)
        return;
    fail(QStringLiteral("The stream sent no picture within %1 seconds").arg((m_openTimeoutMs + 999) / 1000));
}

void MpvVideoView::fail(const QString& message)
{
    const bool wasReconnecting = m_phase == Phase::Reconnecting;
    m_phase = Phase::Failed;
    m_openTimer.stop();
    m_stallTimer.stop();
    m_reconnectTimer.stop();
    m_reloadTimer.stop();
    m_watchTimer.stop();
    m_steadyTimer.stop();
    m_inEpisode = false;
    // stop loading: the end of the file that follows is not an error of its own
    if (m_handle) {
        const char* stop[] = {"stop", nullptr};
        m_mpv->commandAsync(m_handle, 0, stop);
    }
    setPlaying();
    setBuffering();
    if (wasReconnecting)
        emit reconnectingChanged(false);
    emit errorMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Requests

void MpvVideoView::setOption(const char* name, const QByteArray& value)
{
    // the option itself (options/<name>), as mpv_set_option_string would set it, without
    // waiting: that call waits for the player's core, which may be waiting for its video
    // output, which waits for this thread to draw (mpv then gives up after 200 ms)
    const QByteArray property = QByteArrayLiteral("options/") + name;
    const char* text = value.constData();
    m_mpv->setPropertyAsync(m_handle, 0, property.constData(), MPV_FORMAT_STRING, &text);
}

QCoro::Task<int> MpvVideoView::awaitReply(quint64 id, int limitMs)
{
    // the replies object, not this view, is waited on: it lives as long as this request
    std::shared_ptr<MpvReplies> replies = m_replies;
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMs);
    while (limit.isActive()) {
        auto answer = qCoro(replies.get(), &MpvReplies::finished, std::chrono::milliseconds(limit.remainingTime()));
        const auto got = co_await answer;
        if (!got)
            break;
        const auto [answered, error] = *got;
        if (answered == id || answered == 0)
            co_return error;
    }
    co_return MPV_ERROR_GENERIC;
}

QCoro::Task<> MpvVideoView::open(QString url, StreamHeaders headers, Companions companions)
{
    if (!m_handle)
        throw Exception(QStringLiteral("The player has not been created"));
    // only network streams reach the player
    if (const auto refusal = StreamAddress::refusal(url))
        throw Exception(refusal->text());
    url = StreamAddress::normalized(url);
    QPointer<MpvVideoView> self(this);
    // the video output needs the render context before the stream starts: a view just
    // shown gets it with its first paint
    for (int waited = 0; !m_render && isVisible() && waited < 3000; waited += 50) {
        QCoro::Task<> pausing = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await pausing;
        if (!self)
            co_return;
    }
    QByteArray userAgent, referrer;
    QList<QByteArray> fields;
    for (const auto& [name, value] : std::as_const(headers)) {
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            userAgent = value;
        else if (name.compare("Referer", Qt::CaseInsensitive) == 0)
            referrer = value;
        else
            fields << name + ": " + value;
    }
    // none of these waits for the player (see setOption); they reach it in this order,
    // before the loadfile below
    if (!userAgent.isEmpty()) {
        setOption("user-agent", userAgent);
        m_userAgent = QString::fromUtf8(userAgent);
    }
    if (!referrer.isEmpty())
        setOption("referrer", referrer);
    // a list of nodes: header values may hold commas, which the string form splits at
    QList<mpv_node> items;
    for (QByteArray& field : fields) {
        mpv_node n{};
        n.format = MPV_FORMAT_STRING;
        n.u.string = field.data();
        items << n;
    }
    mpv_node_list list{int(items.size()), items.data(), nullptr};
    mpv_node array{};
    array.format = MPV_FORMAT_NODE_ARRAY;
    array.u.list = &list;
    // (the value is copied by mpv at once)
    m_mpv->setPropertyAsync(m_handle, 0, "http-header-fields", MPV_FORMAT_NODE, &array);
    setOption("network-timeout", QByteArray::number(std::max(1, (m_openTimeoutMs + 999) / 1000)));
    int no = 0;
    m_mpv->setPropertyAsync(m_handle, 0, "pause", MPV_FORMAT_FLAG, &no);
    // the languages chosen last: the tracks mpv picks as the stream loads
    setOption("alang", m_audioLanguage.toUtf8());
    const bool subtitlesOff = m_subtitleLanguage == QLatin1String("off");
    setOption("slang", subtitlesOff ? QByteArray("") : m_subtitleLanguage.toUtf8());
    setOption("sid", subtitlesOff ? "no" : "auto");
    // the lists played beside the stream (a list of nodes: an address holds colons, at
    // which the string form of a path list splits)
    const auto setFiles = [this](const char* name, const QStringList& addresses) {
        QList<QByteArray> values;
        for (const QString& a : addresses)
            if (!StreamAddress::refusal(a))
                values << StreamAddress::normalized(a).toUtf8();
        QList<mpv_node> nodes;
        for (QByteArray& v : values) {
            mpv_node n{};
            n.format = MPV_FORMAT_STRING;
            n.u.string = v.data();
            nodes << n;
        }
        mpv_node_list files{int(nodes.size()), nodes.data(), nullptr};
        mpv_node value{};
        value.format = MPV_FORMAT_NODE_ARRAY;
        value.u.list = &files;
        m_mpv->setPropertyAsync(m_handle, 0, name, MPV_FORMAT_NODE, &value);
    };
    setFiles("audio-files", companions.audio);
    setFiles("sub-files", companions.subtitles);
    m_startGiven = companions.startSeconds >= 0;
    setOption("start", m_startGiven ? QByteArray::number(companions.startSeconds, 'f', 3) : QByteArray("none"));

    m_address = url.toUtf8();
    const char* command[] = {"loadfile", m_address.constData(), "replace", nullptr};
    const quint64 id = nextRequestId();
    const bool wasReconnecting = m_phase == Phase::Reconnecting;
    m_stallTimer.stop();
    m_reconnectTimer.stop();
    m_reloadTimer.stop();
    m_watchTimer.stop();
    m_phase = Phase::Opening;
    m_inEpisode = false;
    m_steadyTimer.stop();
    m_hasVideo = true;
    m_frameDrawn = false;
    m_frameAvailable = false;
    m_lastError.clear();
    if (wasReconnecting)
        emit reconnectingChanged(false);
    setPlaying();
    setBuffering();
    const int rc = m_mpv->commandAsync(m_handle, id, command);
    if (rc < 0) {
        m_phase = Phase::Failed;
        throw Exception(QStringLiteral("The player refused the stream: ") + QLatin1String(m_mpv->errorString(rc)));
    }
    m_openTimer.start(m_openTimeoutMs);
    QCoro::Task<int> answering = awaitReply(id, kCommandReplyLimitMs);
    const int error = co_await answering;
    if (!self)
        co_return;
    if (error < 0 && error != MPV_ERROR_GENERIC) {
        m_openTimer.stop();
        m_phase = Phase::Failed;
        setBuffering();
        throw Exception(QStringLiteral("The player refused the stream: ") + QLatin1String(m_mpv->errorString(error)));
    }
}

QCoro::Task<> MpvVideoView::pause()
{
    if (!m_handle)
        co_return;
    int yes = 1;
    const quint64 id = nextRequestId();
    if (m_mpv->setPropertyAsync(m_handle, id, "pause", MPV_FORMAT_FLAG, &yes) < 0)
        co_return;
    QPointer<MpvVideoView> self(this);
    QCoro::Task<int> answering = awaitReply(id, kPauseReplyLimitMs);
    const int error = co_await answering;
    // the reply says the player is paused; the change of the observed property may come
    // after it, and whoever awaited the pause must find it paused already
    if (self && error >= 0 && !m_paused) {
        m_paused = true;
        setPlaying();
    }
}

void MpvVideoView::playOrPause()
{
    if (!m_handle)
        return;
    const char* cycle[] = {"cycle", "pause", nullptr};
    m_mpv->commandAsync(m_handle, 0, cycle);
}

void MpvVideoView::setVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    if (!m_handle)
        return;
    double v = m_volume;
    m_mpv->setPropertyAsync(m_handle, 0, "volume", MPV_FORMAT_DOUBLE, &v);
}

void MpvVideoView::setMuted(bool muted)
{
    m_muted = muted;
    if (!m_handle)
        return;
    int flag = muted ? 1 : 0;
    m_mpv->setPropertyAsync(m_handle, 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvVideoView::seekTo(qint64 ms)
{
    if (!m_handle)
        return;
    const QByteArray seconds = QByteArray::number(double(std::max<qint64>(0, ms)) / 1000.0, 'f', 3);
    const char* seek[] = {"seek", seconds.constData(), "absolute", nullptr};
    m_mpv->commandAsync(m_handle, 0, seek);
}

void MpvVideoView::seekBy(qint64 ms)
{
    if (!m_handle || !m_seekable)
        return;
    const QByteArray seconds = QByteArray::number(double(ms) / 1000.0, 'f', 3);
    const char* seek[] = {"seek", seconds.constData(), "relative", nullptr};
    m_mpv->commandAsync(m_handle, 0, seek);
}

#include "mpv_video_view.moc"
