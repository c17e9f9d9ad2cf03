#include "players/player_web_view.h"

#include "players/full_screen_window.h"
#include "players/page_health_watch.h"
#include "players/player_web_page.h"

#include <QWebEngineFullScreenRequest>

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

void PlayerWebView::release(PlayerWebView* view)
{
    if (!view)
        return;
    view->leaveFullScreen();
    view->healthWatch()->stop();
    // silent at once; the page, its renderer and its requests go with the view
    view->playerPage()->setAudioMuted(true);
    view->hide();
    view->deleteLater();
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
