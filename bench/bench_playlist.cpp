// Prints the figures of a generated 200,000-channel playlist: the longest time the UI
// thread was blocked while getIPTVChannels fetched, decoded and stored it (a 1 ms timer on
// the UI thread records the largest gap between its ticks), the peak memory that fetch
// added (VmHWM), the same for getIPTVFromDisk, and the decoding time alone. The playlist is
// served by a child process, so the memory and the processor time of serving it are not
// counted as the client's; getIPTVFromDisk's peak is measured on its own. Besides its human lines it prints one machine
// line per figure: FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal
#include "bench_util.h"
#include "platform/preferences.h"
#include "services/tmdb_service.h"
#include "support/fixture_server.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

namespace {

constexpr int channelCount = 200000;

// About the shape of a real playlist: categories of entries, mixed key forms, a few
// protected streams with keys, some entries with a blank first server. Written as text
// directly so generating it costs little memory.
QByteArray generatePlaylist()
{
    QByteArray out;
    out.reserve(48 * 1000 * 1000);
    out += "{\"Categories\":[";
    const int perCategory = 5000;
    for (int c = 0; c < channelCount / perCategory; ++c) {
        if (c)
            out += ',';
        out += "{\"Name\":\"Category " + QByteArray::number(c) + "\",\"Entries\":[";
        for (int i = 0; i < perCategory; ++i) {
            const int n = c * perCategory + i;
            if (i)
                out += ',';
            const QByteArray num = QByteArray::number(n);
            out += n % 2 ? "{\"Title\":\"Channel " : "{\"title\":\"Channel ";
            out += num + " HD\",";
            out += n % 3 ? "\"Poster\":" : "\"logo\":";
            out += "\"https://img.example.net/logos/" + num + ".png\",";
            out += "\"SubCategory\":\"Group " + QByteArray::number(n % 40) + "\",";
            out += n % 2 ? "\"Servers\":[" : "\"servers\":[";
            if (n % 10 == 0)
                out += "{\"url\":\"  \"},";
            out += "{\"url\":\"https://live" + QByteArray::number(n % 13) + ".example.net/hls/channel-" + num
                   + "/index.m3u8\"";
            if (n % 9 == 0)
                out += ",\"drm\":true,\"license\":\"" + QByteArray::number(n, 16).rightJustified(32, '0') + ':'
                       + QByteArray::number(n * 7, 16).rightJustified(32, '0') + '"';
            out += "}]}";
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

// The child process that serves the playlist; it writes its port, then the body's size,
// to `report` and serves until it is killed.
[[noreturn]] void servePlaylist(int argc, char** argv, int report)
{
    QCoreApplication app(argc, argv);
    const QByteArray body = generatePlaylist();
    FixtureServer server;
    server.route("/dralven.json", CannedReply::json(body));
    const qint64 numbers[2] = {server.port(), body.size()};
    if (::write(report, numbers, sizeof numbers) != sizeof numbers)
        ::_exit(1);
    ::close(report);
    app.exec();
    ::_exit(0);
}

// Nanoseconds this thread has waited for a processor while ready to run (the second field
// of its schedstat), or -1 where the system does not tell.
qint64 runQueueWaitNs()
{
    QFile stat("/proc/thread-self/schedstat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : -1;
}

struct StallWatch {
    double totalMs = 0;
    double longestMs = 0;     // longest gap between ticks
    double longestOwnMs = 0;  // longest gap less the time the thread waited for a processor
    double longestWaitMs = 0; // of the longest gap: waiting for a processor
};

// Longest gap between ticks of a 1 ms timer on this thread while `task` runs. On a busy
// machine part of a gap is the time the ready thread waited for a processor (other
// programs had it): the gap less that wait is what the thread itself did or waited for.
template <typename T>
T withStallWatch(QCoro::Task<T> task, StallWatch* watch)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastWait = runQueueWaitNs();
    qint64 longest = 0;
    qint64 longestWait = 0;
    qint64 longestOwn = 0;
    auto mark = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 wait = runQueueWaitNs();
        const qint64 gap = now - last;
        const qint64 waited = wait >= 0 && lastWait >= 0 ? wait - lastWait : 0;
        if (gap > longest) {
            longest = gap;
            longestWait = waited;
        }
        longestOwn = std::max(longestOwn, gap - waited);
        last = now;
        lastWait = wait;
    };
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, mark);
    tick.start();
    T result = runTask(std::move(task), 120000);
    mark();
    watch->totalMs = double(clock.nsecsElapsed()) / 1e6;
    watch->longestMs = double(longest) / 1e6;
    watch->longestOwnMs = double(longestOwn) / 1e6;
    watch->longestWaitMs = double(longestWait) / 1e6;
    return result;
}

double loadAverage()
{
    QFile load("/proc/loadavg");
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').first().toDouble() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // the server is forked before this process makes anything of Qt
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::close(pipeEnds[0]);
        servePlaylist(argc, argv, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    qint64 served[2] = {0, 0};
    if (::read(pipeEnds[0], served, sizeof served) != sizeof served) {
        std::fprintf(stderr, "the playlist server did not start\n");
        return 1;
    }
    ::close(pipeEnds[0]);
    const double bodyMb = double(served[1]) / (1024.0 * 1024.0);

    QCoreApplication app(argc, argv);
    TempEnv env;
    env.setSetting("live/playlist_url", QStringLiteral("http://127.0.0.1:%1/dralven.json").arg(served[0]));
    std::printf("playlist: %d channels, %.1f MB, served by a child process\n", channelCount, bodyMb);

    const qint64 hwmStart = bench::selfKb("VmHWM:");
    TMDBService service;
    const double loadBefore = loadAverage();
    StallWatch fetch;
    const QList<IPTVChannel> channels = withStallWatch(service.getIPTVChannels(), &fetch);
    const qint64 hwmFetch = bench::selfKb("VmHWM:");
    const double fetchPeakMb = (hwmFetch - hwmStart) / 1024.0;
    std::printf("getIPTVChannels: %lld channels in %.0f ms (fetch, decode off the UI thread, store); "
                "longest UI-thread stall %.1f ms (%.1f ms of it waiting for a processor); longest stall less "
                "such waits %.1f ms; load average %.1f on %d processors\n",
                qlonglong(channels.size()), fetch.totalMs, fetch.longestMs, fetch.longestWaitMs, fetch.longestOwnMs,
                loadBefore, QThread::idealThreadCount());
    std::printf("peak memory (VmHWM): %.0f MB before, %.0f MB after getIPTVChannels (+%.0f MB, %.2f x the body)\n",
                hwmStart / 1024.0, hwmFetch / 1024.0, fetchPeakMb, fetchPeakMb / bodyMb);

    const QString storedPath = runTask(Preferences::getInstance())->filePath(QStringLiteral("iptv_cache"));
    // the peak is set back to what the process holds now (the fetched list among it)
    const bool peakReset = bench::resetPeak();
    const qint64 hwmDiskStart = bench::selfKb("VmHWM:");
    StallWatch disk;
    const std::optional<QList<IPTVChannel>> stored = withStallWatch(service.getIPTVFromDisk(), &disk);
    const double diskPeakMb = (bench::selfKb("VmHWM:") - hwmDiskStart) / 1024.0;
    std::printf("getIPTVFromDisk: %lld channels in %.0f ms; longest UI-thread stall %.1f ms (%.1f ms of it waiting "
                "for a processor); less such waits %.1f ms\n",
                qlonglong(stored ? stored->size() : -1), disk.totalMs, disk.longestMs, disk.longestWaitMs,
                disk.longestOwnMs);
    if (peakReset)
        std::printf("peak memory added by getIPTVFromDisk: +%.0f MB (%.2f x the stored text's size)\n", diskPeakMb,
                    diskPeakMb / (QFile(storedPath).size() / (1024.0 * 1024.0)));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // decoding alone (what runs on the worker thread), best of three
    const QByteArray body = generatePlaylist();
    QElapsedTimer timer;
    double bestParse = 1e300;
    double bestParseCpu = 1e300;
    qsizetype parsed = 0;
    for (int i = 0; i < 3; ++i) {
        timer.restart();
        const double cpuStart = bench::threadCpuMs();
        const TMDBService::PlaylistParse result = TMDBServiceTestAccess::parsePlaylist(body);
        bestParseCpu = std::min(bestParseCpu, bench::threadCpuMs() - cpuStart);
        bestParse = std::min(bestParse, double(timer.nsecsElapsed()) / 1e6);
        parsed = result.channels.size();
    }
    // on a busy machine the processor time tells more than the time that passed
    std::printf("decodePlaylist (body -> channels): %lld channels, best of 3: %.0f ms (%.0f ms of processor time)\n",
                qlonglong(parsed), bestParse, bestParseCpu);
#ifdef NDEBUG
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif
    bench::figure("playlist_body", bodyMb, "MB", "-");
    bench::figure("load_average", loadBefore, "", "-");
    bench::figure("fetch_ui_stall_max", fetch.longestMs, "ms", "<50");
    bench::figure("fetch_ui_stall_max_less_cpu_wait", fetch.longestOwnMs, "ms", "<50");
    bench::figure("fetch_total", fetch.totalMs, "ms", "-");
    char goal[32];
    std::snprintf(goal, sizeof goal, "<%.0f", 3 * bodyMb);
    bench::figure("fetch_peak_memory", fetchPeakMb, "MB", goal);
    bench::figure("fetch_peak_memory_ratio", fetchPeakMb / bodyMb, "x body", "<3");
    bench::figure("disk_ui_stall_max", disk.longestMs, "ms", "<50");
    bench::figure("disk_ui_stall_max_less_cpu_wait", disk.longestOwnMs, "ms", "<50");
    bench::figure("disk_total", disk.totalMs, "ms", "-");
    if (peakReset)
        bench::figure("disk_peak_memory", diskPeakMb, "MB", "-");
    bench::figure("decode_best_of_3", bestParse, "ms", "-");
    bench::figure("decode_cpu_best_of_3", bestParseCpu, "ms", "-");
    return channels.size() == channelCount && stored && stored->size() == channelCount ? 0 : 1;
}
