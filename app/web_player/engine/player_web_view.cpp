#include "engine/player_web_view.h"

#include "engine/full_screen_window.h"
#include "engine/page_health_watch.h"
#include "engine/player_web_page.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineScript>

namespace {
QPointer<PlayerWebView>& waiting()
{
    static QPointer<PlayerWebView> view;
    return view;
}

int& answerLimit()
{
    static int ms = 3000;
    return ms;
}

// Runs when the application object is destroyed; registered after the player profile's own
// release, so it runs before it (the routines run in the reverse order of registration).
void releaseParked()
{
    delete waiting().data();
}
} // namespace

PlayerWebView::PlayerWebView(QWidget* parent)
    : QWebEngineView(parent), m_page(new PlayerWebPage(this)), m_health(new PageHealthWatch(m_page))
{
    setObjectName(QStringLiteral("playerWebView"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setPage(m_page);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) { handleFullScreenRequest(std::move(request)); });
}

PlayerWebView::~PlayerWebView()
{
    // the page comes back before this view and its page (a child of the view) go; nobody
    // is told, the owner is going away
    delete m_fullScreen.data();
}

void PlayerWebView::setAnswerLimitMs(int ms)
{
    answerLimit() = ms;
}

int PlayerWebView::answerLimitMs()
{
    return answerLimit();
}

PlayerWebView* PlayerWebView::take(QWidget* parent)
{
    PlayerWebView* view = waiting().data();
    if (view && view->m_answerPending) {
        // its page may be stuck in a script: it is not what the next player waits for. A new
        // view comes first, so this one is not the last to go.
        waiting().clear();
        view->endPage();
        auto* fresh = new PlayerWebView(parent);
        view->deleteLater();
        return fresh;
    }
    if (!view)
        return new PlayerWebView(parent);
    waiting().clear();
    ++view->m_parkRound;
    if (view->playerPage()->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        view->playerPage()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    view->setParent(parent);
    view->playerPage()->history()->clear();
    view->playerPage()->setAudioMuted(false);
    return view;
}

void PlayerWebView::park(PlayerWebView* view)
{
    if (!view || view == waiting())
        return;
    view->leaveFullScreen();
    view->healthWatch()->stop();
    PlayerWebPage* page = view->playerPage();
    page->setAudioMuted(true);
    // the media stop in the page at once (a navigation takes a while to replace the
    // document): paused, detached from their sources, which ends a MediaSource too
    page->runJavaScript(QStringLiteral("document.querySelectorAll('video, audio').forEach(function (m) {"
                                       " m.pause(); m.removeAttribute('src'); m.srcObject = null; m.load(); });"),
                        QWebEngineScript::ApplicationWorld);
    // a page stuck in a script answers nothing, not even this
    view->awaitAnswer();
    // then the document goes, and with it its scripts and their requests
    page->setHtml(QString(), QUrl(QStringLiteral("about:blank")));
    // it waits hidden in the window it was shown in (a window of its own would count as
    // one more window of the application), and goes with that window
    QWidget* home = view->window();
    view->hide();
    view->setParent(home == view ? nullptr : home);
    if (waiting()) {
        // another view waits already: this one is not the last, it can go
        view->deleteLater();
        return;
    }
    static const bool registered = [] {
        qAddPostRoutine(releaseParked);
        return true;
    }();
    Q_UNUSED(registered);
    waiting() = view;
}

PlayerWebView* PlayerWebView::parked()
{
    return waiting();
}

void PlayerWebView::awaitAnswer()
{
    const quint64 round = ++m_parkRound;
    m_answerPending = true;
    QPointer<PlayerWebView> self(this);
    m_page->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld, [self, round](const QVariant&) {
        if (self && self->m_parkRound == round)
            self->m_answerPending = false;
    });
    QTimer::singleShot(answerLimit(), this, [this, round] {
        if (m_parkRound == round && m_answerPending)
            endPage();
    });
}

void PlayerWebView::endPage()
{
    ++m_parkRound;
    m_answerPending = false;
    // the engine releases the page's renderer (a hidden page can be discarded); a load
    // brings the page back, in a new renderer
    m_page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
}

PlayerFullScreenWindow* PlayerWebView::fullScreenWindow() const
{
    return m_fullScreen;
}

void PlayerWebView::handleFullScreenRequest(QWebEngineFullScreenRequest request)
{
    if (request.toggleOn()) {
        if (m_fullScreen) {
            request.accept();
            return;
        }
        request.accept();
        m_fullScreen = new PlayerFullScreenWindow(m_page, this);
        emit fullScreenChanged(true);
    } else {
        request.accept();
        leaveFullScreen();
    }
}

void PlayerWebView::leaveFullScreen()
{
    if (!m_fullScreen)
        return;
    delete m_fullScreen.data();
    emit fullScreenChanged(false);
}
