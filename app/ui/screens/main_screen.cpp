#include "screens/main_screen.h"

#include "platform/settings_writer.h"
#include "platform/startup_trace.h"
#include "screens/home_screen.h"
#include "screens/iptv_screen.h"
#include "screens/main_keys.h"
#include "screens/movies_screen.h"
#include "screens/series_screen.h"
#include "screens/settings_screen.h"
#include "screens/update_offer.h"
#include "services/guide_service.h"
#include "widgets/about_dialog.h"
#include "widgets/focus_navigation.h"
#include "widgets/nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// the latest moment the tabs after Home are made when no frame was painted before
constexpr int kOtherTabsLatestMs = 1000;
// posted below the priority of the window's repaint request, so it is handled after
// the paint that is pending
const QEvent::Type kBuildOtherTabs = QEvent::Type(QEvent::registerEventType());
constexpr int kAfterPendingPaint = Qt::LowEventPriority - 1;
} // namespace

MainScreen::MainScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::background);
    setPalette(pal);

    // 1. observe the application's lifecycle
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MainScreen::onApplicationStateChanged);
    m_lastState = QGuiApplication::applicationState();
    m_wasActive = m_lastState == Qt::ApplicationActive;
    // 2. the first-frame callback is armed in eventFilter() (first paint of the title bar)

    // 3. the four tab screens, kept for the screen's whole life: Home now, the others
    // right after the first frame (_buildOtherTabs)
    m_tabStack = new NamedStack<Tab>;
    m_tabStack->setObjectName(QStringLiteral("tabStack"));
    auto* home = new HomeScreen;
    connect(home, &HomeScreen::aboutRequested, this, &MainScreen::showAboutDialog);
    connect(home, &HomeScreen::settingsRequested, this, [this] {
        if (SettingsScreen* settings = showSettings())
            settings->focusKeyField();
    });
    connect(home, &HomeScreen::cachedListsShown, this, [this] {
        m_homeListsShown = true;
        _buildOtherTabsWhenHomeIsUp();
    });
    m_tabStack->addPage(Tab::Home, home);
    // a screen that is never painted (a hidden window) still starts all its tabs
    QTimer::singleShot(kOtherTabsLatestMs, this, [this] { _buildOtherTabs(); });

    m_navBar = new NavBar({{QStringLiteral("Home"), QStringLiteral("home")},
                           {QStringLiteral("Movies"), QStringLiteral("movie")},
                           {QStringLiteral("Series"), QStringLiteral("tv")},
                           {QStringLiteral("Live TV"), QStringLiteral("live_tv")}});
    connect(m_navBar, &NavBar::itemTapped, this, &MainScreen::setCurrentTab);
    // notices about the whole app stand above the navigation bar
    Notice::markAsFloor(m_navBar);

    auto* tabsPage = new QWidget;
    tabsPage->setObjectName(QStringLiteral("tabsPage"));
    auto* tabsLayout = new QVBoxLayout(tabsPage);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    tabsLayout->addWidget(m_tabStack, 1);
    tabsLayout->addWidget(m_navBar);

    // pages pushed by the screens cover the tabs and the navigation bar, never the
    // title bar, so the window can always be moved and closed
    m_navigator = new Navigator(tabsPage);
    m_titleBar = new TitleBar;
    m_titleBar->installEventFilter(this);
    connect(m_titleBar, &TitleBar::aboutRequested, this, &MainScreen::showAboutDialog);
    connect(m_titleBar, &TitleBar::settingsRequested, this, &MainScreen::showSettings);
    // a playlist file dropped anywhere on the window is offered as a new source
    setAcceptDrops(true);
    connect(SettingsWriter::notifier(), &SettingsWriter::changed, this, [this](const QString& group) {
        if (group == QLatin1String("catalogue"))
            _renewCatalogueTabs();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_navigator, 1);

    // the keyboard: keys of every page, arrows between the controls of a page
    new MainKeys(this);
    FocusNavigation::install();
}

void MainScreen::_buildOtherTabs() const
{
    if (m_otherTabsBuilt)
        return;
    m_otherTabsBuilt = true;
    // told after the event that made them (a paint or a tab switch) is done
    QMetaObject::invokeMethod(const_cast<MainScreen*>(this), &MainScreen::startUpSettled, Qt::QueuedConnection);
    m_tabStack->addPage(Tab::Movies,
                        new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt));
    m_tabStack->addPage(Tab::Series, new SeriesScreen);
    // made at start even when the tab is never opened: the channel list loads now
    auto* live = new IPTVScreen;
    auto* self = const_cast<MainScreen*>(this);
    connect(live, &IPTVScreen::addPlaylistRequested, self, [self] {
        if (SettingsScreen* settings = self->showSettings())
            settings->openAddForm();
    });
    // the programme guide, once the service runs (after the start)
    connect(self, &MainScreen::startUpSettled, live, [live] { live->followGuides(GuideService::instance()); });
    m_tabStack->addPage(Tab::LiveTV, live);
}

void MainScreen::_renewCatalogueTabs()
{
    if (!m_otherTabsBuilt)
        return; // made later, with the keys of then
    const int current = m_tabStack->currentIndex();
    const auto renew = [this](Tab tab, QWidget* made) {
        QWidget* old = m_tabStack->widget(int(tab));
        m_tabStack->insertWidget(int(tab), made);
        m_tabStack->removeWidget(old);
        old->deleteLater();
    };
    renew(Tab::Movies, new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt));
    renew(Tab::Series, new SeriesScreen);
    m_tabStack->setCurrentIndex(current);
}

SettingsScreen* MainScreen::showSettings()
{
    return SettingsScreen::open(m_tabStack);
}

bool MainScreen::isPlaylistFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8");
}

void MainScreen::offerPlaylistFile(const QString& path)
{
    if (SettingsScreen* settings = showSettings())
        settings->openAddForm(QFileInfo(path).absoluteFilePath());
}

void MainScreen::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile() && isPlaylistFile(urls.first().toLocalFile()))
        event->acceptProposedAction();
}

void MainScreen::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile() || !isPlaylistFile(urls.first().toLocalFile()))
        return;
    event->acceptProposedAction();
    offerPlaylistFile(urls.first().toLocalFile());
}

void MainScreen::_buildOtherTabsWhenHomeIsUp()
{
    if (m_firstFrameSeen && m_homeListsShown && !m_otherTabsBuilt)
        QCoreApplication::postEvent(this, new QEvent(kBuildOtherTabs), kAfterPendingPaint);
}

bool MainScreen::event(QEvent* event)
{
    if (event->type() == kBuildOtherTabs) {
        _buildOtherTabs();
        return true;
    }
    return QWidget::event(event);
}

QWidget* MainScreen::tabScreen(int index) const
{
    _buildOtherTabs();
    return m_tabStack->widget(index);
}

void MainScreen::setCurrentTab(int index)
{
    _buildOtherTabs();
    if (index < 0 || index >= m_tabStack->count())
        return;
    // the focus goes with the tab: to the tab itself, as at start, when it was in the tab
    // left (hiding that tab would hand it to the first control of the new one, ring and all)
    QWidget* before = QApplication::focusWidget();
    const bool focusInTabs = !before || m_tabStack->isAncestorOf(before);
    m_currentTab = index;
    m_tabStack->showPage(Tab(index));
    m_navBar->setCurrentIndex(index);
    if (QWidget* focus = QApplication::focusWidget(); focusInTabs || !focus || !focus->isVisible())
        m_tabStack->currentWidget()->setFocus(Qt::OtherFocusReason);
}

void MainScreen::showAboutDialog()
{
    // no nested event loop: work awaited by the screens goes on while it is open
    AboutDialog::present(this);
}

bool MainScreen::eventFilter(QObject* watched, QEvent* event)
{
    // the title bar is always on screen and opaque: its first paint is the first frame
    if (watched == m_titleBar && event->type() == QEvent::Paint && !m_firstFrameSeen) {
        m_firstFrameSeen = true;
        m_titleBar->removeEventFilter(this);
        // a queued call runs once this paint is done and its frame handed to the display
        QMetaObject::invokeMethod(
            this,
            [this] {
                traceStartup(QStringLiteral("first-frame"));
                emit firstFrameShown();
                _buildOtherTabsWhenHomeIsUp();
                _maybeOfferStoreUpdate();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void MainScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's first focus is the tab on screen, as after a tab switch: left to
    // itself, the window would give it to the first control of its focus chain, the title
    // bar's About button, which would wear its focus ring from the first frame on.
    if (!window()->focusWidget())
        m_tabStack->currentWidget()->setFocus(Qt::OtherFocusReason);
}

void MainScreen::onApplicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = m_lastState;
    m_lastState = state;
    if (state != Qt::ApplicationActive)
        return;
    // the very first activation is the start itself, which the first frame covers
    const bool resumed = m_wasActive && previous != Qt::ApplicationActive;
    m_wasActive = true;
    if (resumed)
        _maybeOfferStoreUpdate();
}

void MainScreen::_maybeOfferStoreUpdate()
{
    emit updateOfferConsidered();
    // checks, then offers over this screen; one offer at a time (the task ends on its own)
    UpdateOffer::maybeOffer(this);
}
