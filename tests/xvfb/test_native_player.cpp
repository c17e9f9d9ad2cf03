// The native stream player against real libmpv under Xvfb, with streams from the demo
// services over loopback: playback and its request headers, the failure panel for each
// kind of broken stream, the DASH hint, the overlay's timing and taps, leaving (once, also
// under a double back request), full screen, closing mid-open, and the wake lock against a
// private session bus.

#include "demo_media.h"
#include "demo_services.h"
#include "demo_test_streams.h"
#include "main.h"
#include "playback/mpv_video_view.h"
#include "platform/preferences.h"
#include "playback/wake_lock.h"
#include "screens/native_player_screen.h"
#include "widgets/failure_panel.h"
#include "support/x_input.h"
#include "support/fixture_server.h"
#include "support/hostile_live.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QUdpSocket>

#include <sys/inotify.h>
#include <unistd.h>

// The desktop's screen saver on the private session bus: counts what it is asked.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int inhibits = 0;
    QList<uint> released;
    uint lastCookie = 0;
public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason)
    {
        Q_UNUSED(application);
        Q_UNUSED(reason);
        ++inhibits;
        lastCookie = 1000 + uint(inhibits);
        return lastCookie;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { released << cookie; }
};

namespace {
QProcess* g_bus = nullptr;
QString g_busAddress;

// A session bus of this test only (the wake lock is tried against it).
void startPrivateBus()
{
    g_bus = new QProcess;
    g_bus->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (g_bus->waitForStarted(5000) && g_bus->waitForReadyRead(5000))
        g_busAddress = QString::fromUtf8(g_bus->readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.isEmpty() ? QByteArray("disabled:") : g_busAddress.toUtf8());
}

void stopPrivateBus()
{
    if (!g_bus)
        return;
    g_bus->terminate();
    g_bus->waitForFinished(3000);
    delete g_bus;
    g_bus = nullptr;
}

// Whether a file is opened (by anyone in the system) from now on.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool isWatching() const { return m_fd >= 0 && m_watch >= 0; }
    bool opened()
    {
        char events[4096];
        while (m_fd >= 0 && ::read(m_fd, events, sizeof events) > 0)
            m_opened = true;
        return m_opened;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    bool m_opened = false;
};

// The sockets of this machine bound to a local port, from /proc/net: udp (any state) or
// tcp listening.
bool portInUse(const char* table, quint16 port, bool listeningOnly)
{
    for (const char* suffix : {"", "6"}) {
        QFile f(QStringLiteral("/proc/net/%1%2").arg(QLatin1String(table), QLatin1String(suffix)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine(); // header
        while (!f.atEnd()) {
            const QList<QByteArray> fields = f.readLine().simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray local = fields.at(1);
            bool ok = false;
            const uint localPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
            if (ok && localPort == port && (!listeningOnly || fields.at(3) == "0A"))
                return true;
        }
    }
    return false;
}

// A port no UDP socket and no TCP listener of this machine uses now.
quint16 freePort()
{
    for (;;) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::Any, 0))
            return 0;
        const quint16 port = tcp.serverPort();
        tcp.close();
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::Any, port))
            continue;
        udp.close();
        if (!portInUse("udp", port, false) && !portInUse("tcp", port, true))
            return port;
    }
}

// A loopback HTTP server of one answer, written as it stands: "404 <reason>" with an empty body.
class RawAnswerServer : public QTcpServer {
public:
    explicit RawAnswerServer(QByteArray answer) : m_answer(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray got = socket->property("got").toByteArray() + socket->readAll();
                    socket->setProperty("got", got);
                    if (!got.contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray m_answer;
};

// What must not happen while a hostile address is tried.
enum class Effect {
    FileWritten,  // the file appears
    FileOpened,   // the file is opened
    UdpBound,     // a UDP socket on the port
    TcpListening, // a TCP listener on the port
    Requested,    // the loopback server receives a request for the path
};

// The state a player is closed in.
enum class Stage { Waiting, Loading, Playing };

struct Access;

using xinput::xdotool;
} // namespace

Q_DECLARE_METATYPE(Effect)
Q_DECLARE_METATYPE(Stage)

struct NativePlayerTestAccess {
    static QWidget* failurePanel(NativePlayerScreen* s) { return s->m_failurePanel; }
    static QLabel* failureMessage(NativePlayerScreen* s)
    {
        return s->m_failure->findChild<QLabel*>(QStringLiteral("nativePlayerFailureMessage"));
    }
    static QPushButton* goBack(NativePlayerScreen* s) { return s->m_failure->goBackButton(); }
    static FailurePanel* failure(NativePlayerScreen* s) { return s->m_failure; }
    static QWidget* spinner(NativePlayerScreen* s) { return reinterpret_cast<QWidget*>(s->m_spinner); }
    static QToolButton* back(NativePlayerScreen* s) { return s->m_backButton; }
    static QToolButton* playPause(NativePlayerScreen* s) { return s->m_playPauseButton; }
    static QSlider* seekBar(NativePlayerScreen* s) { return s->m_seekBar; }
    static QToolButton* tracks(NativePlayerScreen* s) { return s->m_tracksButton; }
    static QToolButton* quality(NativePlayerScreen* s) { return s->m_qualityButton; }
    static QWidget* topBar(NativePlayerScreen* s) { return s->m_topBar; }
    static QWidget* stage(NativePlayerScreen* s) { return s->m_stage; }
    static bool wakeLockActive(NativePlayerScreen* s) { return s->m_wakeLock->isActive(); }
    static bool wakeLockHeld(NativePlayerScreen* s) { return s->m_wakeLock->isHeld(); }
};
using A = NativePlayerTestAccess;

class TestNativePlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> m_f;
    QWidget* m_base = nullptr;
    std::unique_ptr<DemoServices> m_demo;
    std::unique_ptr<FixtureServer> m_server; // hostile lists and the requests that reach it
    QTemporaryDir m_mediaDir;
    QNetworkAccessManager m_nam;
    FakeScreenSaver m_screenSaver;
    bool m_busServed = false;

    Navigator* nav() const { return m_f->navigator(); }
    QString url(const QString& path) const { return m_demo->baseUrl() + path; }
    QString liveUrl() const { return url(QStringLiteral("/live/hls/capital-desk/index.m3u8")); }
    QString m_variant; // the demo media of the live channel

    NativePlayerScreen* open(const QString& address, const StreamHeaders& headers = {})
    {
        auto* screen = NativePlayerScreen::open(m_base, address, QStringLiteral("Capital Desk"), headers);
        if (screen)
            screen->activateWindow();
        return screen;
    }

    static bool allBlack(const QImage& image)
    {
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (qGray(image.pixel(x, y)) > 40)
                    return false;
        return true;
    }

    QJsonObject headerReport()
    {
        QNetworkReply* reply = m_nam.get(QNetworkRequest(QUrl(url(QStringLiteral("/live/report/headers")))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(5000);
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return o;
    }

    // Waits until the stream plays and its first picture is on screen.
    static bool waitPlaying(NativePlayerScreen* s)
    {
        return QTest::qWaitFor([s] { return s->videoView()->isPlaying() && s->videoView()->hasDrawnFrame(); }, 30000);
    }

    // Closes whatever player is still open and waits until it is gone.
    void closeAll()
    {
        while (nav() && nav()->depth() > 1) {
            QPointer<QWidget> top = nav()->top();
            nav()->pop();
            QTRY_VERIFY(!top);
        }
    }

private slots:
    void initTestCase()
    {
        m_demo = std::make_unique<DemoServices>();
        m_demo->setMediaDir(m_mediaDir.filePath(QStringLiteral("demo")));
        QVERIFY(m_demo->listen());
        QString& variant = m_variant;
        for (const DemoServices::LiveChannel& c : m_demo->liveChannels())
            if (c.slug == QLatin1String("capital-desk"))
                variant = c.variant;
        m_demo->media().ensure(variant);
        m_demo->media().ensure(QStringLiteral("hls-languages"));
        m_demo->media().ensure(QStringLiteral("hls-ladder"));
        QVERIFY(QTest::qWaitFor([&] { return m_demo->media().state(variant) == DemoMedia::State::Ready; }, 240000));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_demo->media().state(QStringLiteral("hls-languages")) == DemoMedia::State::Ready; }, 240000));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_demo->media().state(QStringLiteral("hls-ladder")) == DemoMedia::State::Ready; }, 240000));
        NativePlayerScreen::setOpenTimeoutMs(3000);
        m_server = std::make_unique<FixtureServer>();

        if (!g_busAddress.isEmpty()) {
            QDBusConnection service = QDBusConnection::connectToBus(g_busAddress, QStringLiteral("screensaver"));
            m_busServed = service.isConnected()
                          && service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_screenSaver,
                                                    QDBusConnection::ExportScriptableSlots)
                          && service.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
        }
    }

    void init()
    {
        NativePlayerScreen::setHideCheckIntervalMs(5000);
        m_f = std::make_unique<ScreenFixture>();
        m_f->env.setSettings(
            {{QStringLiteral("native_player/user_agent"), QStringLiteral("TestAgent/2.0 (X11, like Gecko)")},
             {QStringLiteral("native_player/referer"), m_demo->baseUrl() + QStringLiteral("/")},
             {QStringLiteral("native_player/requested_with"), QStringLiteral("com.veldoplus.test")}});
        m_base = m_f->show(new QWidget, QSize(960, 600));
    }

    void cleanup()
    {
        closeAll();
        // the store goes with the fixture: the choices written first
        QTRY_VERIFY(!NativePlayerScreen::writingPreferences());
        m_f.reset();
    }

    void cleanupTestCase()
    {
        m_demo.reset();
        m_server.reset();
    }

    // Addresses a hostile playlist could carry. Those that are not a network stream read as
    // a client are refused before a player is made (the panel says so at once, no mpv
    // handle exists) and by the video view itself; for those that are, mpv and FFmpeg are
    // kept to network protocols. In every case the effect the address is after never
    // happens: no file written or opened, no port bound, no request to the loopback server.
    void hostileAddresses_data()
    {
        QTest::addColumn<QString>("address"); // {dir}: a folder of this case; {port}: a free port; {server}: loopback
        QTest::addColumn<QString>("refused"); // the panel's text starts with it; empty: a stream address
        QTest::addColumn<Effect>("effect");
        QTest::addColumn<QString>("target"); // the file in {dir}, or the server's path
        const QString no = QStringLiteral("This address cannot be played: ");
        QTest::newRow("filter graph printing to a file") << "av://lavfi:testsrc=d=1,metadata=mode=add:key=x:value=echo "
                                                            "HELLO,metadata=mode=print:file={dir}/written.sh"
                                                         << no + "av" << Effect::FileWritten << "written.sh";
        QTest::newRow("file") << "file://{dir}/clip.ts" << no + "file" << Effect::FileOpened << "clip.ts";
        QTest::newRow("FILE upper case") << "FILE://{dir}/clip.ts" << no + "file" << Effect::FileOpened << "clip.ts";
        QTest::newRow("edl") << "edl://{dir}/clip.ts" << no + "edl" << Effect::FileOpened << "clip.ts";
        QTest::newRow("filter graph reading a file")
            << "av://lavfi:movie={dir}/clip.ts" << no + "av" << Effect::FileOpened << "clip.ts";
        QTest::newRow("bare relative path") << "clip.ts" << no + "no scheme" << Effect::FileOpened << "clip.ts";
        QTest::newRow("local HLS list with loopback segments")
            << "file://{dir}/local.m3u8" << no + "file" << Effect::Requested << "/segment0.ts";
        QTest::newRow("local HLS list with local segments")
            << "file://{dir}/local-segments.m3u8" << no + "file" << Effect::FileOpened << "clip.ts";
        QTest::newRow("udp unicast") << "udp://127.0.0.1:{port}" << no + "udp" << Effect::UdpBound << "";
        QTest::newRow("udp on every address") << "udp://@:{port}" << no + "udp" << Effect::UdpBound << "";
        QTest::newRow("rtp unicast") << "rtp://127.0.0.1:{port}" << no + "rtp" << Effect::UdpBound << "";
        QTest::newRow("srt listener") << "srt://127.0.0.1:{port}?mode=listener" << no + "srt" << Effect::UdpBound << "";
        QTest::newRow("tcp listener named like HLS")
            << "tcp://127.0.0.1:{port}?listen=1&x=.m3u8" << no + "tcp" << Effect::TcpListening << "";
        QTest::newRow("http asking to listen")
            << "{server}/hostile/live.m3u8?listen=1" << no + "http" << Effect::Requested << "/hostile/live.m3u8";
        // stream addresses whose content names what is not a stream
        QTest::newRow("remote HLS list with local segments") << "{server}/hostile/file-segments.m3u8"
                                                             << "" << Effect::FileOpened << "clip.ts";
        QTest::newRow("remote playlist of local files and filters") << "{server}/hostile/entries.m3u"
                                                                    << "" << Effect::FileOpened << "clip.ts";
        QTest::newRow("remote edit list of a local file") << "{server}/hostile/list.edl"
                                                          << "" << Effect::FileOpened << "clip.ts";
    }
    void hostileAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, refused);
        QFETCH(Effect, effect);
        QFETCH(QString, target);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const quint16 port = freePort();
        QVERIFY(port != 0);
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("{dir}"), dir.path())
                .replace(QLatin1String("{port}"), QString::number(port))
                .replace(QLatin1String("{server}"), m_server->baseUrl());
        };
        address = fill(address);
        // the case's files: a transport stream, local HLS lists naming it and loopback segments
        {
            QFile clip(dir.filePath(QStringLiteral("clip.ts")));
            QVERIFY(clip.open(QIODevice::WriteOnly));
            clip.write(QByteArray(188 * 64, '\x47'));
            QFile local(dir.filePath(QStringLiteral("local-segments.m3u8")));
            QVERIFY(local.open(QIODevice::WriteOnly));
            local.write(
                fill(QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                    "#EXTINF:2.0,\nfile://{dir}/clip.ts\n#EXT-X-ENDLIST\n"))
                    .toUtf8());
            QFile list(dir.filePath(QStringLiteral("local.m3u8")));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(
                fill(QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                    "#EXTINF:2.0,\n{server}/segment0.ts\n#EXTINF:2.0,\n{server}/segment0.ts\n"
                                    "#EXT-X-ENDLIST\n"))
                    .toUtf8());
        }
        m_server->route(
            QStringLiteral("/hostile/file-segments.m3u8"),
            CannedReply::html(fill(QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                                                  "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\nfile://{dir}/clip.ts\n"
                                                  "#EXTINF:2.0,\nfile://{dir}/clip.ts\n"))
                                  .toUtf8()));
        m_server->route(QStringLiteral("/hostile/entries.m3u"),
                        CannedReply::html(fill(QStringLiteral("#EXTM3U\n#EXTINF:-1,a\nfile://{dir}/clip.ts\n"
                                                              "#EXTINF:-1,b\n{dir}/clip.ts\n#EXTINF:-1,c\n"
                                                              "av://lavfi:movie={dir}/clip.ts\n"))
                                              .toUtf8()));
        m_server->route(QStringLiteral("/hostile/list.edl"),
                        CannedReply::html(fill(QStringLiteral("# mpv EDL v0\n{dir}/clip.ts\n")).toUtf8()));
        m_server->clearRequests();
        // a relative address names a file of the working folder
        const QString workingFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });

        const QString targetFile = dir.filePath(target);
        std::optional<OpenWatch> openWatch;
        if (effect == Effect::FileOpened) {
            openWatch.emplace(targetFile);
            QVERIFY(openWatch->isWatching());
        }
        const auto happened = [&] {
            switch (effect) {
            case Effect::FileWritten: return QFileInfo::exists(targetFile);
            case Effect::FileOpened: return openWatch->opened();
            case Effect::UdpBound: return portInUse("udp", port, false);
            case Effect::TcpListening: return portInUse("tcp", port, true);
            case Effect::Requested: return !m_server->requestsTo(target).isEmpty();
            }
            return false;
        };
        // watches for `ms` (the time a player takes to get the address to mpv and mpv to act
        // on it, many times over): true when the effect was seen
        const auto seenWithin = [&](int ms) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < ms) {
                if (happened())
                    return true;
                QTest::qWait(20);
            }
            return happened();
        };

        NativePlayerScreen* s = open(address);
        QVERIFY(s);
        if (!refused.isEmpty()) {
            // refused at once, before any player exists
            const bool shownAtOnce = s->hasError() && A::failurePanel(s)->isVisible();
            QVERIFY(!seenWithin(2000));
            QVERIFY(shownAtOnce);
            QVERIFY2(s->errorMessage()->startsWith(refused), qPrintable(*s->errorMessage()));
            QCOMPARE(A::failureMessage(s)->text(), *s->errorMessage());
            QVERIFY(!s->videoView()->isCreated());
            // the video view refuses it too, whoever asks
            MpvVideoView view;
            view.create();
            const QString failure = failureText(view.open(address, {}));
            QVERIFY(!seenWithin(1500));
            QVERIFY2(failure.startsWith(QStringLiteral("Exception: ") + refused), qPrintable(failure));
        } else {
            // mpv tries the stream and fails without touching what it names
            QTRY_VERIFY_WITH_TIMEOUT(A::failurePanel(s)->isVisible() || happened(), 15000);
            QVERIFY(!seenWithin(1000));
            QVERIFY(A::failurePanel(s)->isVisible());
        }
        if (effect == Effect::TcpListening) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(!probe.waitForConnected(1000));
        }
    }

    // A channel opened with a real click of the mouse, twice: the window stays the same X
    // window (the first video view does not make it again) and keeps the keyboard, and a
    // real Esc, once the picture shows, goes back.
    void openedWithTheMouseTakesTheKeys()
    {
        auto* card = new QPushButton(QStringLiteral("Capital Desk"), m_base);
        card->setGeometry(20, 20, 200, 60);
        card->show();
        connect(card, &QPushButton::clicked, this,
                [this] { NativePlayerScreen::open(m_base, liveUrl(), QStringLiteral("Capital Desk"), {}); });
        m_f->window()->activateWindow();
        const WId window = m_f->window()->winId();
        QTRY_COMPARE(xinput::focus(), qulonglong(window));
        const QPoint onCard = card->mapTo(m_f->window(), card->rect().center());
        for (int round = 0; round < 2; ++round) {
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                     QString::number(onCard.x()), QString::number(onCard.y()), QStringLiteral("click"),
                     QStringLiteral("1")});
            QTRY_COMPARE(nav()->depth(), 2);
            auto* screen = qobject_cast<NativePlayerScreen*>(nav()->top());
            QVERIFY(screen);
            QVERIFY(waitPlaying(screen));
            QCOMPARE(m_f->window()->winId(), window);
            QCOMPARE(xinput::focus(), qulonglong(window));
            QVERIFY(QApplication::focusWidget() && screen->isAncestorOf(QApplication::focusWidget()));
            QPointer<QWidget> closing(screen);
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), 10000);
            QCOMPARE(nav()->depth(), 1);
        }
    }

    // A live HLS stream plays: the picture is drawn, the position advances, the server saw
    // the three headers, nothing failed, the seek bar of a live stream is empty, an error
    // reported while playing changes nothing, and the display is kept awake.
    void playsHlsAndSendsTheHeaders()
    {
        LogCapture log;
        NativePlayerScreen* s = open(liveUrl(), {{"X-Requested-With", "com.veldoplus.channel"}});
        QVERIFY(s);
        // opening: spinner (nothing reported yet), the pause symbol, an empty seek bar with its
        // thumb at the start
        QVERIFY(A::spinner(s)->isVisible());
        QCOMPARE(A::playPause(s)->accessibleName(), QStringLiteral("Pause"));
        QCOMPARE(A::seekBar(s)->maximum(), 0);
        QCOMPARE(A::seekBar(s)->value(), 0);
        QVERIFY(waitPlaying(s));
        QTRY_VERIFY(!A::spinner(s)->isVisible());
        const qint64 start = s->videoView()->positionMs();
        QTRY_VERIFY_WITH_TIMEOUT(s->videoView()->positionMs() > start + 500, 10000);
        QVERIFY(!allBlack(s->videoView()->grabFramebuffer()));

        const QJsonObject report = headerReport();
        QCOMPARE(report.value("user_agent").toString(), QStringLiteral("TestAgent/2.0 (X11, like Gecko)"));
        QCOMPARE(report.value("referer").toString(), m_demo->baseUrl() + QStringLiteral("/"));
        QCOMPARE(report.value("requested_with").toString(),
                 QStringLiteral("com.veldoplus.channel")); // the channel's own

        QVERIFY(!s->hasError());
        QVERIFY(!A::failurePanel(s)->isVisible());
        // mpv reports the live window as the duration; the position rests inside the bar
        QVERIFY(A::seekBar(s)->value() <= A::seekBar(s)->maximum());

        emit s->videoView()->errorMessage(QStringLiteral("demuxer: a segment failed"));
        QVERIFY(log.lines().contains(QStringLiteral("mpv: demuxer: a segment failed")));
        QVERIFY(!s->hasError());
        QVERIFY(!s->errorMessage());
        QVERIFY(!A::failurePanel(s)->isVisible());

        QVERIFY(A::wakeLockActive(s));
        if (m_busServed)
            QTRY_VERIFY(A::wakeLockHeld(s));

        // Space pauses (the play symbol shows, the lock is let go) and plays again
        QTest::keyClick(A::stage(s), Qt::Key_Space);
        QTRY_VERIFY(!s->videoView()->isPlaying());
        QCOMPARE(A::playPause(s)->accessibleName(), QStringLiteral("Play"));
        QVERIFY(!A::wakeLockActive(s));
        QTest::keyClick(A::stage(s), Qt::Key_Space);
        QTRY_VERIFY(s->videoView()->isPlaying());
        // M mutes, Down lowers the volume by 5
        QTest::keyClick(A::stage(s), Qt::Key_M);
        QTRY_VERIFY(s->videoView()->isMuted());
        QTest::keyClick(A::stage(s), Qt::Key_Down);
        QTRY_COMPARE(s->videoView()->volume(), 95);
        QVERIFY(log.lines().filter(QStringLiteral("Failed to initialize player")).isEmpty());
    }

    // A stream of sound only (one sound list of the demo's stream of languages) counts as
    // started once its sound plays: no picture ever comes, the spinner goes, and it plays on
    // past the limit for a first picture (3 s here) without the failure panel.
    void playsSoundOnly()
    {
        NativePlayerScreen* s = open(url(QStringLiteral("/live/test/languages/list_English.m3u8")));
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(s->videoView()->isPlaying(), 15000);
        QTRY_VERIFY(!A::spinner(s)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(s->videoView()->positionMs() > 4000, 15000);
        QVERIFY(s->videoView()->isPlaying());
        QVERIFY(!s->videoView()->hasDrawnFrame());
        QVERIFY(!s->hasError());
        QVERIFY(!A::failurePanel(s)->isVisible());
    }

    // Each broken stream ends in the failure panel with its message; the empty address
    // does so after the 500 ms wait, without any request, and its overlay stays.
    void failingStreams_data()
    {
        QTest::addColumn<QString>("path");    // empty: an empty address
        QTest::addColumn<QString>("message"); // the panel's text starts with it
        QTest::addColumn<QString>("logLine"); // a line the log must hold (prefix)
        QTest::newRow("empty address") << QString() << "Exception: Stream URL is empty"
                                       << "Failed to initialize player: Exception: Stream URL is empty";
        QTest::newRow("404") << "/live/test/missing/index.m3u8"
                             << "Loading failed (ffmpeg: http: HTTP error 404 Not Found)"
                             << "mpv: Loading failed (ffmpeg: http: HTTP error 404 Not Found)";
        QTest::newRow("never answers") << "/live/test/silent/index.m3u8"
                                       << ""
                                       << "mpv: ";
        QTest::newRow("unreadable bytes") << "/live/test/garbage/index.m3u8"
                                          << "Unrecognized file format"
                                          << "mpv: Unrecognized file format";
        QTest::newRow("unreadable DASH address") << "/live/test/garbage/manifest.mpd"
                                                 << "Format not supported by native player. Use Shaka Player instead."
                                                 << "mpv: Unrecognized file format";
    }
    void failingStreams()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        NativePlayerScreen::setHideCheckIntervalMs(200);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        NativePlayerScreen* s = open(path.isEmpty() ? QString() : url(path));
        QVERIFY(s);
        QVERIFY(!s->hasError());
        // the limit for a silent stream is the open limit (3 s here), plus mpv's way out
        QTRY_VERIFY_WITH_TIMEOUT(A::failurePanel(s)->isVisible(), 15000);
        if (path.isEmpty())
            QVERIFY(clock.elapsed() >= 500);
        QVERIFY(s->hasError());
        QVERIFY(s->errorMessage());
        QVERIFY2(s->errorMessage()->startsWith(message), qPrintable(*s->errorMessage()));
        QCOMPARE(A::failureMessage(s)->text(), *s->errorMessage());
        QVERIFY(A::failureMessage(s)->isVisible());
        QVERIFY(!A::spinner(s)->isVisible());
        QVERIFY2(!log.lines().filter(QRegularExpression("^" + QRegularExpression::escape(logLine))).isEmpty(),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(!s->videoView()->isPlaying());
        if (path.isEmpty()) {
            // no hide check runs after a failed start: the overlay stays over the panel
            QTest::qWait(500);
            QVERIFY(s->controlsShown());
            QVERIFY(A::topBar(s)->isVisible());
        }
        // "Go Back" closes at once
        QPointer<NativePlayerScreen> guard(s);
        QSignalSpy closed(s, &NativePlayerScreen::closed);
        QTest::mouseClick(A::goBack(s), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(nav()->depth(), 1);
        QTRY_VERIFY(!guard);
    }

    // Live streams that go wrong after they began: each ends in a picture that moves or in
    // the failure panel (the limits shortened: 3 s to open, 1.5 s of waiting for data, a
    // reconnect window of 8 s, 20 s for the stream that pauses 10 s). A stream that stopped
    // after its first picture says "Reconnecting…" first; one that comes back plays on.
    void hostileLiveStreams_data()
    {
        QTest::addColumn<Hostile>("behaviour");
        QTest::addColumn<int>("windowMs");
        QTest::addColumn<QString>("ending"); // the panel's text matches it; empty: it plays on
        QTest::addColumn<bool>("reconnects");
        QTest::addColumn<bool>("once"); // reconnecting once only, ended by the failure
        QTest::newRow("stops answering after three segments")
            << Hostile::StopsAfterThree << 8000 << "^The stream stopped and did not come back within 8 seconds" << true
            << true;
        QTest::newRow("404 once it has begun")
            << Hostile::NotFoundAfterFirst << 8000
            << "^The stream stopped and did not come back within 8 seconds \\(.*404 Not Found\\)$" << true << true;
        QTest::newRow("pauses 10 s and resumes") << Hostile::PausesTenSeconds << 20000 << "" << false << false;
        QTest::newRow("loads and never shows a picture")
            << Hostile::NoPicture << 8000 << "^The stream sent no picture within 3 seconds$" << false << false;
        QTest::newRow("stalls after its first segment")
            << Hostile::StallsAfterFirst << 8000
            << "^The stream (sent no picture within 3 seconds|stopped and did not come back within 8 seconds)" << false
            << false;
        // the picture stands still while the list answers: each reopening plays the old
        // window again and stalls again; one window (30 s) in all, then the panel
        QTest::newRow("list answers and never grows")
            << Hostile::Frozen << 30000 << "^The stream stopped and did not come back within 30 seconds" << true
            << false;
    }
    void hostileLiveStreams()
    {
        QFETCH(Hostile, behaviour);
        QFETCH(int, windowMs);
        QFETCH(QString, ending);
        QFETCH(bool, reconnects);
        QFETCH(bool, once);
        NativePlayerScreen::setReconnectWindowMs(windowMs);
        NativePlayerScreen::setStallGraceMs(1500);
        const auto restore = qScopeGuard([] {
            NativePlayerScreen::setReconnectWindowMs(30000);
            NativePlayerScreen::setStallGraceMs(3000);
        });
        HostileLive live(m_demo->media(), m_variant, behaviour);
        NativePlayerScreen* s = open(live.url());
        QVERIFY(s);
        QSignalSpy reconnecting(s->videoView(), &MpvVideoView::reconnectingChanged);
        bool labelShown = false;
        connect(s->videoView(), &MpvVideoView::reconnectingChanged, this,
                [&] { QTimer::singleShot(0, this, [&, s] { labelShown = labelShown || s->reconnectingShown(); }); });
        if (ending.isEmpty()) {
            // back within the window: the picture moves again, no panel ever showed
            QTRY_VERIFY_WITH_TIMEOUT(live.resumed(), 45000);
            QVERIFY(waitPlaying(s));
            const qint64 at = s->videoView()->positionMs();
            QTRY_VERIFY_WITH_TIMEOUT(s->videoView()->positionMs() > at + 1000, 15000);
            QVERIFY(!s->hasError());
            QVERIFY(!A::failurePanel(s)->isVisible());
            QTRY_VERIFY(!s->reconnectingShown());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(A::failurePanel(s)->isVisible(), 45000);
        QVERIFY2(s->errorMessage() && QRegularExpression(ending).match(*s->errorMessage()).hasMatch(),
                 qPrintable(s->errorMessage().value_or(QStringLiteral("(none)"))));
        QVERIFY(!s->videoView()->isPlaying());
        QVERIFY(!A::spinner(s)->isVisible());
        QVERIFY(!s->reconnectingShown());
        if (reconnects) {
            // ended by the failure; once only when no stream came back in between
            if (once)
                QCOMPARE(reconnecting.count(), 2);
            QVERIFY(reconnecting.count() >= 2);
            QCOMPARE(reconnecting.at(0).first().toBool(), true);
            QCOMPARE(reconnecting.last().first().toBool(), false);
            QVERIFY(labelShown);
        }
        // Retry opens the stream again: answered again, it plays
        QVERIFY(A::failure(s)->retryButton()->isVisible());
        live.setBehaviour(Hostile::Healthy);
        QTest::mouseClick(A::failure(s)->retryButton(), Qt::LeftButton);
        QVERIFY(!A::failurePanel(s)->isVisible());
        QVERIFY(waitPlaying(s));
        QVERIFY(!s->hasError());
        QVERIFY(!A::failurePanel(s)->isVisible());
    }

    // The demo's stream of two sound tracks and two subtitle renditions: the tracks button
    // shows, its menu lists the sound tracks and "Off" with the subtitles (titles and
    // languages from the stream), a choice there selects the track; A takes the next sound
    // track, S the next subtitles and then none. A stream without a choice has no button.
    void chooseTracks()
    {
        using Kind = MediaTrack::Kind;
        const auto selected = [](NativePlayerScreen* s, Kind kind) {
            for (const MediaTrack& t : tracksOf(s->videoView()->tracks(), kind))
                if (t.selected)
                    return t.label();
            return QStringLiteral("none");
        };
        NativePlayerScreen* plain = open(liveUrl());
        QVERIFY(waitPlaying(plain));
        QVERIFY(!A::tracks(plain)->isVisible());
        QTest::keyClick(A::stage(plain), Qt::Key_T);
        QVERIFY(!plain->trackMenu());
        closeAll();

        NativePlayerScreen* s = open(url(QStringLiteral("/live/test/languages/index.m3u8")));
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), Kind::Audio).size(), 2);
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), Kind::Subtitle).size(), 2);
        QTRY_VERIFY(A::tracks(s)->isVisible());
        QCOMPARE(selected(s, Kind::Audio), QStringLiteral("English (en)"));

        // the menu, by the mouse
        QTest::mouseClick(A::tracks(s), Qt::LeftButton);
        QMenu* menu = s->trackMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList labels;
        QAction* german = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            labels << (a->data() == QStringLiteral("heading") ? QStringLiteral("[") + a->text() + QLatin1Char(']')
                                                              : a->text());
            if (a->data().toString().startsWith(QLatin1String("sub:")) && a->text() == QLatin1String("German (de)"))
                german = a;
        }
        QCOMPARE(labels, (QStringList{"[Sound]", "English (en)", "German (de)", "[Subtitles]", "Off", "English (en)",
                                      "German (de)"}));
        QVERIFY(german);
        german->trigger();
        QTRY_COMPARE(selected(s, Kind::Subtitle), QStringLiteral("German (de)"));
        menu->hide();

        // the keys
        QTest::keyClick(A::stage(s), Qt::Key_A);
        QTRY_COMPARE(selected(s, Kind::Audio), QStringLiteral("German (de)"));
        QTest::keyClick(A::stage(s), Qt::Key_A);
        QTRY_COMPARE(selected(s, Kind::Audio), QStringLiteral("English (en)"));
        QTest::keyClick(A::stage(s), Qt::Key_S); // after the last: none
        QTRY_COMPARE(selected(s, Kind::Subtitle), QStringLiteral("none"));
        QTest::keyClick(A::stage(s), Qt::Key_S);
        QTRY_COMPARE(selected(s, Kind::Subtitle), QStringLiteral("English (en)"));
        // T opens the menu at the chosen entry
        QTest::keyClick(A::stage(s), Qt::Key_T);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("English (en)"));
        menu->hide();
    }

    // The volume, mute and the languages of the tracks chosen last are kept in the
    // preferences' files: a channel opened next, also after a restart (the store read
    // again from its folder), starts with them.
    void remembersVolumeAndLanguages()
    {
        using Kind = MediaTrack::Kind;
        const auto selected = [](NativePlayerScreen* s, Kind kind) {
            for (const MediaTrack& t : tracksOf(s->videoView()->tracks(), kind))
                if (t.selected)
                    return t.language;
            return QStringLiteral("none");
        };
        const QString languages = url(QStringLiteral("/live/test/languages/index.m3u8"));
        NativePlayerScreen* s = open(languages);
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), Kind::Subtitle).size(), 2);
        QCOMPARE(s->videoView()->volume(), 100);
        QVERIFY(!s->videoView()->isMuted());
        QCOMPARE(selected(s, Kind::Audio), QStringLiteral("en"));
        QTest::keyClick(A::stage(s), Qt::Key_Down);
        QTest::keyClick(A::stage(s), Qt::Key_Down);
        QTest::keyClick(A::stage(s), Qt::Key_M);
        QTest::keyClick(A::stage(s), Qt::Key_A);
        QTRY_COMPARE(selected(s, Kind::Audio), QStringLiteral("de"));
        QTest::keyClick(A::stage(s), Qt::Key_S);
        QTRY_COMPARE(selected(s, Kind::Subtitle), QStringLiteral("de"));
        closeAll();

        Preferences* prefs = runTask(Preferences::getInstance());
        QTRY_COMPARE(prefs->getString(QStringLiteral("native_player_volume")), QStringLiteral("90"));
        QTRY_COMPARE(prefs->getString(QStringLiteral("native_player_muted")), QStringLiteral("1"));
        QTRY_COMPARE(prefs->getString(QStringLiteral("native_player_audio_language")), QStringLiteral("de"));
        QTRY_COMPARE(prefs->getString(QStringLiteral("native_player_subtitle_language")), QStringLiteral("de"));
        Preferences::resetForTesting(); // as after a restart

        s = open(languages);
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), Kind::Subtitle).size(), 2);
        QTRY_COMPARE(s->videoView()->volume(), 90);
        QTRY_VERIFY(s->videoView()->isMuted());
        QTRY_COMPARE(selected(s, Kind::Audio), QStringLiteral("de"));
        QTRY_COMPARE(selected(s, Kind::Subtitle), QStringLiteral("de"));
        // subtitles turned off stay off
        QTest::keyClick(A::stage(s), Qt::Key_S);
        QTRY_COMPARE(selected(s, Kind::Subtitle), QStringLiteral("none"));
        closeAll();
        prefs = runTask(Preferences::getInstance()); // the store read again
        QTRY_COMPARE(prefs->getString(QStringLiteral("native_player_subtitle_language")), QStringLiteral("off"));
        s = open(languages);
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), Kind::Subtitle).size(), 2);
        QCOMPARE(selected(s, Kind::Subtitle), QStringLiteral("none"));
        closeAll();

        // another channel: the same volume
        s = open(liveUrl());
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(s->videoView()->volume(), 90);
        QVERIFY(s->videoView()->isMuted());
    }

    // I shows what mpv says of the stream (codec, size, frame rate, bit rate, buffer,
    // dropped frames), again every second while shown; I again hides it.
    void streamInformation()
    {
        NativePlayerScreen* s = open(liveUrl());
        QVERIFY(waitPlaying(s));
        QVERIFY(!s->streamInfoShown());
        QTest::keyClick(A::stage(s), Qt::Key_I);
        QVERIFY(s->streamInfoShown());
        const QString text = s->streamInfoText();
        QVERIFY2(text.contains(QLatin1String("Codec       h264")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Resolution  640×360")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("Frame rate  25.00 fps")), qPrintable(text));
        QVERIFY2(QRegularExpression(QStringLiteral("Dropped     \\d+ frames")).match(text).hasMatch(),
                 qPrintable(text));
        // the buffer line follows the player
        QTRY_VERIFY_WITH_TIMEOUT(s->streamInfoText() != text, 5000);
        QTest::keyClick(A::stage(s), Qt::Key_I);
        QVERIFY(!s->streamInfoShown());
    }

    // Which player errors turn into the DASH hint: ".mpd" in the address (exact case) and
    // "format" in the message (lower case).
    // The demo's master of three pictures and one sound list: the quality button shows, its
    // menu lists "Auto" and each variant; Auto plays the tallest that fits the 600 pixels
    // of the window (360p) with its sound; 240p chosen in the menu with the mouse, and again
    // with Q and the arrow keys (real X input both), plays a picture 240 high, still with sound.
    void chooseQuality()
    {
        NativePlayerScreen* s = open(url(QStringLiteral("/live/test/variants/index.m3u8")));
        QVERIFY(waitPlaying(s));
        QTRY_VERIFY(A::quality(s)->isVisible());
        QCOMPARE(s->qualityChoice(), -1);
        QCOMPARE(s->playingQuality(), 1);
        QTRY_COMPARE(s->videoView()->streamInfo().height, 360);
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), MediaTrack::Kind::Audio).size(), 1);
        const WId window = m_f->window()->winId();
        m_f->window()->activateWindow();
        QTRY_COMPARE(xinput::focus(), qulonglong(window));
        const auto clickAt = [](const QPoint& global) {
            xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
        };

        // the mouse: the button, then 240p in the menu
        A::stage(s)->setFocus();
        s->openQualityMenu(); // made once, so its place is known; closed again
        QVERIFY(s->qualityMenu());
        QTRY_VERIFY(s->qualityMenu()->isVisible());
        s->qualityMenu()->hide();
        clickAt(A::quality(s)->mapToGlobal(A::quality(s)->rect().center()));
        QMenu* menu = s->qualityMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList labels;
        for (QAction* a : menu->actions())
            labels << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        QCOMPARE(labels, (QStringList{"Auto *", "240p · 436 kbit/s", "360p · 876 kbit/s", "720p · 1.8 Mbit/s"}));
        QAction* low = menu->actions().at(1);
        clickAt(menu->mapToGlobal(menu->actionGeometry(low).center()));
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(s->qualityChoice(), 0);
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(s->videoView()->streamInfo().height, 240);
        QTRY_COMPARE(tracksOf(s->videoView()->tracks(), MediaTrack::Kind::Audio).size(), 1);

        // back to Auto, then the keys: Q opens the menu at Auto, Down, Enter
        menu->actions().at(0)->trigger();
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(s->videoView()->streamInfo().height, 360);
        QTRY_COMPARE(xinput::focus(), qulonglong(window));
        A::stage(s)->setFocus();
        xdotool({QStringLiteral("key"), QStringLiteral("q")});
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("Auto"));
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        QTRY_COMPARE(menu->activeAction()->text(), QStringLiteral("240p · 436 kbit/s"));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(s->qualityChoice(), 0);
        QVERIFY(waitPlaying(s));
        QTRY_COMPARE(s->videoView()->streamInfo().height, 240);
        QVERIFY(!s->hasError());

        // a stream of one list has no quality to choose
        closeAll();
        NativePlayerScreen* plain = open(liveUrl());
        QVERIFY(waitPlaying(plain));
        QVERIFY(!A::quality(plain)->isVisible());
        QTest::keyClick(A::stage(plain), Qt::Key_Q);
        QVERIFY(!plain->qualityMenu());
    }

    // A master of 1,000 variants (each its own list over the demo media's live segments)
    // plays from a handful of requests: the master, one variant's list (and its refreshes),
    // that list's segments; no other variant's list is ever asked for. The menu lists them all.
    void thousandVariants()
    {
        FixtureServer server;
        QByteArray master = "#EXTM3U\n#EXT-X-VERSION:3\n";
        for (int i = 0; i < 1000; ++i) {
            const int height = 144 + (i % 8) * 90;
            master += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(200000 + i * 1000)
                      + ",RESOLUTION=" + QByteArray::number(height * 16 / 9) + "x" + QByteArray::number(height)
                      + ",CODECS=\"avc1.64001e,mp4a.40.2\"\nv" + QByteArray::number(i) + ".m3u8\n";
        }
        server.route(QStringLiteral("/many/index.m3u8"), [master](const RecordedRequest&) {
            CannedReply r = CannedReply::html(master);
            r.contentType = "application/vnd.apple.mpegurl";
            return r;
        });
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i)
            server.route(QStringLiteral("/many/v%1.m3u8").arg(i), [this, &clock](const RecordedRequest&) {
                QByteArray list = m_demo->media().liveHlsPlaylist(m_variant, clock.elapsed() + 4000);
                QByteArray out;
                for (const QByteArray& line : list.trimmed().split('\n'))
                    out += (line.endsWith(".ts") && !line.startsWith('#') ? "seg/" + line : line) + '\n';
                CannedReply r = CannedReply::html(out);
                r.contentType = "application/vnd.apple.mpegurl";
                return r;
            });
        for (int k = 0; k < 200; ++k)
            server.route(QStringLiteral("/many/seg/%1.ts").arg(k), [this, k](const RecordedRequest&) {
                QFile f(m_demo->media().liveSegmentFile(m_variant, k));
                CannedReply r = f.open(QIODevice::ReadOnly) ? CannedReply::html(f.readAll())
                                                            : CannedReply::html("no segment", 404);
                r.contentType = "video/mp2t";
                return r;
            });
        NativePlayerScreen* s = open(server.url(QStringLiteral("/many/index.m3u8")));
        QVERIFY(waitPlaying(s));
        QSet<QString> lists;
        int segments = 0, masters = 0;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == QLatin1String("/many/index.m3u8"))
                ++masters;
            else if (r.path.startsWith(QLatin1String("/many/seg/")))
                ++segments;
            else
                lists << r.path;
        }
        QCOMPARE(masters, 1);
        QCOMPARE(lists.size(), 1);
        QVERIFY2(server.requests().size() <= 12, qPrintable(QString::number(server.requests().size())));
        QVERIFY(segments >= 1);
        QCOMPARE(s->qualities().size(), 1000);
        QTRY_VERIFY(A::quality(s)->isVisible());
        s->openQualityMenu();
        QTRY_VERIFY(s->qualityMenu() && s->qualityMenu()->isVisible());
        QCOMPARE(s->qualityMenu()->actions().size(), 1001);
        QCOMPARE(s->qualityMenu()->actions().at(0)->text(), QStringLiteral("Auto"));
        s->qualityMenu()->hide();
    }

    // A list of 50 MB (a media list of some 800,000 segments, written out as the client
    // reads it) is refused after the first 4 MB: the panel says so in plain words with its
    // announced size, with Retry, and the process never holds much more than that.
    void tooLargeList()
    {
        const auto rssKb = [] {
            QFile f(QStringLiteral("/proc/self/status"));
            f.open(QIODevice::ReadOnly);
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    return line.mid(6).trimmed().split(' ').first().toLongLong();
            return qint64(-1);
        };
        const qint64 total = 50LL * 1024 * 1024;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int served = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++served;
                auto sent = std::make_shared<qint64>(-1);
                const auto more = [socket, sent, total] {
                    if (*sent < 0) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                                      "Content-Length: "
                                      + QByteArray::number(total) + "\r\n\r\n");
                        const QByteArray head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
                        socket->write(head);
                        *sent = head.size();
                    }
                    while (*sent < total && socket->bytesToWrite() < 256 * 1024) {
                        QByteArray chunk;
                        while (chunk.size() < 64 * 1024)
                            chunk += "#EXTINF:2.000,\nhttp://127.0.0.1:9/segment_" + QByteArray::number(*sent)
                                     + ".ts\n";
                        chunk.truncate(std::min<qint64>(chunk.size(), total - *sent));
                        socket->write(chunk);
                        *sent += chunk.size();
                    }
                };
                connect(socket, &QTcpSocket::readyRead, socket, [socket, more] {
                    socket->readAll();
                    more();
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, more);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        const qint64 before = rssKb();
        NativePlayerScreen* s = open(QStringLiteral("http://127.0.0.1:%1/big/index.m3u8").arg(server.serverPort()));
        QTRY_VERIFY_WITH_TIMEOUT(A::failurePanel(s)->isVisible(), 20000);
        QCOMPARE(s->errorMessage().value_or(QString()), QStringLiteral("This stream's list is too large (52 MB)"));
        QCOMPARE(A::failureMessage(s)->text(), QStringLiteral("This stream's list is too large (52 MB)"));
        QVERIFY(A::failure(s)->retryButton()->isVisible());
        QVERIFY(!s->videoView()->isPlaying());
        QCOMPARE(served, 1);
        const qint64 after = rssKb();
        QVERIFY2(after - before < 100 * 1024, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));
    }

    void dashHint_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("shown");
        const QString hint = QStringLiteral("Format not supported by native player. Use Shaka Player instead.");
        QTest::newRow(".mpd + format") << "http://127.0.0.1:1/a/manifest.mpd"
                                       << "unrecognized file format" << hint;
        QTest::newRow(".mpd inside + format") << "http://127.0.0.1:1/a.mpd?token=1"
                                              << "no format found" << hint;
        QTest::newRow(".MPD + format") << "http://127.0.0.1:1/a/MANIFEST.MPD"
                                       << "unrecognized file format"
                                       << "unrecognized file format";
        QTest::newRow(".mpd + Format") << "http://127.0.0.1:1/a/manifest.mpd"
                                       << "Format unknown"
                                       << "Format unknown";
        QTest::newRow(".m3u8 + format") << "http://127.0.0.1:1/a/index.m3u8"
                                        << "unrecognized file format"
                                        << "unrecognized file format";
    }
    void dashHint()
    {
        QFETCH(QString, address);
        QFETCH(QString, reported);
        QFETCH(QString, shown);
        NativePlayerScreen* s = open(address);
        QVERIFY(s);
        // reported before the stream is opened (the 500 ms wait): the player is not playing
        emit s->videoView()->errorMessage(reported);
        QVERIFY(s->hasError());
        QCOMPARE(*s->errorMessage(), shown);
        QVERIFY(A::failurePanel(s)->isVisible());
    }

    // The overlay hides at the first check after the stream opened; a tap shows a hidden
    // overlay and hides a shown one; a hidden overlay takes no clicks.
    void overlayTiming()
    {
        NativePlayerScreen::setHideCheckIntervalMs(600);
        NativePlayerScreen* s = open(liveUrl());
        QVERIFY(s);
        QVERIFY(s->controlsShown());
        QVERIFY(waitPlaying(s));
        QTRY_VERIFY_WITH_TIMEOUT(!s->controlsShown(), 5000);
        QVERIFY(A::topBar(s)->testAttribute(Qt::WA_TransparentForMouseEvents));
        // a click where the back button lies reaches the video (a tap), not the button
        const QPoint backAt = A::back(s)->mapTo(A::stage(s), A::back(s)->rect().center());
        QTest::mouseClick(s->videoView(), Qt::LeftButton, {}, backAt);
        QVERIFY(s->controlsShown());
        QCOMPARE(nav()->top(), s);
        QVERIFY(!A::topBar(s)->testAttribute(Qt::WA_TransparentForMouseEvents));
        // shown again by the viewer: it stays for the next check at least, then goes
        QTRY_VERIFY_WITH_TIMEOUT(!s->controlsShown(), 5000);
        QTest::mouseClick(s->videoView(), Qt::LeftButton);
        QVERIFY(s->controlsShown());
        QTest::mouseClick(s->videoView(), Qt::LeftButton);
        QVERIFY(!s->controlsShown());
    }

    // Back pauses, then closes this page only, also when a second back request comes
    // while the first waits for the pause; the navigator's own pop is refused.
    void exitsExactlyOnce()
    {
        auto* middle = new QWidget;
        nav()->push(middle);
        NativePlayerScreen* s = open(liveUrl());
        QVERIFY(waitPlaying(s));
        QPointer<NativePlayerScreen> guard(s);
        QSignalSpy closed(s, &NativePlayerScreen::closed);
        bool playingAtClose = true;
        connect(s, &NativePlayerScreen::closed, this, [&] { playingAtClose = s->videoView()->isPlaying(); });
        QCOMPARE(nav()->depth(), 3);
        nav()->requestBack();
        nav()->requestBack(); // while the first still waits for the pause
        QTest::mouseClick(A::back(s), Qt::LeftButton);
        QCOMPARE(nav()->depth(), 3); // the navigator did not pop by itself
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!playingAtClose); // paused before it closed
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top(), middle);
        QTRY_VERIFY(!guard);
        QTest::qWait(300);
        QCOMPARE(nav()->depth(), 2);
    }

    // F11 moves the video into a full-screen window, Esc brings it back (the player stays
    // open), and the next Esc is a back request.
    void fullScreen()
    {
        NativePlayerScreen* s = open(liveUrl());
        QVERIFY(waitPlaying(s));
        QTest::keyClick(A::stage(s), Qt::Key_F11);
        QVERIFY(s->isFullScreenShown());
        QVERIFY(A::stage(s)->window() != s->window());
        QTRY_VERIFY(A::stage(s)->window()->isFullScreen());
        const qint64 at = s->videoView()->positionMs();
        QTRY_VERIFY_WITH_TIMEOUT(s->videoView()->positionMs() > at + 300, 10000);
        QTRY_VERIFY(!allBlack(s->videoView()->grabFramebuffer()));
        QTest::keyClick(A::stage(s)->window(), Qt::Key_Escape);
        QVERIFY(!s->isFullScreenShown());
        QCOMPARE(A::stage(s)->window(), s->window());
        QCOMPARE(nav()->top(), s);
        QTRY_VERIFY(!allBlack(s->videoView()->grabFramebuffer()));
        QPointer<NativePlayerScreen> guard(s);
        QVERIFY(QTest::qWaitForWindowActive(s->window()));
        QTest::keyClick(s->window(), Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        QCOMPARE(nav()->depth(), 1);
    }

    // Text from the playlist and from its servers is shown as it is, never read as markup:
    // a channel name and a server's reason for its error that hold tags.
    void failureTextIsPlain()
    {
        RawAnswerServer server("HTTP/1.1 404 <b>Gone</b> <img src=\"/nowhere.png\"> <a href=\"x\">away</a>\r\n"
                               "Content-Length: 0\r\nConnection: close\r\n\r\n");
        QVERIFY(server.isListening());
        const QString name = QStringLiteral("<b>Capital</b> <img src=\"/nowhere.png\">");
        NativePlayerScreen* s = NativePlayerScreen::open(m_base, server.baseUrl() + QStringLiteral("/<i>live</i>.m3u8"),
                                                         name);
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(A::failurePanel(s)->isVisible(), 15000);
        QLabel* message = A::failureMessage(s);
        QVERIFY2(message->text().contains(QLatin1String("<b>Gone</b> <img src=\"/nowhere.png\">")),
                 qPrintable(message->text()));
        // what the panel shows is the text itself: selected whole, it is the same text
        // (markup would show "Gone" and a picture, and select as such)
        message->setSelection(0, int(message->text().size()));
        QCOMPARE(message->selectedText(), message->text());
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("nativePlayerTitle"))->text(), name);
    }

    // A player closed while it opens (during the wait, while loading, while playing, in
    // full screen) goes without a crash or a late callback. Each case closes it in the
    // state it names, and checks that state was the one it closed in.
    void closedMidOpen_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("path");
        QTest::newRow("during the wait") << Stage::Waiting << "/live/hls/capital-desk/index.m3u8";
        QTest::newRow("while loading") << Stage::Loading << "/live/hls/capital-desk/index.m3u8";
        QTest::newRow("while a silent stream loads") << Stage::Loading << "/live/test/silent/index.m3u8";
        QTest::newRow("while playing") << Stage::Playing << "/live/hls/capital-desk/index.m3u8";
    }
    void closedMidOpen()
    {
        QFETCH(Stage, stage);
        QFETCH(QString, path);
        LogCapture log;
        NativePlayerScreen* s = open(url(path));
        QPointer<NativePlayerScreen> guard(s);
        MpvVideoView* view = s->videoView();
        QSignalSpy loading(view, &MpvVideoView::loadingStarted);
        bool reached = false;
        switch (stage) {
        case Stage::Waiting:
            // the player exists, the stream is not yet handed over (the 500 ms wait)
            reached = view->isCreated() && loading.isEmpty() && !view->isPlaying();
            nav()->pop();
            break;
        case Stage::Loading:
            // closed the moment mpv starts on the stream, before any picture
            connect(view, &MpvVideoView::loadingStarted, this, [&] {
                if (!reached && !view->isPlaying() && !view->hasDrawnFrame()) {
                    reached = true;
                    nav()->pop();
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(reached, 10000);
            break;
        case Stage::Playing:
            reached = waitPlaying(s);
            nav()->pop();
            break;
        }
        QVERIFY(reached);
        QTRY_VERIFY(!guard);
        // whatever was in flight finishes against a closed screen
        QTest::qWait(1500);
        QVERIFY(log.lines().filter(QStringLiteral("Failed to initialize player")).isEmpty());
    }

    // The wake lock against the private session bus: taken once, given back with its cookie,
    // an answer arriving after the lock was given back is returned at once.
    void wakeLockOnTheSessionBus()
    {
        if (!m_busServed)
            QSKIP("no private session bus (dbus-daemon) here");
        const int before = m_screenSaver.inhibits;
        const int releasedBefore = int(m_screenSaver.released.size());
        {
            WakeLock lock;
            lock.setActive(true);
            lock.setActive(true);
            QTRY_VERIFY(lock.isHeld());
            QCOMPARE(m_screenSaver.inhibits, before + 1);
            const uint cookie = m_screenSaver.lastCookie;
            lock.setActive(false);
            QVERIFY(!lock.isHeld());
            QTRY_COMPARE(m_screenSaver.released.size(), releasedBefore + 1);
            QCOMPARE(m_screenSaver.released.last(), cookie);
            // taken and given back before the answer: the late cookie goes back too
            lock.setActive(true);
            lock.setActive(false);
            QTRY_COMPARE(m_screenSaver.released.size(), releasedBefore + 2);
            QCOMPARE(m_screenSaver.released.last(), m_screenSaver.lastCookie);
            QVERIFY(!lock.isHeld());
            lock.setActive(true);
            QTRY_VERIFY(lock.isHeld());
        } // its end gives it back
        QTRY_COMPARE(m_screenSaver.released.size(), releasedBefore + 3);
        QCOMPARE(m_screenSaver.inhibits, before + 3);
    }
};

// The sanitizer build: Qt's own new/delete pairs differ in size. Leaks are not checked here.
// mpv's search for a sound device, whose SDL output left blocks behind, no longer happens on
// a machine without one (mpv is told ao=null there); what remains are two small blocks
// allocated by a library that is unloaded before the process ends, whose stacks therefore
// cannot be read, so no suppression can name them.
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    startPrivateBus();
    prepareNativeComponents();
    int rc = 0;
    {
        QApplication app(argc, argv);
        afterApplicationCreated();
        TestNativePlayer test;
        rc = QTest::qExec(&test, argc, argv);
    }
    stopPrivateBus();
    return rc;
}

#include "test_native_player.moc"
