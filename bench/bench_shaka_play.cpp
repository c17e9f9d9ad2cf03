// The DASH web player against the demo services' DASH streams, on a real display (run under
// xvfb-run): time from ShakaPlayerScreen::open() to the first video frame playing
// (the video's currentTime past 0), for a clear stream and for a Clear Key stream. Each
// measurement is the first player of a fresh process (the web engine starts with it) with
// empty data, config and cache folders; the figure is the median over the runs.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_shaka_play [runs]

#include "demo_media.h"
#include "demo_services.h"
#include "main.h"
#include "engine/player_web_page.h"
#include "engine/player_web_view.h"
#include "screens/shaka_player_screen.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineScript>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Keeps the calling thread's event loop turning while it waits, so replies, page loads and script
// callbacks owed to this thread can arrive. The condition is tested before the clock, so one that
// already holds returns true whatever the timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The pause keeps the loop from spinning; it also limits how finely a wait can be timed,
        // to about a millisecond.
        QThread::msleep(1);
    }
    return true;
}

// One measurement in this process: milliseconds from open() to the first frame, or -1.
int runOnce(const QString& mediaDir, bool protectedStream)
{
    // Declared before the window so that it is destroyed after it: the streams stay served for as
    // long as the player exists.
    DemoServices demo;
    demo.setMediaDir(mediaDir);
    if (!demo.listen(0))
        return -1;
    DemoServices::LiveChannel channel;
    // The empty slug doubles as "nothing chosen yet", so the first DASH channel with the wanted
    // protection is kept and later matches are passed over.
    for (const DemoServices::LiveChannel& c : demo.liveChannels())
        if (c.dash && c.drm == protectedStream && channel.slug.isEmpty())
            channel = c;
    DemoMedia& media = demo.media();
    media.ensure(channel.variant);
    // Failed ends the wait as well, so a broken stream does not cost the full 240 s; the second
    // test then tells the two outcomes apart. All this happens before the clock starts, so making
    // the stream is not part of the figure.
    if (!waitFor(
            [&] {
                return media.state(channel.variant) == DemoMedia::State::Ready
                       || media.state(channel.variant) == DemoMedia::State::Failed;
            },
            240000)
        || media.state(channel.variant) != DemoMedia::State::Ready)
        return -1;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* base = new QWidget;
    auto* nav = new Navigator(base);
    layout->addWidget(nav);
    window.resize(1280, 720);
    window.show();
    waitFor([&] { return window.isVisible(); }, 5000);

    const QString url = demo.baseUrl() + "/live/dash/" + channel.slug + "/manifest.mpd";
    QElapsedTimer clock;
    clock.start();
    ShakaPlayerScreen* player = ShakaPlayerScreen::open(
        base, url, channel.name, protectedStream ? std::optional<QString>(channel.license) : std::nullopt);
    // The script callback below writes both variables by reference, so they have to outlive the
    // polling.
    double time = 0;
    bool asked = false;
    // runJavaScript answers later, through the event loop that waitFor turns. Each pass therefore
    // first looks at the last answer and sends a new query only when none is outstanding. A page
    // without a video element answers 0, which simply leads to another query.
    const bool played = waitFor(
        [&] {
            if (time > 0)
                return true;
            if (!asked && player->webView() && !player->isLoading()) {
                asked = true;
                player->webView()->playerPage()->runJavaScript(
                    QStringLiteral("document.querySelector('video') ? document.querySelector('video').currentTime : 0"),
                    QWebEngineScript::MainWorld, [&](const QVariant& v) {
                        time = v.toDouble();
                        asked = false;
                    });
            }
            return false;
        },
        60000);
    const int ms = played ? int(clock.elapsed()) : -1;
    // The clock has been read by now, so closing the player and the 300 ms of event handling after
    // it do not count.
    nav->pop();
    waitFor([] { return false; }, 300);
    return ms;
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper middle
// value: 900, 1000, 1100, 1200 gives index 2, which is 1100.
int median(QList<int> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The program starts itself again with "--child", the media folder and the kind of stream;
    // that process makes one measurement and passes it back as a line on standard output.
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0) {
        prepareNativeComponents();
        QApplication app(argc, argv);
        afterApplicationCreated();
        const int ms = runOnce(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "clearkey") == 0);
        std::printf("%d\n", ms);
        std::fflush(stdout);
        return ms < 0 ? 1 : 0;
    }
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1 run.
    const int runs = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir media; // the streams are made once for every run
    struct Kind {
        const char* name;
        const char* label;
        QList<int> ms;
    };
    Kind kinds[] = {{"plain", "clear DASH stream", {}}, {"clearkey", "Clear Key DASH stream", {}}};
    for (int run = 1; run <= runs; ++run) {
        for (Kind& kind : kinds) {
            // Declared before the child process, so the folders are removed only after the process
            // object is gone; the next child gets new ones.
            QTemporaryDir home;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), media.path(), QString::fromLatin1(kind.name)});
            // Longer than the child's own two long waits together, 240 s for the stream and 60 s
            // for playback.
            child.waitForFinished(600000);
            // Only the last line counts, so other output before the number does no harm. Text that
            // is not a number becomes 0 and is treated as a failure below.
            const int ms = child.readAllStandardOutput().trimmed().split('\n').last().toInt();
            if (child.exitCode() != 0 || ms <= 0) {
                std::printf("run %d, %s: failed (exit code %d)\n", run, kind.label, child.exitCode());
                return 1;
            }
            kind.ms << ms;
            std::printf("run %d, %s: open to first frame %d ms\n", run, kind.label, ms);
            std::fflush(stdout);
        }
    }
    for (const Kind& kind : kinds) {
        // Both iterators can be dereferenced because a failed run ends the program earlier, so
        // each kind holds one value per run here.
        const auto [lo, hi] = std::minmax_element(kind.ms.begin(), kind.ms.end());
        std::printf("%s: open to first frame, median of %d: %d ms (range %d-%d ms)\n", kind.label, int(kind.ms.size()),
                    median(kind.ms), *lo, *hi);
    }
    std::printf("FIGURE\tshaka_open_to_first_frame_clear\t%d\tms\t<= 3000\n", median(kinds[0].ms));
    std::printf("FIGURE\tshaka_open_to_first_frame_clearkey\t%d\tms\t<= 3000\n", median(kinds[1].ms));
    return 0;
}
