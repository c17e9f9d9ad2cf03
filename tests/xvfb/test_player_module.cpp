// The player library loaded at run time, as the app does it: this program links the app
// library only. The start of the application maps no web engine and makes no OpenGL
// context; the first player page loads the library, with the web engine's shared OpenGL
// context set up and no complaint from the engine or Qt, and plays its page in the same X
// window, which keeps the keyboard: real X keys reach the page, also with the web page
// focused (Esc goes back); a page the library does not offer, or offers with other
// arguments, opens nothing and says why.

#include "main.h"
#include "platform/settings.h"
#include "screens/player_args.h"
#include "screens/player_module.h"
#include "support/x_input.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
bool mapped(const char* library)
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
        // marked for shared contexts from the start, but no context made yet
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(!QOpenGLContext::globalShareContext() || !QOpenGLContext::globalShareContext()->isValid());
        m_base = m_f->show(new QWidget, QSize(1000, 700));
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window()));
        m_f->window()->activateWindow();
        QTRY_COMPARE(xinput::focus(), qulonglong(m_f->window()->winId()));
    }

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
        QWidget* page = PlayerModule::open("PlayerScreen", m_base, std::move(args), &error);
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
                 QString::number(inView.x()), QString::number(inView.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
        QPointer<QWidget> closing(page);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), 10000);
        QCOMPARE(m_f->window()->winId(), window);
    }

    void unknownPagesOpenNothing_data()
    {
        QTest::addColumn<QByteArray>("screen");
        QTest::addColumn<bool>("otherArguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not offered") << QByteArray("NoSuchScreen") << false
                                     << QStringLiteral("the player library offers no NoSuchScreen");
        QTest::newRow("other arguments") << QByteArray("PlayerScreen") << true
                                         << QStringLiteral("the player library's PlayerScreen takes other arguments");
    }

    void unknownPagesOpenNothing()
    {
        QFETCH(QByteArray, screen);
        QFETCH(bool, otherArguments);
        QFETCH(QString, reason);
        LogCapture log;
        const int depth = m_f->navigator()->depth();
        QString error;
        QWidget* page = otherArguments ? PlayerModule::open(screen.constData(), m_base, QStringLiteral("a url"), &error)
                                       : PlayerModule::open(screen.constData(), m_base, PlayerArgs{}, &error);
        QCOMPARE(page, nullptr);
        QCOMPARE(error, reason);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("Cannot open the player: ") + reason});
        QCOMPARE(m_f->navigator()->depth(), depth);
    }

    void cleanupTestCase()
    {
        m_f.reset();
    }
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
