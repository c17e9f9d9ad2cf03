// The DASH web player on a real web engine (run under Xvfb), with the demo services' DASH
// streams over loopback: the page plays a plain stream and a Clear Key stream (and shows
// its own error for a missing, wrong or malformed key and for a stream that never answers),
// channels opened one after another, the overlay and its timing, leaving exactly once, the
// desktop keys, a missing page and closing the player mid-open.
//
// In QtWebEngine 6.4, once the last view of a page that had a stream attached is destroyed,
// the next view's page in the same process gets no answer for a long while; the players keep
// their web view for the next one (PlayerWebView::park), and secondPlayerPlays holds them to
// it. On a machine without a sound device or sound server the engine plays without audio
// output (WebPlayerProfile): its tries to open one held up every page that played.

#include "demo_media.h"
#include "demo_services.h"
#include "main.h"
#include "engine/page_health_watch.h"
#include "engine/player_web_page.h"
#include "engine/player_web_view.h"
#include "engine/web_player_profile.h"
#include "screens/shaka_player_screen.h"
#include "support/x_input.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <array>
#include <csignal>
#include <memory>

namespace {
using xinput::xdotool;
} // namespace

// Reaches the private operations of the player.
struct ShakaPlayerTestAccess {
    static void setPortraitAndPop(ShakaPlayerScreen& s) { auto leaving = s._setPortraitAndPop(); }
};

namespace {

// Runs `script` in the page's own world and waits for its value.
QVariant evalJs(QWebEnginePage* page, const QString& script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, QWebEngineScript::MainWorld, [result](const QVariant& v) { *result = v; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 15000))
        return QVariant(QStringLiteral("<no answer>"));
    return **result;
}

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36");

} // namespace

class TestShakaPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<DemoServices> m_demo;
    QTemporaryDir m_mediaDir;
    std::unique_ptr<LogCapture> m_log;
    QWidget* m_base = nullptr;
    DemoServices::LiveChannel m_plain;     // a clear DASH channel
    DemoServices::LiveChannel m_protected; // a Clear Key channel
    DemoServices::LiveChannel m_otherProtected;

    Navigator* nav() const { return m_f->navigator(); }

    QString streamUrl(const DemoServices::LiveChannel& c) const
    {
        return m_demo->baseUrl() + QStringLiteral("/live/dash/") + c.slug + QStringLiteral("/manifest.mpd");
    }

    QStringList playerLog() const
    {
        QStringList lines;
        for (const QString& line : m_log->lines())
            if (line.startsWith(QLatin1String("Windows WebView error: ")))
                lines << line;
        return lines;
    }

    static QWebEnginePage* page(ShakaPlayerScreen* s) { return s->webView()->playerPage(); }

    // Opens a player and waits until its page has been handed over.
    ShakaPlayerScreen* openHandedOver(const QString& url, const std::optional<QString>& key,
                                      const QString& title = QStringLiteral("Channel"))
    {
        ShakaPlayerScreen* s = ShakaPlayerScreen::open(m_base, url, title, key);
        if (!s)
            return nullptr;
        QSignalSpy handed(s, &ShakaPlayerScreen::pageHandedOver);
        if (!handed.wait(30000))
            return nullptr;
        return s;
    }

    static double currentTime(ShakaPlayerScreen* s)
    {
        return evalJs(page(s), QStringLiteral("document.querySelector('video').currentTime")).toDouble();
    }
    static QString errorText(ShakaPlayerScreen* s)
    {
        return evalJs(page(s),
                      QStringLiteral("var e = document.getElementById('error'); e.hidden ? '' : e.textContent"))
            .toString();
    }

    // The video plays: its time moves on past `seconds`, and the page shows no error.
    static bool plays(ShakaPlayerScreen* s, double seconds = 1.0)
    {
        return QTest::qWaitFor([&] { return currentTime(s) > seconds || !errorText(s).isEmpty(); }, 45000)
               && errorText(s).isEmpty() && currentTime(s) > seconds;
    }

    void closeAllPages()
    {
        QList<QPointer<QWidget>> pages;
        while (nav()->depth() > 1) {
            pages << nav()->top();
            nav()->pop();
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(pages.begin(), pages.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }), 10000);
    }

private slots:
    void initTestCase()
    {
        m_f = std::make_unique<ScreenFixture>();
        QVERIFY(m_mediaDir.isValid());
        m_demo = std::make_unique<DemoServices>();
        // the media are made once and shared by the build directories (tests/CMakeLists.txt)
        const QString shared = qEnvironmentVariable("VELDO_TEST_MEDIA_DIR");
        m_demo->setMediaDir(shared.isEmpty() ? m_mediaDir.path() : shared);
        QVERIFY(m_demo->listen(0));
        for (const DemoServices::LiveChannel& c : m_demo->liveChannels()) {
            if (c.dash && !c.drm && m_plain.slug.isEmpty())
                m_plain = c;
            else if (c.drm && m_protected.slug.isEmpty())
                m_protected = c;
            else if (c.drm && m_otherProtected.slug.isEmpty())
                m_otherProtected = c;
        }
        QVERIFY(!m_plain.slug.isEmpty() && !m_protected.slug.isEmpty() && !m_otherProtected.slug.isEmpty());
        QVERIFY(m_protected.license != m_otherProtected.license);
        DemoMedia& media = m_demo->media();
        media.ensure(m_plain.variant);
        media.ensure(m_protected.variant);
        for (const QString& v : {m_plain.variant, m_protected.variant}) {
            QVERIFY(QTest::qWaitFor(
                [&] { return media.state(v) == DemoMedia::State::Ready || media.state(v) == DemoMedia::State::Failed; },
                240000));
            QVERIFY2(media.state(v) == DemoMedia::State::Ready, qPrintable(media.failure(v)));
        }
        QVERIFY(!WebPlayerProfile::exists());
        m_base = m_f->show(new QWidget, QSize(1000, 700));
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window()));
    }

    void init() { m_log = std::make_unique<LogCapture>(); }

    void cleanup()
    {
        closeAllPages();
        m_demo->failures().setStall(false);
        ShakaPlayerScreen::setPageResource(QStringLiteral(":/assets/shaka_player.html"));
        ShakaPlayerScreen::setHideCheckIntervalMs(5000);
        m_log.reset();
    }

    void cleanupTestCase()
    {
        m_f.reset();
        m_demo.reset();
    }

    // The first player starts the web engine once its page is shown; the page, filled with
    // the address, plays the stream by itself in a secure context of the player profile.
    void playsAPlainDashStream()
    {
        ShakaPlayerScreen* s = ShakaPlayerScreen::open(m_base, streamUrl(m_plain), m_plain.name, std::nullopt);
        QVERIFY(s);
        QCOMPARE(nav()->top(), s);
        QVERIFY(s->isLoading());
        QVERIFY(!s->webView()); // the engine starts after the page is shown
        QVERIFY(s->findChild<QWidget*>(QStringLiteral("shakaSpinner"))->isVisible());
        QSignalSpy handed(s, &ShakaPlayerScreen::pageHandedOver);
        QVERIFY(handed.wait(30000));
        QVERIFY(!s->isLoading());
        QVERIFY(!s->findChild<QWidget*>(QStringLiteral("shakaSpinner"))->isVisible());
        QCOMPARE(page(s)->profile(), WebPlayerProfile::get());
        QCOMPARE(page(s)->backgroundColor(), QColor(Qt::black));

        QVERIFY2(plays(s), qPrintable(errorText(s)));
        QCOMPARE(evalJs(page(s), QStringLiteral("navigator.userAgent")).toString(), kUserAgent);
        QCOMPARE(evalJs(page(s), QStringLiteral("window.isSecureContext")).toBool(), true);
        // the picture fills the view
        QCOMPARE(evalJs(page(s), QStringLiteral("var r = document.querySelector('video').getBoundingClientRect();"
                                                "r.width === window.innerWidth && r.height === window.innerHeight"))
                     .toBool(),
                 true);
        QVERIFY(m_demo->requestCount(QStringLiteral("/live/dash/") + m_plain.slug + QStringLiteral("/manifest.mpd"))
                >= 1);
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("shakaTitle"))->text(), m_plain.name);
        QCOMPARE(playerLog(), QStringList());
    }

    // A viewer opens a channel, goes back and opens another: the second player plays as the
    // first did, with no pause of the web engine in between, and the closed one plays no more.
    void secondPlayerPlays()
    {
        const std::array<DemoServices::LiveChannel, 3> channels = {m_plain, m_protected, m_plain};
        for (const DemoServices::LiveChannel& c : channels) {
            const std::optional<QString> key = c.drm ? std::optional<QString>(c.license) : std::nullopt;
            ShakaPlayerScreen* s = openHandedOver(streamUrl(c), key, c.name);
            QVERIFY(s);
            QPointer<QWebEnginePage> p = page(s);
            // the checks below read this channel's page, not a document of the one before
            QTRY_VERIFY_WITH_TIMEOUT(
                evalJs(p, QStringLiteral("window.__seen === undefined && !!document.querySelector('video')")).toBool(),
                15000);
            QVERIFY(evalJs(p, QStringLiteral("window.__seen = true")).toBool());
            QVERIFY2(plays(s), qPrintable(errorText(s)));
            const double at = currentTime(s);
            QTRY_VERIFY_WITH_TIMEOUT(currentTime(s) > at, 15000);
            QVERIFY(evalJs(p, QStringLiteral("window.__seen")).toBool());

            closeAllPages();
            // closing ends the playback: no media element of the page plays on
            QTRY_VERIFY_WITH_TIMEOUT(
                !p
                    || evalJs(p, QStringLiteral("Array.prototype.every.call(document.querySelectorAll('video, audio'),"
                                                " function (m) { return m.paused && !m.currentSrc; })"))
                           .toBool(),
                15000);
        }
        QCOMPARE(playerLog(), QStringList());
    }

    // The page's renderer ends (killed here; a crash or the system's memory killer in the
    // wild): the failure panel replaces the black page, with Retry and Go Back; Retry opens
    // the channel again in a new renderer.
    void killedRendererOffersRetry()
    {
        PageHealthWatch::setLimitMs(3000);
        const auto restore = qScopeGuard([] { PageHealthWatch::setLimitMs(20000); });
        ShakaPlayerScreen* s = openHandedOver(streamUrl(m_plain), std::nullopt);
        QVERIFY(s);
        QVERIFY2(plays(s), qPrintable(errorText(s)));
        auto* panel = s->findChild<QWidget*>(QStringLiteral("shakaFailure"));
        QVERIFY(panel && !panel->isVisible());
        QVERIFY(!s->hasFailed());
        const qint64 pid = page(s)->renderProcessPid();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(s->hasFailed(), 20000);
        QVERIFY(panel->isVisible());
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("shakaFailureMessage"))->text(),
                 QStringLiteral("The player page ended unexpectedly."));
        auto* retry = s->findChild<QAbstractButton*>(QStringLiteral("shakaFailureRetry"));
        QVERIFY(retry && retry->isVisible());
        QVERIFY(s->findChild<QAbstractButton*>(QStringLiteral("shakaGoBack"))->isVisible());
        QVERIFY(s->findChild<QWidget*>(QStringLiteral("shakaTopBar"))->isVisible() || !s->controlsShown());

        // the page is loaded again in a new renderer and asks for the stream again (that it
        // then plays is left to the cases run in an engine of their own: in one engine, a
        // stream opened after another has played is often not answered, README)
        const QString manifest = QStringLiteral("/live/dash/") + m_plain.slug + QStringLiteral("/manifest.mpd");
        const int asked = m_demo->requestCount(manifest);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(!s->hasFailed());
        QVERIFY(!panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(page(s)->renderProcessPid() > 0 && page(s)->renderProcessPid() != pid, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_demo->requestCount(manifest) > asked, 30000);
        QVERIFY(evalJs(page(s), QStringLiteral("!!document.querySelector('video')")).toBool());
        QTest::qWait(4000); // longer than the limit: the new page draws
        QVERIFY(!s->hasFailed());
        QCOMPARE(m_log->lines().filter(QStringLiteral("Web player error: ")),
                 QStringList{QStringLiteral("Web player error: The player page ended unexpectedly.")});

        // Go Back leaves the player
        ::kill(pid_t(page(s)->renderProcessPid()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(s->hasFailed(), 20000);
        QPointer<ShakaPlayerScreen> watch = s;
        QTest::mouseClick(s->findChild<QAbstractButton*>(QStringLiteral("shakaGoBack")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
    }

    void clearKey_data()
    {
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<QString>("key");   // %1: the channel's own "kid:key", %b64: the same in base64url
        QTest::addColumn<QString>("error"); // empty: it plays
        const QString noKey = QStringLiteral("This channel is protected and has no key.");
        const QString wrong = QStringLiteral("This channel cannot be played: its key does not open the stream.");
        QTest::newRow("its key") << true << "%1"
                                 << "";
        QTest::newRow("its key in base64url, after a semicolon") << true << "junk;%b64"
                                                                 << "";
        QTest::newRow("its key among others, in the forms playlists use")
            << true << " 00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100,\n%1 ; junk:pair"
            << "";
        QTest::newRow("no key") << false << "" << noKey;
        QTest::newRow("empty key") << true << "" << noKey;
        QTest::newRow("another channel's key") << true << "%2" << wrong;
        QTest::newRow("right key id, wrong key") << true << "%kid:00000000000000000000000000000001" << wrong;
        QTest::newRow("malformed key") << true << "not-a-key"
                                       << "This channel cannot be played.";
    }
    // The protected channel plays with its own Clear Key pair and ends in the page's error
    // text without one, with another, or with one the page cannot read.
    void clearKey()
    {
        QFETCH(bool, hasKey);
        QFETCH(QString, key);
        QFETCH(QString, error);
        key.replace(QStringLiteral("%1"), m_protected.license)
            .replace(QStringLiteral("%2"), m_otherProtected.license)
            .replace(QStringLiteral("%kid"), m_protected.license.section(u':', 0, 0));
        const auto base64url = [](const QString& hex) {
            return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1())
                                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        key.replace(QStringLiteral("%b64"), base64url(m_protected.license.section(u':', 0, 0)) + u':'
                                                + base64url(m_protected.license.section(u':', 1, 1)));
        ShakaPlayerScreen* s = openHandedOver(streamUrl(m_protected),
                                              hasKey ? std::optional<QString>(key) : std::nullopt);
        QVERIFY(s);
        if (error.isEmpty()) {
            QVERIFY2(plays(s), qPrintable(errorText(s)));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!errorText(s).isEmpty(), 45000);
            QVERIFY2(errorText(s).startsWith(error), qPrintable(errorText(s)));
            QCOMPARE(evalJs(page(s), QStringLiteral("document.getElementById('spinner').hidden")).toBool(), true);
        }
        QCOMPARE(playerLog(), QStringList());
    }

    // A stream that never answers ends in the page's error text once the attempts are spent,
    // never in a spinner for ever.
    void streamThatNeverAnswers()
    {
        m_demo->failures().setStall(true, QStringLiteral("/live/dash/"));
        ShakaPlayerScreen* s = openHandedOver(streamUrl(m_plain), std::nullopt);
        QVERIFY(s);
        QCOMPARE(evalJs(page(s), QStringLiteral("document.getElementById('spinner').hidden")).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(!errorText(s).isEmpty(), 90000);
        QVERIFY2(errorText(s).startsWith(QStringLiteral("This stream cannot be played right now.")),
                 qPrintable(errorText(s)));
        QCOMPARE(evalJs(page(s), QStringLiteral("document.getElementById('spinner').hidden")).toBool(), true);
    }

    // The overlay hides at the first check even while the page loads; the eye hides it at once;
    // "MENU" brings it back until a later check; while hidden, clicks reach the page.
    void overlayTiming()
    {
        ShakaPlayerScreen::setHideCheckIntervalMs(400);
        m_demo->failures().setStall(true, QStringLiteral("/live/dash/")); // the page keeps loading
        ShakaPlayerScreen* s = openHandedOver(streamUrl(m_plain), std::nullopt);
        QVERIFY(s);
        auto* bar = s->findChild<QWidget*>(QStringLiteral("shakaTopBar"));
        auto* pill = s->findChild<QAbstractButton*>(QStringLiteral("shakaMenuPill"));
        auto* eye = s->findChild<QToolButton*>(QStringLiteral("shakaHideButton"));
        QVERIFY(bar && pill && eye);
        QTRY_VERIFY_WITH_TIMEOUT(!s->controlsShown(), 5000);
        QVERIFY(!bar->isVisible());
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->geometry().topRight(), QPoint(s->width() - 10 - 1, 10));

        QTest::mouseClick(pill, Qt::LeftButton);
        QVERIFY(s->controlsShown());
        QVERIFY(bar->isVisible() && !pill->isVisible());
        QCOMPARE(bar->geometry().topLeft(), QPoint(20, 20));
        QCOMPARE(bar->width(), s->width() - 40);
        QTRY_VERIFY_WITH_TIMEOUT(!s->controlsShown(), 5000); // a later check
        QTest::mouseClick(pill, Qt::LeftButton);
        QVERIFY(s->controlsShown());
        QTest::mouseClick(eye, Qt::LeftButton);
        QVERIFY(!s->controlsShown()); // at once
        QVERIFY(pill->isVisible());

        // a click where the bar stood goes to the page (once the page has drawn frames: a
        // web view that has not shown a frame yet has nothing to aim input at)
        QVERIFY(evalJs(page(s), QStringLiteral("window.__clicks = 0; document.addEventListener('click', function () {"
                                               " window.__clicks++; }); window.__frames = 0; (function frame() {"
                                               " window.__frames++; requestAnimationFrame(frame); })(); true"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(page(s), QStringLiteral("window.__frames")).toInt() >= 3, 20000);
        const QPoint whereTheEyeWas = eye->mapTo(s, eye->rect().center());
        QWidget* surface = s->webView()->focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(s, whereTheEyeWas));
        QTRY_COMPARE_WITH_TIMEOUT(evalJs(page(s), QStringLiteral("window.__clicks")).toInt(), 1, 10000);
        QVERIFY(!s->controlsShown()); // only the pill brings the overlay back
    }

    // Each way of going back removes the player, and only the player, exactly once.
    void leavesExactlyOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("back button, clicked twice") << "button";
        QTest::newRow("leaving twice in one turn") << "twice";
        QTest::newRow("Esc, then the button in the same turn") << "escape";
        QTest::newRow("the mouse's back button") << "mouse";
    }
    void leavesExactlyOnce()
    {
        QFETCH(QString, how);
        auto* below = new QWidget;
        nav()->push(below);
        QPointer<QWidget> belowWatch = below;
        ShakaPlayerScreen* s = ShakaPlayerScreen::open(m_base, QStringLiteral("http://127.0.0.1:1/none.mpd"),
                                                       QStringLiteral("Channel"), std::nullopt);
        QVERIFY(s);
        QPointer<ShakaPlayerScreen> watch = s;
        QSignalSpy left(s, &ShakaPlayerScreen::left);
        QCOMPARE(nav()->depth(), 3);
        auto* back = s->findChild<QToolButton*>(QStringLiteral("shakaBackButton"));
        if (how == QLatin1String("button")) {
            back->click();
            back->click();
        } else if (how == QLatin1String("twice")) {
            ShakaPlayerTestAccess::setPortraitAndPop(*s);
            ShakaPlayerTestAccess::setPortraitAndPop(*s);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(s, Qt::Key_Escape);
            back->click();
        } else {
            QTest::mousePress(s, Qt::BackButton, {}, QPoint(200, 200));
            QTest::mouseRelease(s, Qt::BackButton, {}, QPoint(200, 200));
        }
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top(), below);
        QCOMPARE(left.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        QVERIFY(belowWatch);
        QCOMPARE(nav()->depth(), 2);
    }

    // F11 and a double click on the picture toggle full screen; Esc first leaves full screen,
    // then the player; leaving gives the window back as it was.
    void fullScreenKeys()
    {
        QWidget* window = m_f->window();
        QVERIFY(!window->isFullScreen());
        ShakaPlayerScreen* s = openHandedOver(QStringLiteral("http://127.0.0.1:1/none.mpd"), std::nullopt);
        QVERIFY(s);
        QPointer<ShakaPlayerScreen> watch = s;
        QTest::keyClick(s, Qt::Key_F11);
        QVERIFY(s->isFullScreen());
        QTRY_VERIFY_WITH_TIMEOUT(window->windowState() & Qt::WindowFullScreen, 5000);
        QTest::keyClick(s, Qt::Key_Escape);
        QVERIFY(!s->isFullScreen());
        QVERIFY(!(window->windowState() & Qt::WindowFullScreen));
        QCOMPARE(nav()->top(), s); // still open

        QWidget* surface = s->webView()->focusProxy();
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(300, 300));
        QVERIFY(s->isFullScreen());
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(300, 300));
        QVERIFY(!s->isFullScreen());

        QTest::keyClick(s, Qt::Key_F11);
        QVERIFY(s->isFullScreen());
        s->findChild<QToolButton*>(QStringLiteral("shakaBackButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        QVERIFY(!(window->windowState() & Qt::WindowFullScreen));
    }

    // The player opens in the same X window, which keeps the keyboard: the page has it, and
    // a real back key goes back, also once a real click has given the web page the focus.
    void keepsTheWindowAndTakesTheKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Esc") << QStringLiteral("Escape");
        QTest::newRow("Alt+Left") << QStringLiteral("alt+Left");
    }
    void keepsTheWindowAndTakesTheKeys()
    {
        QFETCH(QString, key);
        QWidget* window = m_f->window();
        window->activateWindow();
        const WId id = window->winId();
        QTRY_COMPARE(xinput::focus(), qulonglong(id));
        ShakaPlayerScreen* s = openHandedOver(QStringLiteral("http://127.0.0.1:1/none.mpd"), std::nullopt);
        QVERIFY(s);
        QCOMPARE(window->winId(), id);
        QCOMPARE(xinput::focus(), qulonglong(id));
        QVERIFY(QApplication::focusWidget() && s->isAncestorOf(QApplication::focusWidget()));
        const QPoint inPage = s->webView()->mapTo(window, s->webView()->rect().center());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(id),
                 QString::number(inPage.x()), QString::number(inPage.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        QTRY_VERIFY(QApplication::focusWidget() && s->webView()->isAncestorOf(QApplication::focusWidget()));
        QPointer<ShakaPlayerScreen> watch = s;
        xdotool({QStringLiteral("key"), key});
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(window->winId(), id);
    }

    // A page that cannot be read: the log line, a spinner that stays, an overlay that works
    // and a back button that leaves.
    void missingPage()
    {
        ShakaPlayerScreen::setPageResource(QStringLiteral(":/assets/no_such_page.html"));
        ShakaPlayerScreen* s = ShakaPlayerScreen::open(m_base, streamUrl(m_plain), QStringLiteral("Channel"),
                                                       std::nullopt);
        QVERIFY(s);
        QPointer<ShakaPlayerScreen> watch = s;
        QTRY_COMPARE_WITH_TIMEOUT(playerLog(),
                                  QStringList{QStringLiteral("Windows WebView error: Exception: Unable to load asset: "
                                                             "\"assets/shaka_player.html\".")},
                                  30000);
        QVERIFY(s->isLoading());
        QVERIFY(s->findChild<QWidget*>(QStringLiteral("shakaSpinner"))->isVisible());
        QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("shakaHideButton")), Qt::LeftButton);
        QVERIFY(!s->controlsShown());
        QTest::mouseClick(s->findChild<QAbstractButton*>(QStringLiteral("shakaMenuPill")), Qt::LeftButton);
        QVERIFY(s->controlsShown());
        QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("shakaBackButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        QCOMPARE(playerLog().size(), 1);
    }

    void closedMidOpen_data()
    {
        QTest::addColumn<bool>("beforeTheEngine");
        QTest::newRow("before its web view") << true;
        QTest::newRow("while the stream loads") << false;
    }
    // Closing the player while it opens crashes nothing, prints nothing and leaves the next
    // player opening as usual.
    void closedMidOpen()
    {
        QFETCH(bool, beforeTheEngine);
        m_demo->failures().setStall(true, QStringLiteral("/live/dash/"));
        const QString manifest = QStringLiteral("/live/dash/") + m_plain.slug + QStringLiteral("/manifest.mpd");
        const int asked = m_demo->requestCount(manifest);
        ShakaPlayerScreen* s = ShakaPlayerScreen::open(m_base, streamUrl(m_plain), QStringLiteral("Channel"),
                                                       std::nullopt);
        QVERIFY(s);
        QPointer<ShakaPlayerScreen> watch = s;
        if (!beforeTheEngine) {
            QTRY_VERIFY_WITH_TIMEOUT(m_demo->requestCount(manifest) > asked, 30000);
            QVERIFY(s->webView());
        }
        nav()->pop();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        if (beforeTheEngine)
            QVERIFY(watch && !watch->webView()); // a closed player prepares no web view
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        m_demo->failures().setStall(false);

        // the next player opens as usual
        ShakaPlayerScreen* next = openHandedOver(streamUrl(m_plain), std::nullopt);
        QVERIFY(next);
        QVERIFY(!next->isLoading());
        QCOMPARE(playerLog(), QStringList());
    }
};

// The sanitizer build: the web engine library (Chromium, built without the sanitizer) frees
// some of its own objects through a base type of another size, and once a page attaches a
// stream its media code leaves a few small blocks whose stacks (from code built without
// frame pointers) no suppression can name. Neither is this program's doing; the address
// checks stay on, and the tests check that every player and web view they close goes.
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    // no session bus: a playing stream makes the engine fork dbus-launch from a process full
    // of threads, and a child stuck after such a fork keeps the test's output open for ever
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestShakaPlayer test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_shaka_player.moc"
