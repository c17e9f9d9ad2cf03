// The embedded web player on a real web engine (run under Xvfb), with pages served over
// loopback: the page script (advertising removal, pop-up and dialog replacement, blocked
// advertising scripts, the video started with sound), when it runs, the cloud-drive links,
// the server change, the overlay controls, the safe forms for untrusted pages (permissions,
// downloads, foreign schemes, windows, full screen) and closing the player mid-load.

#include "demo_catalogue.h"
#include "demo_media.h"
#include "demo_services.h"
#include "main.h"
#include "engine/full_screen_window.h"
#include "engine/page_health_watch.h"
#include "engine/player_web_page.h"
#include "engine/player_web_view.h"
#include "engine/server_dropdown.h"
#include "engine/web_player_profile.h"
#include "platform/settings.h"
#include "screens/player_screen.h"
#include "screens/title_player_screen.h"
#include "services/tmdb_service.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "widgets/window_helper.h"
#include "support/task_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <memory>

#include <csignal>

// Reaches the private operations of the player page.
struct WebPlayerTestAccess {
    static void changeServer(TitlePlayerScreen& s, const QString& name) { s._changeServer(name); }
    static void injectPlayerConfig(TitlePlayerScreen& s) { s._injectPlayerConfig(); }
    static ServerDropdown* dropdown(TitlePlayerScreen& s) { return s.m_serverDropdown; }
    static QGraphicsOpacityEffect* topBarOpacity(TitlePlayerScreen& s)
    {
        return qobject_cast<QGraphicsOpacityEffect*>(s.m_topBar->graphicsEffect());
    }
};

// Catches the addresses the desktop would be asked to open for a scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

// The process ids of this program's child processes.
QList<qint64> childProcesses()
{
    QList<qint64> pids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : f.readAll().simplified().split(' '))
            if (!pid.isEmpty())
                pids << pid.toLongLong();
    }
    return pids;
}

// How many of this program's child processes are the web engine's helper.
int webEngineProcesses()
{
    int n = 0;
    for (qint64 pid : childProcesses()) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("QtWebEngineProcess"))
            ++n;
    }
    return n;
}

// How many connections to the loopback port are open, as the server's side sees them.
int connectionsTo(int port)
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && (f[1] + ' ').endsWith(local) && f[3] == "01")
            ++n;
    }
    return n;
}

// True while process `pid` runs (it exists and has not ended; a zombie has).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')'); // the state follows the program's name
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

// Runs `script` in the page's own world and waits for its value.
QVariant evalJs(QWebEnginePage* page, const QString& script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, QWebEngineScript::MainWorld, [result](const QVariant& v) { *result = v; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 15000))
        return QVariant(QStringLiteral("<no answer>"));
    return **result;
}

// A test page: the body given, on black, with a counter of the page script's passes
// (each pass of advertising removal asks for ".ad-unit" once).
QByteArray testPage(const QString& body, const QString& head = QString())
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>test page</title>
<style>html,body{margin:0;height:100%%;background:#000;color:#fff;font:16px sans-serif}</style>
<script>
window.__passes = 0;
(function () {
  var original = Document.prototype.querySelectorAll;
  Document.prototype.querySelectorAll = function (s) {
    if (s === '.ad-unit') window.__passes++;
    return original.call(this, s);
  };
})();
</script>%2</head><body>%1</body></html>)")
        .arg(body, head)
        .toUtf8();
}

// The advertising selectors of the page script, each with an element it matches.
struct AdCase {
    const char* selector;
    const char* open; // opening tag (the element is closed with `close`)
    const char* close;
};
const AdCase kAdCases[] = {
    {".ad-unit", "<div class=\"ad-unit\"", "</div>"},
    {".adsbygoogle", "<ins class=\"adsbygoogle\"", "</ins>"},
    {"#ad-container", "<section id=\"ad-container\"", "</section>"},
    {".overlay-ad", "<span class=\"overlay-ad\"", "</span>"},
    {".popunder", "<p class=\"popunder\"", "</p>"},
    {".pop-up", "<aside class=\"pop-up\"", "</aside>"},
    {"iframe[src*=\"ads\"]", "<iframe src=\"about:blank#ads\"", "</iframe>"},
    {"iframe[src*=\"pop\"]", "<iframe src=\"about:blank#pop\"", "</iframe>"},
    {"div[class*=\"ad-\"]", "<div class=\"top-ad-slot\"", "</div>"},
    {"div[id*=\"ad-\"]", "<div id=\"lead-ad-7\"", "</div>"},
    {"a[href*=\"ads\"]", "<a href=\"/ads/click\"", "</a>"},
    {"a[href*=\"pop\"]", "<a href=\"/promo/pop\"", "</a>"},
    {".mgid-wrapper", "<div class=\"mgid-wrapper\"", "</div>"},
    {"#M672692ScriptRootC1331776", "<div id=\"M672692ScriptRootC1331776\"", "</div>"},
    {".native-ad", "<span class=\"native-ad\"", "</span>"},
    {".ad-box", "<span class=\"ad-box\"", "</span>"},
    {".sidebar-ad", "<nav class=\"sidebar-ad\"", "</nav>"},
    {".footer-ad", "<footer class=\"footer-ad\"", "</footer>"},
    {".vjs-ads-label", "<span class=\"vjs-ads-label\"", "</span>"},
    {".jw-display-icon-container[aria-label=\"Advertisement\"]",
     "<span class=\"jw-display-icon-container\" aria-label=\"Advertisement\"", "</span>"},
    {"div[id^=\"container-\"]", "<div id=\"container-5521\"", "</div>"},
    {"div[style*=\"z-index: 2147483647\"]", "<div style=\"z-index: 2147483647\"", "</div>"},
    {"div[style*=\"position: fixed\"][style*=\"inset: 0px\"]",
     "<div style=\"position: fixed; inset: 0px; opacity: 0.01\"", "</div>"},
    {".click-trap", "<b class=\"click-trap\"", "</b>"},
    {".vast-ad-container", "<span class=\"vast-ad-container\"", "</span>"},
};

// Every advertising element twice: once plain (data-probe="N") and once holding a video
// (data-probe="N-video").
QString adElements()
{
    QString html;
    int i = 0;
    for (const AdCase& c : kAdCases) {
        const QString open = QString::fromLatin1(c.open);
        const QString close = QString::fromLatin1(c.close);
        if (open.startsWith(QLatin1String("<iframe"))) {
            // a frame holds no elements of this page: its "video" case is a wrapper-free frame
            html += open + QStringLiteral(" data-probe=\"%1\">").arg(i) + close;
        } else {
            html += open + QStringLiteral(" data-probe=\"%1\">ad %1").arg(i) + close;
            html += open + QStringLiteral(" data-probe=\"%1-video\"><video></video>").arg(i) + close;
        }
        ++i;
    }
    return html;
}

PlayerArgs argsFor(const QString& url, const QString& title = QStringLiteral("A Title"))
{
    PlayerArgs a;
    a.url = url;
    a.title = title;
    return a;
}

QList<QVariantMap> testServers(const QString& base)
{
    return {
        {{"name", "Alpha"}, {"movie", base + "/srv/alpha/movie/{id}"}, {"tv", base + "/srv/alpha/tv/{id}/{s}/{e}"}},
        {{"name", "Beacon"},
         {"movie", base + "/srv/beacon/movie?id={id}&s={s}&e={e}"},
         {"tv", base + "/srv/beacon/tv?id={id}&s={s}&e={e}&again={id}-{s}-{e}"}},
        {{"name", "Cobalt"}, {"movie", base + "/srv/cobalt/movie-{id}.html"}},
        {{"name", "Alpha"}, {"movie", base + "/srv/second-alpha/{id}"}},
    };
}

} // namespace

class TestWebPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> m_f;
    QWidget* m_base = nullptr;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<DemoServices> m_demo;
    QTemporaryDir m_mediaDir;
    QByteArray m_clip;

    Navigator* nav() const { return m_f->navigator(); }

    // The demo services with their test clips ready (made once, on first use).
    DemoServices& demoServices()
    {
        if (!m_demo) {
            m_demo = std::make_unique<DemoServices>();
            // the clips are made once and shared by the build directories (tests/CMakeLists.txt)
            const QString shared = qEnvironmentVariable("VELDO_TEST_MEDIA_DIR");
            m_demo->setMediaDir(shared.isEmpty() ? m_mediaDir.filePath(QStringLiteral("demo")) : shared);
            if (!m_demo->listen())
                qFatal("the demo services cannot listen");
            for (const char* variant : {"clip-mp4", "clip-webm"})
                m_demo->media().ensure(QString::fromLatin1(variant));
            if (!QTest::qWaitFor(
                    [this] {
                        return m_demo->media().state(QStringLiteral("clip-mp4")) == DemoMedia::State::Ready
                               && m_demo->media().state(QStringLiteral("clip-webm")) == DemoMedia::State::Ready;
                    },
                    240000))
                qFatal("the demo's test clips were not made");
        }
        return *m_demo;
    }

    TitlePlayerScreen* open(PlayerArgs args)
    {
        PlayerScreen* page = PlayerScreen::open(m_base, std::move(args));
        return page ? page->player() : nullptr;
    }

    // Opens a player on `path` of the fixture server and waits until the page script has
    // run in it.
    TitlePlayerScreen* openAndRun(const QString& path, PlayerArgs args = {})
    {
        if (args.url.isEmpty())
            args.url = m_f->server.url(path);
        TitlePlayerScreen* player = open(std::move(args));
        if (!player)
            return nullptr;
        if (!QTest::qWaitFor([&] { return player->webView() != nullptr; }, 20000))
            return nullptr;
        // the view may come from the last player, whose emptied page can still finish
        // loading: only the script run on a page of the web counts
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        const auto ranOnWebPage = [&] {
            for (const QList<QVariant>& call : ran)
                if (call.value(0).toUrl().scheme().startsWith(QLatin1String("http")))
                    return true;
            return false;
        };
        if (!QTest::qWaitFor(ranOnWebPage, 20000))
            return nullptr;
        return player;
    }

    // The lines the player printed (other screens of the application may print their own).
    QStringList playerLog() const
    {
        QStringList lines;
        for (const QString& line : m_log->lines())
            if (line.startsWith(QLatin1String("Error initializing webview: "))
                || line.startsWith(QLatin1String("JS injection error: ")))
                lines << line;
        return lines;
    }

    QWebEnginePage* page(TitlePlayerScreen* player) const { return player->webView()->playerPage(); }

    void routePage(const QString& path, const QString& body, const QString& head = QString())
    {
        m_f->server.route(path, CannedReply::html(testPage(body, head)));
    }

    void closeAllPlayers()
    {
        QList<QPointer<QWidget>> pages;
        while (nav()->depth() > 1) {
            pages << nav()->top();
            nav()->pop();
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(pages.begin(), pages.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }), 10000);
    }

    // The demo embed page's video plays, unmuted, past `seconds` (a short clip may have
    // played to its end between two looks).
    static bool embedVideoPlays(QWebEnginePage* p, double seconds)
    {
        return evalJs(p, QStringLiteral("var v = document.getElementById('player');"
                                        "!!v && (!v.paused || v.ended) && !v.muted && v.currentTime > %1")
                             .arg(seconds))
            .toBool();
    }
    // The demo's clips asked for so far, for a failure message.
    QStringList clipRequests()
    {
        QStringList asked;
        for (const QUrl& u : demoServices().requests())
            if (u.path().startsWith(QStringLiteral("/media/clips/")))
                asked << u.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        return asked;
    }
    // What the embed page's video is doing, for a failure message.
    QString embedVideoState(QWebEnginePage* p)
    {
        return p->url().toString()
               + QStringLiteral(" clips asked for: %1; open connections to the demo: %2; video: ")
                     .arg(clipRequests().join(QLatin1Char(' ')))
                     .arg(connectionsTo(demoServices().port()))
               + evalJs(p, QStringLiteral(
                               "var v = document.getElementById('player');"
                               "v ? [v.paused, v.muted, v.currentTime, v.currentSrc, v.readyState, v.networkState,"
                               " v.error && v.error.code, document.visibilityState].join() : document.readyState + ' ' "
                               "+ document.title"))
                     .toString()
               + QStringLiteral("; page visible: %1, lifecycle %2").arg(p->isVisible()).arg(int(p->lifecycleState()));
    }

private slots:
    void initTestCase()
    {
        m_f = std::make_unique<ScreenFixture>();
        QVERIFY(m_mediaDir.isValid());
        // a short H.264/AAC clip with a tone
        const QString clip = m_mediaDir.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-nostdin",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=320x180:rate=25",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=440:sample_rate=48000",
                                                "-t",
                                                "30",
                                                "-map",
                                                "0:v",
                                                "-map",
                                                "1:a",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-pix_fmt",
                                                "yuv420p",
                                                "-c:a",
                                                "aac",
                                                "-b:a",
                                                "64k",
                                                "-movflags",
                                                "+faststart",
                                                clip});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile f(clip);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_clip = f.readAll();
        CannedReply media;
        media.body = m_clip;
        media.contentType = "video/mp4";
        m_f->server.route(QStringLiteral("/media/clip.mp4"), media);

        // the start-up of the application makes nothing of the web engine
        m_f->routeCatalogue();
        QCOMPARE(webEngineProcesses(), 0);
        {
            auto app = std::make_unique<MyApp>();
            app->resize(900, 650);
            app->show();
            QVERIFY(QTest::qWaitForWindowExposed(app.get()));
            QCoreApplication::processEvents();
        }
        QVERIFY(!WebPlayerProfile::exists());
        QCOMPARE(webEngineProcesses(), 0);

        m_base = m_f->show(new QWidget, QSize(1000, 700));
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window()));
    }

    void init() { m_log = std::make_unique<LogCapture>(); }

    void cleanup()
    {
        closeAllPlayers();
        m_log.reset();
        Settings::reload();
    }

    void cleanupTestCase()
    {
        m_f.reset();
        m_demo.reset();
    }

    // The first player starts the web engine; its profile keeps its storage under the
    // user's data folder and sends the player's user agent.
    void firstPlayerStartsTheEngine()
    {
        routePage(QStringLiteral("/first"), QStringLiteral("<p>first</p>"));
        TitlePlayerScreen* player = open(argsFor(m_f->server.url(QStringLiteral("/first"))));
        QVERIFY(player);
        QVERIFY(player->isLoading());
        QVERIFY(!player->webView()); // the engine starts after the page is shown
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        QVERIFY(!player->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(webEngineProcesses() > 0, 20000);
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        QVERIFY(ran.wait(20000));

        QWebEngineProfile* profile = page(player)->profile();
        QCOMPARE(profile, WebPlayerProfile::get());
        QVERIFY(!profile->isOffTheRecord());
        const QString dataHome =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).absolutePath();
        QVERIFY2(profile->persistentStoragePath().startsWith(dataHome), qPrintable(profile->persistentStoragePath()));
        QVERIFY(QDir(profile->persistentStoragePath()).exists());

        const QString ua = QStringLiteral(
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/122.0.0.0 Safari/537.36");
        const QList<RecordedRequest> requests = m_f->server.requestsTo(QStringLiteral("/first"));
        QCOMPARE(requests.size(), 1);
        QByteArray sent;
        for (const auto& h : requests.first().headers)
            if (h.first.toLower() == "user-agent")
                sent = h.second;
        QCOMPARE(QString::fromUtf8(sent), ua);
        QCOMPARE(evalJs(page(player), QStringLiteral("navigator.userAgent")).toString(), ua);
        QCOMPARE(page(player)->backgroundColor(), QColor(Qt::black));
        QVERIFY2(playerLog().isEmpty(), qPrintable(playerLog().join(QLatin1Char('\n'))));
    }

    void adElementsRemovedUnlessTheyHoldAVideo_data()
    {
        QTest::addColumn<int>("index");
        int i = 0;
        for (const AdCase& c : kAdCases)
            QTest::newRow(c.selector) << i++;
    }

    void adElementsRemovedUnlessTheyHoldAVideo()
    {
        QFETCH(int, index);
        const QString body = QStringLiteral("<main><p data-probe=\"content\">the film</p>") + adElements()
                             + QStringLiteral("</main>");
        routePage(QStringLiteral("/ads-page"), body);
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/ads-page"));
        QVERIFY(player);
        const QString count = QStringLiteral("document.querySelectorAll('[data-probe=\"%1\"]').length");
        QCOMPARE(evalJs(page(player), count.arg(index)).toInt(), 0);
        const bool isFrame = QString::fromLatin1(kAdCases[index].open).startsWith(QLatin1String("<iframe"));
        if (!isFrame)
            QCOMPARE(evalJs(page(player), count.arg(QStringLiteral("%1-video").arg(index))).toInt(), 1);
        QCOMPARE(evalJs(page(player), count.arg(QStringLiteral("content"))).toInt(), 1);
    }

    // A bot-check page is left as it is: nothing removed, nothing replaced.
    void challengePageIsLeftAlone()
    {
        routePage(QStringLiteral("/challenge"),
                  QStringLiteral("<div id=\"challenge-running\">checking</div>") + adElements());
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/challenge"));
        QVERIFY(player);
        QCOMPARE(evalJs(page(player), QStringLiteral("document.querySelectorAll('[data-probe]').length")).toInt(),
                 2 * int(std::size(kAdCases)) - 2);
        QCOMPARE(evalJs(page(player), QStringLiteral("String(window._openIntercepted)")).toString(),
                 QStringLiteral("undefined"));
    }

    // window.open opens nothing and gives an object with focus and close; alert does
    // nothing, confirm says yes; all replaced once per page (a page's own later
    // replacement stands), and again on the next page.
    void dialogsAndWindowOpenReplacedOncePerPage()
    {
        routePage(QStringLiteral("/dialogs"), QStringLiteral("<p>dialogs</p>"));
        routePage(QStringLiteral("/dialogs-next"), QStringLiteral("<p>next</p>"));
        routePage(QStringLiteral("/popup-target"), QStringLiteral("<p>popup</p>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/dialogs"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QCOMPARE(
            evalJs(p, QStringLiteral(
                          "var w = window.open('/popup-target'); "
                          "typeof w.focus + ',' + typeof w.close + ',' + String(w.focus()) + ',' + String(w.close())"))
                .toString(),
            QStringLiteral("function,function,undefined,undefined"));
        QCOMPARE(evalJs(p, QStringLiteral("String(window.alert('hello'))")).toString(), QStringLiteral("undefined"));
        QCOMPARE(evalJs(p, QStringLiteral("window.confirm('sure?')")).toBool(), true);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // the page's own replacement stands through the script's later passes
        QCOMPARE(
            evalJs(p, QStringLiteral("window.open = function () { return 'own'; }; window.__mark = window.__passes; 1"))
                .toInt(),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        WebPlayerTestAccess::injectPlayerConfig(*player);
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        QVERIFY(ran.wait(10000));
        QCOMPARE(evalJs(p, QStringLiteral("window.open('x')")).toString(), QStringLiteral("own"));

        // the next page gets its own replacement
        QVERIFY(evalJs(p, QStringLiteral("location.href = '/dialogs-next'; 1")).isValid());
        QVERIFY(ran.wait(10000));
        QCOMPARE(p->url().path(), QStringLiteral("/dialogs-next"));
        QCOMPARE(evalJs(p, QStringLiteral("typeof window.open('/popup-target').focus")).toString(),
                 QStringLiteral("function"));
        QCOMPARE(evalJs(p, QStringLiteral("window.confirm('again?')")).toBool(), true);
        QVERIFY(m_f->server.requestsTo(QStringLiteral("/popup-target")).isEmpty());
    }

    void adScriptAppendsSwallowed_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("runs");
        QTest::newRow("ads") << QStringLiteral("/lib/ads/banner.js") << false;
        QTest::newRow("pop") << QStringLiteral("/lib/popunder.js") << false;
        QTest::newRow("doubleclick") << QStringLiteral("/lib/doubleclick-tag.js") << false;
        QTest::newRow("analytics") << QStringLiteral("/lib/analytics.js") << false;
        QTest::newRow("the player's own script") << QStringLiteral("/lib/player-core.js") << true;
    }

    // Appending a script whose address names advertising does nothing (the element comes
    // back, not inserted, not fetched); other appends proceed.
    void adScriptAppendsSwallowed()
    {
        QFETCH(QString, source);
        QFETCH(bool, runs);
        m_f->server.route(source, [](const RecordedRequest&) {
            CannedReply r;
            r.body = "window.__scriptRan = (window.__scriptRan || 0) + 1;";
            r.contentType = "application/javascript";
            return r;
        });
        routePage(QStringLiteral("/appends"), QStringLiteral("<p>appends</p>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/appends"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        const QString append = QStringLiteral(
            "var s = document.createElement('script'); s.src = '%1'; s.onload = function () { window.__loaded = true; "
            "};"
            "var back = document.body.appendChild(s); (back === s) + ',' + (s.parentNode === document.body)");
        QCOMPARE(evalJs(p, append.arg(source)).toString(),
                 runs ? QStringLiteral("true,true") : QStringLiteral("true,false"));
        // other elements are appended as usual
        QCOMPARE(evalJs(p, QStringLiteral("var d = document.createElement('div'); d.id = 'plain';"
                                          "document.body.appendChild(d); !!document.getElementById('plain')"))
                     .toBool(),
                 true);
        if (runs) {
            QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__scriptRan === 1")).toBool(), 10000);
        } else {
            // a script appended after it is fetched: the blocked one never was
            QCOMPARE(evalJs(p, QStringLiteral("var t = document.createElement('script'); t.src = '/lib/player-core.js';"
                                              "document.head.appendChild(t); 1"))
                         .toInt(),
                     1);
            QTRY_VERIFY_WITH_TIMEOUT(!m_f->server.requestsTo(QStringLiteral("/lib/player-core.js")).isEmpty(), 10000);
            QVERIFY(m_f->server.requestsTo(source).isEmpty());
        }
    }

    // The play button is clicked (and, being an overlay, hidden and made transparent to
    // the pointer) and the muted paused video plays with sound.
    void playButtonClickedAndVideoPlaysWithSound()
    {
        routePage(QStringLiteral("/play"), QStringLiteral(R"HTML(
<div id="stage" style="position:relative;width:640px;height:360px">
  <video id="v" muted preload="auto" loop src="/media/clip.mp4" style="width:100%;height:100%;visibility:hidden"></video>
  <div class="play-overlay" id="play-button" style="position:absolute;left:0;top:0;right:0;bottom:0;background:rgba(0,0,0,.6)">&#9654;</div>
</div>
<script>
window.__playClicks = 0;
document.getElementById('play-button').addEventListener('click', function () { window.__playClicks++; });
</script>)HTML"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/play"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(p, QStringLiteral("var v = document.getElementById('v'); !v.paused && v.currentTime > 0.5"))
                .toBool(),
            20000);
        QCOMPARE(evalJs(p, QStringLiteral("var v = document.getElementById('v');"
                                          "[v.muted, v.hasAttribute('muted'), v.volume, v.getAttribute('autoplay'),"
                                          " v.getAttribute('playsinline'), v.style.visibility].join(',')"))
                     .toString(),
                 QStringLiteral("false,false,1,true,true,visible"));
        QVERIFY(evalJs(p, QStringLiteral("window.__playClicks")).toInt() >= 1);
        QCOMPARE(evalJs(p, QStringLiteral("var o = document.getElementById('play-button');"
                                          "o.style.display + ',' + o.style.pointerEvents"))
                     .toString(),
                 QStringLiteral("none,none"));
        // it keeps playing
        const double t = evalJs(p, QStringLiteral("document.getElementById('v').currentTime")).toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(p, QStringLiteral("document.getElementById('v').currentTime")).toDouble() > t + 0.5, 10000);
    }

    // The player's keys act on the page's video: Space pauses and plays, M mutes, Up and
    // Down set the volume, Left and Right seek, F turns full screen on and off and N and P
    // run the next- and previous-episode actions. Every one of them typed into a field of
    // the page is the field's; outside the page (on the player's own buttons) F, N and P
    // act at once.
    void playerKeys()
    {
        routePage(QStringLiteral("/keys"), QStringLiteral(R"HTML(
<input id="field" type="text" style="width:200px">
<video id="v" loop style="width:640px;height:360px"></video>
<script>
// a blob source: seekable whatever the server
fetch('/media/clip.mp4').then(function (r) { return r.blob(); })
  .then(function (b) { document.getElementById('v').src = URL.createObjectURL(b); });
</script>)HTML"));
        int nextRuns = 0;
        int previousRuns = 0;
        PlayerArgs args = argsFor(m_f->server.url(QStringLiteral("/keys")));
        args.hasNext = true;
        args.onNext = [&nextRuns] { ++nextRuns; };
        args.hasPrevious = true;
        args.onPrevious = [&previousRuns] { ++previousRuns; };
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/keys"), std::move(args));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        const QString video = QStringLiteral("var v = document.getElementById('v'); ");
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(p, video + QStringLiteral("!v.paused && !v.muted && v.currentTime > 0.5")).toBool(), 20000);
        // the page script has seen it play with sound: from now on it leaves it to the viewer
        QCOMPARE(evalJs(p, QStringLiteral("window.__mark = window.__passes; 1")).toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        // the window takes the keyboard (without a window manager the system may not confirm it)
        m_f->activateWindow();
        player->webView()->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() && player->webView()->isAncestorOf(QApplication::focusWidget()));
        QSignalSpy done(player, &TitlePlayerScreen::playerKeyDone);
        const auto key = [&](Qt::Key k) -> QString {
            done.clear();
            QTest::keyClick(QApplication::focusWidget(), k);
            if (done.isEmpty() && !done.wait(10000))
                return QStringLiteral("<no answer>");
            return done.first().at(1).toString();
        };

        QVERIFY(key(Qt::Key_Space).startsWith(QStringLiteral("ok paused=true")));
        QVERIFY(evalJs(p, video + QStringLiteral("v.paused")).toBool());
        // the page script leaves the viewer's pause alone
        QCOMPARE(evalJs(p, QStringLiteral("window.__mark = window.__passes; 1")).toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        QVERIFY(evalJs(p, video + QStringLiteral("v.paused")).toBool());
        QVERIFY(key(Qt::Key_Space).startsWith(QStringLiteral("ok paused=false")));
        QVERIFY(key(Qt::Key_M).contains(QStringLiteral("muted=true")));
        QVERIFY(key(Qt::Key_M).contains(QStringLiteral("muted=false")));
        QVERIFY(key(Qt::Key_Down).contains(QStringLiteral("volume=0.9")));
        QVERIFY(key(Qt::Key_Down).contains(QStringLiteral("volume=0.8")));
        QVERIFY(key(Qt::Key_Up).contains(QStringLiteral("volume=0.9")));
        QCOMPARE(evalJs(p, video + QStringLiteral("v.volume")).toDouble(), 0.9);
        const double before = evalJs(p, video + QStringLiteral("v.currentTime")).toDouble();
        QVERIFY(key(Qt::Key_Right).startsWith(QStringLiteral("ok")));
        QVERIFY(evalJs(p, video + QStringLiteral("v.currentTime")).toDouble() >= before + 9);
        const double ahead = evalJs(p, video + QStringLiteral("v.currentTime")).toDouble();
        QVERIFY(key(Qt::Key_Left).startsWith(QStringLiteral("ok")));
        QVERIFY(evalJs(p, video + QStringLiteral("v.currentTime")).toDouble() <= ahead - 9);

        // N and P run the episode actions; F turns the window's full screen on and off
        QCOMPARE(key(Qt::Key_N), QStringLiteral("ok"));
        QCOMPARE(nextRuns, 1);
        QCOMPARE(key(Qt::Key_P), QStringLiteral("ok"));
        QCOMPARE(previousRuns, 1);
        const QRect windowed = player->window()->geometry();
        QCOMPARE(key(Qt::Key_F), QStringLiteral("ok"));
        QTRY_VERIFY(WindowHelper::isFullScreen(player));
        QTRY_COMPARE(player->window()->geometry(), player->screen()->geometry());
        QCOMPARE(key(Qt::Key_F), QStringLiteral("ok"));
        QTRY_VERIFY(!WindowHelper::isFullScreen(player));
        QTRY_COMPARE(player->window()->geometry(), windowed);

        // typed into the page's field, every key is the field's
        QCOMPARE(
            evalJs(p, QStringLiteral("document.getElementById('field').focus(); document.activeElement.id")).toString(),
            QStringLiteral("field"));
        QCOMPARE(key(Qt::Key_M), QStringLiteral("typing"));
        QTRY_COMPARE(evalJs(p, QStringLiteral("document.getElementById('field').value")).toString(),
                     QStringLiteral("m"));
        QVERIFY(!evalJs(p, video + QStringLiteral("v.muted")).toBool());
        for (Qt::Key typed : {Qt::Key_N, Qt::Key_F, Qt::Key_P})
            QCOMPARE(key(typed), QStringLiteral("typing"));
        QTRY_COMPARE(evalJs(p, QStringLiteral("document.getElementById('field').value")).toString(),
                     QStringLiteral("mnfp"));
        QCOMPARE(nextRuns, 1);
        QCOMPARE(previousRuns, 1);
        QVERIFY(!WindowHelper::isFullScreen(player));
        QCOMPARE(player->window()->geometry(), windowed);

        // out of the field the keys act again, in the page and on the player's own buttons
        QCOMPARE(evalJs(p, QStringLiteral("document.getElementById('field').blur(); document.activeElement.tagName"))
                     .toString(),
                 QStringLiteral("BODY"));
        QCOMPARE(key(Qt::Key_N), QStringLiteral("ok"));
        QCOMPARE(nextRuns, 2);
        auto* close = player->findChild<QToolButton*>(QStringLiteral("closeButton"));
        close->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), close);
        QCOMPARE(key(Qt::Key_P), QStringLiteral("ok"));
        QCOMPARE(previousRuns, 2);
        QCOMPARE(key(Qt::Key_N), QStringLiteral("ok"));
        QCOMPARE(nextRuns, 3);
        QCOMPARE(evalJs(p, QStringLiteral("document.getElementById('field').value")).toString(),
                 QStringLiteral("mnfp"));
    }

    // F, N and P with the keyboard inside a frame of another origin (where the app cannot
    // look for a field): they act, unless the web engine reports a text field focused
    // there, which then gets the key.
    void screenKeysInAFrameOfAnotherOrigin()
    {
        m_f->server.route(QStringLiteral("/other-origin"), CannedReply::html(testPage(QStringLiteral(R"HTML(
<input id="field" type="text" style="width:200px"><button id="button">a button</button>
<script>
document.getElementById('field').addEventListener('input', function (e) {
  parent.postMessage('typed:' + e.target.value, '*');
});
window.addEventListener('message', function (e) {
  if (e.data === 'field') document.getElementById('field').focus();
  if (e.data === 'button') document.getElementById('button').focus();
  parent.postMessage('focused:' + document.activeElement.id, '*');
});
</script>)HTML"))));
        QString frame = m_f->server.url(QStringLiteral("/other-origin"));
        frame.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        routePage(QStringLiteral("/framed"), QStringLiteral(R"HTML(
<iframe id="frame" src="%1" style="width:400px;height:200px"></iframe>
<script>
window.__said = [];
window.addEventListener('message', function (e) { window.__said.push(e.data); });
</script>)HTML")
                                                 .arg(frame));
        int nextRuns = 0;
        PlayerArgs args = argsFor(m_f->server.url(QStringLiteral("/framed")));
        args.hasNext = true;
        args.onNext = [&nextRuns] { ++nextRuns; };
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/framed"), std::move(args));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("document.getElementById('frame').contentDocument === null"
                                                          " && !!document.getElementById('frame').contentWindow"))
                                     .toBool(),
                                 20000);
        m_f->activateWindow();
        player->webView()->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() && player->webView()->isAncestorOf(QApplication::focusWidget()));
        QSignalSpy done(player, &TitlePlayerScreen::playerKeyDone);
        const auto key = [&](Qt::Key k) -> QString {
            done.clear();
            QTest::keyClick(QApplication::focusWidget(), k);
            if (done.isEmpty() && !done.wait(10000))
                return QStringLiteral("<no answer>");
            return done.first().at(1).toString();
        };
        const auto focusInFrame = [&](const QString& id) {
            evalJs(p, QStringLiteral("document.getElementById('frame').focus();"
                                     "document.getElementById('frame').contentWindow.postMessage('%1', '*'); 1")
                          .arg(id));
            return QTest::qWaitFor(
                [&] { return evalJs(p, QStringLiteral("window.__said.indexOf('focused:%1') >= 0").arg(id)).toBool(); },
                10000);
        };

        // a button of the frame has the focus: N acts
        QVERIFY(focusInFrame(QStringLiteral("button")));
        QCOMPARE(key(Qt::Key_N), QStringLiteral("frame"));
        QCOMPARE(nextRuns, 1);
        // its text field has it: N is typed there
        QVERIFY(focusInFrame(QStringLiteral("field")));
        QTRY_VERIFY(QApplication::focusWidget()
                    && QApplication::focusWidget()->inputMethodQuery(Qt::ImEnabled).toBool());
        QCOMPARE(key(Qt::Key_N), QStringLiteral("frame"));
        QTRY_VERIFY(evalJs(p, QStringLiteral("window.__said.indexOf('typed:n') >= 0")).toBool());
        QCOMPARE(nextRuns, 1);
    }

    // Once a video has played with sound, the viewer's pause and mute stand, and play
    // controls (toggles) are not clicked while it plays.
    void viewersPauseAndMuteStand()
    {
        routePage(QStringLiteral("/toggle"), QStringLiteral(R"HTML(
<video id="v" muted loop src="/media/clip.mp4" style="width:640px;height:360px"></video>
<button class="vjs-play-control" style="width:60px;height:30px">play/pause</button>
<script>
window.__toggles = 0;
document.querySelector('.vjs-play-control').addEventListener('click', function () {
  window.__toggles++;
  var v = document.getElementById('v');
  if (v.paused) v.play(); else v.pause();
});
</script>)HTML"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/toggle"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("var v = document.getElementById('v');"
                                                          "!v.paused && !v.muted && v.currentTime > 0.5"))
                                     .toBool(),
                                 20000);
        QCOMPARE(evalJs(p, QStringLiteral("window.__mark = window.__passes; window.__toggles")).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        QCOMPARE(evalJs(p, QStringLiteral("window.__toggles + ',' + document.getElementById('v').paused")).toString(),
                 QStringLiteral("0,false"));

        // the viewer pauses and mutes: two passes later it is still so
        QCOMPARE(evalJs(p, QStringLiteral("var v = document.getElementById('v'); v.pause(); v.muted = true;"
                                          "window.__mark = window.__passes; 1"))
                     .toInt(),
                 1);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        QCOMPARE(
            evalJs(p, QStringLiteral(
                          "var v = document.getElementById('v'); v.paused + ',' + v.muted + ',' + window.__toggles"))
                .toString(),
            QStringLiteral("true,true,0"));
    }

    void playControlStartsALazyPlayer_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("play-button selector")
            << QStringLiteral("<div class=\"vjs-big-play-button\" style=\"width:90px;height:60px\">play</div>");
        QTest::newRow("last resort") << QStringLiteral(
            "<span class=\"go-play-now\" style=\"display:inline-block;width:90px;height:60px\">play</span>");
    }

    // A player that makes its video only when its play control is clicked: the control is
    // clicked once, the video plays with sound, and the control is not clicked again.
    void playControlStartsALazyPlayer()
    {
        QFETCH(QString, control);
        routePage(QStringLiteral("/lazy"), control + QStringLiteral(R"HTML(
<div id="stage"></div>
<script>
window.__clicks = 0;
document.body.firstElementChild.addEventListener('click', function () {
  window.__clicks++;
  if (document.querySelector('video')) return;
  var v = document.createElement('video');
  v.id = 'v'; v.muted = true; v.loop = true; v.src = '/media/clip.mp4';
  document.getElementById('stage').appendChild(v);
  v.play().catch(function () {});
});
</script>)HTML"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/lazy"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("var v = document.getElementById('v');"
                                                          "!!v && !v.paused && !v.muted && v.currentTime > 0.5"))
                                     .toBool(),
                                 20000);
        QCOMPARE(evalJs(p, QStringLiteral("window.__mark = window.__passes; 1")).toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        QCOMPARE(evalJs(p, QStringLiteral("window.__clicks")).toInt(), 1);
    }

    // The page script runs once per completed navigation: the first page, the page of a
    // server change and the pages the page itself goes to.
    void scriptRunsOncePerCompletedNavigation()
    {
        routePage(QStringLiteral("/nav/a"), QStringLiteral("<p>a</p>"));
        routePage(
            QStringLiteral("/nav/b"),
            QStringLiteral("<p>b</p><script>setTimeout(function () { location.href = '/nav/c'; }, 100);</script>"));
        routePage(QStringLiteral("/nav/c"), QStringLiteral("<p>c</p>"));
        routePage(QStringLiteral("/nav/d"), QStringLiteral("<p>d</p>"));
        const QString base = m_f->server.baseUrl();
        PlayerArgs args = argsFor(base + QStringLiteral("/nav/a?id=7"));
        args.servers = QList<QVariantMap>{{{"name", "One"}, {"movie", base + "/nav/a?id={id}"}},
                                          {{"name", "Two"}, {"movie", base + "/nav/b?id={id}"}}};
        args.selectedServer = QStringLiteral("One");
        args.tmdbId = 7;
        TitlePlayerScreen* player = open(args);
        QVERIFY(player);
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        QSignalSpy loads(page(player), &QWebEnginePage::loadFinished);
        QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, 20000);
        const QPointer<PlayerWebView> view = player->webView();

        WebPlayerTestAccess::dropdown(*player)->choose(1);
        QCOMPARE(player->webView(), view.data()); // the same web view, not prepared again
        QTRY_VERIFY_WITH_TIMEOUT(ran.count() >= 3, 20000);
        QCOMPARE(page(player)->url().path(), QStringLiteral("/nav/c"));
        QVERIFY(evalJs(page(player), QStringLiteral("location.href = '/nav/d'; 1")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(ran.count() >= 4, 20000);

        QStringList paths;
        for (const QList<QVariant>& args : ran)
            paths << args.at(0).toUrl().path();
        QCOMPARE(paths, (QStringList{"/nav/a", "/nav/b", "/nav/c", "/nav/d"}));
        QCOMPARE(loads.count(), 4);
    }

    void cloudDriveLinks_data()
    {
        QTest::addColumn<QString>("address"); // "SERVER" stands for the fixture server
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<QString>("fileId"); // empty: loaded as it is
        QTest::newRow("share link of the drive")
            << QStringLiteral("https://drive.example.invalid/file/d/1AbC_d-9xYz/view?usp=sharing") << true
            << QStringLiteral("1AbC_d-9xYz");
        QTest::newRow("any host") << QStringLiteral("SERVER/watch/d/Zq_9-x") << true << QStringLiteral("Zq_9-x");
        QTest::newRow("first of two") << QStringLiteral("SERVER/d/first/d/second") << true << QStringLiteral("first");
        QTest::newRow("id ends at a dot") << QStringLiteral("SERVER/d/abc.mp4") << true << QStringLiteral("abc");
        QTest::newRow("in the query") << QStringLiteral("SERVER/embed?next=/d/q1") << true << QStringLiteral("q1");
        QTest::newRow("no id after /d/") << QStringLiteral("SERVER/d/?x=1") << true << QString();
        QTest::newRow("capital D") << QStringLiteral("SERVER/D/abc") << true << QString();
        QTest::newRow("d inside a word") << QStringLiteral("SERVER/dash/abc") << true << QString();
        QTest::newRow("no cloud-drive base configured")
            << QStringLiteral("SERVER/watch/d/Zq_9-x") << false << QString();
    }

    void cloudDriveLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, withBase);
        QFETCH(QString, fileId);
        m_f->env.setSetting(QStringLiteral("streaming/cloud_drive_base"),
                            withBase ? m_f->server.url(QStringLiteral("/drive")) : QString());
        address.replace(QStringLiteral("SERVER"), m_f->server.baseUrl());
        TitlePlayerScreen* player = open(argsFor(address));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        const QString expected = fileId.isEmpty()
                                     ? address
                                     : m_f->server.url(
                                         QStringLiteral("/drive/file/d/%1/preview?autoplay=1").arg(fileId));
        QCOMPARE(page(player)->requestedUrl(), QUrl(expected));
        QCOMPARE(player->currentUrl(), address); // the address asked for stays the current one
        if (!fileId.isEmpty()) {
            const QString path = QStringLiteral("/drive/file/d/%1/preview").arg(fileId);
            QTRY_VERIFY_WITH_TIMEOUT(!m_f->server.requestsTo(path).isEmpty(), 20000);
            QCOMPARE(m_f->server.requestsTo(path).first().value(QStringLiteral("autoplay")), QStringLiteral("1"));
        }
        QVERIFY2(playerLog().isEmpty(), qPrintable(playerLog().join(QLatin1Char('\n'))));
    }

    void changeServer_data()
    {
        QTest::addColumn<bool>("withServers");
        QTest::addColumn<qint64>("tmdbId"); // 0: none
        QTest::addColumn<bool>("isTV");
        QTest::addColumn<int>("season");  // 0: none
        QTest::addColumn<int>("episode"); // 0: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // path and query; empty: nothing changes
        QTest::newRow("episode, placeholders as path segments") << true << qint64(42) << true << 2 << 5 << "Alpha"
                                                                << "/srv/alpha/tv/42/2/5";
        QTest::newRow("episode, placeholders twice in the query") << true << qint64(42) << true << 2 << 5 << "Beacon"
                                                                  << "/srv/beacon/tv?id=42&s=2&e=5&again=42-2-5";
        QTest::newRow("film template with {s} and {e}") << true << qint64(42) << false << 0 << 0 << "Beacon"
                                                        << "/srv/beacon/movie?id=42&s=1&e=1";
        QTest::newRow("episode without season and episode") << true << qint64(42) << true << 0 << 0 << "Alpha"
                                                            << "/srv/alpha/tv/42/1/1";
        QTest::newRow("first record of a name") << true << qint64(9) << false << 0 << 0 << "Alpha"
                                                << "/srv/alpha/movie/9";
        QTest::newRow("unknown name") << true << qint64(42) << false << 0 << 0 << "Nimbus"
                                      << "";
        QTest::newRow("names are case-sensitive") << true << qint64(42) << false << 0 << 0 << "beacon"
                                                  << "";
        QTest::newRow("no server list") << false << qint64(42) << false << 0 << 0 << "Beacon"
                                        << "";
        QTest::newRow("no catalogue id") << true << qint64(0) << false << 0 << 0 << "Beacon"
                                         << "";
    }

    void changeServer()
    {
        QFETCH(bool, withServers);
        QFETCH(qint64, tmdbId);
        QFETCH(bool, isTV);
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        routePage(QStringLiteral("/start"), QStringLiteral("<p>start</p>"));
        const QString base = m_f->server.baseUrl();
        PlayerArgs args = argsFor(base + QStringLiteral("/start"));
        if (withServers)
            args.servers = testServers(base);
        args.selectedServer = QStringLiteral("Cobalt");
        if (tmdbId)
            args.tmdbId = tmdbId;
        args.isTV = isTV;
        if (season)
            args.season = season;
        if (episode)
            args.episode = episode;
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/start"), args);
        QVERIFY(player);
        m_f->server.clearRequests();

        WebPlayerTestAccess::changeServer(*player, name);
        if (expected.isEmpty()) {
            QCOMPARE(player->currentUrl(), base + QStringLiteral("/start"));
            QCOMPARE(player->selectedServer(), std::optional<QString>(QStringLiteral("Cobalt")));
            QCOMPARE(page(player)->requestedUrl(), QUrl(base + QStringLiteral("/start")));
            QVERIFY(!player->isLoading());
        } else {
            QCOMPARE(player->currentUrl(), base + expected);
            QCOMPARE(player->selectedServer(), std::optional<QString>(name));
            QCOMPARE(page(player)->requestedUrl(), QUrl(base + expected));
            QVERIFY(!player->isLoading()); // the new address has been accepted
            const QString path = QUrl(base + expected).path();
            QTRY_VERIFY_WITH_TIMEOUT(!m_f->server.requestsTo(path).isEmpty(), 20000);
            QCOMPARE(QUrl(m_f->server.url(expected)).query(), QUrl(base + expected).query());
            if (WebPlayerTestAccess::dropdown(*player))
                QCOMPARE(WebPlayerTestAccess::dropdown(*player)->currentText(), name);
        }
        QVERIFY2(playerLog().isEmpty(), qPrintable(playerLog().join(QLatin1Char('\n'))));
    }

    // A record without a template for this kind of title: the old page stops, the error is
    // printed and the failure panel shows it.
    void serverWithoutTemplateStopsWithAnError()
    {
        routePage(QStringLiteral("/start"), QStringLiteral("<p>start</p>"));
        const QString base = m_f->server.baseUrl();
        PlayerArgs args = argsFor(base + QStringLiteral("/start"));
        args.servers = testServers(base);
        args.selectedServer = QStringLiteral("Alpha");
        args.tmdbId = 5;
        args.isTV = true;
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/start"), args);
        QVERIFY(player);
        WebPlayerTestAccess::changeServer(*player, QStringLiteral("Cobalt"));
        QCOMPARE(player->selectedServer(), std::optional<QString>(QStringLiteral("Cobalt")));
        // the failure panel, not a spinner that turns for ever
        QVERIFY(!player->isLoading() && player->hasFailed());
        QVERIFY(!player->findChild<QWidget*>(QStringLiteral("playerSpinner"))->isVisible());
        QVERIFY(player->findChild<QWidget*>(QStringLiteral("playerFailure"))->isVisible());
        QCOMPARE(playerLog(),
                 QStringList{QStringLiteral("Error initializing webview: Exception: Cannot play the address \"\".")});
        QTRY_COMPARE_WITH_TIMEOUT(page(player)->url(), QUrl(QStringLiteral("about:blank")), 10000);
    }

    // The dropdown lists the servers in order; choosing the current one does not reload.
    void dropdownChoosesServers()
    {
        routePage(QStringLiteral("/srv/alpha/movie/3"), QStringLiteral("<p>alpha</p>"));
        const QString base = m_f->server.baseUrl();
        PlayerArgs args = argsFor(base + QStringLiteral("/srv/alpha/movie/3"));
        args.servers = testServers(base);
        args.selectedServer = QStringLiteral("Alpha");
        args.tmdbId = 3;
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/srv/alpha/movie/3"), args);
        QVERIFY(player);
        ServerDropdown* dropdown = WebPlayerTestAccess::dropdown(*player);
        QVERIFY(dropdown);
        QVERIFY(dropdown->isVisible());
        QStringList items;
        for (int i = 0; i < dropdown->count(); ++i)
            items << dropdown->itemText(i);
        QCOMPARE(items, (QStringList{"Alpha", "Beacon", "Cobalt", "Alpha"}));
        QCOMPARE(dropdown->currentText(), QStringLiteral("Alpha"));
        QSignalSpy loads(page(player), &QWebEnginePage::loadStarted);

        dropdown->choose(0);
        dropdown->choose(3); // another record of the same name
        QCOMPARE(page(player)->requestedUrl(), QUrl(base + QStringLiteral("/srv/alpha/movie/3")));
        QCOMPARE(loads.count(), 0);

        dropdown->choose(1);
        QCOMPARE(player->selectedServer(), std::optional<QString>(QStringLiteral("Beacon")));
        QCOMPARE(page(player)->requestedUrl(), QUrl(base + QStringLiteral("/srv/beacon/movie?id=3&s=1&e=1")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_f->server.requestsTo(QStringLiteral("/srv/beacon/movie")).isEmpty(), 20000);
    }

    // Hiding the controls removes the episode buttons at once and fades the top bar out
    // over 300 ms; the transparent bar stays and answers taps; the top-right corner brings
    // everything back.
    void controlsHideAndShow()
    {
        routePage(QStringLiteral("/controls"), QStringLiteral("<p>controls</p>"));
        PlayerArgs args = argsFor(m_f->server.url(QStringLiteral("/controls")), QStringLiteral("Name - S1E2"));
        args.hasNext = true;
        args.hasPrevious = true;
        args.servers = testServers(m_f->server.baseUrl());
        args.selectedServer = QStringLiteral("Alpha");
        args.tmdbId = 1;
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/controls"), args);
        QVERIFY(player);
        QWidget* window = m_f->window();
        auto* bar = player->findChild<QWidget*>(QStringLiteral("playerTopBar"));
        auto* showHide = player->findChild<QToolButton*>(QStringLiteral("showHideButton"));
        auto* previous = player->findChild<QToolButton*>(QStringLiteral("previousEpisodeButton"));
        auto* next = player->findChild<QToolButton*>(QStringLiteral("nextEpisodeButton"));
        auto* corner = player->findChild<QToolButton*>(QStringLiteral("showControlsArea"));
        QGraphicsOpacityEffect* opacity = WebPlayerTestAccess::topBarOpacity(*player);
        QVERIFY(bar && showHide && previous && next && corner && opacity);
        QCOMPARE(bar->geometry().topLeft(), QPoint(20, 20));
        QCOMPARE(bar->geometry().right(), player->width() - 21);
        QVERIFY(previous->isVisible() && next->isVisible());
        QVERIFY(!corner->isVisible());
        QCOMPARE(showHide->accessibleName(), QStringLiteral("Hide controls"));

        // real clicks through the window, so what lies on top takes them
        auto click = [&](const QPoint& inPlayer) {
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, player->mapTo(window, inPlayer));
        };
        const QPoint showHideCentre = showHide->mapTo(player, showHide->rect().center());
        click(showHideCentre);
        QVERIFY(!player->controlsShown());
        QVERIFY(!previous->isVisible() && !next->isVisible()); // at once
        QVERIFY(opacity->opacity() > 0.5);                     // fading
        QVERIFY(corner->isVisible());
        QCOMPARE(corner->geometry(), QRect(player->width() - 50, 0, 50, 50));
        QCOMPARE(showHide->accessibleName(), QStringLiteral("Show controls"));
        QTRY_COMPARE_WITH_TIMEOUT(opacity->opacity(), 0.0, 2000);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->geometry().topLeft(), QPoint(20, 20));

        // the transparent bar's button answers: a tap on its lower part, out of the corner's
        // tap area (which would bring the controls back by itself)
        const QPoint onBar = showHide->mapTo(player, QPoint(showHide->width() / 2, showHide->height() - 6));
        QVERIFY(!corner->geometry().contains(onBar));
        QCOMPARE(player->childAt(onBar), showHide);
        click(onBar);
        QVERIFY(player->controlsShown());
        QVERIFY(previous->isVisible() && next->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(opacity->opacity(), 1.0, 2000);

        // the corner tap area
        click(showHideCentre);
        QTRY_COMPARE_WITH_TIMEOUT(opacity->opacity(), 0.0, 2000);
        click(QPoint(player->width() - 8, 8));
        QVERIFY(player->controlsShown());
        QVERIFY(previous->isVisible() && next->isVisible() && !corner->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(opacity->opacity(), 1.0, 2000);
    }

    void episodeButtons_data()
    {
        QTest::addColumn<bool>("hasPrevious");
        QTest::addColumn<bool>("hasNext");
        QTest::newRow("both") << true << true;
        QTest::newRow("only next") << false << true;
        QTest::newRow("only previous") << true << false;
        QTest::newRow("none (a title's own page)") << false << false;
    }

    // The episode buttons sit at the two ends of the bottom row, a single one at the left
    // end; a tap runs its action (which closes the player page).
    void episodeButtons()
    {
        QFETCH(bool, hasPrevious);
        QFETCH(bool, hasNext);
        routePage(QStringLiteral("/episode"), QStringLiteral("<p>episode</p>"));
        int previousRuns = 0, nextRuns = 0;
        PlayerArgs args = argsFor(m_f->server.url(QStringLiteral("/episode")));
        args.hasPrevious = hasPrevious;
        args.hasNext = hasNext;
        Navigator* navigator = nav();
        args.onPrevious = [&previousRuns, navigator] {
            ++previousRuns;
            navigator->pop();
        };
        args.onNext = [&nextRuns, navigator] {
            ++nextRuns;
            navigator->pop();
        };
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/episode"), args);
        QVERIFY(player);
        QVERIFY(!WebPlayerTestAccess::dropdown(*player)); // no server list
        auto* previous = player->findChild<QToolButton*>(QStringLiteral("previousEpisodeButton"));
        auto* next = player->findChild<QToolButton*>(QStringLiteral("nextEpisodeButton"));
        QCOMPARE(previous != nullptr, hasPrevious);
        QCOMPARE(next != nullptr, hasNext);
        const int bottom = player->height() - 30;
        QToolButton* left = previous ? previous : next;
        QToolButton* right = previous ? next : nullptr;
        if (left) {
            QCOMPARE(left->geometry().left(), 30);
            QCOMPARE(left->geometry().bottom() + 1, bottom);
        }
        if (right) {
            QCOMPARE(right->geometry().right() + 1, player->width() - 30);
            QCOMPARE(right->geometry().bottom() + 1, bottom);
        }
        if (!left)
            return;
        QPointer<QWidget> pageOfPlayer = nav()->top();
        QTest::mouseClick(left, Qt::LeftButton);
        QCOMPARE(previousRuns, hasPrevious ? 1 : 0);
        QCOMPARE(nextRuns, hasPrevious ? 0 : 1);
        QTRY_VERIFY_WITH_TIMEOUT(pageOfPlayer.isNull(), 10000);
    }

    // The close button pops the player page; its web view leaves it at once, its page
    // stopped (an empty document), and waits hidden for the next player.
    void closeButtonClosesThePage()
    {
        routePage(QStringLiteral("/close"), QStringLiteral("<p>close</p>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/close"));
        QVERIFY(player);
        QPointer<PlayerWebView> view = player->webView();
        QPointer<QWidget> pageOfPlayer = nav()->top();
        QSignalSpy closing(player, &TitlePlayerScreen::closeRequested);
        QTest::mouseClick(player->findChild<QToolButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QCOMPARE(closing.count(), 1);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(!player->webView());
        QVERIFY(view && !view->isVisible() && !pageOfPlayer->isAncestorOf(view));
        QCOMPARE(PlayerWebView::parked(), view.data());
        QTRY_VERIFY_WITH_TIMEOUT(pageOfPlayer.isNull(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            evalJs(view->playerPage(), QStringLiteral("document.body ? document.body.innerHTML : ''")).toString(),
            QString(), 10000);

        // the next player takes it
        TitlePlayerScreen* next = openAndRun(QStringLiteral("/close"));
        QVERIFY(next);
        QCOMPARE(next->webView(), view.data());
        QVERIFY(!PlayerWebView::parked());
    }

    void permissionsDenied_data()
    {
        QTest::addColumn<QString>("request"); // sets window.__result to the page's outcome
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("feature");
        QTest::newRow("location") << QStringLiteral(
            "navigator.geolocation.getCurrentPosition(function () { window.__result = 'granted'; },"
            " function (e) { window.__result = e.code === e.PERMISSION_DENIED ? 'denied' : 'error ' + e.code; })")
                                  << QStringLiteral("denied") << int(QWebEnginePage::Geolocation);
        QTest::newRow("notifications") << QStringLiteral(
            "Notification.requestPermission().then(function (p) { window.__result = p; })")
                                       << QStringLiteral("denied") << int(QWebEnginePage::Notifications);
        QTest::newRow("camera") << QStringLiteral(
            "navigator.mediaDevices.getUserMedia({video: true}).then(function () { window.__result = 'granted'; },"
            " function (e) { window.__result = e.name; })")
                                << QStringLiteral("NotAllowedError") << int(QWebEnginePage::MediaVideoCapture);
        QTest::newRow("microphone") << QStringLiteral(
            "navigator.mediaDevices.getUserMedia({audio: true}).then(function () { window.__result = 'granted'; },"
            " function (e) { window.__result = e.name; })")
                                    << QStringLiteral("NotAllowedError") << int(QWebEnginePage::MediaAudioCapture);
        QTest::newRow("camera and microphone")
            << QStringLiteral("navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(function () { "
                              "window.__result = 'granted'; },"
                              " function (e) { window.__result = e.name; })")
            << QStringLiteral("NotAllowedError") << int(QWebEnginePage::MediaAudioVideoCapture);
    }

    void permissionsDenied()
    {
        QFETCH(QString, request);
        QFETCH(QString, outcome);
        QFETCH(int, feature);
        routePage(QStringLiteral("/permissions"), QStringLiteral("<p>permissions</p>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/permissions"));
        QVERIFY(player);
        auto* p = player->webView()->playerPage();
        QSignalSpy denied(p, &PlayerWebPage::permissionDenied);
        QVERIFY(evalJs(p, QStringLiteral("window.__result = null; ") + request + QStringLiteral("; 1")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(!evalJs(p, QStringLiteral("window.__result")).isNull(), 10000);
        QCOMPARE(evalJs(p, QStringLiteral("window.__result")).toString(), outcome);
        QCOMPARE(denied.count(), 1);
        QCOMPARE(denied.first().at(1).value<QWebEnginePage::Feature>(), QWebEnginePage::Feature(feature));
        QCOMPARE(denied.first().at(0).toUrl(), QUrl(m_f->server.baseUrl() + QLatin1Char('/')));
    }

    // A download a page starts is cancelled; nothing lands on the disk and the page stays.
    void downloadsCancelled()
    {
        routePage(QStringLiteral("/downloads"), QStringLiteral("<p>downloads</p>"));
        CannedReply file;
        file.body = QByteArray(200000, 'x');
        file.contentType = "application/octet-stream";
        m_f->server.route(QStringLiteral("/files/film.bin"), file);
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/downloads"));
        QVERIFY(player);
        QList<QWebEngineDownloadRequest::DownloadState> states;
        QString target;
        QObject context;
        connect(WebPlayerProfile::get(), &QWebEngineProfile::downloadRequested, &context,
                [&](QWebEngineDownloadRequest* d) {
                    states << d->state();
                    target = QDir(d->downloadDirectory()).filePath(d->downloadFileName());
                });
        QVERIFY(evalJs(page(player), QStringLiteral("location.href = '/files/film.bin'; 1")).isValid());
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
        QCOMPARE(states.first(), QWebEngineDownloadRequest::DownloadCancelled);
        QVERIFY(!target.isEmpty());
        QVERIFY2(!QFile::exists(target), qPrintable(target));
        QCOMPARE(page(player)->url().path(), QStringLiteral("/downloads"));
    }

    void foreignSchemesRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("magnet") << QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
        QTest::newRow("app link") << QStringLiteral("veldo-test-app://open?x=1");
    }

    // magnet: and app links are never handed to the desktop, whether a script or the
    // viewer's click asks (a page with the engine's permissive policy hands them over).
    void foreignSchemesRefused()
    {
        QFETCH(QString, address);
        const QString scheme = QUrl(address).scheme();
        UrlCatcher desktop;
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
        auto unregister = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(scheme); });
        routePage(QStringLiteral("/schemes"),
                  QStringLiteral("<a id=\"link\" href=\"%1\" style=\"display:block;width:100%;height:600px\">open</a>")
                      .arg(address.toHtmlEscaped()));
        routePage(QStringLiteral("/schemes-after"), QStringLiteral("<p>after</p>"));

        // the hand-over this test watches for happens with a permissive page
        {
            QWebEnginePage permissive(WebPlayerProfile::get());
            permissive.settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
            QSignalSpy loaded(&permissive, &QWebEnginePage::loadFinished);
            permissive.load(QUrl(m_f->server.url(QStringLiteral("/schemes"))));
            QVERIFY(loaded.wait(20000));
            QVERIFY(evalJs(&permissive, QStringLiteral("location.href = document.getElementById('link').href; 1"))
                        .isValid());
            QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, 10000);
            desktop.opened.clear();
        }

        TitlePlayerScreen* player = openAndRun(QStringLiteral("/schemes"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        // by script, then by the viewer's click
        QVERIFY(evalJs(p, QStringLiteral("location.href = document.getElementById('link').href; 1")).isValid());
        QWidget* surface = player->webView()->focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(evalJs(p, QStringLiteral("1")).isValid());
        // a later navigation completes: anything handed over would have been by now
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        QVERIFY(evalJs(p, QStringLiteral("location.href = '/schemes-after'; 1")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(ran.begin(), ran.end(),
                        [](const QList<QVariant>& a) { return a.at(0).toUrl().path() == "/schemes-after"; }),
            20000);
        QCOMPARE(desktop.opened, QList<QUrl>());
    }

    // Pages cannot show local files: neither as the page itself nor in a frame.
    void localFilesRefused()
    {
        QTemporaryDir dir;
        QFile secret(dir.filePath(QStringLiteral("secret.html")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("<p id=\"secret\">local</p>");
        secret.close();
        const QUrl fileUrl = QUrl::fromLocalFile(secret.fileName());
        routePage(QStringLiteral("/files-page"),
                  QStringLiteral("<iframe id=\"f\" src=\"%1\"></iframe>").arg(fileUrl.toString()));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/files-page"));
        QVERIFY(player);
        PlayerWebPage* p = player->webView()->playerPage();
        QSignalSpy refused(p, &PlayerWebPage::navigationRefused);
        p->load(fileUrl);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 10000);
        QCOMPARE(refused.first().at(0).toUrl(), fileUrl);
        QVERIFY(evalJs(p, QStringLiteral("1")).isValid());
        QCOMPARE(p->url().path(), QStringLiteral("/files-page"));
        QCOMPARE(evalJs(p, QStringLiteral(
                               "var d = null; try { d = document.getElementById('f').contentDocument; } catch (e) {}"
                               "String(d && d.getElementById('secret'))"))
                     .toString(),
                 QStringLiteral("null"));

        // nor the address the player is opened with
        TitlePlayerScreen* second = open(argsFor(fileUrl.toString()));
        QTRY_VERIFY_WITH_TIMEOUT(second->webView(), 20000);
        QVERIFY(!second->isLoading() && second->hasFailed());
        QCOMPARE(playerLog(),
                 QStringList{QStringLiteral("Error initializing webview: Exception: Cannot play the address \"%1\".")
                                 .arg(fileUrl.toString())});
        QVERIFY(second->webView()->playerPage()->requestedUrl() != fileUrl);
    }

    // A page opens no windows: not by script before the page script runs, not by a link
    // the viewer clicks.
    void pagesOpenNoWindows()
    {
        routePage(
            QStringLiteral("/windows"),
            QStringLiteral("<a href=\"/new-window-target\" target=\"_blank\" "
                           "style=\"display:block;width:100%;height:600px\">new</a>"
                           "<script>window.__early = window.open('/new-window-target', '_blank');"
                           "document.addEventListener('click', function () { window.__clicked = true; });</script>"));
        routePage(QStringLiteral("/windows-after"), QStringLiteral("<p>after</p>"));
        const int windowsBefore = QApplication::topLevelWidgets().size();
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/windows"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QCOMPARE(evalJs(p, QStringLiteral("String(window.__early)")).toString(), QStringLiteral("null"));
        QTest::mouseClick(player->webView()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__clicked === true")).toBool(), 10000);
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        QVERIFY(evalJs(p, QStringLiteral("location.href = '/windows-after'; 1")).isValid());
        QVERIFY(ran.wait(20000));
        QVERIFY(m_f->server.requestsTo(QStringLiteral("/new-window-target")).isEmpty());
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    }

    // The video's own full-screen request fills the screen; Esc or the page's own control
    // leaves it, and closing the player while full screen leaves nothing behind.
    void pageFullScreen()
    {
        routePage(QStringLiteral("/fullscreen"),
                  QStringLiteral(
                      "<div id=\"box\" style=\"width:100%;height:600px;background:#123\">"
                      "<video id=\"v\" loop src=\"/media/clip.mp4\" style=\"width:320px;height:180px\"></video></div>"
                      "<script>document.getElementById('box').addEventListener('click', function () {"
                      " document.getElementById('v').requestFullscreen(); });</script>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/fullscreen"));
        QVERIFY(player);
        PlayerWebView* view = player->webView();
        QWebEnginePage* p = view->playerPage();
        const QRect screen = view->screen()->geometry();
        auto enter = [&] {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(400, 400));
            QTRY_VERIFY_WITH_TIMEOUT(view->fullScreenWindow(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(view->fullScreenWindow()->isFullScreen(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(view->fullScreenWindow()->geometry(), screen, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(
                evalJs(p, QStringLiteral("document.fullscreenElement === document.getElementById('v')")).toBool(),
                10000);
        };
        QSignalSpy changes(view, &PlayerWebView::fullScreenChanged);

        enter();
        QTest::keyClick(view->fullScreenWindow(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view->fullScreenWindow(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("document.fullscreenElement === null")).toBool(), 10000);
        QVERIFY(view->isVisible());
        QCOMPARE(view->page(), p);
        QCOMPARE(nav()->depth(), 2); // Esc left full screen, not the player

        enter();
        QVERIFY(evalJs(p, QStringLiteral("document.exitFullscreen(); 1")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(!view->fullScreenWindow(), 10000);
        QCOMPARE(changes.count(), 4);

        enter();
        QPointer<QWidget> pageOfPlayer = nav()->top();
        nav()->pop();
        QTRY_VERIFY_WITH_TIMEOUT(pageOfPlayer.isNull(), 10000);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<PlayerFullScreenWindow*>(w));
    }

    void closedMidLoad_data()
    {
        QTest::addColumn<bool>("beforeTheEngine");
        QTest::newRow("while the page loads") << false;
        QTest::newRow("before the web view is prepared") << true;
    }

    // Closing the player while its page loads (or before its web view exists) crashes
    // nothing and prints nothing.
    void closedMidLoad()
    {
        QFETCH(bool, beforeTheEngine);
        routePage(QStringLiteral("/held"),
                  QStringLiteral("<p>held</p><video src=\"/media/clip.mp4\" autoplay></video>"));
        routePage(QStringLiteral("/after-close"), QStringLiteral("<p>after</p>"));
        m_f->server.clearRequests();
        m_f->server.hold(QStringLiteral("/held"));
        TitlePlayerScreen* player = open(argsFor(m_f->server.url(QStringLiteral("/held"))));
        QVERIFY(player);
        QPointer<TitlePlayerScreen> watched = player;
        QPointer<QWidget> pageOfPlayer = nav()->top();
        if (!beforeTheEngine) {
            QTRY_VERIFY_WITH_TIMEOUT(m_f->server.heldCount(QStringLiteral("/held")) == 1, 20000);
            QVERIFY(player->webView());
        }
        nav()->pop();
        // events run (the player's start resumes) before the closed page is deleted
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        if (beforeTheEngine)
            QVERIFY(watched && !watched->webView()); // a closed page prepares no web view
        QTRY_VERIFY_WITH_TIMEOUT(pageOfPlayer.isNull() && watched.isNull(), 10000);
        QSignalSpy sent(&m_f->server, &FixtureServer::replySent);
        m_f->server.release(QStringLiteral("/held"));

        // the next player works, and the closed one asked for nothing after its closing
        TitlePlayerScreen* next = openAndRun(QStringLiteral("/after-close"));
        QVERIFY(next);
        QCOMPARE(m_f->server.requestsTo(QStringLiteral("/held")).size(), beforeTheEngine ? 0 : 1);
        QVERIFY2(playerLog().isEmpty(), qPrintable(playerLog().join(QLatin1Char('\n'))));
    }

    // A script run that fails is printed and changes nothing else, also one the web
    // engine does not run at all.
    void failingScriptRunIsPrinted()
    {
        routePage(QStringLiteral("/hostile"), QStringLiteral("<p id=\"p\">hostile</p>"),
                  QStringLiteral("<script>Object.defineProperty(window, '_openIntercepted', {"
                                 " get: function () { throw new Error('boom'); } });</script>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/hostile"));
        QVERIFY(player);
        QCOMPARE(playerLog(), QStringList{QStringLiteral("JS injection error: Error: boom")});
        QCOMPARE(evalJs(page(player), QStringLiteral("document.getElementById('p').textContent")).toString(),
                 QStringLiteral("hostile"));
        QVERIFY(!player->isLoading());

        // a run the web engine refuses (the page is discarded while the view is hidden)
        player->webView()->hide();
        QTRY_VERIFY(!page(player)->isVisible());
        page(player)->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        WebPlayerTestAccess::injectPlayerConfig(*player);
        QTRY_COMPARE(ran.size(), 1);
        QCOMPARE(playerLog(), (QStringList{QStringLiteral("JS injection error: Error: boom"),
                                           QStringLiteral("JS injection error: the page did not run the script.")}));
        player->webView()->show();
        page(player)->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }

    void pageThatCannotShowAnything_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("renderer killed") << "kill"
                                         << "The player page ended unexpectedly.";
        QTest::newRow("script that never returns") << "hang"
                                                   << "The player page stopped responding.";
    }
    // A page whose renderer ends, or that stops answering, gives way to the failure panel
    // with Retry and Go Back, never a black page; Retry loads the address again.
    void pageThatCannotShowAnything()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        PageHealthWatch::setLimitMs(3000);
        const auto restore = qScopeGuard([] { PageHealthWatch::setLimitMs(20000); });
        const bool hang = how == QLatin1String("hang");
        routePage(QStringLiteral("/fails"), QStringLiteral("<p id=\"p\">fails</p>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/fails"));
        QVERIFY(player);
        auto* panel = player->findChild<QWidget*>(QStringLiteral("playerFailure"));
        QVERIFY(panel && !panel->isVisible());
        // healthy pages draw and keep the panel away
        QTest::qWait(500);
        QVERIFY(!player->hasFailed());
        if (hang) {
            // the page's own script never returns
            page(player)->runJavaScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 100);"),
                                        QWebEngineScript::MainWorld);
        } else {
            const qint64 pid = page(player)->renderProcessPid();
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(player->hasFailed(), 30000);
        QVERIFY(panel->isVisible());
        QVERIFY(!player->findChild<QWidget*>(QStringLiteral("playerSpinner"))->isVisible());
        QCOMPARE(player->findChild<QLabel*>(QStringLiteral("playerFailureMessage"))->text(), reason);
        auto* retry = player->findChild<QAbstractButton*>(QStringLiteral("playerFailureRetry"));
        QVERIFY(retry && retry->isVisible());
        QVERIFY(player->findChild<QAbstractButton*>(QStringLiteral("playerFailureGoBack"))->isVisible());
        QVERIFY(m_log->lines().contains(QStringLiteral("Web player error: ") + reason));
        if (hang) {
            QTest::mouseClick(player->findChild<QAbstractButton*>(QStringLiteral("playerFailureGoBack")),
                              Qt::LeftButton);
            QCOMPARE(nav()->depth(), 1);
            return;
        }
        // a new renderer loads the page again
        QSignalSpy ran(player, &TitlePlayerScreen::pageScriptRan);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(!player->hasFailed());
        QVERIFY(!panel->isVisible());
        QVERIFY(ran.wait(30000));
        QCOMPARE(evalJs(page(player), QStringLiteral("document.getElementById('p').textContent")).toString(),
                 QStringLiteral("fails"));
        QTest::qWait(4000); // longer than the limit: the new page draws
        QVERIFY(!player->hasFailed());
    }

    // A page stuck in a script that never returns, when its player closes: its renderer is
    // ended within a bound (not left at full processor time), and the next player shows its
    // own page at once, not the stuck one: opened after the renderer has gone, or at once.
    void stuckPageEndsWithItsPlayer_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("next player later") << false;
        QTest::newRow("next player at once") << true;
    }
    void stuckPageEndsWithItsPlayer()
    {
        QFETCH(bool, atOnce);
        PlayerWebView::setAnswerLimitMs(1000);
        const auto restore = qScopeGuard([] { PlayerWebView::setAnswerLimitMs(3000); });
        m_f->server.route(QStringLiteral("/looping"), CannedReply::html("ok"));
        routePage(QStringLiteral("/stuck"), QStringLiteral("<p id=\"p\">stuck</p>"));
        TitlePlayerScreen* player = openAndRun(QStringLiteral("/stuck"));
        QVERIFY(player);
        const qint64 pid = page(player)->renderProcessPid();
        QVERIFY(pid > 0 && processRuns(pid));
        // the renderer's thread waits for the request, then loops for ever
        page(player)->runJavaScript(QStringLiteral("setTimeout(function () { var x = new XMLHttpRequest();"
                                                   " x.open('GET', '/looping', false); x.send(); for (;;) {} }, 0);"),
                                    QWebEngineScript::MainWorld);
        const auto looping = [this] {
            const QList<RecordedRequest> requests = m_f->server.requests();
            return std::any_of(requests.begin(), requests.end(),
                               [](const RecordedRequest& r) { return r.path == QLatin1String("/looping"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(looping(), 10000);
        QPointer<QWidget> pageOfPlayer = nav()->top();
        nav()->pop();
        QTRY_VERIFY_WITH_TIMEOUT(pageOfPlayer.isNull(), 10000);
        if (!atOnce)
            QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 15000);

        routePage(QStringLiteral("/next"), QStringLiteral("<p id=\"p\">next</p>"));
        TitlePlayerScreen* next = openAndRun(QStringLiteral("/next"));
        QVERIFY(next);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 15000);
        QCOMPARE(evalJs(page(next), QStringLiteral("document.getElementById('p').textContent")).toString(),
                 QStringLiteral("next"));
        QVERIFY(next->webView()->isVisible());
    }

    void addressesThatCannotBePlayed_data()
    {
        QTest::addColumn<QString>("address");    // "@" stands for the loopback server's address
        QTest::addColumn<QString>("servedPath"); // the path the page is asked for ("" refused)
        QTest::newRow("a template's stray {lang}") << "@/tolerant/movie/7?lang={lang}"
                                                   << "/tolerant/movie/7";
        QTest::newRow("a space") << "@/tolerant/a film/7"
                                 << "/tolerant/a film/7";
        QTest::newRow("a bar") << "@/tolerant/7|8"
                               << "/tolerant/7|8";
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
        QTest::newRow("file transfer") << QStringLiteral("ftp://example.com/film.mp4") << QString();
        QTest::newRow("not an address") << QStringLiteral("no address at all") << QString();
        QTest::newRow("no host") << QStringLiteral("https:///path") << QString();
    }

    // An address is read as a browser reads it (what a server's template leaves over is
    // percent-encoded) and played when it is http(s) with a host. One the player cannot
    // play prints its error and shows the failure panel (no spinner, no Retry, Go Back
    // closes the page).
    void addressesThatCannotBePlayed()
    {
        QFETCH(QString, address);
        QFETCH(QString, servedPath);
        address.replace(QLatin1Char('@'), m_f->server.baseUrl());
        if (!servedPath.isEmpty()) {
            routePage(servedPath, QStringLiteral("<p id=\"p\">served</p>"));
            PlayerArgs args = argsFor(address);
            TitlePlayerScreen* player = openAndRun(servedPath, args);
            QVERIFY(player);
            QCOMPARE(m_f->server.requestsTo(servedPath).size(), 1);
            QCOMPARE(evalJs(page(player), QStringLiteral("document.getElementById('p').textContent")).toString(),
                     QStringLiteral("served"));
            QVERIFY(!player->hasFailed() && !player->isLoading());
            QVERIFY2(playerLog().isEmpty(), qPrintable(playerLog().join(QLatin1Char('\n'))));
            return;
        }
        TitlePlayerScreen* player = open(argsFor(address));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->hasFailed(), 20000);
        const QString reason = QStringLiteral("Cannot play the address \"%1\".").arg(address);
        QCOMPARE(playerLog(), QStringList{QStringLiteral("Error initializing webview: Exception: ") + reason});
        QVERIFY(!player->isLoading());
        QVERIFY(!player->findChild<QWidget*>(QStringLiteral("playerSpinner"))->isVisible());
        QVERIFY(player->findChild<QWidget*>(QStringLiteral("playerFailure"))->isVisible());
        QCOMPARE(player->findChild<QLabel*>(QStringLiteral("playerFailureMessage"))->text(), reason);
        QVERIFY(!player->findChild<QAbstractButton*>(QStringLiteral("playerFailureRetry"))->isVisible());
        QTest::mouseClick(player->findChild<QAbstractButton*>(QStringLiteral("playerFailureGoBack")), Qt::LeftButton);
        QCOMPARE(nav()->depth(), 1);
    }

    void demoEmbedPagesPlay_data()
    {
        QTest::addColumn<QString>("path"); // {film}: a film's id, {series}: a series' id
        QTest::newRow("path segments") << QStringLiteral("/web-player/embed/alpha/movie/{film}");
        QTest::newRow("inside segments, episode") << QStringLiteral("/web-player/embed/cobalt/tv-{series}-s1e2.html");
        QTest::newRow("query values, WebM clip") << QStringLiteral("/web-player/embed/beacon/?tmdb={film}");
    }

    // The demo's cluttered embed pages play with sound once the page script has done its
    // work: every advertisement and the click trap gone, no window, no dialog, the
    // advertising scripts never fetched and the player's own script loaded.
    void demoEmbedPagesPlay()
    {
        QFETCH(QString, path);
        DemoServices& demo = demoServices();
        qint64 film = 0, series = 0;
        for (const DemoCatalogue::Title& t : demo.catalogue().titles()) {
            if (t.meantToBeFiltered || (t.isTV && t.seasons.isEmpty()))
                continue;
            if (!t.isTV && !film)
                film = t.id;
            if (t.isTV && !series)
                series = t.id;
        }
        demo.clearRequests();
        const int windowsBefore = QApplication::topLevelWidgets().size();
        TitlePlayerScreen* player = open(argsFor(demo.baseUrl()
                                                 + QString(path)
                                                       .replace(QStringLiteral("{film}"), QString::number(film))
                                                       .replace(QStringLiteral("{series}"), QString::number(series))));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        QWebEnginePage* p = page(player);
        // the sanitizer build under a parallel test run can take most of a minute here
        QTRY_VERIFY2_WITH_TIMEOUT(embedVideoPlays(p, 0.5), qPrintable(embedVideoState(p)), 60000);
        // the page's appended scripts come in three rounds, 1.2 s apart
        QTRY_VERIFY_WITH_TIMEOUT(demo.requestCount(QStringLiteral("/web-player/lib/player-core.js")) == 3, 20000);
        QCOMPARE(demo.requestCount(QStringLiteral("/web-player/lib/doubleclick")), 0);
        QCOMPARE(demo.requestCount(QStringLiteral("/web-player/lib/analytics")), 0);
        QCOMPARE(demo.requestCount(QStringLiteral("/web-player/lib/popunder")), 0);
        QCOMPARE(demo.requestCount(QStringLiteral("/ads/popup")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__playerCoreLoads")).toInt(), 3, 10000);
        const QString leftovers = QStringLiteral(
            "['.ad-unit', '.adsbygoogle', '.overlay-ad', '.sidebar-ad', '.vast-ad-container', '.mgid-wrapper', "
            "'.click-trap',"
            " '.native-ad', '.ad-box', 'div[id^=\"container-\"]', 'div[style*=\"z-index: 2147483647\"]',"
            " 'iframe[src*=\"ads\"]', 'a[href*=\"ads\"]'].filter(function (s) { return document.querySelector(s); "
            "}).join(' ')");
        QCOMPARE(evalJs(p, leftovers).toString(), QString());
        QCOMPARE(
            evalJs(p, QStringLiteral("getComputedStyle(document.getElementById('play-button')).display")).toString(),
            QStringLiteral("none"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        QVERIFY2(playerLog().isEmpty(), qPrintable(playerLog().join(QLatin1Char('\n'))));
    }

    void demoWatchPagesLeadToTheEmbedPage_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("isTV");
        QTest::newRow("absolute") << QStringLiteral("absolute") << false;
        QTest::newRow("root-relative") << QStringLiteral("root-relative") << false;
        QTest::newRow("relative") << QStringLiteral("relative") << false;
        QTest::newRow("relative, series") << QStringLiteral("relative") << true;
        QTest::newRow("scheme-relative") << QStringLiteral("scheme-relative") << false;
    }

    // A title's own watch page, in each form of frame address, resolves to the demo's
    // embed page, which the player plays.
    void demoWatchPagesLeadToTheEmbedPage()
    {
        QFETCH(QString, form);
        QFETCH(bool, isTV);
        DemoServices& demo = demoServices();
        qint64 id = 0;
        for (const DemoCatalogue::Title& t : demo.catalogue().titles())
            if (t.isTV == isTV && !t.meantToBeFiltered) {
                id = t.id;
                break;
            }
        const QString watch = demo.baseUrl()
                              + QStringLiteral("/web-player/watch/%1/%2%3").arg(form, isTV ? "tv/" : "").arg(id);
        TMDBService service;
        const std::optional<QString> embed = runTask(service.getEmbedUrl(watch));
        const QString expected = demo.baseUrl()
                                 + (isTV ? QStringLiteral("/web-player/embed/alpha/tv/%1/1/1")
                                         : QStringLiteral("/web-player/embed/alpha/movie/%1"))
                                       .arg(id);
        QCOMPARE(embed, std::optional<QString>(expected));
        TitlePlayerScreen* player = open(argsFor(*embed));
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        // the sanitizer build under a parallel test run can take most of a minute here
        QWebEnginePage* p = page(player);
        QTRY_VERIFY2_WITH_TIMEOUT(embedVideoPlays(p, 0.2), qPrintable(embedVideoState(p)), 60000);
    }
};

// Under AddressSanitizer: the web engine library (Chromium, built without the sanitizer)
// frees some of its own objects through a base type of another size, and it, the device
// library and the software OpenGL driver keep objects to the end of the process (some with
// stacks that cannot be read, so they cannot be told apart by suppressions). Neither is
// this program's doing; leak checks are off here, and the tests check instead that every
// player page and web view they close is deleted.
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    // a made-up camera and microphone, so the engine asks for them rather than finding none
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
    // no session bus: the engine would otherwise fork dbus-launch from a process full of
    // threads (which never returns under AddressSanitizer)
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    TestWebPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_web_player.moc"
