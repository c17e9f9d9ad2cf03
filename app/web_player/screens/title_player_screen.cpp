#include "screens/title_player_screen.h"

#include "base/error.h"
#include "models/streaming_server.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "engine/cloud_drive_link.h"
#include "engine/full_screen_window.h"
#include "engine/page_health_watch.h"
#include "engine/player_page_script.h"
#include "engine/player_web_page.h"
#include "engine/player_web_view.h"
#include "engine/server_dropdown.h"
#include "widgets/failure_panel.h"
#include "widgets/navigator.h"
#include "widgets/player_frame.h"
#include "widgets/window_helper.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QCoro/QCoroTimer>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineScript>

#include <chrono>

namespace {
constexpr int kRowInset = 30;  // episode buttons from the left, right and bottom edges
constexpr int kCorner = 50;    // the tap area that brings the controls back
constexpr int kNavButton = 64; // previous and next episode buttons
constexpr int kBarGap = 12;    // between the parts of the top bar
// what is printed when the web engine could not run a script in the page
const QString kNoScriptRun = QStringLiteral("the page did not run the script.");

} // namespace

TitlePlayerScreen::TitlePlayerScreen(PlayerArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_currentUrl(m_args.url), m_selectedServer(m_args.selectedServer)
{
    setObjectName(QStringLiteral("titlePlayerScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    // layered from bottom to top: web view, failure panel, spinner, top bar, episode buttons,
    // corner
    m_webHost = new QWidget(this);
    m_webHost->setObjectName(QStringLiteral("playerWebHost"));
    auto* hostLayout = new QVBoxLayout(m_webHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    m_spinner = new Spinner(this, 48, 4);
    m_spinner->setObjectName(QStringLiteral("playerSpinner"));

    m_failure = new FailurePanel(QStringLiteral("playerFailure"), QStringLiteral("playerFailureGoBack"),
                                 QStringLiteral("Playback stopped"), this);
    m_failure->setRetryOffered(true);
    m_failure->hide();
    // its message may quote an address of a server's list: shown as it is, never as markup
    if (auto* message = m_failure->findChild<QLabel*>(QStringLiteral("playerFailureMessage")))
        message->setTextFormat(Qt::PlainText);
    connect(m_failure, &FailurePanel::retryClicked, this, [this] {
        // started, not awaited: it reports its own failures
        auto loading = initWebview(m_currentUrl);
    });
    connect(m_failure, &FailurePanel::goBackClicked, this, &TitlePlayerScreen::closePage);

    buildTopBar();
    buildNavButtons();

    m_cornerTap = new QToolButton(this);
    m_cornerTap->setObjectName(QStringLiteral("showControlsArea"));
    m_cornerTap->setAccessibleName(QStringLiteral("Show controls"));
    m_cornerTap->setFixedSize(kCorner, kCorner);
    m_cornerTap->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_cornerTap->setFocusPolicy(Qt::NoFocus);
    connect(m_cornerTap, &QToolButton::clicked, m_frame, [this] { m_frame->setControlsShown(true); });
    m_frame->addStandIn(m_cornerTap);

    redraw();
    // the player's keys, wherever the focus is in its page (also inside the web page)
    qApp->installEventFilter(this);
    // started, not awaited: it reports its own failures
    auto starting = initWebview();
}

TitlePlayerScreen::~TitlePlayerScreen()
{
    // the web view leaves (stopped, for the next player) while this page is still whole
    m_disposing = true;
    releaseController();
}

PlayerWebView* TitlePlayerScreen::webView() const
{
    return m_controller;
}

void TitlePlayerScreen::buildTopBar()
{
    // the whole bar fades out and back in; while transparent it stays where it is and
    // answers taps
    m_frame = new PlayerFrame(this, PlayerFrame::Hiding::FadeKeepInput, QStringLiteral("close"),
                              QStringLiteral("Close"), m_args.title, 18, kBarGap);
    m_topBar = m_frame->topBar();
    m_topBar->setObjectName(QStringLiteral("playerTopBar"));
    m_closeButton = m_frame->button();
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_frame, &PlayerFrame::backClicked, this, &TitlePlayerScreen::closePage);
    m_title = m_frame->title();
    m_title->setObjectName(QStringLiteral("playerTitle"));

    // the server dropdown and a small gap after it, then the show/hide button
    int showHideGap = kBarGap;
    if (m_args.servers && !m_args.servers->isEmpty() && m_selectedServer) {
        m_frame->addToBar(_buildServerDropdown(), kBarGap);
        showHideGap = 8;
    }
    m_showHideButton = PlayerFrame::roundButton(QStringLiteral("visibility_off"), QStringLiteral("Hide controls"),
                                                m_topBar, PlayerFrame::Look::Dark, PlayerFrame::kRoundButton, 22);
    m_showHideButton->setObjectName(QStringLiteral("showHideButton"));
    connect(m_showHideButton, &QToolButton::clicked, m_frame, [this] { m_frame->toggleControls(); });
    m_frame->addToBar(m_showHideButton, showHideGap);
    connect(m_frame, &PlayerFrame::controlsShownChanged, this, &TitlePlayerScreen::redraw);
}

QWidget* TitlePlayerScreen::_buildServerDropdown()
{
    QStringList names;
    for (const QVariantMap& server : *m_args.servers)
        names << StreamingServer::name(server);
    m_serverDropdown = new ServerDropdown(names, m_topBar);
    m_serverDropdown->setCurrentName(m_selectedServer.value_or(QString()));
    if (m_selectedServer)
        m_serverDropdown->setPlaceholderText(*m_selectedServer);
    connect(m_serverDropdown, &ServerDropdown::serverChosen, this, [this](const QString& name) {
        if (m_selectedServer && name == *m_selectedServer)
            return;
        _changeServer(name);
    });
    return m_serverDropdown;
}

QToolButton* TitlePlayerScreen::_buildNavButton(const QString& icon, std::function<void()> action)
{
    auto* button = PlayerFrame::roundButton(icon,
                                            icon == QLatin1String("skip_previous") ? QStringLiteral("Previous episode")
                                                                                   : QStringLiteral("Next episode"),
                                            this, PlayerFrame::Look::Dark, kNavButton, 40);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] {
        // a copy: the action usually closes this page
        const std::function<void()> run = action;
        if (run)
            run();
    });
    return button;
}

void TitlePlayerScreen::buildNavButtons()
{
    // shown with the controls, gone at once when they hide
    if (m_args.hasPrevious) {
        m_previousButton = _buildNavButton(QStringLiteral("skip_previous"), m_args.onPrevious);
        m_previousButton->setObjectName(QStringLiteral("previousEpisodeButton"));
        m_frame->addShownWithControls(m_previousButton);
    }
    if (m_args.hasNext) {
        m_nextButton = _buildNavButton(QStringLiteral("skip_next"), m_args.onNext);
        m_nextButton->setObjectName(QStringLiteral("nextEpisodeButton"));
        m_frame->addShownWithControls(m_nextButton);
    }
}

bool TitlePlayerScreen::controlsShown() const
{
    return m_frame->controlsShown();
}

void TitlePlayerScreen::closePage()
{
    emit closeRequested();
    watchNavigator();
    // the navigator's page that holds this screen, when it is the one shown on top
    if (m_navigator && m_page && m_navigator->top() == m_page)
        m_navigator->pop();
}

void TitlePlayerScreen::redraw()
{
    m_spinner->setVisible(m_isLoading && !m_failed);
    m_failure->setVisible(m_failed);
    const bool shown = controlsShown();
    m_showHideButton->setIcon(
        Theme::icon(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), Qt::white, 22));
    const QString showHideName = shown ? QStringLiteral("Hide controls") : QStringLiteral("Show controls");
    m_showHideButton->setToolTip(showHideName);
    m_showHideButton->setAccessibleName(showHideName);
    if (m_serverDropdown && m_selectedServer) {
        m_serverDropdown->setCurrentName(*m_selectedServer);
        m_serverDropdown->setPlaceholderText(*m_selectedServer);
    }
    placeOverlays();
    update();
}

void TitlePlayerScreen::placeOverlays()
{
    m_webHost->setGeometry(rect());
    m_failure->setGeometry(rect());
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(QPoint((width() - spin.width()) / 2, (height() - spin.height()) / 2), spin));
    // the episode buttons sit at the two ends of the bottom row (a single one at the left);
    // the rest of the row is left to the page below
    const int rowTop = height() - kRowInset - kNavButton;
    QToolButton* left = m_previousButton ? m_previousButton : m_nextButton;
    QToolButton* right = m_previousButton ? m_nextButton : nullptr;
    if (left)
        left->move(kRowInset, rowTop);
    if (right)
        right->move(width() - kRowInset - kNavButton, rowTop);
    m_cornerTap->move(width() - kCorner, 0);

    m_webHost->lower();
    m_failure->raise();
    m_spinner->raise();
    m_frame->place();
}

void TitlePlayerScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void TitlePlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchNavigator();
}

void TitlePlayerScreen::watchNavigator()
{
    if (m_navigator)
        return;
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    QWidget* page = this;
    while (page && page->parentWidget() != nav)
        page = page->parentWidget();
    m_navigator = nav;
    m_page = page;
    connect(nav, &Navigator::pagesChanged, this, [this] {
        if (!m_closed && m_navigator && (!m_page || m_navigator->indexOf(m_page) < 0))
            pageClosed();
    });
}

void TitlePlayerScreen::pageClosed()
{
    // the page is off the navigator and goes soon: its web view stops now, and a web view
    // not yet prepared never will be
    m_closed = true;
    releaseController();
    // full screen that came with the player goes with it
    if (m_madeFullScreen && WindowHelper::isFullScreen(this))
        WindowHelper::toggleFullScreen(this);
    m_madeFullScreen = false;
}

void TitlePlayerScreen::releaseController()
{
    if (!m_controller)
        return;
    // the page serves the next player: what this screen listened to stays here
    disconnect(m_controller->playerPage(), nullptr, this, nullptr);
    disconnect(m_controller, nullptr, this, nullptr);
    disconnect(m_controller->healthWatch(), nullptr, this, nullptr);
    PlayerWebView::park(m_controller);
    m_controller = nullptr;
}

void TitlePlayerScreen::showFailure(const QString& reason)
{
    if (m_closed || m_disposing)
        return;
    logLine(QStringLiteral("Web player error: ") + reason);
    m_failed = true;
    m_failure->setMessage(reason);
    // the page's own full screen ends: the panel is in this window
    if (m_controller && m_controller->fullScreenWindow())
        m_controller->playerPage()->triggerAction(QWebEnginePage::ExitFullScreen);
    redraw();
}

void TitlePlayerScreen::toggleFullScreen()
{
    if (m_controller && m_controller->fullScreenWindow()) {
        m_controller->playerPage()->triggerAction(QWebEnginePage::ExitFullScreen);
        return;
    }
    const bool entering = !WindowHelper::isFullScreen(this);
    WindowHelper::toggleFullScreen(this);
    m_madeFullScreen = entering;
}

bool TitlePlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::MouseButtonDblClick) || !watched->isWidgetType() || m_closed
        || m_disposing || m_passingKey)
        return false;
    auto* w = static_cast<QWidget*>(watched);
    QWidget* fullScreen = m_controller ? static_cast<QWidget*>(m_controller->fullScreenWindow()) : nullptr;
    const bool inFullScreen = fullScreen && (w == fullScreen || fullScreen->isAncestorOf(w));
    QWidget* scope = m_page ? m_page.data() : this;
    if (!inFullScreen && w != scope && !scope->isAncestorOf(w))
        return false;
    if (!inFullScreen && (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget()))
        return false;
    if (type == QEvent::MouseButtonDblClick) {
        // a double click on the picture
        if (!inFullScreen && !(m_controller && m_controller->isAncestorOf(w)))
            return false;
        toggleFullScreen();
        return true;
    }
    // the key as it reaches the focused control (not again on its way up)
    if (QApplication::focusWidget() && watched != QApplication::focusWidget())
        return false;
    return handlePlayerKey(static_cast<QKeyEvent*>(event));
}

bool TitlePlayerScreen::handlePlayerKey(QKeyEvent* key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // the server dropdown keeps its keys; a focused button is pressed by Space
    if (qobject_cast<QComboBox*>(focus))
        return false;
    QString command;
    switch (key->key()) {
    case Qt::Key_Space:
        if (qobject_cast<QAbstractButton*>(focus))
            return false;
        command = QStringLiteral("toggle");
        break;
    case Qt::Key_M: command = QStringLiteral("mute"); break;
    case Qt::Key_Up: command = QStringLiteral("volume+"); break;
    case Qt::Key_Down: command = QStringLiteral("volume-"); break;
    case Qt::Key_Left: command = QStringLiteral("seek-"); break;
    case Qt::Key_Right: command = QStringLiteral("seek+"); break;
    case Qt::Key_F: command = QStringLiteral("fullscreen"); break;
    case Qt::Key_F11:
        // in the page's own full-screen window; in the main window F11 is the window's key
        if (!m_controller || !m_controller->fullScreenWindow())
            return false;
        toggleFullScreen();
        return true;
    case Qt::Key_N:
        if (!m_nextButton)
            return false;
        command = QStringLiteral("next");
        break;
    case Qt::Key_P:
        if (!m_previousButton)
            return false;
        command = QStringLiteral("previous");
        break;
    default: return false;
    }
    runPlayerKey(command, key);
    return true;
}

bool TitlePlayerScreen::_isScreenKey(const QString& command)
{
    return command == QLatin1String("fullscreen") || command == QLatin1String("next")
           || command == QLatin1String("previous");
}

void TitlePlayerScreen::_runScreenKey(const QString& command)
{
    if (command == QLatin1String("fullscreen"))
        toggleFullScreen();
    else if (command == QLatin1String("next") && m_nextButton)
        m_nextButton->click();
    else if (command == QLatin1String("previous") && m_previousButton)
        m_previousButton->click();
}

void TitlePlayerScreen::runPlayerKey(const QString& command, QKeyEvent* key)
{
    // every key asks the page first: a key typed into one of its text fields is the field's.
    // The keys of this screen act at once while the keyboard is outside the page.
    const auto inPage = [this](const QWidget* w) {
        return w && m_controller
               && (m_controller->isAncestorOf(w)
                   || (m_controller->fullScreenWindow() && m_controller->fullScreenWindow()->isAncestorOf(w)));
    };
    if (_isScreenKey(command) && !inPage(QApplication::focusWidget())) {
        _runScreenKey(command);
        emit playerKeyDone(command, QStringLiteral("ok"));
        return;
    }
    if (!m_controller)
        return;
    QString script;
    try {
        script = PlayerPageScript::keyScript(command);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("JS injection error: ") + errorText(e));
        return;
    }
    // kept to hand the key back to the page when the page cannot act on it here
    auto press = std::make_shared<QKeyEvent>(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                                             key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                             key->isAutoRepeat(), key->count());
    QPointer<QWidget> target = QApplication::focusWidget();
    QPointer<TitlePlayerScreen> self(this);
    const int document = m_documents;
    m_controller->playerPage()->runJavaScript(
        script, QWebEngineScript::MainWorld, [self, command, press, target, inPage, document](const QVariant& result) {
            if (!self || self->m_disposing)
                return;
            if (!result.isValid() && self->m_documents == document)
                logLine(QStringLiteral("JS injection error: ") + kNoScriptRun);
            const QString answer = result.toString();
            const bool screenKey = _isScreenKey(command);
            // a key of this screen is handed back only to a text field; in a frame of another
            // origin, where no field can be seen from here, it acts unless the engine says text
            // is being typed there
            const bool typing = answer == QLatin1String("typing")
                                || (screenKey && answer == QLatin1String("frame") && target
                                    && target->inputMethodQuery(Qt::ImEnabled).toBool());
            const bool handBack = screenKey
                                      ? typing
                                      : typing || answer == QLatin1String("frame") || answer == QLatin1String("none");
            if (screenKey && !typing && !self->m_closed && self->m_controller)
                self->_runScreenKey(command);
            if (handBack && target && inPage(target)) {
                // the key goes on to the page as it was pressed: a text field, a player in a
                // frame of another origin
                QKeyEvent release(QEvent::KeyRelease, press->key(), press->modifiers(), press->nativeScanCode(),
                                  press->nativeVirtualKey(), press->nativeModifiers(), press->text(), false,
                                  press->count());
                self->m_passingKey = true;
                QCoreApplication::sendEvent(target, press.get());
                if (target)
                    QCoreApplication::sendEvent(target, &release);
                if (self)
                    self->m_passingKey = false;
            }
            if (self)
                emit self->playerKeyDone(command, answer);
        });
}

void TitlePlayerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void TitlePlayerScreen::prepareController()
{
    // the web view the last player left, or a new one (the engine starts with the first)
    auto* view = PlayerWebView::take(m_webHost);
    m_webHost->layout()->addWidget(view);
    m_controller = view;
    // the one loading-state listener: every navigation that completes in this view, also
    // one the page starts itself, gets the page script
    connect(view->playerPage(), &QWebEnginePage::loadStarted, this, [this] { ++m_documents; });
    connect(view->playerPage(), &QWebEnginePage::loadFinished, this, [this](bool) { _injectPlayerConfig(); });
    connect(view->healthWatch(), &PageHealthWatch::failed, this, &TitlePlayerScreen::showFailure);
    view->show();
    placeOverlays();
}

QCoro::Task<> TitlePlayerScreen::initWebview(std::optional<QString> address)
{
    QPointer<TitlePlayerScreen> self(this);
    try {
        const QString requested = address.value_or(m_currentUrl);
        if (!m_controller) {
            // the page (and its spinner) shows before the web engine starts
            const std::chrono::milliseconds noDelay(0);
            QCoro::Task<> yielding = QCoro::sleepFor(noDelay);
            co_await yielding;
            if (!self || m_disposing || m_closed)
                co_return;
            if (!m_controller)
                prepareController();
        }
        const QString target = cloudDrivePreviewAddress(requested, Settings::get().cloudDriveBase).value_or(requested);
        // read as a browser reads a typed address: a stray "{lang}", a space or a "|" of a
        // server's template is percent-encoded, not refused
        const QUrl url(target, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            // the page of the previous address stops; nothing else is loaded
            m_controller->playerPage()->load(QUrl(QStringLiteral("about:blank")));
            throw Exception(QStringLiteral("Cannot play the address \"%1\".").arg(target));
        }
        m_controller->playerPage()->load(url);
        m_controller->healthWatch()->start();
        if (self && !m_disposing) {
            m_isLoading = false;
            m_failed = false;
            m_failure->setRetryOffered(true);
            redraw();
        }
    } catch (const std::exception& e) {
        const QString reason = errorText(e);
        logLine(QStringLiteral("Error initializing webview: ") + reason);
        // the failure panel instead of a spinner that would turn for ever; loading the same
        // address again would fail the same way
        if (self && !m_disposing && !m_closed) {
            m_isLoading = false;
            m_failure->setRetryOffered(false);
            const auto* known = dynamic_cast<const Exception*>(&e);
            showFailure(known ? known->message() : reason);
        }
    }
}

void TitlePlayerScreen::_injectPlayerConfig()
{
    if (!m_controller || m_disposing || m_closed)
        return;
    QString script;
    try {
        script = PlayerPageScript::source();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("JS injection error: ") + errorText(e));
        return;
    }
    PlayerWebPage* page = m_controller->playerPage();
    const QUrl url = page->url();
    QPointer<TitlePlayerScreen> self(this);
    const int document = m_documents;
    page->runJavaScript(script, QWebEngineScript::MainWorld, [self, url, document](const QVariant& result) {
        // the script's value is empty, or the text of the error that stopped it; no value
        // at all when the engine could not run it, or when its document ended first (the
        // page went on to another one, or this player closed and the view went to the next)
        const bool documentEnded = !self || self->m_disposing || self->m_closed || self->m_documents != document;
        const QString error = result.isValid() ? result.toString() : documentEnded ? QString() : kNoScriptRun;
        if (!error.isEmpty())
            logLine(QStringLiteral("JS injection error: ") + error);
        if (self && !self->m_disposing)
            emit self->pageScriptRan(url);
    });
}

void TitlePlayerScreen::_changeServer(const QString& name)
{
    if (!m_args.servers || !m_args.tmdbId || m_closed)
        return;
    const QVariantMap* server = StreamingServer::find(*m_args.servers, name);
    if (!server)
        return;
    const QString address = StreamingServer::fill(StreamingServer::addressTemplate(*server, m_args.isTV),
                                                  *m_args.tmdbId, m_args.season.value_or(1),
                                                  m_args.episode.value_or(1));
    m_selectedServer = name;
    m_currentUrl = address;
    m_isLoading = true;
    redraw();
    // started, not awaited: it reports its own failures
    auto loading = initWebview(address);
}
