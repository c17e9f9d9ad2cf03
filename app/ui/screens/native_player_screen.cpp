#include "screens/native_player_screen.h"

#include "base/error.h"
#include "models/stream_address.h"
#include "platform/log.h"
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
int g_hideIntervalMs = 5000;
int g_openTimeoutMs = 20000;

constexpr int kEdge = PlayerFrame::kInset; // overlay's distance from the edges
constexpr int kSeekBarBottom = 10;         // seek bar's distance from the bottom
constexpr int kSeekBarHeight = 24;
constexpr int kPlayIcon = 64;
constexpr int kVolumeStep = 5;
constexpr qint64 kSeekStepMs = 10000;

const QString kDashHint = QStringLiteral("Format not supported by native player. Use Shaka Player instead.");
// names the video component in the log
const QString kPlayerLogPrefix = QStringLiteral("mpv: ");
} // namespace

void NativePlayerScreen::setHideCheckIntervalMs(int ms)
{
    g_hideIntervalMs = std::max(1, ms);
}
void NativePlayerScreen::setOpenTimeoutMs(int ms)
{
    g_openTimeoutMs = std::max(1, ms);
}

NativePlayerScreen::NativePlayerScreen(QString url, QString title, StreamHeaders headers, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_title(std::move(title)), m_headers(std::move(headers)),
      m_hideIntervalMs(g_hideIntervalMs),
      m_wakeLock(std::make_unique<WakeLock>(QStringLiteral("Playing a live channel")))
{
    setObjectName(QStringLiteral("nativePlayerScreen"));
    QVBoxLayout* layout = Theme::blackStage(this);
    buildStage();
    layout->addWidget(m_stage);
    setFocusProxy(m_stage);

    // the application paused by the system: a playing stream pauses and stays paused
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationSuspended && m_player->isPlaying()) {
            auto pausing = m_player->pause();
        }
    });

    redraw();
    // started, not awaited: it reports its own failures
    auto starting = _initPlayer();
}

NativePlayerScreen::~NativePlayerScreen()
{
    m_closed = true;
    if (m_fullScreenWindow) {
        // the stage comes home first: the window goes now, the stage with this screen
        layout()->addWidget(m_stage);
        delete m_fullScreenWindow;
        m_fullScreenWindow = nullptr;
    }
    m_wakeLock->setActive(false);
    // the player (a child of the stage) goes before the rest of the page
    delete m_player;
    m_player = nullptr;
}

NativePlayerScreen* NativePlayerScreen::open(QWidget* from, const QString& url, const QString& title,
                                             const StreamHeaders& headers)
{
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    // the window gets the video view without being made again
    SharedGlContext::prepareWindow(from);
    auto* page = new NativePlayerScreen(url, title, headers);
    nav->push(page);
    // back requests pause first; the page then closes itself, so the navigator's own pop is refused
    nav->setBackHandler(page, [guard = QPointer<NativePlayerScreen>(page)] {
        if (guard) {
            auto exiting = guard->_exitPlayer();
        }
    });
    page->watchNavigator();
    return page;
}

StreamHeaders NativePlayerScreen::requestHeaders() const
{
    const Settings& s = Settings::get();
    StreamHeaders out = {{"User-Agent", s.userAgent.toUtf8()},
                         {"Referer", s.referer.toUtf8()},
                         {"X-Requested-With", s.requestedWith.toUtf8()}};
    for (const auto& [name, value] : m_headers) {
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
    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("nativePlayerStage"));
    QPalette pal = m_stage->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_stage->setPalette(pal);
    m_stage->setAutoFillBackground(true);
    m_stage->setFocusPolicy(Qt::StrongFocus);
    m_stage->installEventFilter(this);

    // 1. the video
    m_player = new MpvVideoView(m_stage);
    m_player->setOpenTimeoutMs(g_openTimeoutMs);
    m_player->setFocusPolicy(Qt::NoFocus);
    m_player->installEventFilter(this);
    connect(m_player, &MpvVideoView::playingChanged, this, [this](bool playing) {
        m_playingReport = playing;
        m_wakeLock->setActive(playing && isOpen());
        redraw();
    });
    connect(m_player, &MpvVideoView::bufferingChanged, this, [this](bool buffering) {
        m_bufferingReport = buffering;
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
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_player->seekTo(m_seekBar->sliderPosition());
    });

    m_frame->addControl(m_playPauseButton);
    m_frame->addControl(m_seekBar);

    // keys of the desktop player, live wherever the stage is (also in full screen)
    auto key = [this](const QKeySequence& seq, auto action) {
        auto* shortcut = new QShortcut(seq, m_stage, m_stage, action, Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        return shortcut;
    };
    key(QKeySequence(Qt::Key_Space), [this] { m_player->playOrPause(); });
    key(QKeySequence(Qt::Key_M), [this] { m_player->setMuted(!m_player->isMuted()); });
    key(QKeySequence(Qt::Key_Up), [this] { m_player->setVolume(m_player->volume() + kVolumeStep); });
    key(QKeySequence(Qt::Key_Down), [this] { m_player->setVolume(m_player->volume() - kVolumeStep); });
    key(QKeySequence(Qt::Key_Left), [this] { m_player->seekBy(-kSeekStepMs); });
    key(QKeySequence(Qt::Key_Right), [this] { m_player->seekBy(kSeekStepMs); });
    key(QKeySequence(Qt::Key_F11), [this] { toggleFullScreen(); })->setAutoRepeat(false);
    // Esc leaves full screen; outside it, Esc is the navigator's back request
    m_escapeKey = key(QKeySequence(Qt::Key_Escape), [this] { leaveFullScreen(); });
    m_escapeKey->setAutoRepeat(false);
    m_escapeKey->setEnabled(false);
}

QWidget* NativePlayerScreen::buildFailurePanel()
{
    m_failure = new FailurePanel(QStringLiteral("nativePlayerFailure"), QStringLiteral("nativePlayerGoBack"),
                                 QStringLiteral("Failed to load stream"), m_stage);
    // closes at once, without pausing first
    connect(m_failure, &FailurePanel::goBackClicked, this, &NativePlayerScreen::closeDirectly);
    return m_failure;
}

void NativePlayerScreen::placeLayers()
{
    const QRect area = m_stage->rect();
    m_player->setGeometry(area);
    m_failurePanel->setGeometry(area);
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(area.center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
    const QSize play = m_playPauseButton->size();
    m_playPauseButton->move(area.center() - QPoint(play.width() / 2, play.height() / 2));
    m_seekBar->setGeometry(kEdge, area.height() - kSeekBarBottom - kSeekBarHeight,
                           std::max(0, area.width() - 2 * kEdge), kSeekBarHeight);
    // bottom to top: video, failure panel, spinner, overlay
    m_failurePanel->raise();
    m_spinner->raise();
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
    if (!m_player)
        return;
    const bool failed = m_hasError && !m_player->isPlaying();
    m_failurePanel->setVisible(failed);
    // nothing to play or pause over the panel (the button would sit on its heading)
    m_playPauseButton->setVisible(!failed);
    m_failure->setMessage(m_errorMessage.value_or(QString()));
    m_spinner->setVisible(!m_hasError && m_bufferingReport.value_or(true));
    const bool showPause = m_playingReport.value_or(true);
    const QString icon = showPause ? QStringLiteral("pause") : QStringLiteral("play_arrow");
    if (m_playPauseButton->property("iconName").toString() != icon) {
        m_playPauseButton->setProperty("iconName", icon);
        m_playPauseButton->setIcon(Theme::icon(icon, Qt::white, kPlayIcon));
        m_playPauseButton->setAccessibleName(showPause ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    const int max = int(std::clamp<qint64>(m_player->durationMs(), 0, INT_MAX));
    if (m_seekBar->maximum() != max)
        m_seekBar->setRange(0, max);
    // a position past the end (a live window, a late report) rests at the end
    if (!m_seekBar->isSliderDown())
        m_seekBar->setValue(int(std::clamp<qint64>(m_positionMs, 0, max)));
}

QCoro::Task<> NativePlayerScreen::_initPlayer()
{
    QPointer<NativePlayerScreen> self(this);
    // an address that is not a network stream is refused before a player is even made
    const QString address = m_url.trimmed();
    if (!address.isEmpty()) {
        if (const auto refusal = StreamAddress::refusal(address)) {
            logLine(QStringLiteral("Refused to play: ") + refusal->text());
            m_hasError = true;
            m_errorMessage = refusal->text();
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
        pause.start(500);
        QCoro::Task<> waiting = qCoro(pause).waitForTimeout();
        co_await waiting;
        if (!self || m_closed)
            co_return;
        if (address.isEmpty()) // 4
            throw Exception(QStringLiteral("Stream URL is empty"));
        m_player->setVolume(100);                                          // 5
        QCoro::Task<> opening = m_player->open(address, requestHeaders()); // 6
        co_await opening;
        if (!self || m_closed)
            co_return;
        _startHideTimer(); // 7
    } catch (const std::exception& e) {
        const QString text = errorText(e);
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
    logLine(kPlayerLogPrefix + message);
    if (!isOpen())
        return;
    if (m_player->isPlaying())
        return; // errors during playback are only logged
    m_hasError = true;
    m_errorMessage = message.contains(QLatin1String("format")) && m_url.contains(QLatin1String(".mpd")) ? kDashHint
                                                                                                        : message;
    redraw();
}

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
    m_exiting = true;
    leaveFullScreen();
    QPointer<NativePlayerScreen> self(this);
    QCoro::Task<> pausing = m_player->pause();
    co_await pausing;
    if (!self || m_closed)
        co_return;
    closeDirectly();
}

void NativePlayerScreen::closeDirectly()
{
    if (m_closed)
        return;
    leaveFullScreen();
    watchNavigator();
    if (m_navigator && m_navigator->indexOf(this) >= 0) {
        if (m_navigator->top() == this)
            m_navigator->pop(); // the navigator tells this page through pagesChanged
        return;
    }
    // not on a navigator: the page closes on its own
    m_closed = true;
    m_frame->stopIdleHide();
    m_wakeLock->setActive(false);
    emit closed();
    close();
}

void NativePlayerScreen::watchNavigator()
{
    if (m_navigator)
        return;
    m_navigator = Navigator::of(this);
    Navigator::whenRemoved(this, [this] {
        if (m_closed)
            return;
        m_closed = true;
        m_frame->stopIdleHide();
        m_wakeLock->setActive(false);
        leaveFullScreen();
        emit closed();
    });
}

// ---------------------------------------------------------------------------------------------
// Full screen and input

void NativePlayerScreen::toggleFullScreen()
{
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
    if (QScreen* s = screen())
        window->setGeometry(s->geometry());
    m_fullScreenWindow = window;
    m_escapeKey->setEnabled(true);
    window->showFullScreen();
    m_stage->show();
    window->activateWindow();
    m_stage->setFocus();
}

void NativePlayerScreen::leaveFullScreen()
{
    if (!m_fullScreenWindow)
        return;
    QWidget* window = m_fullScreenWindow;
    m_fullScreenWindow = nullptr;
    m_escapeKey->setEnabled(false);
    window->removeEventFilter(this);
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
        placeLayers();
    } else if (watched == m_fullScreenWindow && event->type() == QEvent::Close) {
        // closing the full-screen window brings the player back into the page
        event->ignore();
        QTimer::singleShot(0, this, &NativePlayerScreen::leaveFullScreen);
        return true;
    } else if (watched == m_player || watched == m_failurePanel) {
        // the tap target over the video and the panel: a click toggles the overlay
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                m_pressed = true;
                m_pressAt = e->position().toPoint();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && m_pressed) {
                m_pressed = false;
                if ((e->position().toPoint() - m_pressAt).manhattanLength() <= QApplication::startDragDistance())
                    _onInteraction();
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched == m_player) {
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
