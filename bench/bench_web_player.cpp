// The embedded web player against the demo services' cluttered embed page, on a real
// display (run under xvfb-run):
//  - time from opening the player to the first video frame playing (currentTime > 0), for
//    the first player of the process (the web engine starts) and for the ten after it;
//  - resident memory before the first player, after opening and closing one, and after
//    ten more in a row (this process, and with the web engine's helper processes).
// Each run is a fresh process.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_web_player [runs]

#include "bench_util.h"
#include "demo_catalogue.h"
#include "demo_media.h"
#include "demo_services.h"
#include "main.h"
#include "engine/player_web_page.h"
#include "engine/player_web_view.h"
#include "screens/player_screen.h"
#include "screens/title_player_screen.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineScript>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>

namespace {

// Keeps the event loop turning for at least `ms` milliseconds, so timers, painting and network
// answers go on while the benchmark pauses. The short sleep keeps the pause from taking a whole
// core.
void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Objects given to deleteLater() are not freed by processEvents() when no event loop is
        // running, as here, so their delete events are sent by hand. Without this, closed pages
        // would stay in memory.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
}

// Returns true as soon as `condition` holds, false once `timeoutMs` has passed. The condition is
// tested before the clock, so one that already holds succeeds whatever the limit. Unlike wait() it
// doesn't sleep between passes, which keeps polling delay out of the times playOnce() measures.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Resident memory of one process in kB. A process that has ended, or whose status can't be read,
// counts as 0, so a helper that exits during the walk in memory() does no harm.
long rssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Direct children only; memory() goes deeper. The kernel lists children under the thread that
// started them, so every thread of the process has to be visited, not just the main one.
QList<qint64> children(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& c : f.readAll().simplified().split(' '))
                if (!c.isEmpty())
                    out << c.toLongLong();
    }
    return out;
}

// Resident memory of this process, and of it with all its descendants, in MB.
struct Memory {
    double own = 0;
    double withHelpers = 0;
};

// Walks the process tree from a queue: each process taken off adds its own memory and puts its
// children at the end, until none are left. Pages shared between processes count once in each of
// them, so `withHelpers` can exceed the physical memory really in use.
Memory memory()
{
    // Hands free heap pages back to the system first, so that memory already freed but kept by the
    // allocator doesn't count as in use. This affects only this process, not the helpers.
    malloc_trim(0);
    const qint64 self = QCoreApplication::applicationPid();
    Memory m;
    m.own = rssKb(self) / 1024.0;
    long total = rssKb(self);
    QList<qint64> pending = children(self);
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        total += rssKb(pid);
        pending << children(pid);
    }
    m.withHelpers = total / 1024.0;
    return m;
}

// Opens a player on `url`, waits until its video plays (currentTime > 0) and closes it.
// Returns the milliseconds from opening to playing, or -1.
qint64 playOnce(Navigator* nav, QWidget* base, const QString& url)
{
    PlayerArgs args;
    args.url = url;
    args.title = QStringLiteral("Benchmark");
    QElapsedTimer clock;
    // Started before the page is built, so building it is part of the measured time.
    clock.start();
    PlayerScreen* page = PlayerScreen::open(base, std::move(args));
    // Turns null when the page is destroyed, which is how the end of closing is noticed below.
    QPointer<PlayerScreen> alive = page;
    TitlePlayerScreen* player = page->player();
    // Shared with the script's callback by value: an answer may still arrive after the wait has
    // timed out and this function has returned, when plain locals would be gone.
    auto playing = std::make_shared<bool>(false);
    auto asking = std::make_shared<bool>(false);
    const bool ok = waitFor(
        [&] {
            if (*playing)
                return true;
            // One question at a time: the next goes out only after the last was answered, so slow
            // answers don't pile up. The web view may not exist yet on early passes, and then
            // nothing is asked.
            if (!*asking && player->webView()) {
                *asking = true;
                // The answer comes asynchronously, through the events handled by waitFor(), and is
                // seen on a later pass. The application world shares the document with the page
                // but not its script variables.
                player->webView()->playerPage()->runJavaScript(
                    QStringLiteral("(function(){var v=document.querySelector('video');"
                                   "return !!v && v.currentTime > 0 && !v.paused;})()"),
                    QWebEngineScript::ApplicationWorld, [playing, asking](const QVariant& r) {
                        *asking = false;
                        if (r.toBool())
                            *playing = true;
                    });
            }
            return false;
        },
        60000);
    // Read before the page is closed, so closing doesn't count.
    const qint64 elapsed = clock.elapsed();
    nav->pop();
    // A timed-out player is closed too. Waiting for its destruction keeps one player from
    // overlapping the next, or from being counted in a memory reading.
    waitFor([&] { return alive.isNull(); }, 20000);
    return ok ? elapsed : -1;
}

// The work of one child process: makes the clip, shows the window, then measures in a fixed order.
// The first player has to come before the ten others, since it alone includes starting the web
// engine.
int runOnce(const QString& mediaDir)
{
    DemoServices demo;
    demo.setMediaDir(mediaDir);
    if (!demo.listen()) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    demo.media().ensure(QStringLiteral("clip-mp4"));
    // The clip is made in the background and polled for, before any clock starts, so making it
    // never counts as opening time.
    if (!waitFor([&] { return demo.media().state(QStringLiteral("clip-mp4")) == DemoMedia::State::Ready; }, 180000)) {
        std::fprintf(stderr, "the test clip was not made (is ffmpeg installed?)\n");
        return 1;
    }
    qint64 film = 0;
    for (const DemoCatalogue::Title& t : demo.catalogue().titles())
        if (!t.isTV && !t.meantToBeFiltered) {
            film = t.id;
            break;
        }
    const QString url = demo.baseUrl() + QStringLiteral("/web-player/embed/alpha/movie/%1").arg(film);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* base = new QWidget;
    auto* nav = new Navigator(base);
    layout->addWidget(nav);
    window.resize(1280, 720);
    window.show();
    wait(500);

    const Memory before = memory();
    const qint64 first = playOnce(nav, base, url);
    // Time for closing to settle, here and after the ten, so both readings are taken under the
    // same conditions.
    wait(1500);
    const Memory afterOne = memory();
    QList<qint64> warm;
    for (int i = 0; i < 10; ++i)
        warm << playOnce(nav, base, url);
    wait(1500);
    const Memory afterTen = memory();

    // Sorting also brings any failed opening (-1) to the front, so the smallest value tells
    // whether one failed. With ten values the median taken is index 5, the sixth smallest.
    std::sort(warm.begin(), warm.end());
    std::printf("first player: open to playing %lld ms\n", static_cast<long long>(first));
    std::printf("next ten: open to playing median %lld ms, min %lld ms, max %lld ms\n",
                static_cast<long long>(warm.at(warm.size() / 2)), static_cast<long long>(warm.first()),
                static_cast<long long>(warm.last()));
    std::printf("resident memory, this process:       before %.1f MB, after one %.1f MB, after ten more %.1f MB\n",
                before.own, afterOne.own, afterTen.own);
    std::printf("resident memory, with engine helpers: before %.1f MB, after one %.1f MB, after ten more %.1f MB\n",
                before.withHelpers, afterOne.withHelpers, afterTen.withHelpers);
    // one run's figures; the parent prints their medians over the runs
    bench::figure("web_player.first_open_to_playing", double(first), "ms");
    bench::figure("web_player.warm_open_to_playing", double(warm.at(warm.size() / 2)), "ms");
    bench::figure("web_player.rss_with_helpers_after_one", afterOne.withHelpers, "MB");
    bench::figure("web_player.rss_with_helpers_after_eleven", afterTen.withHelpers, "MB");
    std::fflush(stdout);
    return first < 0 || warm.first() < 0 ? 1 : 0;
}

} // namespace

// Plays two roles: started with "--child" and a media folder it does one measured run; otherwise
// it starts itself once per run and gathers the figures.
int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        prepareNativeComponents();
        QApplication app(argc, argv);
        afterApplicationCreated();
        return runOnce(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    // Three runs by default. Text that isn't a number converts to 0 and is raised to 1.
    const int runs = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    QTemporaryDir media;                     // one clip for every run
    QList<QByteArray> names;                 // figure names in order of first appearance
    QHash<QByteArray, QList<double>> values; // each figure's value in every run
    QHash<QByteArray, QByteArray> units, goals;
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir home; // each run starts with empty data, config and cache folders
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        QProcess child;
        child.setProcessEnvironment(env);
        // Errors go straight to the terminal, leaving standard output to be parsed.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), media.path()});
        child.waitForFinished(600000);
        QByteArray text;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            // A figure line has five tab-separated fields: the marker, name, value, unit and goal.
            // Other non-empty lines are kept as text and printed under the run's number.
            if (f.size() == 5 && f[0] == "FIGURE") {
                if (!values.contains(f[1]))
                    names << f[1];
                values[f[1]] << f[2].toDouble();
                units[f[1]] = f[3];
                goals[f[1]] = f[4];
            } else if (!line.isEmpty()) {
                text += line + '\n';
            }
        }
        std::printf("run %d\n%s", run, text.constData());
        std::fflush(stdout);
        // One failed run ends the benchmark without medians.
        if (child.exitCode() != 0) {
            std::printf("run %d failed (exit code %d)\n", run, child.exitCode());
            return 1;
        }
    }
    for (const QByteArray& name : names)
        bench::figure(name.constData(), bench::median(values[name]), units[name].constData(), goals[name].constData());
    return 0;
}
