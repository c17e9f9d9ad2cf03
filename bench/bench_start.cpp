// Start-up against the bare platform, timed from outside on the current X display (run
// under xvfb-run): VELDO+ restarted offline with its lists in the disk cache, and a bare
// Qt Widgets window of the same size, spawned alternately. For each: spawn -> first
// frame painted, and for VELDO+ spawn -> cached Home lists painted; medians and the
// ratios to the bare window's first frame. Then the price of single platform costs on
// the bare window (a line of text; the text of Home's first frame in its thirteen fonts,
// drawn with a painter and no widget; linking QtWebEngineCore; linking libmpv).
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bin/bench_start [runs, default 7]

#include "bench_util.h"
#include "demo_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {
// The benchmarked programs are looked up beside this one, not in the current directory or PATH. It
// needs the application object, which main creates first.
QString binary(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The subjects in main are filled in by position, so a new or moved field means changing each of
// those initialisers.
struct Subject {
    const char* label;
    QString program;
    QStringList extraEnv;
    bool lists = false; // waits for the cached lists too
    QList<double> firstFrame;
    QList<double> cachedLists;
    QHash<QByteArray, QList<double>> steps; // the other moments the program reported
    QHash<QByteArray, QList<double>> cpu;   // the main thread's processor time at each moment
};

// Child output is appended to one log shared by all starts, so its last 2000 bytes belong to the
// latest start, the one that failed.
void printTail(const QString& logPath)
{
    QFile f(logPath);
    if (f.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "%s\n", f.readAll().right(2000).constData());
}

// One timed start; false when an event did not arrive within 20 s.
bool timedRun(Subject& s, const QStringList& env, const QString& logPath)
{
    // Its destructor stops the child, which covers the early return when the start fails.
    bench::TracedChild child;
    if (!child.start(s.program, env + s.extraEnv, logPath)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(s.program));
        return false;
    }
    QList<QByteArray> wanted{"first-frame"};
    if (s.lists)
        wanted << "cached-lists-painted";
    // The result also holds events that were not asked for but came in on the way, such as
    // "application-created"; these fill the steps.
    const QHash<QByteArray, double> seen = child.waitFor(wanted, 20000);
    const QHash<QByteArray, double> cpu = child.mainThreadCpuAtEvents();
    // Stopped before the results are checked, so a child never runs on into the next start and
    // competes with it for the processor. The times are already copied out.
    child.stop();
    // Nothing is stored until all the wanted events are known to have arrived, so a failed start
    // leaves no half-filled sample.
    for (const QByteArray& e : wanted) {
        if (!seen.contains(e)) {
            std::fprintf(stderr, "%s: no \"%s\" within 20 s; its output:\n", s.label, e.constData());
            printTail(logPath);
            return false;
        }
    }
    for (auto it = seen.begin(); it != seen.end(); ++it)
        s.steps[it.key()] << it.value();
    for (auto it = cpu.begin(); it != cpu.end(); ++it)
        s.cpu[it.key()] << it.value();
    s.firstFrame << seen.value("first-frame");
    if (s.lists)
        s.cachedLists << seen.value("cached-lists-painted");
    return true;
}

// Whole milliseconds, smallest to largest: 81.6, 79.2 and 90.4 give "79..90".
QString range(const QList<double>& v)
{
    if (v.isEmpty())
        return QStringLiteral("-");
    return QStringLiteral("%1..%2")
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 0)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 0);
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_start needs an X display: run it under xvfb-run\n");
        return 2;
    }
    // Settings, caches, media and the log all live here, so the user's own VELDO+ data is neither
    // read nor changed, and the folder goes away at the end.
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("child.log"));
    // Held by pointer so that the services can be ended halfway through main, while the settings
    // file written below still names their address.
    auto demo = std::make_unique<DemoServices>();
    demo->setMediaDir(home.filePath(QStringLiteral("media")));
    if (!demo->listen(0))
        return 1;
    const QString settings = home.filePath(QStringLiteral("settings.ini"));
    demo->writeSettingsFile(settings);

    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    penv.insert(QStringLiteral("VELDO_SETTINGS"), settings);
    penv.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    penv.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    penv.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Both are taken out in case the calling shell has them set: an inherited QT_QPA_PLATFORM such
    // as "offscreen" would keep the children off the X display being measured.
    penv.remove(QStringLiteral("VELDO_TRACE_STARTUP"));
    penv.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QStringList env = penv.toStringList();

    // 1. fill the disk cache: one start against the demo services, until Home's three
    // lists are stored and their posters fetched
    {
        bench::TracedChild child;
        if (!child.start(binary("VELDO+"), env, log))
            return 1;
        const QDir store(home.filePath(QStringLiteral("config/VELDO+/preferences")));
        QStringList files;
        // Each preference is looked for in a file named by the hex form of its key:
        // "trending_cache" becomes 7472656e64696e675f6361636865.txt. If the program changes its
        // folder or naming, this wait runs into its 30 s limit.
        for (const char* key : {"high_rated_cache", "trending_cache", "popular_movies_cache"})
            files << store.filePath(QString::fromLatin1(QByteArray(key).toHex()) + QStringLiteral(".txt"));
        QElapsedTimer t;
        t.start();
        auto stored = [&] {
            return std::all_of(files.begin(), files.end(), [](const QString& f) { return QFile::exists(f); });
        };
        // The demo services belong to this process, so its event loop has to keep turning while
        // the child fetches from them.
        while (t.elapsed() < 30000 && !stored())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!stored()) {
            std::fprintf(stderr, "the lists were not stored within 30 s; VELDO+'s output:\n");
            printTail(log);
            return 1;
        }
        // The list files say nothing about posters, so three more seconds are allowed for those:
        // lists stored at 4 s mean a stop at about 7 s.
        const qint64 settle = t.elapsed() + 3000;
        while (t.elapsed() < settle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Ended before the services go away, so this first start never sees them disappear.
        child.stop();
    }
    // 2. the catalogue's address now refuses connections: every start is offline
    demo.reset();

    // The order is fixed: the report picks subjects 0, 1 and 3 by index, and cost() is called with
    // 2 to 6. Add new subjects at the end, or adjust those numbers.
    QList<Subject> subjects{
        {"VELDO+", binary("VELDO+"), {}, true, {}, {}, {}, {}},
        {"bare window", binary("bare_window"), {}, false, {}, {}, {}, {}},
        {"bare window + text", binary("bare_window"), {QStringLiteral("BARE_WINDOW_TEXT=1")}, false, {}, {}, {}, {}},
        {"bare window + Home's text (13 fonts)",
         binary("bare_window"),
         {QStringLiteral("BARE_WINDOW_TEXT=2")},
         false,
         {},
         {},
         {},
         {}},
        {"bare window + QtWebEngineCore linked", binary("bare_window_webengine"), {}, false, {}, {}, {}, {}},
        {"bare window + libmpv linked", binary("bare_window_mpv"), {}, false, {}, {}, {}, {}},
        {"bare window + shared GL contexts",
         binary("bare_window"),
         {QStringLiteral("BARE_WINDOW_SHARE_GL=1")},
         false,
         {},
         {},
         {},
         {}},
    };
    for (int i = 0; i < runs; ++i) {
        // alternate the order, so neither side always follows the other
        for (int k = 0; k < subjects.size(); ++k) {
            // Even runs go through the seven subjects from 0 to 6, odd runs from 6 to 0: with i =
            // 1 and k = 0 the index is 7 - 1 - 0 = 6.
            Subject& s = subjects[i % 2 ? subjects.size() - 1 - k : k];
            // One failed start ends the benchmark without any figures, so each median printed
            // below rests on the full number of runs.
            if (!timedRun(s, env, log))
                return 1;
        }
    }

    const Subject& app = subjects[0];
    const Subject& bare = subjects[1];
    const Subject& homeText = subjects[3]; // the text floor
    const double appFrame = bench::median(app.firstFrame);
    const double appLists = bench::median(app.cachedLists);
    const double bareFrame = bench::median(bare.firstFrame);
    std::printf("start-up from spawn, offline with cached lists, %d alternated runs each (median, range in ms)\n",
                runs);
    for (const Subject& s : subjects) {
        std::printf("  %-38s first frame %6.1f  (%s)", s.label, bench::median(s.firstFrame),
                    qPrintable(range(s.firstFrame)));
        if (s.lists)
            std::printf("   cached lists painted %6.1f  (%s)", bench::median(s.cachedLists),
                        qPrintable(range(s.cachedLists)));
        std::printf("\n");
    }
    std::printf("  VELDO+ steps (median ms from spawn):");
    // A step that was never reported has no samples, and its median prints as -1.0.
    for (const char* step : {"application-created", "root-built", "first-frame", "cached-lists-painted"})
        std::printf(" %s %.1f", step, bench::median(app.steps.value(step)));
    std::printf("\n  bare window steps (median ms from spawn): application-created %.1f first-frame %.1f\n",
                bench::median(bare.steps.value("application-created")), bareFrame);
    // Processor time leaves out the time the main thread spent waiting, so it helps to tell a
    // slower program from a busier machine.
    auto cpuAt = [](const Subject& s, const char* event) { return bench::median(s.cpu.value(event)); };
    std::printf(
        "  main thread processor time (median ms): VELDO+ application-created %.1f first-frame %.1f "
        "cached-lists-painted "
        "%.1f; bare window application-created %.1f first-frame %.1f; bare window + Home's text first-frame %.1f\n",
        cpuAt(app, "application-created"), cpuAt(app, "first-frame"), cpuAt(app, "cached-lists-painted"),
        cpuAt(bare, "application-created"), cpuAt(bare, "first-frame"), cpuAt(homeText, "first-frame"));
    // A ratio of two medians, not a median of per-run ratios: 240 ms against 200 ms prints 1.20,
    // just within the goal.
    std::printf("  VELDO+ first frame / bare first frame: %.2f (goal <= 1.2)\n", appFrame / bareFrame);
    std::printf("  VELDO+ cached lists / bare first frame: %.2f (goal <= 1.3)\n", appLists / bareFrame);
    // The difference between two medians: 95 ms against a bare 80 ms is +15.0 ms. A cost smaller
    // than the noise can come out negative, hence the explicit sign in the output.
    auto cost = [&](int k) { return bench::median(subjects[k].firstFrame) - bareFrame; };
    const double homeTextFrame = bench::median(homeText.firstFrame);
    std::printf("  platform costs over the bare window: a line of text %+.1f ms, Home's text in its 13 fonts %+.1f ms, "
                "QtWebEngineCore linked %+.1f ms, libmpv linked %+.1f ms, shared GL contexts %+.1f ms\n",
                cost(2), cost(3), cost(4), cost(5), cost(6));
    std::printf("  bare window + Home's text / bare first frame: %.2f (what the text alone costs a Qt window)\n",
                homeTextFrame / bareFrame);
    // Here the window that draws Home's text is the divisor, so the ratio shows what VELDO+ adds
    // beyond the window and that text.
    std::printf("  VELDO+ first frame / bare window + Home's text: %.2f, cached lists: %.2f\n",
                appFrame / homeTextFrame, appLists / homeTextFrame);

    // The same values again as tab-separated lines for the collecting script. Only the two ratios
    // to the bare window carry a goal; the others get the default "-".
    bench::figure("start.first_frame", appFrame, "ms");
    bench::figure("start.cached_lists_painted", appLists, "ms");
    bench::figure("start.bare_window_first_frame", bareFrame, "ms");
    bench::figure("start.application_created", bench::median(app.steps.value("application-created")), "ms");
    bench::figure("start.bare_window_application_created", bench::median(bare.steps.value("application-created")),
                  "ms");
    bench::figure("start.first_frame_ratio", appFrame / bareFrame, "x", "<= 1.2");
    bench::figure("start.cached_lists_ratio", appLists / bareFrame, "x", "<= 1.3");
    bench::figure("start.platform_text_cost", cost(2), "ms");
    bench::figure("start.platform_home_text_cost", cost(3), "ms");
    bench::figure("start.home_text_floor_ratio", homeTextFrame / bareFrame, "x");
    bench::figure("start.first_frame_over_home_text_floor", appFrame / homeTextFrame, "x");
    bench::figure("start.cached_lists_over_home_text_floor", appLists / homeTextFrame, "x");
    bench::figure("start.main_thread_cpu_first_frame", cpuAt(app, "first-frame"), "ms");
    bench::figure("start.main_thread_cpu_cached_lists", cpuAt(app, "cached-lists-painted"), "ms");
    bench::figure("start.bare_window_main_thread_cpu_first_frame", cpuAt(bare, "first-frame"), "ms");
    bench::figure("start.home_text_floor_main_thread_cpu_first_frame", cpuAt(homeText, "first-frame"), "ms");
    bench::figure("start.platform_webengine_link_cost", cost(4), "ms");
    bench::figure("start.platform_mpv_link_cost", cost(5), "ms");
    bench::figure("start.platform_shared_gl_cost", cost(6), "ms");
    // The goals are printed, not tested: the exit code says that the measurement finished, not
    // that a goal was met.
    return 0;
}
