#include "screens/shaka_player_screen.h"

#include "base/error.h"
#include "platform/log.h"
#include "engine/page_health_watch.h"
#include "engine/player_web_page.h"
#include "engine/player_web_view.h"
#include "engine/shaka_page.h"
#include "playback/shared_gl_context.h"
#include "engine/web_player_profile.h"
#include "widgets/failure_panel.h"
#include "widgets/navigator.h"
#include "widgets/player_frame.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <chrono>

namespace {
constexpr int kPillInset = 10; // "MENU" pill from the top and right edges
constexpr int kTitleGap = 16;  // between the back button and the title
// A data: address longer than this is refused by the web engine.
constexpr qsizetype kMaxDataUrl = 2 * 1024 * 1024;

const QString kPageKey = QStringLiteral("assets/shaka_player.html");
const QString kLibraryResource = QStringLiteral(":/assets/shaka-player.compiled.js");

QString& pageResourcePath()
{
    static QString path = QStringLiteral(":/assets/shaka_player.html");
    return path;
}

int& hideInterval()
{
    static int ms = 5000;
    return ms;
}

// The page runs with this origin: a name under "localhost", which the web engine counts as
// a secure context (Clear Key is offered only there) without the mixed-content rules of
// https, so streams over plain http still play. Nothing is ever fetched from it.
const QUrl kPageOrigin(QStringLiteral("http://veldo-player.localhost/"));

// The bundled player library, read once.
QString bundledLibrary()
{
    static QString text;
    if (text.isEmpty()) {
        QFile file(kLibraryResource);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The player library is missing from the application."));
        text = QString::fromUtf8(file.readAll());
    }
    return text;
}

// The "MENU" pill: a menu icon, a gap of 8 and "MENU" in white bold 11, on 60% black with a
// thin faint-white border and fully rounded ends.
class MenuPill : public QAbstractButton {
public:
    explicit MenuPill(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setText(QStringLiteral("MENU"));
        setAccessibleName(QStringLiteral("Show controls"));
        setToolTip(QStringLiteral("Show controls"));
        resize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(textFont());
        return QSize(kPadX + kIcon + kGap + fm.horizontalAdvance(text()) + kPadX, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        p.setPen(QPen(Theme::withAlpha(Qt::white, 0.24), 1));
        p.setBrush(Theme::withAlpha(Qt::black, isDown() ? 0.75 : underMouse() ? 0.7 : 0.6));
        p.drawRoundedRect(box, radius, radius);
        const int iconTop = (height() - kIcon) / 2;
        p.setFont(Theme::iconFont(kIcon));
        p.setPen(Qt::white);
        p.drawText(QRect(kPadX, iconTop, kIcon, kIcon), Qt::AlignCenter, QStringLiteral("menu"));
        p.setFont(textFont());
        p.drawText(QRect(kPadX + kIcon + kGap, 0, width() - kPadX - kIcon - kGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void enterEvent(QEnterEvent* e) override
    {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    static QFont textFont() { return Theme::font(11, QFont::Bold); }
    static constexpr int kPadX = 12;
    static constexpr int kIcon = 16;
    static constexpr int kGap = 8;
};

} // namespace

ShakaPlayerScreen::ShakaPlayerScreen(QString url, QString title, std::optional<QString> drmKey, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_title(std::move(title)), m_drmKey(std::move(drmKey)),
      m_hideInterval(hideInterval())
{
    setObjectName(QStringLiteral("shakaPlayerScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    // from bottom to top: web view, failure panel, spinner, top bar or "MENU" pill
    m_webHost = new QWidget(this);
    m_webHost->setObjectName(QStringLiteral("shakaWebHost"));
    auto* hostLayout = new QVBoxLayout(m_webHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    m_spinner = new Spinner(this, 48, 4);
    m_spinner->setObjectName(QStringLiteral("shakaSpinner"));

    m_failure = new FailurePanel(QStringLiteral("shakaFailure"), QStringLiteral("shakaGoBack"),
                                 QStringLiteral("Playback stopped"), this);
    m_failure->setRetryOffered(true);
    m_failure->hide();
    connect(m_failure, &FailurePanel::retryClicked, this, &ShakaPlayerScreen::retry);
    connect(m_failure, &FailurePanel::goBackClicked, this, &ShakaPlayerScreen::requestLeave);

    m_frame = new PlayerFrame(this, PlayerFrame::Hiding::Switch, QStringLiteral("arrow_back"), QStringLiteral("Back"),
                              m_title, 16, kTitleGap);
    m_topBar = m_frame->topBar();
    m_topBar->setObjectName(QStringLiteral("shakaTopBar"));
    m_backButton = m_frame->button();
    m_backButton->setObjectName(QStringLiteral("shakaBackButton"));
    m_backButton->setFocusPolicy(Qt::NoFocus);
    connect(m_frame, &PlayerFrame::backClicked, this, &ShakaPlayerScreen::requestLeave);
    m_titleLabel = m_frame->title();
    m_titleLabel->setObjectName(QStringLiteral("shakaTitle"));

    m_hideButton = PlayerFrame::roundButton(QStringLiteral("visibility_off"), QStringLiteral("Hide controls"), m_topBar,
                                            PlayerFrame::Look::Clear);
    m_hideButton->setObjectName(QStringLiteral("shakaHideButton"));
    m_hideButton->setFocusPolicy(Qt::NoFocus);
    connect(m_hideButton, &QToolButton::clicked, m_frame, [this] { m_frame->setControlsShown(false); });
    m_frame->addToBar(m_hideButton);

    // while the bar is hidden, the "MENU" pill brings it back
    m_menuPill = new MenuPill(this);
    m_menuPill->setObjectName(QStringLiteral("shakaMenuPill"));
    connect(m_menuPill, &QAbstractButton::clicked, m_frame, [this] { m_frame->setControlsShown(true); });
    m_frame->addStandIn(m_menuPill);
    connect(m_frame, &PlayerFrame::controlsShownChanged, this, &ShakaPlayerScreen::redraw);

    // back keys, the mouse's back button, F11 and double clicks on the picture
    qApp->installEventFilter(this);

    redraw();
    // started, not awaited: it reports its own failures
    auto starting = _initWebview();
    _startHideTimer();
}

ShakaPlayerScreen::~ShakaPlayerScreen()
{
    // the web view leaves (stopped, for the next player) while this page is still whole
    m_disposing = true;
    keepScreenAwake(false);
    leaveFullScreen();
    PlayerWebView::park(m_controller);
}

ShakaPlayerScreen* ShakaPlayerScreen::open(QWidget* from, const QString& url, const QString& title,
                                           const std::optional<QString>& drmKey)
{
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    // the window gets the web view without being made again
    SharedGlContext::prepareWindow(from);
    auto* screen = new ShakaPlayerScreen(url, title, drmKey);
    nav->push(screen);
    return screen;
}

ShakaPlayerScreen* ShakaPlayerScreen::open(QWidget* from, ShakaArgs args)
{
    return open(from, args.url, args.title, args.drmKey);
}

PlayerWebView* ShakaPlayerScreen::webView() const
{
    return m_controller;
}

void ShakaPlayerScreen::setPageResource(const QString& path)
{
    pageResourcePath() = path;
}

QString ShakaPlayerScreen::pageResource()
{
    return pageResourcePath();
}

void ShakaPlayerScreen::setHideCheckIntervalMs(int ms)
{
    hideInterval() = ms;
}

bool ShakaPlayerScreen::isOpen() const
{
    return !m_closed && !m_disposing;
}

QCoro::Task<> ShakaPlayerScreen::_initWebview()
{
    QPointer<ShakaPlayerScreen> self(this);
    try {
        // the page (and its spinner) shows before the web engine starts
        const std::chrono::milliseconds noDelay(0);
        QCoro::Task<> yielding = QCoro::sleepFor(noDelay);
        co_await yielding;
        if (!self || !isOpen())
            co_return;

        // 1. the controller: a web view of the player profile (the engine starts with the
        //    first one; later players take the one the last player left)
        auto* view = PlayerWebView::take(m_webHost);
        m_webHost->layout()->addWidget(view);
        m_controller = view;
        connect(view->healthWatch(), &PageHealthWatch::failed, this, &ShakaPlayerScreen::showFailure);
        view->show();
        placeOverlays();
        PlayerWebPage* page = view->playerPage();
        // 2. opaque black
        page->setBackgroundColor(Qt::black);
        // 3. pop-up windows: the page opens none (PlayerWebPage::createWindow refuses them)
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // 4. the user agent of the player profile
        if (page->profile()->httpUserAgent() != WebPlayerProfile::userAgent())
            page->profile()->setHttpUserAgent(WebPlayerProfile::userAgent());

        // 5. the filled-in page
        QCoro::Task<QString> loading = _loadPlayerHtml();
        const QString html = co_await loading;
        if (!self || !isOpen() || !m_controller)
            co_return;

        // 6. handed over as a data: address (with the page origin above as its base)
        const qsizetype dataUrlSize = (html.toUtf8().size() + 2) / 3 * 4 + 64;
        if (dataUrlSize > kMaxDataUrl)
            throw Exception(QStringLiteral("The player page is too large to load."));
        m_pageHtml = html;
        m_controller->playerPage()->setHtml(html, kPageOrigin);
        m_controller->healthWatch()->start();

        // 7. the spinner goes; the page shows its own while it buffers
        m_isLoading = false;
        redraw();
        keepScreenAwake(true);
        emit pageHandedOver();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Windows WebView error: ") + errorText(e));
    }
}

QCoro::Task<QString> ShakaPlayerScreen::_loadPlayerHtml()
{
    QFile file(pageResourcePath());
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Unable to load asset: \"%1\".").arg(kPageKey));
    const QString page = QString::fromUtf8(file.readAll());
    co_return ShakaPage::fill(page, m_url, m_drmKey, bundledLibrary());
}

void ShakaPlayerScreen::_startHideTimer()
{
    // from the screen's creation until it closes, also while the page loads
    m_frame->startIdleHide(m_hideInterval);
}

bool ShakaPlayerScreen::controlsShown() const
{
    return m_frame->controlsShown();
}

QCoro::Task<> ShakaPlayerScreen::_setPortraitAndPop()
{
    // once: a second back request (a double click, a key repeat) finds the screen leaving
    if (m_leaving || !isOpen())
        co_return;
    m_leaving = true;
    watchNavigator();
    // a window this player made full screen is given back as it was
    leaveFullScreen();
    if (m_navigator && m_navigator->top() == this)
        m_navigator->pop();
}

void ShakaPlayerScreen::requestLeave()
{
    // started, not awaited: it never fails
    auto leaving = _setPortraitAndPop();
}

void ShakaPlayerScreen::showFailure(const QString& reason)
{
    if (!isOpen())
        return;
    logLine(QStringLiteral("Web player error: ") + reason);
    m_failed = true;
    m_failure->setMessage(reason);
    keepScreenAwake(false);
    redraw();
}

void ShakaPlayerScreen::retry()
{
    if (!isOpen() || !m_controller || m_pageHtml.isEmpty())
        return;
    m_failed = false;
    redraw();
    m_controller->playerPage()->setHtml(m_pageHtml, kPageOrigin);
    m_controller->healthWatch()->start();
    keepScreenAwake(true);
}

void ShakaPlayerScreen::toggleFullScreen()
{
    QWidget* win = window();
    if (!win || win == this)
        return;
    if (m_madeFullScreen) {
        leaveFullScreen();
        return;
    }
    if (win->isFullScreen())
        return; // made full screen by someone else: theirs to undo
    m_windowStateBefore = win->windowState();
    m_madeFullScreen = true;
    win->setWindowState((m_windowStateBefore & ~(Qt::WindowMinimized)) | Qt::WindowFullScreen);
}

void ShakaPlayerScreen::leaveFullScreen()
{
    if (!m_madeFullScreen)
        return;
    m_madeFullScreen = false;
    if (QWidget* win = window(); win && win != this)
        win->setWindowState(m_windowStateBefore & ~Qt::WindowFullScreen);
}

void ShakaPlayerScreen::keepScreenAwake(bool on)
{
    if (on == m_awake)
        return;
    m_awake = on;
    // the page plays from its hand-over until the player closes; the screen saver stays
    // off meanwhile
    m_wakeLock.setActive(on);
}

bool ShakaPlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::MouseButtonPress
        && type != QEvent::MouseButtonDblClick)
        return false;
    if (!isOpen() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // only what goes to this screen (its overlay or its web view) while it is the page shown
    if (widget != this && !isAncestorOf(widget))
        return false;
    if (m_navigator && m_navigator->top() != this)
        return false;

    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool escape = key->key() == Qt::Key_Escape && mods == Qt::NoModifier;
        const bool altLeft = key->key() == Qt::Key_Left && mods == Qt::AltModifier;
        const bool f11 = key->key() == Qt::Key_F11 && mods == Qt::NoModifier;
        if (!escape && !altLeft && !f11)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // the key comes here as a key press instead of running the navigator's shortcut
            event->accept();
            return true;
        }
        if (key->isAutoRepeat())
            return true;
        if (f11)
            toggleFullScreen();
        else if (escape && m_madeFullScreen)
            leaveFullScreen();
        else
            requestLeave();
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::BackButton) {
        requestLeave();
        return true;
    }
    if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton && m_controller
        && (widget == m_controller || m_controller->isAncestorOf(widget))) {
        toggleFullScreen();
        return false; // the page sees its double click too
    }
    return false;
}

void ShakaPlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchNavigator();
}

void ShakaPlayerScreen::watchNavigator()
{
    if (m_navigator)
        return;
    m_navigator = Navigator::of(this);
    Navigator::whenRemoved(this, [this] {
        if (!m_closed)
            pageClosed();
    });
}

void ShakaPlayerScreen::pageClosed()
{
    // off the navigator and deleted soon: the playback stops now (the web view is parked for
    // the next player), the check stops for good and a web view not yet prepared never will be
    m_closed = true;
    m_frame->stopIdleHide();
    keepScreenAwake(false);
    leaveFullScreen();
    if (m_controller) {
        disconnect(m_controller->playerPage(), nullptr, this, nullptr);
        disconnect(m_controller->healthWatch(), nullptr, this, nullptr);
    }
    PlayerWebView::park(m_controller);
    m_controller = nullptr;
    emit left();
}

void ShakaPlayerScreen::redraw()
{
    m_spinner->setVisible(m_isLoading && !m_failed);
    m_failure->setVisible(m_failed);
    placeOverlays();
    update();
}

void ShakaPlayerScreen::placeOverlays()
{
    m_webHost->setGeometry(rect());
    m_failure->setGeometry(rect());
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(QPoint((width() - spin.width()) / 2, (height() - spin.height()) / 2), spin));
    const QSize pill = m_menuPill->sizeHint();
    m_menuPill->setGeometry(width() - kPillInset - pill.width(), kPillInset, pill.width(), pill.height());

    m_webHost->lower();
    m_failure->raise();
    m_spinner->raise();
    m_frame->place();
}

void ShakaPlayerScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void ShakaPlayerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}
