/*
 * Shows a running page in a second view over the whole screen and hands it back to the home view
 * in the destructor. Esc and closing only ask the page to leave full screen; the window goes when
 * its owner deletes it. The destructor uses both the page and the home view, so they must outlive
 * this object.
 */
#include "engine/full_screen_window.h"

#include "widgets/theme.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineView>

PlayerFullScreenWindow::PlayerFullScreenWindow(QWebEnginePage* page, QWebEngineView* home)
    : QWidget(nullptr), m_page(page), m_home(home)
{
    setObjectName(QStringLiteral("playerFullScreenWindow"));
    setWindowTitle(home->window()->windowTitle());
    setAttribute(Qt::WA_DeleteOnClose, false);
    QVBoxLayout* layout = Theme::blackStage(this);
    // the page moves here: a page is shown by one view at a time
    m_view = new QWebEngineView(page, this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    layout->addWidget(m_view);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &PlayerFullScreenWindow::askToLeave,
                                 Qt::WindowShortcut);
    Q_UNUSED(escape);
    // Placed on the home view's screen first, so that full screen opens on that monitor.
    if (QScreen* screen = home->screen())
        setGeometry(screen->geometry());
    home->hide();
    showFullScreen();
    activateWindow();
    m_view->setFocus();
}

PlayerFullScreenWindow::~PlayerFullScreenWindow()
{
    hide();
    // The page changes views before the base destructor deletes m_view, which by then no longer
    // shows it.
    m_home->setPage(m_page);
    m_home->show();
    m_home->setFocus();
    if (QWidget* main = m_home->window())
        main->activateWindow();
}

void PlayerFullScreenWindow::askToLeave()
{
    m_page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void PlayerFullScreenWindow::closeEvent(QCloseEvent* event)
{
    // the window stays until the page has left full screen
    event->ignore();
    askToLeave();
}
