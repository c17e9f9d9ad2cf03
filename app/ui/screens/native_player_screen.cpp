/*
 * Plays one network stream inside a page, with controls drawn over the video and a failure panel
 * for when it cannot play. Everything visible is a child of one stage widget, which moves between
 * the page and a full-screen window, so the player survives the change. Construction builds the
 * stage and starts a coroutine that creates the player, applies the remembered choices and loads
 * the stream, reading HTTP addresses for an HLS master before the player opens them. Player
 * signals are stored in members, and redraw() derives the visible state from those and the player.
 * Coroutines are started without being awaited, so after a suspension they check that the screen
 * still exists and is open before touching it.
 */
#include "screens/native_player_screen.h"

#include "base/error.h"
#include "models/media_tracks.h"
#include "services/stream_list_reader.h"
#include "models/stream_address.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "playback/shared_gl_context.h"
#include "playback/wake_lock.h"
#include "widgets/failure_panel.h"
#include "widgets/navigator.h"
#include "widgets/player_frame.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {
// Process-wide defaults in milliseconds. A screen copies the hide interval when constructed and
// hands the other three to its player while building the stage, so a setter reaches screens made
// later. The open timeout is also read again by _loadStream() at each load.
int g_hideIntervalMs = 5000;
int g_openTimeoutMs = 20000;
int g_reconnectWindowMs = 30000;
int g_stallGraceMs = 3000;

constexpr int kEdge = PlayerFrame::kInset; // overlay's distance from the edges
constexpr int kSeekBarBottom = 10;         // seek bar's distance from the bottom
constexpr int kSeekBarHeight = 24;
constexpr int kPlayIcon = 64;
constexpr int kVolumeStep = 5;
constexpr qint64 kSeekStepMs = 10000;

// the preferences' keys: what the viewer chose last, for every channel
const QString kVolumeKey = QStringLiteral("native_player_volume");
const QString kMutedKey = QStringLiteral("native_player_muted");
const QString kAudioLanguageKey = QStringLiteral("native_player_audio_language");
const QString kSubtitleLanguageKey = QStringLiteral("native_player_subtitle_language");

// Writes preferences one at a time, in the order asked (a key written twice ends with its
// last value); a store that cannot be written is only logged.
QList<QPair<QString, QString>> g_unwritten;
// True from the start of a writePreferences() run until the queue is empty or a write has failed.
// remember() reads it so that a second writer does not overtake the first.
bool g_writing = false;

// Drains g_unwritten. Entries added by remember() while a write is suspended are picked up by the
// loop's next test, so one run can serve several calls.
QCoro::Task<> writePreferences()
{
    // Set before the first co_await: from there on remember() can run again, and it must find the
    // writer already marked as busy.
    g_writing = true;
    try {
        while (!g_unwritten.isEmpty()) {
            const auto [key, value] = g_unwritten.takeFirst();
            // the shared store, asked again for every write
            QCoro::Task<Preferences*> opening = Preferences::getInstance();
            Preferences* prefs = co_await opening;
            QCoro::Task<void> writing = prefs->setString(key, value);
            co_await writing;
        }
    } catch (const std::exception& e) {
        // After a failure the remaining entries are dropped rather than tried again. The flag is
        // still cleared below, so the next remember() starts a fresh run.
        g_unwritten.clear();
        logLine(QStringLiteral("Could not remember the player's choice: ") + errorText(e));
    }
    g_writing = false;
}

void remember(const QList<QPair<QString, QString>>& values)
{
    // Two quick presses of Up from volume 50 queue volume 55, mute 0, volume 60, mute 0. They are
    // written in that order, so the store ends at 60.
    g_unwritten << values;
    if (!g_writing) {
        // The task object goes out of scope here, but a QCoro coroutine runs on to its end without
        // it. Its failures are caught inside writePreferences().
        auto writing = writePreferences();
    }
}

// the overlay's menus (tracks, quality): light text on a dark translucent panel
QString overlayMenuStyle()
{
    return QStringLiteral(
               "QMenu { background: rgba(20,20,24,235); color: white; border: 1px solid rgba(255,255,255,40);"
               " border-radius: 8px; padding: 6px; font-size: 14px; }"
               "QMenu::item { padding: 6px 28px 6px 28px; border-radius: 4px; }"
               "QMenu::item:selected { background: %1; }"
               "QMenu::item:disabled { color: rgba(255,255,255,150); padding-left: 12px; }"
               "QMenu::separator { height: 1px; background: rgba(255,255,255,40); margin: 4px 8px; }")
        .arg(Theme::accent.name());
}

// Shown by _onPlayerError() in place of the player's own words when a DASH address fails over its
// format.
const QString kDashHint = QStringLiteral("Format not supported by native player. Use Shaka Player instead.");
// names the video component in the log
const QString kPlayerLogPrefix = QStringLiteral("mpv: ");
} // namespace

void NativePlayerScreen::setHideCheckIntervalMs(int ms)
{
    // Zero and negative values become 1 ms, as in the other three setters, so a timer gets a
    // positive interval.
    g_hideIntervalMs = std::max(1, ms);
}
void NativePlayerScreen::setOpenTimeoutMs(int ms)
{
    g_openTimeoutMs = std::max(1, ms);
}
bool NativePlayerScreen::writingPreferences()
{
    // Becomes false when the queue has been drained or given up; until then a choice just made may
    // not be in the store yet.
    return g_writing;
}

void NativePlayerScreen::setReconnectWindowMs(int ms)
{
    g_reconnectWindowMs = std::max(1, ms);
}
void NativePlayerScreen::setStallGraceMs(int ms)
{
    g_stallGraceMs = std::max(1, ms);
}

bool NativePlayerScreen::reconnectingShown() const
{
    // isVisible() also needs the parents to be visible, so this is false while the page itself is
    // hidden, even during a reconnect.
    return m_reconnecting->isVisible();
}

// The stage is built before redraw() and _initPlayer(), which both use its widgets. _initPlayer()
// runs inside this constructor up to its first suspension, so a refused address already shows its
// panel when the constructor returns.
NativePlayerScreen::NativePlayerScreen(QString url, QString title, StreamHeaders headers, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_title(std::move(title)), m_headers(std::move(headers)),
      m_hideIntervalMs(g_hideIntervalMs),
      m_wakeLock(std::make_unique<WakeLock>(QStringLiteral("Playing a live channel")))
{
    setObjectName(QStringLiteral("nativePlayerScreen"));
    QVBoxLayout* layout = Theme::blackStage(this);
    buildStage();
    layout->addWidget(m_stage);
    // Focus given to the page lands on the stage, where the shortcuts live; they work while the
    // stage or one of its children has the focus.
    setFocusProxy(m_stage);

    // the application paused by the system: a playing stream pauses and stays paused
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationSuspended && m_player->isPlaying()) {
            auto pausing = m_player->pause();
        }
    });

    // Nothing has been reported yet, so this first drawing shows the spinner and the pause icon,
    // the defaults redraw() takes for unset reports.
    redraw();
    // started, not awaited: it reports its own failures
    auto starting = _initPlayer();
}

NativePlayerScreen::~NativePlayerScreen()
{
    // Set first, so that isOpen() is already false for whatever the steps below set off; a late
    // playing report then cannot take the wake lock again.
    m_closed = true;
    if (m_fullScreenWindow) {
        // the stage comes home first: the window goes now, the stage with this screen
        layout()->addWidget(m_stage);
        // Adding the stage to the page's layout has changed its parent. Were it still in the
        // window, this delete would take the stage and the player along, and the delete of
        // m_player below would be a second one.
        delete m_fullScreenWindow;
        m_fullScreenWindow = nullptr;
    }
    m_wakeLock->setActive(false);
    // the player (a child of the stage) goes before the rest of the page
    delete m_player;
    // redraw() tests this pointer and returns, so a call during the rest of the teardown does not
    // reach the deleted player.
    m_player = nullptr;
}

NativePlayerScreen* NativePlayerScreen::open(QWidget* from, const QString& url, const QString& title,
                                             const StreamHeaders& headers)
{
    // Returns null, with no page made, when `from` has no navigator. The page is pushed before
    // watchNavigator() is called, because that looks the navigator up from the page itself.
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    // the window gets the video view without being made again
    SharedGlContext::prepareWindow(from);
    auto* page = new NativePlayerScreen(url, title, headers);
    nav->push(page);
    // back requests pause first; the page then closes itself, so the navigator's own pop is refused
    nav->setBackHandler(page, [guard = QPointer<NativePlayerScreen>(page)] {
        // The handler is stored outside the page, so it holds a guarded pointer and does nothing
        // once the page is gone.
        if (guard) {
            auto exiting = guard->_exitPlayer();
        }
    });
    page->watchNavigator();
    return page;
}

StreamHeaders NativePlayerScreen::requestHeaders() const
{
    // The settings supply three defaults, and the headers given to this screen override them or
    // are added. The same list serves the first read of the address and the player's own requests.
    const Settings& s = Settings::get();
    StreamHeaders out = {{"User-Agent", s.userAgent.toUtf8()},
                         {"Referer", s.referer.toUtf8()},
                         {"X-Requested-With", s.requestedWith.toUtf8()}};
    for (const auto& [name, value] : m_headers) {
        // Header names are compared without regard to case. A given "user-agent: X" replaces the
        // value of the "User-Agent" entry instead of adding a second one. A given "Referer" with
        // an empty value removes the default, since empty values are dropped below.
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (same != out.end())
            same->second = value;
        else
            out.append({name, value});
    }
    // a header without a value says nothing: it is left out
    out.removeIf([](const auto& h) { return h.second.isEmpty(); });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Building

void NativePlayerScreen::buildStage()
{
    // The parent of the video and of the controls over it. Full screen moves this single widget,
    // and its children, shortcuts and event filters go with it.
    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("nativePlayerStage"));
    QPalette pal = m_stage->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_stage->setPalette(pal);
    m_stage->setAutoFillBackground(true);
    // The stage takes the keyboard focus, while the video and the buttons below refuse it. A click
    // on a control therefore leaves the focus here and the shortcuts keep working.
    m_stage->setFocusPolicy(Qt::StrongFocus);
    m_stage->installEventFilter(this);

    // 1. the video
    m_player = new MpvVideoView(m_stage);
    // The limits must be set before _initPlayer() opens a stream. They are passed once, so later
    // changes of the defaults do not reach this player.
    m_player->setOpenTimeoutMs(g_openTimeoutMs);
    m_player->setReconnectWindowMs(g_reconnectWindowMs);
    m_player->setStallGraceMs(g_stallGraceMs);
    m_player->setFocusPolicy(Qt::NoFocus);
    m_player->installEventFilter(this);
    connect(m_player, &MpvVideoView::playingChanged, this, [this](bool playing) {
        // The report is an optional: unset means nothing has been heard since the start or since
        // the last _retry(), and redraw() then assumes playing.
        m_playingReport = playing;
        // The wake lock follows playback and is released on pause. The isOpen() test keeps a late
        // report from taking it again after the screen has closed.
        m_wakeLock->setActive(playing && isOpen());
        redraw();
    });
    connect(m_player, &MpvVideoView::bufferingChanged, this, [this](bool buffering) {
        m_bufferingReport = buffering;
        redraw();
    });
    connect(m_player, &MpvVideoView::reconnectingChanged, this, [this](bool reconnecting) {
        if (reconnecting)
            logLine(kPlayerLogPrefix + QStringLiteral("the stream stopped delivering; opening it again"));
        m_reconnectingReport = reconnecting;
        redraw();
    });
    connect(m_player, &MpvVideoView::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        redraw();
    });
    connect(m_player, &MpvVideoView::durationChanged, this, &NativePlayerScreen::redraw);

    // 2. the failure panel
    m_failurePanel = buildFailurePanel();
    m_failurePanel->installEventFilter(this);

    // 4. the buffering indicator
    m_spinner = new Spinner(m_stage, 48, 4);
    m_reconnecting = new QLabel(QStringLiteral("Reconnecting…"), m_stage);
    m_reconnecting->setObjectName(QStringLiteral("nativePlayerReconnecting"));
    m_reconnecting->setTextFormat(Qt::PlainText);
    m_reconnecting->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the label to the widget beneath, so a click on it can still toggle
    // the overlay through eventFilter().
    m_reconnecting->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_reconnecting->setStyleSheet(
        QStringLiteral("QLabel { color: white; font-size: 16px; font-weight: 600;"
                       " background: rgba(0,0,0,140); border-radius: 8px; padding: 6px 14px; }"));
    m_reconnecting->hide();

    // the stream information (I), at the top left under the title, updated every second
    m_info = new QLabel(m_stage);
    m_info->setObjectName(QStringLiteral("nativePlayerStreamInfo"));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_info->setStyleSheet(QStringLiteral("QLabel { color: white; font-family: monospace; font-size: 13px;"
                                         " background: rgba(0,0,0,170); border-radius: 6px; padding: 8px 12px; }"));
    m_info->hide();
    m_infoTimer = new QTimer(this);
    // The timer is only configured here; toggleStreamInfo() starts and stops it, so nothing is
    // polled while the information is hidden.
    m_infoTimer->setInterval(1000);
    connect(m_infoTimer, &QTimer::timeout, this, &NativePlayerScreen::updateStreamInfo);

    // 5. the overlay: top bar, play/pause, seek bar
    m_frame = new PlayerFrame(m_stage, PlayerFrame::Hiding::Fade, QStringLiteral("arrow_back"), QStringLiteral("Back"),
                              m_title, 16, 16);
    m_topBar = m_frame->topBar();
    m_topBar->setObjectName(QStringLiteral("nativePlayerTopBar"));
    m_backButton = m_frame->button();
    m_backButton->setObjectName(QStringLiteral("nativePlayerBack"));
    m_backButton->setFocusPolicy(Qt::NoFocus);
    connect(m_frame, &PlayerFrame::backClicked, this, [this] { auto exiting = _exitPlayer(); });
    m_titleLabel = m_frame->title();
    m_titleLabel->setObjectName(QStringLiteral("nativePlayerTitle"));

    m_playPauseButton = new QToolButton(m_stage);
    m_playPauseButton->setObjectName(QStringLiteral("nativePlayerPlayPause"));
    m_playPauseButton->setIconSize(QSize(kPlayIcon, kPlayIcon));
    m_playPauseButton->setFixedSize(kPlayIcon + 24, kPlayIcon + 24);
    m_playPauseButton->setFocusPolicy(Qt::NoFocus);
    m_playPauseButton->setCursor(Qt::PointingHandCursor);
    m_playPauseButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_playPauseButton, &QToolButton::clicked, this, [this] { m_player->playOrPause(); });

    m_seekBar = new QSlider(Qt::Horizontal, m_stage);
    m_seekBar->setObjectName(QStringLiteral("nativePlayerSeekBar"));
    m_seekBar->setFocusPolicy(Qt::NoFocus);
    // An empty range until a duration is known: redraw() limits positions to the maximum, so the
    // handle rests at 0 for a stream without a length.
    m_seekBar->setRange(0, 0);
    m_seekBar->setStyleSheet(
        QStringLiteral(
            "QSlider { background: transparent; }"
            "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(255,255,255,77); }"
            "QSlider::sub-page:horizontal { border-radius: 2px; background: %1; }"
            "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px;"
            " background: %1; }")
            .arg(Theme::accent.name()));
    // dragging seeks to the chosen value; a click on the bar moves it there as well
    connect(m_seekBar, &QSlider::sliderMoved, this, [this](int ms) { m_player->seekTo(ms); });
    connect(m_seekBar, &QSlider::actionTriggered, this, [this](int action) {
        // Qt emits this signal when sliderPosition() is already new but value() is still old,
        // hence the read of sliderPosition(). SliderMove is left out because sliderMoved above
        // covers dragging, and one drag step would otherwise seek twice.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_player->seekTo(m_seekBar->sliderPosition());
    });

    // the tracks: shown when the stream offers a choice of sound or any subtitles
    m_tracksButton = new QToolButton(m_stage);
    m_tracksButton->setObjectName(QStringLiteral("nativePlayerTracks"));
    m_tracksButton->setIcon(Theme::icon(QStringLiteral("subtitles"), Qt::white, 28));
    m_tracksButton->setIconSize(QSize(28, 28));
    m_tracksButton->setFixedSize(44, 44);
    m_tracksButton->setFocusPolicy(Qt::NoFocus);
    m_tracksButton->setCursor(Qt::PointingHandCursor);
    m_tracksButton->setAccessibleName(QStringLiteral("Sound and subtitles"));
    m_tracksButton->setToolTip(QStringLiteral("Sound and subtitles (T)"));
    m_tracksButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 22px; background: rgba(0,0,0,110); }"
                       "QToolButton:hover { background: rgba(255,255,255,40); }"));
    m_tracksButton->hide();
    connect(m_tracksButton, &QToolButton::clicked, this, &NativePlayerScreen::openTrackMenu);
    connect(m_player, &MpvVideoView::tracksChanged, this, &NativePlayerScreen::redraw);

    // the picture's quality: shown for an HLS master of two or more variants
    m_qualityButton = new QToolButton(m_stage);
    m_qualityButton->setObjectName(QStringLiteral("nativePlayerQuality"));
    m_qualityButton->setIcon(Theme::icon(QStringLiteral("high_quality"), Qt::white, 28));
    m_qualityButton->setIconSize(QSize(28, 28));
    m_qualityButton->setFixedSize(44, 44);
    m_qualityButton->setFocusPolicy(Qt::NoFocus);
    m_qualityButton->setCursor(Qt::PointingHandCursor);
    m_qualityButton->setAccessibleName(QStringLiteral("Quality"));
    m_qualityButton->setToolTip(QStringLiteral("Quality (Q)"));
    m_qualityButton->setStyleSheet(m_tracksButton->styleSheet());
    m_qualityButton->hide();
    connect(m_qualityButton, &QToolButton::clicked, this, &NativePlayerScreen::openQualityMenu);

    m_frame->addControl(m_playPauseButton);
    m_frame->addControl(m_seekBar);
    m_frame->addControl(m_tracksButton);
    m_frame->addControl(m_qualityButton);

    // keys of the desktop player, live wherever the stage is (also in full screen)
    auto key = [this](const QKeySequence& seq, auto action) {
        // The shortcut belongs to the stage and is live while the focus is within it, so it also
        // works in the full-screen window. It is returned so that the caller can switch off the
        // repeat.
        auto* shortcut = new QShortcut(seq, m_stage, m_stage, action, Qt::WidgetWithChildrenShortcut);
        // Holding a volume or seek key repeats the step. The keys that change tracks, open menus
        // or switch a view turn this off below, or holding them would flick through states.
        shortcut->setAutoRepeat(true);
        return shortcut;
    };
    key(QKeySequence(Qt::Key_Space), [this] { m_player->playOrPause(); });
    key(QKeySequence(Qt::Key_M), [this] {
        m_player->setMuted(!m_player->isMuted());
        rememberVolume();
    });
    key(QKeySequence(Qt::Key_Up), [this] {
        m_player->setVolume(m_player->volume() + kVolumeStep);
        // The value is read back from the player after the change, so what is stored is what the
        // player holds and not the number asked for.
        rememberVolume();
    });
    key(QKeySequence(Qt::Key_Down), [this] {
        m_player->setVolume(m_player->volume() - kVolumeStep);
        rememberVolume();
    });
    key(QKeySequence(Qt::Key_Left), [this] { m_player->seekBy(-kSeekStepMs); });
    key(QKeySequence(Qt::Key_Right), [this] { m_player->seekBy(kSeekStepMs); });
    key(QKeySequence(Qt::Key_A), [this] {
        // An id of 0 means there is no track to go to, so the sound is left alone and nothing is
        // remembered.
        if (const qint64 id = nextTrack(m_player->tracks(), MediaTrack::Kind::Audio)) {
            m_player->selectTrack(MediaTrack::Kind::Audio, id);
            rememberTrack(MediaTrack::Kind::Audio, id);
        }
    })->setAutoRepeat(false);
    key(QKeySequence(Qt::Key_S), [this] {
        // For subtitles 0 is a valid result, meaning "off", so it cannot serve as the sign of
        // having nothing to choose. The list is tested for emptiness instead.
        if (!tracksOf(m_player->tracks(), MediaTrack::Kind::Subtitle).isEmpty()) {
            const qint64 id = nextTrack(m_player->tracks(), MediaTrack::Kind::Subtitle);
            m_player->selectTrack(MediaTrack::Kind::Subtitle, id);
            rememberTrack(MediaTrack::Kind::Subtitle, id);
        }
    })->setAutoRepeat(false);
    key(QKeySequence(Qt::Key_T), [this] { openTrackMenu(); })->setAutoRepeat(false);
    key(QKeySequence(Qt::Key_Q), [this] { openQualityMenu(); })->setAutoRepeat(false);
    key(QKeySequence(Qt::Key_I), [this] { toggleStreamInfo(); })->setAutoRepeat(false);
    key(QKeySequence(Qt::Key_F11), [this] { toggleFullScreen(); })->setAutoRepeat(false);
    // Esc leaves full screen; outside it, Esc is the navigator's back request
    m_escapeKey = key(QKeySequence(Qt::Key_Escape), [this] { leaveFullScreen(); });
    m_escapeKey->setAutoRepeat(false);
    // Enabled between toggleFullScreen() and leaveFullScreen(). Left enabled in the page, it would
    // compete for the key that the back request needs.
    m_escapeKey->setEnabled(false);
}

QWidget* NativePlayerScreen::buildFailurePanel()
{
    // m_failure and m_failurePanel end up pointing to the same widget: the first is used for its
    // message and retry button, the second as a layer of the stage. _initPlayer() offers the retry
    // once the player has been created, because _retry() needs one.
    m_failure = new FailurePanel(QStringLiteral("nativePlayerFailure"), QStringLiteral("nativePlayerGoBack"),
                                 QStringLiteral("Failed to load stream"), m_stage);
    // closes at once, without pausing first
    connect(m_failure, &FailurePanel::goBackClicked, this, &NativePlayerScreen::closeDirectly);
    connect(m_failure, &FailurePanel::retryClicked, this, &NativePlayerScreen::_retry);
    return m_failure;
}

void NativePlayerScreen::placeLayers()
{
    // Runs on each resize of the stage, from eventFilter(). The children have no layout, so
    // positions are computed here in stage coordinates, and the order of the raise() calls below
    // decides what covers what.
    const QRect area = m_stage->rect();
    m_player->setGeometry(area);
    m_failurePanel->setGeometry(area);
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(area.center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
    m_reconnecting->adjustSize();
    m_reconnecting->move(area.center().x() - m_reconnecting->width() / 2, m_spinner->geometry().bottom() + 16);
    const QSize play = m_playPauseButton->size();
    // The button is 64 + 24 = 88 pixels wide. On a stage of 1280 by 720, center() is (639, 359),
    // so the top left corner goes to (595, 315).
    m_playPauseButton->move(area.center() - QPoint(play.width() / 2, play.height() / 2));
    // On a stage 720 high the bar's top is at 720 - 10 - 24 = 686. The width stops at 0 when the
    // stage is narrower than its two margins.
    m_seekBar->setGeometry(kEdge, area.height() - kSeekBarBottom - kSeekBarHeight,
                           std::max(0, area.width() - 2 * kEdge), kSeekBarHeight);
    // Must follow the placing of the seek bar, whose top edge is the reference for the buttons.
    // With that top at 686 and buttons 44 high, they start at 686 - 8 - 44 = 634.
    placeCornerButtons();
    // bottom to top: video, failure panel, spinner, overlay
    m_info->adjustSize();
    m_info->move(kEdge, kEdge + 64);
    m_failurePanel->raise();
    m_spinner->raise();
    m_reconnecting->raise();
    m_info->raise();
    m_frame->place();
}

// ---------------------------------------------------------------------------------------------
// State

bool NativePlayerScreen::isOpen() const
{
    return !m_closed;
}

bool NativePlayerScreen::controlsShown() const
{
    return m_frame->controlsShown();
}

void NativePlayerScreen::redraw()
{
    // The one place that turns the stored reports into visible widgets. It can be called at any
    // time after buildStage() and as often as needed, since it only sets states.
    if (!m_player)
        return;
    // An error counts as a failure while nothing plays. If the player reports playing after all,
    // the panel goes away although m_hasError is still set.
    const bool failed = m_hasError && !m_player->isPlaying();
    m_failurePanel->setVisible(failed);
    // nothing to play or pause over the panel (the button would sit on its heading)
    m_playPauseButton->setVisible(!failed);
    m_failure->setMessage(m_errorMessage.value_or(QString()));
    // Without a report the stream counts as buffering, so the spinner shows from the start and
    // again after _retry() has cleared the report.
    m_spinner->setVisible(!m_hasError && m_bufferingReport.value_or(true));
    m_reconnecting->setVisible(!m_hasError && m_reconnectingReport);
    const QList<MediaTrack> tracks = m_player->tracks();
    // A single sound track offers nothing to choose, but a single subtitle track does, since it
    // can be switched on or off.
    const bool choice = tracksOf(tracks, MediaTrack::Kind::Audio).size() > 1
                        || !tracksOf(tracks, MediaTrack::Kind::Subtitle).isEmpty();
    m_tracksButton->setVisible(choice && !failed);
    m_qualityButton->setVisible(m_master && m_master->variants.size() > 1 && !failed);
    // Comes after the visibility changes above, because the quality button moves into the corner
    // when the tracks button is hidden.
    placeCornerButtons();
    const bool showPause = m_playingReport.value_or(true);
    const QString icon = showPause ? QStringLiteral("pause") : QStringLiteral("play_arrow");
    // redraw() runs on each position report, so the icon's name is kept as a property and the icon
    // is made again only when it changes.
    if (m_playPauseButton->property("iconName").toString() != icon) {
        m_playPauseButton->setProperty("iconName", icon);
        m_playPauseButton->setIcon(Theme::icon(icon, Qt::white, kPlayIcon));
        m_playPauseButton->setAccessibleName(showPause ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    // The slider counts milliseconds in an int. INT_MAX is about 24.8 days, and a longer duration
    // is cut to that. A negative duration becomes 0.
    const int max = int(std::clamp<qint64>(m_player->durationMs(), 0, INT_MAX));
    if (m_seekBar->maximum() != max)
        m_seekBar->setRange(0, max);
    // a position past the end (a live window, a late report) rests at the end
    if (!m_seekBar->isSliderDown())
        m_seekBar->setValue(int(std::clamp<qint64>(m_positionMs, 0, max)));
}

QCoro::Task<> NativePlayerScreen::_initPlayer()
{
    // The screen can be deleted during a co_await. `self` is a local copy in the coroutine's
    // frame, so it can still be tested when `this` no longer exists.
    QPointer<NativePlayerScreen> self(this);
    // an address that is not a network stream is refused before a player is even made
    const QString address = m_url.trimmed();
    // An empty address passes this test on purpose: it is reported further down by an exception,
    // after the player has been created and the pause is over.
    if (!address.isEmpty()) {
        if (const auto refusal = StreamAddress::refusal(address)) {
            logLine(QStringLiteral("Refused to play: ") + refusal->text());
            m_hasError = true;
            m_errorMessage = refusal->text();
            // Returning here means create() has not run, so _retry() has no player to open the
            // stream with.
            redraw();
            co_return;
        }
    }
    try {
        m_player->create(); // 1
        // 2. the error messages, for as long as the player lives
        connect(m_player, &MpvVideoView::errorMessage, this, &NativePlayerScreen::_onPlayerError);
        // 3. a precise timer: a coarse one (QCoro::sleepFor's) may end up to 5 % early
        QTimer pause;
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer);
        // The timer is local to the coroutine and stays alive in its frame while waiting. At 5 %
        // early, a coarse timer could end these 500 ms after 475.
        pause.start(500);
        QCoro::Task<> waiting = qCoro(pause).waitForTimeout();
        co_await waiting;
        // The order matters: m_closed is a member, so `self` has to be tested first, or a deleted
        // screen would be read.
        if (!self || m_closed)
            co_return;
        if (address.isEmpty()) // 4
            throw Exception(QStringLiteral("Stream URL is empty"));
        // 5. the volume, mute and languages chosen last (defaults: 100, sound on, mpv's choice)
        int volume = 100;
        bool muted = false;
        // A try of its own, so that an unreadable store costs the remembered choices and not the
        // stream; the defaults above then stay in force.
        try {
            QCoro::Task<Preferences*> opening = Preferences::getInstance();
            Preferences* prefs = co_await opening;
            if (!self || m_closed)
                co_return;
            bool ok = false;
            const int stored = prefs->getString(kVolumeKey).value_or(QString()).toInt(&ok);
            // A missing or non-numeric entry leaves ok false and the volume at 100. A stored "140"
            // becomes 100 and "-5" becomes 0.
            if (ok)
                volume = std::clamp(stored, 0, 100);
            muted = prefs->getString(kMutedKey) == QStringLiteral("1");
            // Set before _loadStream(), so the languages are known when the stream opens. A
            // missing entry is passed as an empty string.
            m_player->setPreferredLanguages(prefs->getString(kAudioLanguageKey).value_or(QString()),
                                            prefs->getString(kSubtitleLanguageKey).value_or(QString()));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("No remembered volume or languages: ") + errorText(e));
        }
        m_player->setVolume(volume);
        m_player->setMuted(muted);
        m_failure->setRetryOffered(true);
        QCoro::Task<> opening = _loadStream(); // 6
        co_await opening;
        if (!self || m_closed)
            co_return;
        // Also reached when _loadStream() has refused the stream, because a refusal shows the
        // panel and returns normally. Only an exception skips this step.
        _startHideTimer(); // 7
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        // Logged before the check, since neither the text nor the log needs the screen. A failure
        // is thus recorded even when the viewer has already left.
        logLine(QStringLiteral("Failed to initialize player: ") + text);
        if (!self || m_closed)
            co_return;
        m_hasError = true;
        m_errorMessage = text;
        redraw();
    }
}

void NativePlayerScreen::_onPlayerError(const QString& message)
{
    // Written to the log before any test, so reports that arrive after closing or during playback
    // are kept there although nothing is shown.
    logLine(kPlayerLogPrefix + message);
    if (!isOpen())
        return;
    // the player stops before it reports what ends the stream (also a stream that loaded
    // and showed no picture, or did not come back); a report while it plays is only logged
    if (m_player->isPlaying())
        return;
    m_hasError = true;
    // Both tests are case-sensitive searches anywhere in the text. "unrecognized file format" for
    // an address containing ".mpd" gives the hint; the same message for an ".m3u8" address is
    // shown as it came.
    m_errorMessage = message.contains(QLatin1String("format")) && m_url.contains(QLatin1String(".mpd")) ? kDashHint
                                                                                                        : message;
    redraw();
}

void NativePlayerScreen::openTrackMenu()
{
    // The T key comes here too, even when the stream offers nothing to choose and the button is
    // hidden.
    if (!m_tracksButton->isVisible())
        return;
    if (!m_trackMenu) {
        m_trackMenu = new QMenu(m_stage);
        m_trackMenu->setObjectName(QStringLiteral("nativePlayerTrackMenu"));
        m_trackMenu->setStyleSheet(overlayMenuStyle());
    }
    // The menu object is kept and refilled at each opening, because tracks and selection change
    // while playing. clear() deletes the old actions, and their connections go with them.
    m_trackMenu->clear();
    const QList<MediaTrack> tracks = m_player->tracks();
    const auto add = [this](const QString& label, MediaTrack::Kind kind, qint64 id, bool selected) {
        QAction* action = m_trackMenu->addAction(label);
        action->setCheckable(true);
        action->setChecked(selected);
        // Gives entries a stable name besides the label: "audio:2" is sound track 2 and "sub:0" is
        // the Off entry.
        action->setData(QStringLiteral("%1:%2").arg(kind == MediaTrack::Kind::Audio ? "audio" : "sub").arg(id));
        // Kind and id are captured by value: the local track list is gone by the time the viewer
        // picks an entry, since popup() does not wait.
        connect(action, &QAction::triggered, this, [this, kind, id] {
            m_player->selectTrack(kind, id);
            rememberTrack(kind, id);
        });
    };
    // a heading of its own (a menu section shows as a bare line in this style)
    const auto heading = [this](const QString& text) {
        if (!m_trackMenu->isEmpty())
            m_trackMenu->addSeparator();
        QAction* action = m_trackMenu->addAction(text);
        action->setEnabled(false);
        action->setData(QStringLiteral("heading"));
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
    };
    const QList<MediaTrack> audio = tracksOf(tracks, MediaTrack::Kind::Audio);
    if (audio.size() > 1) {
        heading(QStringLiteral("Sound"));
        for (const MediaTrack& t : audio)
            add(t.label(), t.kind, t.id, t.selected);
    }
    const QList<MediaTrack> subs = tracksOf(tracks, MediaTrack::Kind::Subtitle);
    if (!subs.isEmpty()) {
        heading(QStringLiteral("Subtitles"));
        // Off has the id 0, which rememberTrack() also takes as subtitles switched off. It is
        // checked when no subtitle track is selected.
        add(QStringLiteral("Off"), MediaTrack::Kind::Subtitle, 0,
            std::none_of(subs.begin(), subs.end(), [](const MediaTrack& t) { return t.selected; }));
        for (const MediaTrack& t : subs)
            add(t.label(), t.kind, t.id, t.selected);
    }
    // the viewer is choosing: the overlay stays meanwhile
    m_frame->setControlsShown(true);
    const QSize size = m_trackMenu->sizeHint();
    // Lines up the right edges of menu and button and leaves 6 pixels between them. A menu of 180
    // by 120 over the 44 pixel button is offset by (44 - 180, -120 - 6) = (-136, -126).
    const QPoint at = m_tracksButton->mapToGlobal(QPoint(m_tracksButton->width() - size.width(), -size.height() - 6));
    m_trackMenu->popup(at);
    for (QAction* a : m_trackMenu->actions())
        if (a->isChecked()) {
            // Makes the first checked entry the active one, so the arrow keys start from the
            // current choice. With several sound tracks the Sound group comes first.
            m_trackMenu->setActiveAction(a);
            break;
        }
}

void NativePlayerScreen::placeCornerButtons()
{
    // at the bottom right above the seek bar: the tracks, and the quality left of them
    const int y = m_seekBar->geometry().top() - 8 - m_tracksButton->height();
    // `right` is the free right edge, moving left as buttons are placed. With both shown, the
    // tracks button starts 44 pixels left of the edge margin and the quality button 44 + 8 + 44 =
    // 96 pixels left of it.
    int right = m_stage->width() - kEdge;
    // When only the quality button is shown, the tracks button takes no room and quality gets the
    // corner. isVisibleTo() asks about the state within the stage, so the answer is right even
    // before the window is on screen.
    if (m_tracksButton->isVisibleTo(m_stage) || !m_qualityButton->isVisibleTo(m_stage)) {
        m_tracksButton->move(right - m_tracksButton->width(), y);
        right -= m_tracksButton->width() + 8;
    }
    m_qualityButton->move(right - m_qualityButton->width(), y);
}

QCoro::Task<> NativePlayerScreen::_loadStream()
{
    QPointer<NativePlayerScreen> self(this);
    const QString address = m_url.trimmed();
    // A retry reads the list afresh, so the old one is forgotten. m_quality is kept: it is the
    // viewer's choice and applies to the new list as well.
    m_master.reset();
    m_playingQuality = -1;
    const QUrl url(StreamAddress::normalized(address));
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // the list is read here first: a master is played one variant at a time (FFmpeg
        // would fetch every variant's list before the first picture), and a list too large
        // to hold is refused before any player holds it
        QList<HttpHeader> headers;
        for (const auto& [name, value] : requestHeaders())
            headers.append({name, value});
        // a quarter of the open limit: a server too slow for it is left to mpv, which has the whole
        QCoro::Task<StreamListRead> reading = readStreamList(url, headers, kListLimitBytes,
                                                             std::max(1000, g_openTimeoutMs / 4));
        // With the default limit of 20000 ms the read gets 5000 ms. A limit of 2000 would give
        // 500, which is raised to the floor of 1000.
        const StreamListRead read = co_await reading;
        if (!self || m_closed)
            co_return;
        // a stream that cannot be played: the panel says why, in the words of the read
        const auto refuse = [this](const QString& text) {
            logLine(QStringLiteral("Refused to play: ") + text);
            m_hasError = true;
            m_errorMessage = text;
            redraw();
        };
        // TooLarge is the one outcome that ends the load here. It returns normally instead of
        // throwing, as the panel is already filled. The others go on to the player, a failed read
        // included.
        switch (read.kind) {
        case StreamListRead::Kind::TooLarge: refuse(read.tooLargeText(kListLimitBytes)); co_return;
        case StreamListRead::Kind::Master:
            // A master with a single variant leaves m_master empty, so the quality button stays
            // hidden and the player opens the address itself.
            if (read.master->variants.size() > 1) {
                m_master = read.master;
                logLine(QStringLiteral("An HLS master of %1 variants").arg(m_master->variants.size()));
            }
            break;
        case StreamListRead::Kind::Failed:
            // mpv tries it itself, and says what fails
            logLine(QStringLiteral("The stream's address could not be read first (%1); mpv opens it").arg(read.error));
            break;
        default: break;
        }
    }
    if (m_master) {
        // Shows the quality button now that m_master is set; the player's own reports come later.
        redraw();
        // -1 as the start means no position to resume, the value chooseQuality() passes for a
        // stream it cannot continue.
        QCoro::Task<> playing = _playVariant(m_quality, -1);
        co_await playing;
        co_return;
    }
    // The trimmed address goes to the player, not the normalized form used for the read above.
    // Exceptions are left to the callers, _initPlayer() and _openStream(), which show them.
    QCoro::Task<> opening = m_player->open(address, requestHeaders());
    co_await opening;
}

QCoro::Task<> NativePlayerScreen::_playVariant(int index, double startSeconds)
{
    if (!m_master)
        co_return;
    // Covers the Auto choice, which is -1, and also an index beyond the end of a newly read list
    // that is shorter than the one it was chosen from.
    if (index < 0 || index >= m_master->variants.size()) {
        // the height the picture has on screen
        const int height = int(std::lround(m_stage->height() * m_stage->devicePixelRatioF()));
        // A stage 720 units high at a pixel ratio of 1.5 asks for 1080. A stage without a height
        // yet counts as 720.
        index = m_master->automaticChoice(height > 0 ? height : 720);
    }
    // A reference into m_master, which may be reset while this coroutine is suspended. It is
    // therefore used only before the co_await below.
    const HlsVariant& variant = m_master->variants[index];
    // Renditions that the master lists apart from the variant are passed along with it, so that a
    // variant without its own sound or subtitles still has them.
    MpvVideoView::Companions companions;
    for (const HlsRendition& r : m_master->separate(HlsRendition::Type::Audio, variant.audioGroup))
        companions.audio << r.url.toString(QUrl::FullyEncoded);
    for (const HlsRendition& r : m_master->separate(HlsRendition::Type::Subtitles, variant.subtitleGroup))
        companions.subtitles << r.url.toString(QUrl::FullyEncoded);
    companions.startSeconds = startSeconds;
    // The variant really being opened. It differs from m_quality, which stays -1 under Auto
    // whatever was picked here.
    m_playingQuality = index;
    logLine(QStringLiteral("Playing the variant %1 (%2)").arg(index).arg(variant.label()));
    QCoro::Task<> opening = m_player->open(variant.url.toString(QUrl::FullyEncoded), requestHeaders(), companions);
    co_await opening;
}

void NativePlayerScreen::openQualityMenu()
{
    if (!m_qualityButton->isVisible() || !m_master)
        return;
    if (!m_qualityMenu) {
        m_qualityMenu = new QMenu(m_stage);
        m_qualityMenu->setObjectName(QStringLiteral("nativePlayerQualityMenu"));
        m_qualityMenu->setStyleSheet(overlayMenuStyle());
    }
    // Filled again at each opening, since the indexes stored in the entries are positions in the
    // present master's list.
    m_qualityMenu->clear();
    const auto add = [this](const QString& label, int index) {
        QAction* action = m_qualityMenu->addAction(label);
        action->setCheckable(true);
        // The mark follows the viewer's choice, so Auto stays checked although a definite variant
        // is playing.
        action->setChecked(index == m_quality);
        action->setData(index);
        connect(action, &QAction::triggered, this, [this, index] { chooseQuality(index); });
    };
    add(QStringLiteral("Auto"), -1);
    for (int i = 0; i < m_master->variants.size(); ++i)
        add(m_master->variants[i].label(), i);
    m_frame->setControlsShown(true);
    const QSize size = m_qualityMenu->sizeHint();
    const QPoint at = m_qualityButton->mapToGlobal(QPoint(m_qualityButton->width() - size.width(), -size.height() - 6));
    m_qualityMenu->popup(at);
    for (QAction* a : m_qualityMenu->actions())
        if (a->isChecked()) {
            m_qualityMenu->setActiveAction(a);
            break;
        }
}

void NativePlayerScreen::chooseQuality(int index)
{
    // An entry can be picked after the menu was filled, so the conditions are tested again: a
    // master to choose from, an open screen and a created player.
    if (!m_master || m_closed || !m_player->isCreated())
        return;
    // An index outside the list becomes -1, Auto. With three variants, 2 is kept, while 3 and -5
    // both give -1.
    m_quality = index >= 0 && index < m_master->variants.size() ? index : -1;
    // the tracks chosen stay: the languages of those selected are asked of the stream opened next
    QString audio, subtitle;
    const QList<MediaTrack> tracks = m_player->tracks();
    for (const MediaTrack& t : tracks) {
        if (t.selected && t.kind == MediaTrack::Kind::Audio)
            audio = t.language;
        if (t.selected && t.kind == MediaTrack::Kind::Subtitle)
            subtitle = t.language;
    }
    // Subtitle tracks with no language found among the selected ones give "off", the word
    // rememberTrack() stores too. A stream without subtitle tracks leaves the string empty, so no
    // wish is expressed.
    if (subtitle.isEmpty() && !tracksOf(tracks, MediaTrack::Kind::Subtitle).isEmpty())
        subtitle = QStringLiteral("off");
    // These languages go to the player only and are not written to the preferences. They must be
    // set before _playVariant() opens the new stream.
    m_player->setPreferredLanguages(audio, subtitle);
    // a stream that can seek goes on where it stands; a live one at its live edge
    const double start = m_player->isSeekable() && m_player->durationMs() > 0 ? m_player->positionMs() / 1000.0 : -1;
    // Clears a former failure first, so that the panel goes and the spinner may show while the
    // chosen variant opens.
    m_hasError = false;
    m_errorMessage.reset();
    redraw();
    // Everything is passed as parameters, which are copied into the coroutine's frame. Captures
    // would live in the lambda object, which is gone after this statement while the coroutine may
    // still be waiting. A position of 754321 ms arrives as `at` = 754.321.
    auto switching = [](QPointer<NativePlayerScreen> self, int choice, double at) -> QCoro::Task<> {
        try {
            // No test of `self` is needed yet: the coroutine starts at once inside
            // chooseQuality(), while the screen is certainly alive.
            QCoro::Task<> playing = self->_playVariant(choice, at);
            co_await playing;
        } catch (const std::exception& e) {
            const QString text = errorText(e);
            logLine(QStringLiteral("Failed to change the quality: ") + text);
            if (!self || self->m_closed)
                co_return;
            self->m_hasError = true;
            self->m_errorMessage = text;
            self->redraw();
        }
    }(QPointer<NativePlayerScreen>(this), m_quality, start);
    Q_UNUSED(switching);
}

bool NativePlayerScreen::streamInfoShown() const
{
    return m_info->isVisible();
}

QString NativePlayerScreen::streamInfoText() const
{
    return m_info->text();
}

void NativePlayerScreen::toggleStreamInfo()
{
    if (m_info->isVisible()) {
        m_infoTimer->stop();
        m_info->hide();
        return;
    }
    // Filled before it is shown, because the timer's first tick comes a second later and the old
    // text would stand until then.
    updateStreamInfo();
    m_info->show();
    m_info->raise();
    m_infoTimer->start();
}

void NativePlayerScreen::updateStreamInfo()
{
    // Values that are zero or empty show as a dash. A rate of 4512345 shows as "4512 kbit/s" and
    // 23.976 as "23.98 fps". The labels are padded to 12 characters so that the values line up in
    // the monospace font.
    const MpvVideoView::StreamInfo i = m_player->streamInfo();
    const QString unknown = QStringLiteral("–");
    QStringList lines;
    lines << QStringLiteral("Codec       %1").arg(i.codec.isEmpty() ? unknown : i.codec);
    lines << QStringLiteral("Resolution  %1")
                 .arg(i.width > 0 ? QStringLiteral("%1×%2").arg(i.width).arg(i.height) : unknown);
    lines << QStringLiteral("Frame rate  %1")
                 .arg(i.fps > 0 ? QString::number(i.fps, 'f', 2) + QStringLiteral(" fps") : unknown);
    lines << QStringLiteral("Bit rate    %1")
                 .arg(i.bitRate > 0 ? QString::number(i.bitRate / 1000.0, 'f', 0) + QStringLiteral(" kbit/s")
                                    : unknown);
    lines << QStringLiteral("Buffer      %1 s").arg(QString::number(i.bufferedSeconds, 'f', 1));
    lines << QStringLiteral("Dropped     %1 frames").arg(i.droppedFrames);
    m_info->setText(lines.join(QLatin1Char('\n')));
    m_info->adjustSize();
}

void NativePlayerScreen::rememberVolume()
{
    // Volume and mute are written together, so the pair in the store matches the player. "1" is
    // the text _initPlayer() compares with to start muted.
    remember({{kVolumeKey, QString::number(m_player->volume())},
              {kMutedKey, m_player->isMuted() ? QStringLiteral("1") : QStringLiteral("0")}});
}

void NativePlayerScreen::rememberTrack(MediaTrack::Kind kind, qint64 id)
{
    // Turning subtitles off is a choice worth keeping, so it gets a word of its own. A real track
    // is remembered by language and not by id, because ids belong to one stream and the preference
    // serves every channel.
    QString language = kind == MediaTrack::Kind::Subtitle && id == 0 ? QStringLiteral("off") : QString();
    for (const MediaTrack& t : m_player->tracks())
        if (t.kind == kind && t.id == id)
            language = t.language;
    if (language.isEmpty())
        return; // a track without a language says nothing to prefer
    const bool audio = kind == MediaTrack::Kind::Audio;
    remember({{audio ? kAudioLanguageKey : kSubtitleLanguageKey, language}});
}

void NativePlayerScreen::_retry()
{
    // Without a created player there is nothing to open the stream with, as after an address
    // refused at the start.
    if (m_closed || !m_player->isCreated())
        return;
    m_hasError = false;
    m_errorMessage.reset();
    // Back to "nothing heard yet", so that redraw() shows the spinner and the pause icon instead
    // of the failed attempt's last state.
    m_playingReport.reset();
    m_bufferingReport.reset();
    redraw();
    auto opening = _openStream();
}

QCoro::Task<> NativePlayerScreen::_openStream()
{
    QPointer<NativePlayerScreen> self(this);
    // _retry() does not await this coroutine, so an exception leaving it would reach nobody. It is
    // turned into the failure panel here.
    try {
        QCoro::Task<> opening = _loadStream();
        co_await opening;
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        logLine(QStringLiteral("Failed to open the stream again: ") + text);
        if (!self || m_closed)
            co_return;
        m_hasError = true;
        m_errorMessage = text;
        redraw();
    }
}

// Uses the interval copied at construction. It is started at the end of _initPlayer(), so the
// controls do not hide by themselves while the first stream is being opened.
void NativePlayerScreen::_startHideTimer()
{
    // one check per period for as long as the screen is open (stopped when it closes)
    m_frame->startIdleHide(m_hideIntervalMs);
}

void NativePlayerScreen::_onInteraction()
{
    // showing the overlay again counts as the viewer's interaction
    m_frame->toggleControls();
}

QCoro::Task<> NativePlayerScreen::_exitPlayer()
{
    // one exit at a time: a second back request while pausing closes nothing more
    if (m_exiting || m_closed)
        co_return;
    // Set before the wait below and not cleared again: once an exit has begun, it is the last one
    // for this screen.
    m_exiting = true;
    // Before the pause, so the viewer is back in the page at once even if pausing takes a while.
    leaveFullScreen();
    QPointer<NativePlayerScreen> self(this);
    QCoro::Task<> pausing = m_player->pause();
    co_await pausing;
    // While the player pauses, the navigator may remove the page or the screen may be deleted;
    // either way the closing has been done already.
    if (!self || m_closed)
        co_return;
    closeDirectly();
}

void NativePlayerScreen::closeDirectly()
{
    // Closes by one of two ways. On a navigator the page is popped and the callback set by
    // watchNavigator() does the tidying; without one the same steps are done here.
    if (m_closed)
        return;
    leaveFullScreen();
    // Also looks for the navigator at this late point, for a page that was not made through
    // open().
    watchNavigator();
    if (m_navigator && m_navigator->indexOf(this) >= 0) {
        // pop() takes the topmost page, so calling it from underneath would remove somebody
        // else's.
        if (m_navigator->top() == this)
            m_navigator->pop(); // the navigator tells this page through pagesChanged
        return;
    }
    // not on a navigator: the page closes on its own
    m_closed = true;
    m_frame->stopIdleHide();
    m_wakeLock->setActive(false);
    // m_closed is already set, so a receiver that calls back into closeDirectly() or _exitPlayer()
    // finds nothing more to do.
    emit closed();
    close();
}

void NativePlayerScreen::watchNavigator()
{
    if (m_navigator)
        return;
    m_navigator = Navigator::of(this);
    Navigator::whenRemoved(this, [this] {
        // Keeps closed() from being emitted a second time when the page has already closed on its
        // own.
        if (m_closed)
            return;
        m_closed = true;
        m_frame->stopIdleHide();
        m_wakeLock->setActive(false);
        // The stage may still be in the full-screen window when the page is removed; without this
        // the window would stay on screen with no page behind it.
        leaveFullScreen();
        emit closed();
    });
}

// ---------------------------------------------------------------------------------------------
// Full screen and input

void NativePlayerScreen::toggleFullScreen()
{
    // Acts as a switch for F11 and the double click. Leaving is allowed at any time, entering only
    // while the screen is open.
    if (m_fullScreenWindow) {
        leaveFullScreen();
        return;
    }
    if (m_closed)
        return;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("nativePlayerFullScreen"));
    window->setWindowTitle(this->window()->windowTitle().isEmpty() ? m_title : this->window()->windowTitle());
    QVBoxLayout* layout = Theme::blackStage(window);
    layout->addWidget(m_stage); // the video view moves with the stage
    window->installEventFilter(this);
    // Places the window on the screen that holds the page before it goes full screen, so that it
    // does not open on another monitor.
    if (QScreen* s = screen())
        window->setGeometry(s->geometry());
    // Set before the window is shown, so that eventFilter() recognizes its events from the start.
    m_fullScreenWindow = window;
    m_escapeKey->setEnabled(true);
    window->showFullScreen();
    // Qt hides a widget that gets a new parent, so the stage has to be shown again here and in
    // leaveFullScreen().
    m_stage->show();
    window->activateWindow();
    m_stage->setFocus();
}

void NativePlayerScreen::leaveFullScreen()
{
    // Does nothing outside full screen, so the closing paths can call it without asking first.
    if (!m_fullScreenWindow)
        return;
    QWidget* window = m_fullScreenWindow;
    // Cleared before the rest, so that a nested call returns at once and eventFilter() no longer
    // takes this window for the current one.
    m_fullScreenWindow = nullptr;
    m_escapeKey->setEnabled(false);
    window->removeEventFilter(this);
    // Takes the stage out of the window before the window is deleted; otherwise the player would
    // be destroyed with it.
    layout()->addWidget(m_stage);
    m_stage->show();
    window->hide();
    window->deleteLater(); // it may be delivering the event that brought us here
    if (QWidget* main = this->window())
        main->activateWindow();
    m_stage->setFocus();
}

bool NativePlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stage && event->type() == QEvent::Resize) {
        // The layers follow the stage's size and not the page's, so they are also placed anew when
        // the stage moves to or from full screen.
        placeLayers();
    } else if (watched == m_fullScreenWindow && event->type() == QEvent::Close) {
        // closing the full-screen window brings the player back into the page
        event->ignore();
        // Deferred until the Close event has been delivered. With `this` as the context, the call
        // is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, &NativePlayerScreen::leaveFullScreen);
        return true;
    } else if (watched == m_player || watched == m_failurePanel) {
        // the tap target over the video and the panel: a click toggles the overlay
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                // A release counts as a click only after a press seen here. The press is not
                // consumed, so the widget still receives it.
                m_pressed = true;
                m_pressAt = e->position().toPoint();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && m_pressed) {
                m_pressed = false;
                // A small movement still counts as a click. With a drag distance of 10, a press at
                // (100, 100) and release at (106, 103) gives 9 and toggles the overlay; a release
                // at (108, 103) gives 11 and does not.
                if ((e->position().toPoint() - m_pressAt).manhattanLength() <= QApplication::startDragDistance())
                    _onInteraction();
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched == m_player) {
                // A double click is followed by one more release. Clearing the mark keeps that
                // release from toggling the overlay again after the first click already did.
                m_pressed = false;
                toggleFullScreen();
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
