// The application shell: start-up sequence and its failure paths, the main screen's
// tabs and navigation bar (a tab's notice shown only over that tab), the title bar buttons and the about dialog.

#include "main.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "playback/mpv_library.h"
#include "widgets/window_helper.h"
#include "screens/home_screen.h"
#include "screens/main_screen.h"
#include "widgets/about_dialog.h"
#include "widgets/nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
struct LogCapture {
    QStringList lines;
    LogSink previous;
    LogCapture()
    {
        previous = setLogSink([this](const QString& l) { lines << l; });
    }
    ~LogCapture() { setLogSink(previous); }
};
} // namespace

class TestShell : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        const QString ini = m_dir.filePath(QStringLiteral("settings.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // nothing answers on port 1: screens that load at start fail fast and quietly
        f.write("[catalogue]\napi_base=http://127.0.0.1:1\nimage_base=http://127.0.0.1:1\n"
                "api_keys=00000000000000000000000000000000,11111111111111111111111111111111,"
                "22222222222222222222222222222222,33333333333333333333333333333333\nprobe_host=unresolvable.invalid\n"
                "[about]\nversion_text=Version 9.8.7+6\ncopyright=(c) 2026 Test Maker\n"
                "contact_email=hello@example.org\nweb_page=https://example.org/veldo\n");
        f.close();
        qputenv("VELDO_SETTINGS", ini.toUtf8());
        Settings::reload();
    }

    void startup_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<bool>("rootStarts");
        QTest::newRow("all steps succeed") << -1 << QStringList() << true;
        QTest::newRow("window step fails")
            << int(StartupStep::DesktopWindow)
            << QStringList{QStringLiteral("Error initializing desktop window: Exception: "
                                          "Forced failure of the window start-up step.")}
            << true;
        QTest::newRow("video player fails")
            << int(StartupStep::VideoPlayer)
            << QStringList{QStringLiteral("Video player component failed to initialize: Exception: Forced "
                                          "failure of the player start-up step.")}
            << true;
        QTest::newRow("root fails") << int(StartupStep::Root)
                                    << QStringList{QStringLiteral(
                                           "Fatal error during startup: Exception: Forced failure of the root "
                                           "start-up step.")}
                                    << false;
    }

    void startup()
    {
        QFETCH(int, failing);
        QFETCH(QStringList, expectedLines);
        QFETCH(bool, rootStarts);
        FramelessWindow window;
        window.setGeometry(10, 10, 1280, 720);
        WindowHelper::setMainWindow(&window);
        if (failing >= 0)
            setStartupFailureForTesting(StartupStep(failing), true);
        LogCapture log;
        const int checksBefore = videoPlayerChecksRun();
        const bool playerLoadedBefore = MpvLibrary::isLoaded();
        {
            auto task = appMain({});
            // the video player's library is not loaded on the way to the first frame
            QCOMPARE(MpvLibrary::isLoaded(), playerLoadedBefore);
            QCOMPARE(videoPlayerChecksRun(), checksBefore);
            QCoreApplication::processEvents();
        }
        if (failing >= 0)
            setStartupFailureForTesting(StartupStep(failing), false);

        // the tabs start loading at once; only the start-up's own lines matter here
        static const QRegularExpression startupLine(
            QStringLiteral("^(Error initializing desktop window|Video player component|Fatal error during startup)"));
        if (failing < 0) {
            // the video player's check waits for the end of the start: not yet at the first
            // frame, once the other tabs are made, and it loads the library
            auto* main = window.content()->findChild<MainScreen*>();
            QVERIFY(main);
            int settled = 0;
            int checksWhenSettled = -1;
            connect(main, &MainScreen::startUpSettled, main, [&] {
                ++settled;
                checksWhenSettled = videoPlayerChecksRun();
            });
            QTRY_COMPARE(settled, 1);
            QCOMPARE(checksWhenSettled, checksBefore);
            QTRY_COMPARE(videoPlayerChecksRun(), checksBefore + 1);
            QCOMPARE(settled, 1);
            QVERIFY(MpvLibrary::isLoaded());
        }
        if (rootStarts) {
            QCOMPARE(log.lines.filter(startupLine), expectedLines);
            QVERIFY(qobject_cast<MyApp*>(window.content()));
            QVERIFY(window.content()->findChild<MainScreen*>());
        } else {
            // the fatal line, then the stack trace, then the error application
            QVERIFY(log.lines.size() >= 2);
            QCOMPARE(log.lines.first(), expectedLines.first());
            QVERIFY(!log.lines.at(1).isEmpty());
            auto* label = window.content()->findChild<QLabel*>(QStringLiteral("startupError"));
            QVERIFY(label);
            QCOMPARE(label->text(),
                     QStringLiteral("Error during startup: Exception: Forced failure of the root start-up step."));
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
            QCOMPARE(label->alignment(), Qt::AlignCenter);
            QVERIFY(window.isVisible()); // the error is shown even though the root never ran
        }
        // the window callback (when registered) sizes, titles and shows the window
        if (failing != int(StartupStep::DesktopWindow)) {
            QTRY_VERIFY(window.isVisible());
            QCOMPARE(window.windowTitle(), QStringLiteral("VELDO+"));
            QCOMPARE(window.size(), QSize(900, 650));
            QCOMPARE(window.minimumSize(), QSize(900, 650));
        } else if (rootStarts) {
            QCoreApplication::processEvents();
            QVERIFY(!window.isVisible()); // nothing shows a window whose callback was never registered
        }
        WindowHelper::setMainWindow(nullptr);
    }

    void tabsAreCreatedOnceAndKeepTheirState()
    {
        MainScreen screen;
        screen.resize(900, 602);
        QCOMPARE(screen.currentTab(), 0);
        QList<QWidget*> tabs;
        for (int i = 0; i < 4; ++i) {
            QVERIFY(screen.tabScreen(i));
            tabs << screen.tabScreen(i);
        }
        // a tab that holds state keeps it, and stays the same object, across switches
        auto* field = new QLineEdit(tabs[0]);
        field->setText(QStringLiteral("typed before switching"));
        for (int target : {3, 1, 2, 0}) {
            const QRect item = screen.navBar()->itemRect(target);
            QTest::mouseClick(screen.navBar(), Qt::LeftButton, {}, item.center());
            QCOMPARE(screen.currentTab(), target);
            QCOMPARE(screen.navBar()->currentIndex(), target);
            auto* stack = screen.findChild<QStackedWidget*>(QStringLiteral("tabStack"));
            QCOMPARE(stack->currentWidget(), tabs[target]);
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(screen.tabScreen(i), tabs[i]);
        QCOMPARE(field->text(), QStringLiteral("typed before switching"));
    }

    // A page's notice shows only over that page: Home's Retry notice is hidden on the
    // other tabs and under a pushed page, and shows again, the same notice, with Home.
    void noticeShowsOnlyOverItsPage()
    {
        MainScreen screen;
        screen.resize(900, 602);
        screen.show();
        auto* home = qobject_cast<HomeScreen*>(screen.tabScreen(MainScreen::Tab::Home));
        // offline with nothing stored: Home offers Retry
        QTRY_VERIFY(home->retryNotice());
        QPointer<Notice> notice = home->retryNotice();
        // the pages' notices (the window's own, such as Live TV's offline notice, show
        // over every page and are looked at below)
        const auto shown = [&] {
            int count = 0;
            for (Notice* n : screen.findChildren<Notice*>())
                count += n->isVisible() && n->parentWidget() != &screen ? 1 : 0;
            return count;
        };
        QVERIFY(notice->isVisible());
        QCOMPARE(shown(), 1);
        for (MainScreen::Tab tab : {MainScreen::Tab::Movies, MainScreen::Tab::Series, MainScreen::Tab::LiveTV}) {
            QTest::mouseClick(screen.navBar(), Qt::LeftButton, {}, screen.navBar()->itemRect(int(tab)).center());
            QCOMPARE(screen.currentTab(), int(tab));
            QCOMPARE(shown(), 0);
        }
        QTest::mouseClick(screen.navBar(), Qt::LeftButton, {},
                          screen.navBar()->itemRect(int(MainScreen::Tab::Home)).center());
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(shown(), 1);
        // above the navigation bar, inside Home
        QVERIFY(notice->mapTo(&screen, QPoint(0, notice->height())).y()
                <= screen.navBar()->mapTo(&screen, QPoint()).y());

        screen.navigator()->push(new QWidget);
        QCOMPARE(shown(), 0);
        screen.navigator()->pop();
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(shown(), 1);
    }

    // Live TV loads when the main screen starts: offline, its notice shows over the
    // window while Home is the tab in view, above the navigation bar and above Home's own
    // notice, and it stays in view on every tab.
    void liveTvOfflineNoticeShowsOverEveryTab()
    {
        MainScreen screen;
        screen.resize(900, 602);
        screen.show();
        QCOMPARE(screen.currentTab(), int(MainScreen::Tab::Home));
        QTRY_VERIFY(!Notice::ofWindow(&screen).isEmpty());
        QPointer<Notice> offline = Notice::ofWindow(&screen).first();
        QCOMPARE(offline->text(), QStringLiteral("No internet connection detected on Desktop."));
        QVERIFY(offline->isVisible());
        const auto bottomOf = [&](QWidget* w) { return w->mapTo(&screen, QPoint(0, w->height())).y(); };
        QVERIFY(bottomOf(offline) <= screen.navBar()->mapTo(&screen, QPoint()).y());
        auto* home = qobject_cast<HomeScreen*>(screen.tabScreen(MainScreen::Tab::Home));
        QTRY_VERIFY(home->retryNotice());
        QTRY_VERIFY(bottomOf(offline) <= home->retryNotice()->mapTo(&screen, QPoint()).y());
        for (MainScreen::Tab tab : {MainScreen::Tab::Movies, MainScreen::Tab::Series, MainScreen::Tab::LiveTV}) {
            QTest::mouseClick(screen.navBar(), Qt::LeftButton, {}, screen.navBar()->itemRect(int(tab)).center());
            QVERIFY(offline && offline->isVisible());
            // with Home's notice out of view, it stands right above the navigation bar
            QTRY_COMPARE(bottomOf(offline) + Notice::kMargin, screen.navBar()->mapTo(&screen, QPoint()).y());
        }
        // it leaves after its 4 seconds
        QTRY_VERIFY_WITH_TIMEOUT(!offline, 8000);
    }

    // Home comes with the screen; the three other tabs follow by themselves, right after
    // the first frame or, for a screen never painted, a moment later: none waits for a visit.
    void allTabsStartWithoutBeingVisited_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("never painted") << false;
    }

    void allTabsStartWithoutBeingVisited()
    {
        QFETCH(bool, shown);
        MainScreen screen;
        auto* stack = screen.findChild<QStackedWidget*>(QStringLiteral("tabStack"));
        QVERIFY(qobject_cast<HomeScreen*>(stack->widget(0)));
        if (shown) {
            screen.resize(900, 602);
            screen.show();
        }
        QTRY_COMPARE_WITH_TIMEOUT(stack->count(), 4, 5000);
        QCOMPARE(screen.currentTab(), 0);
        QCOMPARE(stack->currentIndex(), 0);
    }

    void updateOfferAfterFirstFrameAndOnResume()
    {
        MainScreen screen;
        QSignalSpy offers(&screen, &MainScreen::updateOfferConsidered);
        screen.resize(900, 602);
        screen.show();
        QTRY_COMPARE(offers.count(), 1);
        const auto change = [&](Qt::ApplicationState s) {
            QMetaObject::invokeMethod(&screen, "onApplicationStateChanged", Q_ARG(Qt::ApplicationState, s));
        };
        change(Qt::ApplicationActive); // becoming active for the first time is the start itself
        QCOMPARE(offers.count(), 1);
        change(Qt::ApplicationInactive);
        change(Qt::ApplicationHidden);
        QCOMPARE(offers.count(), 1);
        change(Qt::ApplicationActive); // back from the task bar
        QCOMPARE(offers.count(), 2);
        change(Qt::ApplicationActive); // no change, no offer
        QCOMPARE(offers.count(), 2);
    }

    void titleBarButtonColours_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QColor>("hover");
        QTest::addColumn<QColor>("pressed");
        QTest::newRow("minimise") << "minimizeButton" << QColor(0xFF3A3F55) << QColor(0xFF2D3247);
        QTest::newRow("maximise") << "maximizeButton" << QColor(0xFF3A3F55) << QColor(0xFF2D3247);
        QTest::newRow("close") << "closeButton" << QColor(0xFFE50914) << QColor(0xFFB9090B);
    }

    void titleBarButtonColours()
    {
        QFETCH(QString, button);
        QFETCH(QColor, hover);
        QFETCH(QColor, pressed);
        TitleBar bar;
        bar.resize(900, TitleBar::kHeight);
        bar.show();
        auto* b = bar.findChild<TitleBarButton*>(button);
        QVERIFY(b);
        QCOMPARE(b->currentBackground(), QColor(Qt::transparent));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(b, &enter);
        QCOMPARE(b->currentBackground(), hover);
        // the colour is what is painted
        QCOMPARE(b->grab().toImage().pixelColor(2, 2), hover);
        b->setDown(true);
        QCOMPARE(b->currentBackground(), pressed);
        b->setDown(false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b, &leave);
        QCOMPARE(b->currentBackground(), QColor(Qt::transparent));
        QCOMPARE(bar.height(), 48);
    }

    // The title bar's button and the home screen's menu entry open the dialog over the
    // main screen without a nested event loop: each returns while the dialog is open.
    void aboutOpensWithoutWaiting_data()
    {
        QTest::addColumn<bool>("fromHome");
        QTest::newRow("title bar") << false;
        QTest::newRow("home menu") << true;
    }
    void aboutOpensWithoutWaiting()
    {
        QFETCH(bool, fromHome);
        MainScreen screen;
        screen.resize(900, 602);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // should the dialog ever wait in a loop of its own, this ends it and the checks fail
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &screen, [&screen] {
            if (auto* open = screen.findChild<AboutDialog*>())
                open->reject();
        });
        guard.start(5000);
        if (fromHome) {
            auto* home = qobject_cast<HomeScreen*>(screen.tabScreen(MainScreen::Tab::Home));
            QVERIFY(home);
            home->personMenu()->actions().first()->trigger();
        } else {
            screen.titleBar()->aboutButton()->click();
        }
        auto* dialog = screen.findChild<AboutDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(&screen));
        QPointer<AboutDialog> closing(dialog);
        dialog->reject();
        QTRY_VERIFY(!closing);
    }

    void aboutDialogShowsTheDeploymentTexts()
    {
        AboutDialog dialog;
        const auto text = [&](const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name))->text(); };
        QCOMPARE(text("aboutName"), QStringLiteral("VELDO+"));
        QCOMPARE(text("aboutVersion"), QStringLiteral("Version 9.8.7+6"));
        QCOMPARE(text("aboutCopyright"), QStringLiteral("(c) 2026 Test Maker"));
        QCOMPARE(text("aboutPublisher"), QStringLiteral("Publisher: Quellmark"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("aboutPublisher"))->font().bold());
        QCOMPARE(text("aboutEmail"), QStringLiteral("hello@example.org"));
        QCOMPARE(text("aboutWebPage"), QStringLiteral("https://example.org/veldo"));
        QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("licensesButton")));
        // the icon is 50 x 50 and round: corners transparent, centre drawn
        const QImage icon = AboutDialog::roundIcon(50).toImage();
        QCOMPARE(icon.size(), QSize(50, 50));
        QCOMPARE(icon.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(icon.pixelColor(48, 48).alpha(), 0);
        QCOMPARE(icon.pixelColor(25, 25).alpha(), 255);
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
