// The player library loaded at run time, as the app does it: this program links the app
// library only. The start of the application maps no web engine and makes no OpenGL
// context; the first player page loads the library, with the web engine's shared OpenGL
// context set up and no complaint from the engine or Qt, and plays its page in the same X
// window, which keeps the keyboard: real X keys reach the page, also with the web page
// focused (Esc goes back). The DASH player opens through the same plug-in. A library that
// is not there, is no plug-in or is a plug-in of another interface opens nothing, says why
// and leaves the web engine unloaded.

#include "main.h"
#include "platform/settings.h"
#include "screens/player_args.h"
#include "screens/player_module.h"
#include "screens/web_player_plugin_interface.h"
#include "support/x_input.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QOpenGLContext>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
bool mapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

QStringList& warnings()
{
    static QStringList list;
    return list;
}

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings() << text;
}

using xinput::xdotool;
} // namespace

class TestPlayerModule : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> m_f;
    QWidget* m_base = nullptr;

private slots:
    void initTestCase()
    {
        m_f = std::make_unique<ScreenFixture>();
        m_f->routeCatalogue();
        {
            auto app = std::make_unique<MyApp>();
            app->resize(900, 650);
            app->show();
            QVERIFY(QTest::qWaitForWindowExposed(app.get()));
            QCoreApplication::processEvents();
        }
        QVERIFY(!PlayerModule::isLoaded());
        QVERIFY(!mapped("libQt6WebEngineCore"));
        QVERIFY(!mapped("libveldo_players"));
        QVERIFY(!mapped("libQt6WebEngineWidgets"));
        // marked for shared contexts from the start, but no context made yet
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(!QOpenGLContext::globalShareContext() || !QOpenGLContext::globalShareContext()->isValid());
        m_base = m_f->show(new QWidget, QSize(1000, 700));
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window()));
        m_f->window()->activateWindow();
        QTRY_COMPARE(xinput::focus(), qulonglong(m_f->window()->winId()));
    }

    void libraryThatIsNoWebPlayerPluginOpensNothing_data()
    {
        QTest::addColumn<QString>("file");   // copied as the library, when there is one
        QTest::addColumn<QString>("reason"); // %1: the library's path
        QTest::addColumn<bool>("whole");     // the whole reason, else Qt's words in it
        QTest::newRow("no library") << QString() << QStringLiteral("%1: no such library") << true;
        QTest::newRow("not a plug-in") << QStringLiteral(VELDO_CORE_LIBRARY)
                                       << QStringLiteral("'%1' is not a Qt plugin (metadata not found)") << false;
        QTest::newRow("not a library") << QStringLiteral(VELDO_SOURCE_DIR "/README.md")
                                       << QStringLiteral("'%1' is not a valid ELF object") << false;
        QTest::newRow("older interface") << QStringLiteral(VELDO_OLDER_PLAYER_PLUGIN)
                                         << QStringLiteral(
                                                "%1 is not a web player plug-in "
                                                "(app.veldo.WebPlayerPlugin/0.9, not " WebPlayerPluginInterface_iid ")")
                                         << true;
    }

    void libraryThatIsNoWebPlayerPluginOpensNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(bool, whole);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString library = dir.filePath(QStringLiteral("veldo_players"));
        if (!file.isEmpty()) {
            library = dir.filePath(QStringLiteral("libveldo_players.so"));
            QVERIFY(QFile::copy(file, library));
            library = QFileInfo(library).canonicalFilePath();
        }
        PlayerModule::setFolders({dir.path()});
        LogCapture log;
        const int depth = m_f->navigator()->depth();
        QString error;
        PlayerArgs args;
        args.url = m_f->server.url(QStringLiteral("/embed"));
        QCOMPARE(PlayerModule::openPlayer(m_base, std::move(args), &error), nullptr);
        const QString prefix = QStringLiteral("the player library could not be loaded (");
        QVERIFY2(error.startsWith(prefix) && error.endsWith(QLatin1Char(')')), qPrintable(error));
        if (whole)
            QCOMPARE(error, prefix + reason.arg(library) + QLatin1Char(')'));
        else
            QVERIFY2(error.contains(reason.arg(library)), qPrintable(error));
        QCOMPARE(PlayerModule::openShakaPlayer(m_base, ShakaArgs{QStringLiteral("http://127.0.0.1:9/a.mpd"), {}, {}}),
                 nullptr);
        QCOMPARE(log.lines(), QStringList(2, QStringLiteral("Cannot open the player: ") + error));
        QCOMPARE(m_f->navigator()->depth(), depth);
        QVERIFY(!PlayerModule::isLoaded());
        QVERIFY(!mapped("libQt6WebEngineCore"));
        QVERIFY(!mapped(VELDO_PLAYERS_LIBRARY)); // (a plug-in's file, once loaded, stays mapped)
    }

    void cleanup() { PlayerModule::setFolders({}); }

    void firstPlayerLoadsTheLibraryAndPlays()
    {
        m_f->server.route(QStringLiteral("/embed"),
                          CannedReply::html("<html><body><p id=\"x\">an embed page</p></body></html>"));
        warnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        const WId window = m_f->window()->winId();
        PlayerArgs args;
        args.url = m_f->server.url(QStringLiteral("/embed"));
        args.title = QStringLiteral("A Title");
        QString error;
        QWidget* page = PlayerModule::openPlayer(m_base, std::move(args), &error);
        QVERIFY2(page, qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(page->objectName(), QStringLiteral("playerScreen"));
        QCOMPARE(m_f->navigator()->top(), page);
        QVERIFY(PlayerModule::isLoaded());
        QVERIFY(mapped("libQt6WebEngineCore"));
        // the engine's shared context exists before any web view
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(QOpenGLContext::globalShareContext() && QOpenGLContext::globalShareContext()->isValid());

        QObject* player = nullptr;
        for (QObject* child : page->findChildren<QObject*>())
            if (QByteArray(child->metaObject()->className()) == "TitlePlayerScreen")
                player = child;
        QVERIFY(player);
        QSignalSpy ran(player, SIGNAL(pageScriptRan(QUrl)));
        QVERIFY(ran.wait(30000));
        QCOMPARE(ran.first().first().toUrl().path(), QStringLiteral("/embed"));
        qInstallMessageHandler(previous);
        for (const QString& w : warnings()) {
            QVERIFY2(!w.contains(QLatin1String("initialized from a plugin")), qPrintable(w));
            QVERIFY2(!w.contains(QLatin1String("WebEngineContext used before")), qPrintable(w));
            QVERIFY2(!w.contains(QLatin1String("must be set before QCoreApplication")), qPrintable(w));
        }

        // the same X window, and it keeps the keyboard: the page has it
        QCOMPARE(m_f->window()->winId(), window);
        QCOMPARE(xinput::focus(), qulonglong(window));
        QVERIFY(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()));

        // a real click into the web page gives it the focus (the engine's own widget), and a
        // real Esc from there still goes back
        QWidget* view = nullptr;
        for (QWidget* child : page->findChildren<QWidget*>())
            if (child->inherits("QWebEngineView") && child->isVisible())
                view = child;
        QVERIFY(view);
        const QPoint inView = view->mapTo(m_f->window(), view->rect().center());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                 QString::number(inView.x()), QString::number(inView.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        QTRY_VERIFY(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
        QPointer<QWidget> closing(page);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), 10000);
        QCOMPARE(m_f->window()->winId(), window);
    }

    void dashPlayerOpensThroughTheSamePlugin()
    {
        WebPlayerPluginInterface* plugin = PlayerModule::plugin();
        QVERIFY(plugin);
        QString error;
        QWidget* page = PlayerModule::openShakaPlayer(
            m_base, ShakaArgs{m_f->server.url(QStringLiteral("/none.mpd")), QStringLiteral("A Channel"), {}}, &error);
        QVERIFY2(page, qPrintable(error));
        QCOMPARE(page->objectName(), QStringLiteral("shakaPlayerScreen"));
        QCOMPARE(m_f->navigator()->top(), page);
        QCOMPARE(PlayerModule::plugin(), plugin);
        QPointer<QWidget> closing(page);
        m_f->navigator()->pop();
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), 10000);
    }

    void cleanupTestCase() { m_f.reset(); }
};

// The web engine's Chromium frees some objects through a base of another size and keeps
// objects until the process ends: neither is the app's (as for the web player's tests).
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    // no session bus: the engine would otherwise fork dbus-launch from a process full of threads
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    TestPlayerModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_player_module.moc"
