// Prints the figures of a generated 200,000-channel playlist: decoding time, peak memory
// (VmHWM), and the longest time the UI thread was blocked while getIPTVChannels fetched,
// decoded and stored it (a 1 ms timer on the UI thread records the largest gap between
// its ticks). The playlist is served from a loopback server on its own thread.
#include "services/tmdb_service.h"
#include "services/tmdb_service_state.h"
#include "support/fixture_server.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int channelCount = 200000;

// About the shape of a real playlist: categories of entries, mixed key forms, a few
// protected streams with keys, some entries with a blank first server. Written as text
// directly so generating it costs little memory (the peak figures are the service's).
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
            out += "{\"url\":\"https://live" + QByteArray::number(n % 13) + ".example.net/hls/channel-" + num + "/index.m3u8\"";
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

qint64 statusKb(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Serves the playlist from its own thread, so the UI thread measured is only the client's.
class ServerThread : public QThread {
public:
    explicit ServerThread(QByteArray body) : m_body(std::move(body)) {}
    QString url;
    QSemaphore ready;

protected:
    void run() override
    {
        FixtureServer server;
        server.route("/dralven.json", CannedReply::json(m_body));
        url = server.url("/dralven.json");
        ready.release();
        exec();
    }

private:
    QByteArray m_body;
};

// Longest gap between ticks of a 1 ms timer on this thread while `task` runs.
template<typename T>
std::pair<T, double> withStallWatch(QCoro::Task<T> task, double* totalMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    T result = runTask(std::move(task), 120000);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    *totalMs = double(clock.nsecsElapsed()) / 1e6;
    return {std::move(result), double(longest) / 1e6};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempEnv env;

    QElapsedTimer timer;
    timer.start();
    const QByteArray body = generatePlaylist();
    std::printf("generated playlist: %d channels, %.1f MB, %.0f ms\n", channelCount, body.size() / 1e6,
                double(timer.elapsed()));
    const qint64 hwmStart = statusKb("VmHWM:");

    ServerThread serverThread(body);
    serverThread.start();
    serverThread.ready.acquire();
    env.setSetting("live/playlist_url", serverThread.url);

    TMDBService service;
    double totalMs = 0;
    auto [channels, stallMs] = withStallWatch(service.getIPTVChannels(), &totalMs);
    std::printf("getIPTVChannels: %lld channels in %.0f ms (fetch, decode off the UI thread, store); "
                "longest UI-thread stall %.1f ms\n",
                qlonglong(channels.size()), totalMs, stallMs);
    const qint64 hwmFetch = statusKb("VmHWM:");

    double diskMs = 0;
    auto [stored, diskStallMs] = withStallWatch(service.getIPTVFromDisk(), &diskMs);
    std::printf("getIPTVFromDisk: %lld channels in %.0f ms; longest UI-thread stall %.1f ms\n",
                qlonglong(stored ? stored->size() : -1), diskMs, diskStallMs);

    // decoding alone (what runs on the worker thread), best of three
    double bestParse = 1e300;
    qsizetype parsed = 0;
    for (int i = 0; i < 3; ++i) {
        timer.restart();
        const TMDBService::PlaylistParse result = TMDBServiceTestAccess::parsePlaylist(body);
        bestParse = std::min(bestParse, double(timer.nsecsElapsed()) / 1e6);
        parsed = result.channels.size();
    }
    std::printf("decodePlaylist (body -> channels): %lld channels, best of 3: %.0f ms\n", qlonglong(parsed), bestParse);
    std::printf("peak memory (VmHWM): %.0f MB before fetching (body held by the test server), %.0f MB after "
                "getIPTVChannels (+%.0f MB)\n",
                hwmStart / 1024.0, hwmFetch / 1024.0, (hwmFetch - hwmStart) / 1024.0);
#ifdef NDEBUG
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif
    serverThread.quit();
    serverThread.wait();
    return 0;
}
