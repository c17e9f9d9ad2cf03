// The embedded web player on a real web engine (run under Xvfb), with pages served over
// loopback: the page script (advertising removal, pop-up and dialog replacement, blocked
// advertising scripts, the video started with sound), when it runs, the cloud-drive links,
// the server change, the overlay controls, the safe forms for untrusted pages (permissions,
// downloads, foreign schemes, windows, full screen) and closing the player mid-load.

#include "demo_services.h"
#include "main.h"
#include "players/full_screen_window.h"
#include "players/player_web_page.h"
#include "players/player_web_view.h"
#include "players/server_dropdown.h"
#include "players/web_player_profile.h"
#include "platform/settings.h"
#include "screens/player_screen.h"
#include "screens/windows_player_screen.h"
#include "services/tmdb_service.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QProcess>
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

// Reaches the private operations of the player page.
struct WebPlayerTestAccess {
    static void changeServer(WindowsPlayerScreen& s, const QString& name) { s._changeServer(name); }
    static void injectPlayerConfig(WindowsPlayerScreen& s) { s._injectPlayerConfig(); }
    static ServerDropdown* dropdown(WindowsPlayerScreen& s) { return s.m_serverDropdown; }
    static QGraphicsOpacityEffect* topBarOpacity(WindowsPlayerScreen& s) { return s.m_topBarOpacity; }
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
    const char* open;  // opening tag (the element is closed with `close`)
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
    QTemporaryDir m_mediaDir;
    QByteArray m_clip;

    Navigator* nav() const { return m_f->navigator(); }

    WindowsPlayerScreen* open(PlayerArgs args)
    {
        PlayerScreen* page = PlayerScreen::open(m_base, std::move(args));
        return page ? page->player() : nullptr;
    }

    // Opens a player on `path` of the fixture server and waits until the page script has
    // run in it.
    WindowsPlayerScreen* openAndRun(const QString& path, PlayerArgs args = {})
    {
        if (args.url.isEmpty())
            args.url = m_f->server.url(path);
        WindowsPlayerScreen* player = open(std::move(args));
        if (!player)
            return nullptr;
        if (!QTest::qWaitFor([&] { return player->webView() != nullptr; }, 20000))
            return nullptr;
        QSignalSpy ran(player, &WindowsPlayerScreen::pageScriptRan);
        if (!ran.wait(20000))
            return nullptr;
        return player;
    }

    // The lines the player printed (other screens of the application may print their own).
    QStringList playerLog() const
    {
        QStringList lines;
        for (const QString& line : m_log->lines())
            if (line.startsWith(QLatin1String("Error initializing webview: ")) || line.startsWith(QLatin1String("JS injection error: ")))
                lines << line;
        return lines;
    }

    QWebEnginePage* page(WindowsPlayerScreen* player) const { return player->webView()->playerPage(); }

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
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pages.begin(), pages.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }),
                                 10000);
    }

private slots:
    void initTestCase()
    {
        m_f = std::make_unique<ScreenFixture>();
        QVERIFY(m_mediaDir.isValid());
        // a short H.264/AAC clip with a tone
        const QString clip = m_mediaDir.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                      "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                      "30", "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                      "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", clip});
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
    }

    // The first player starts the web engine; its profile keeps its storage under the
    // user's data folder and sends the player's user agent.
    void firstPlayerStartsTheEngine()
    {
        routePage(QStringLiteral("/first"), QStringLiteral("<p>first</p>"));
        WindowsPlayerScreen* player = open(argsFor(m_f->server.url(QStringLiteral("/first"))));
        QVERIFY(player);
        QVERIFY(player->isLoading());
        QVERIFY(!player->webView()); // the engine starts after the page is shown
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        QVERIFY(!player->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(webEngineProcesses() > 0, 20000);
        QSignalSpy ran(player, &WindowsPlayerScreen::pageScriptRan);
        QVERIFY(ran.wait(20000));

        QWebEngineProfile* profile = page(player)->profile();
        QCOMPARE(profile, WebPlayerProfile::get());
        QVERIFY(!profile->isOffTheRecord());
        const QString dataHome = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).absolutePath();
        QVERIFY2(profile->persistentStoragePath().startsWith(dataHome), qPrintable(profile->persistentStoragePath()));
        QVERIFY(QDir(profile->persistentStoragePath()).exists());

        const QString ua = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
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
        QCOMPARE(playerLog(), QStringList());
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/ads-page"));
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
        routePage(QStringLiteral("/challenge"), QStringLiteral("<div id=\"challenge-running\">checking</div>") + adElements());
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/challenge"));
        QVERIFY(player);
        QCOMPARE(evalJs(page(player), QStringLiteral("document.querySelectorAll('[data-probe]').length")).toInt(),
                 2 * int(std::size(kAdCases)) - 2);
        QCOMPARE(evalJs(page(player), QStringLiteral("String(window._openIntercepted)")).toString(), QStringLiteral("undefined"));
    }

    // window.open opens nothing and gives an object with focus and close; alert does
    // nothing, confirm says yes; all replaced once per page (a page's own later
    // replacement stands), and again on the next page.
    void dialogsAndWindowOpenReplacedOncePerPage()
    {
        routePage(QStringLiteral("/dialogs"), QStringLiteral("<p>dialogs</p>"));
        routePage(QStringLiteral("/dialogs-next"), QStringLiteral("<p>next</p>"));
        routePage(QStringLiteral("/popup-target"), QStringLiteral("<p>popup</p>"));
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/dialogs"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QCOMPARE(evalJs(p, QStringLiteral("var w = window.open('/popup-target'); "
                                          "typeof w.focus + ',' + typeof w.close + ',' + String(w.focus()) + ',' + String(w.close())"))
                     .toString(),
                 QStringLiteral("function,function,undefined,undefined"));
        QCOMPARE(evalJs(p, QStringLiteral("String(window.alert('hello'))")).toString(), QStringLiteral("undefined"));
        QCOMPARE(evalJs(p, QStringLiteral("window.confirm('sure?')")).toBool(), true);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // the page's own replacement stands through the script's later passes
        QCOMPARE(evalJs(p, QStringLiteral("window.open = function () { return 'own'; }; window.__mark = window.__passes; 1"))
                     .toInt(),
                 1);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("window.__passes >= window.__mark + 2")).toBool(), 10000);
        WebPlayerTestAccess::injectPlayerConfig(*player);
        QSignalSpy ran(player, &WindowsPlayerScreen::pageScriptRan);
        QVERIFY(ran.wait(10000));
        QCOMPARE(evalJs(p, QStringLiteral("window.open('x')")).toString(), QStringLiteral("own"));

        // the next page gets its own replacement
        QVERIFY(evalJs(p, QStringLiteral("location.href = '/dialogs-next'; 1")).isValid());
        QVERIFY(ran.wait(10000));
        QCOMPARE(p->url().path(), QStringLiteral("/dialogs-next"));
        QCOMPARE(evalJs(p, QStringLiteral("typeof window.open('/popup-target').focus")).toString(), QStringLiteral("function"));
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/appends"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        const QString append = QStringLiteral(
            "var s = document.createElement('script'); s.src = '%1'; s.onload = function () { window.__loaded = true; };"
            "var back = document.body.appendChild(s); (back === s) + ',' + (s.parentNode === document.body)");
        QCOMPARE(evalJs(p, append.arg(source)).toString(), runs ? QStringLiteral("true,true") : QStringLiteral("true,false"));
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/play"));
        QVERIFY(player);
        QWebEnginePage* p = page(player);
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("var v = document.getElementById('v'); !v.paused && v.currentTime > 0.5"))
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
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(p, QStringLiteral("document.getElementById('v').currentTime")).toDouble() > t + 0.5, 10000);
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/toggle"));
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
        QCOMPARE(evalJs(p, QStringLiteral("var v = document.getElementById('v'); v.paused + ',' + v.muted + ',' + window.__toggles"))
                     .toString(),
                 QStringLiteral("true,true,0"));
    }

    void playControlStartsALazyPlayer_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("play-button selector")
            << QStringLiteral("<div class=\"vjs-big-play-button\" style=\"width:90px;height:60px\">play</div>");
        QTest::newRow("last resort")
            << QStringLiteral("<span class=\"go-play-now\" style=\"display:inline-block;width:90px;height:60px\">play</span>");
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/lazy"));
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
        routePage(QStringLiteral("/nav/b"), QStringLiteral("<p>b</p><script>setTimeout(function () { location.href = '/nav/c'; }, 100);</script>"));
        routePage(QStringLiteral("/nav/c"), QStringLiteral("<p>c</p>"));
        routePage(QStringLiteral("/nav/d"), QStringLiteral("<p>d</p>"));
        const QString base = m_f->server.baseUrl();
        PlayerArgs args = argsFor(base + QStringLiteral("/nav/a?id=7"));
        args.servers = QList<QVariantMap>{{{"name", "One"}, {"movie", base + "/nav/a?id={id}"}},
                                          {{"name", "Two"}, {"movie", base + "/nav/b?id={id}"}}};
        args.selectedServer = QStringLiteral("One");
        args.tmdbId = 7;
        WindowsPlayerScreen* player = open(args);
        QVERIFY(player);
        QSignalSpy ran(player, &WindowsPlayerScreen::pageScriptRan);
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        QSignalSpy loads(page(player), &QWebEnginePage::loadFinished);
        QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, 20000);

        WebPlayerTestAccess::dropdown(*player)->choose(1);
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
        QTest::addColumn<QString>("address");    // "SERVER" stands for the fixture server
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<QString>("fileId");     // empty: loaded as it is
        QTest::newRow("share link of the drive") << QStringLiteral("https://drive.example.invalid/file/d/1AbC_d-9xYz/view?usp=sharing")
                                                 << true << QStringLiteral("1AbC_d-9xYz");
        QTest::newRow("any host") << QStringLiteral("SERVER/watch/d/Zq_9-x") << true << QStringLiteral("Zq_9-x");
        QTest::newRow("first of two") << QStringLiteral("SERVER/d/first/d/second") << true << QStringLiteral("first");
        QTest::newRow("id ends at a dot") << QStringLiteral("SERVER/d/abc.mp4") << true << QStringLiteral("abc");
        QTest::newRow("in the query") << QStringLiteral("SERVER/embed?next=/d/q1") << true << QStringLiteral("q1");
        QTest::newRow("no id after /d/") << QStringLiteral("SERVER/d/?x=1") << true << QString();
        QTest::newRow("capital D") << QStringLiteral("SERVER/D/abc") << true << QString();
        QTest::newRow("d inside a word") << QStringLiteral("SERVER/dash/abc") << true << QString();
        QTest::newRow("no cloud-drive base configured") << QStringLiteral("SERVER/watch/d/Zq_9-x") << false << QString();
    }

    void cloudDriveLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, withBase);
        QFETCH(QString, fileId);
        m_f->env.setSetting(QStringLiteral("streaming/cloud_drive_base"),
                            withBase ? m_f->server.url(QStringLiteral("/drive")) : QString());
        address.replace(QStringLiteral("SERVER"), m_f->server.baseUrl());
        WindowsPlayerScreen* player = open(argsFor(address));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->webView(), 20000);
        const QString expected = fileId.isEmpty()
            ? address
            : m_f->server.url(QStringLiteral("/drive/file/d/%1/preview?autoplay=1").arg(fileId));
        QCOMPARE(page(player)->requestedUrl(), QUrl(expected));
        QCOMPARE(player->currentUrl(), address); // the address asked for stays the current one
        if (!fileId.isEmpty()) {
            const QString path = QStringLiteral("/drive/file/d/%1/preview").arg(fileId);
            QTRY_VERIFY_WITH_TIMEOUT(!m_f->server.requestsTo(path).isEmpty(), 20000);
            QCOMPARE(m_f->server.requestsTo(path).first().value(QStringLiteral("autoplay")), QStringLiteral("1"));
        }
        QCOMPARE(playerLog(), QStringList());
    }

    void changeServer_data()
    {
        QTest::addColumn<bool>("withServers");
        QTest::addColumn<qint64>("tmdbId");   // 0: none
        QTest::addColumn<bool>("isTV");
        QTest::addColumn<int>("season");      // 0: none
        QTest::addColumn<int>("episode");     // 0: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // path and query; empty: nothing changes
        QTest::newRow("episode, placeholders as path segments")
            << true << qint64(42) << true << 2 << 5 << "Alpha" << "/srv/alpha/tv/42/2/5";
        QTest::newRow("episode, placeholders twice in the query")
            << true << qint64(42) << true << 2 << 5 << "Beacon" << "/srv/beacon/tv?id=42&s=2&e=5&again=42-2-5";
        QTest::newRow("film template with {s} and {e}")
            << true << qint64(42) << false << 0 << 0 << "Beacon" << "/srv/beacon/movie?id=42&s=1&e=1";
        QTest::newRow("episode without season and episode")
            << true << qint64(42) << true << 0 << 0 << "Alpha" << "/srv/alpha/tv/42/1/1";
        QTest::newRow("first record of a name") << true << qint64(9) << false << 0 << 0 << "Alpha" << "/srv/alpha/movie/9";
        QTest::newRow("unknown name") << true << qint64(42) << false << 0 << 0 << "Nimbus" << "";
        QTest::newRow("names are case-sensitive") << true << qint64(42) << false << 0 << 0 << "beacon" << "";
        QTest::newRow("no server list") << false << qint64(42) << false << 0 << 0 << "Beacon" << "";
        QTest::newRow("no catalogue id") << true << qint64(0) << false << 0 << 0 << "Beacon" << "";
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/start"), args);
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
        QCOMPARE(playerLog(), QStringList());
    }

    // A record without a template for this kind of title: the old page stops, the error is
    // printed and the spinner stays.
    void serverWithoutTemplateStopsWithAnError()
    {
        routePage(QStringLiteral("/start"), QStringLiteral("<p>start</p>"));
        const QString base = m_f->server.baseUrl();
        PlayerArgs args = argsFor(base + QStringLiteral("/start"));
        args.servers = testServers(base);
        args.selectedServer = QStringLiteral("Alpha");
        args.tmdbId = 5;
        args.isTV = true;
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/start"), args);
        QVERIFY(player);
        WebPlayerTestAccess::changeServer(*player, QStringLiteral("Cobalt"));
        QCOMPARE(player->selectedServer(), std::optional<QString>(QStringLiteral("Cobalt")));
        QVERIFY(player->isLoading());
        QVERIFY(player->findChild<QWidget*>(QStringLiteral("playerSpinner"))->isVisible());
        QCOMPARE(playerLog(), QStringList{QStringLiteral("Error initializing webview: Exception: Cannot play the address \"\".")});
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
        WindowsPlayerScreen* player = openAndRun(QStringLiteral("/srv/alpha/movie/3"), args);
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
};

int main(int argc, char** argv)
{
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    TestWebPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_web_player.moc"
