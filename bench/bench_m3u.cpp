// Prints the figures of a generated 200,000-entry M3U playlist: the decoding time (from
// memory, best of three, and its processor time) and the peak memory that decoding it from
// a file adds (VmHWM, reset before; the file is read as the live playlist's fetch reads
// its answer). Besides its human lines it prints one machine line per figure:
// FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal
#include "models/m3u_playlist.h"
#include "services/tmdb_service.h"
#include "services/tmdb_service_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <time.h>

namespace {

constexpr int entryCount = 200000;

// About the shape of a real list: attributes in quotes, a few request-header options and
// clear keys, now and then a group line, a comment or an entry without EXTINF.
QByteArray generatePlaylist()
{
    QByteArray out;
    out.reserve(52 * 1000 * 1000);
    out += "#EXTM3U url-tvg=\"https://epg.example.net/guide.xml\"\n";
    for (int n = 0; n < entryCount; ++n) {
        const QByteArray num = QByteArray::number(n);
        if (n % 50 == 49) {
            out += "https://live" + QByteArray::number(n % 13) + ".example.net/plain/" + num + ".ts\n";
            continue;
        }
        if (n % 9 == 0) {
            out += "#KODIPROP:inputstream.adaptive.license_type=clearkey\n";
            out += "#KODIPROP:inputstream.adaptive.license_key=" + QByteArray::number(n, 16).rightJustified(32, '0') + ':'
                + QByteArray::number(n * 7, 16).rightJustified(32, '0') + '\n';
        }
        out += "#EXTINF:-1 tvg-id=\"ch" + num + ".example\" tvg-name=\"Channel " + num + "\" tvg-logo=\"https://img.example.net/logos/"
            + num + ".png\" group-title=\"Group " + QByteArray::number(n % 40) + "\",Channel " + num + " HD\n";
        if (n % 7 == 0)
            out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11; Linux x86_64) Example/" + QByteArray::number(n % 5) + ".0\n";
        if (n % 11 == 0)
            out += "#EXTVLCOPT:http-referrer=https://www.example.net/\n";
        if (n % 100 == 0)
            out += "# section " + num + "\n";
        out += "https://live" + QByteArray::number(n % 13) + ".example.net/hls/channel-" + num + "/index.m3u8\n";
    }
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

// Sets the peak (VmHWM) back to what the process holds now.
bool resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void figure(const char* name, double value, const char* unit, const char* goal, int decimals = 1)
{
    std::printf("FIGURE\t%s\t%.*f\t%s\t%s\n", name, decimals, value, unit, goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("playlist.m3u");
    double fileMb = 0;
    qsizetype expected = 0;
    double bestMs = 1e300;
    double bestCpuMs = 1e300;
    {
        const QByteArray text = generatePlaylist();
        fileMb = double(text.size()) / (1024.0 * 1024.0);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
        file.close();
        std::printf("playlist: %d entries, %.1f MB\n", entryCount, fileMb);
        QElapsedTimer timer;
        for (int i = 0; i < 3; ++i) {
            timer.restart();
            const double cpuStart = threadCpuMs();
            const QList<IPTVChannel> channels = M3uPlaylist::decode(text);
            bestCpuMs = std::min(bestCpuMs, threadCpuMs() - cpuStart);
            bestMs = std::min(bestMs, double(timer.nsecsElapsed()) / 1e6);
            expected = channels.size();
        }
    }
    std::printf("decode (text -> channels): %lld channels, best of 3: %.0f ms (%.0f ms of processor time)\n",
                qlonglong(expected), bestMs, bestCpuMs);

    // from the file, as the fetch decodes a spooled answer
    const bool reset = resetPeak();
    const qint64 before = statusKb("VmHWM:");
    const TMDBService::PlaylistParse parsed = tmdb::decodePlaylistFile(path);
    const double peakMb = (statusKb("VmHWM:") - before) / 1024.0;
    std::printf("decode from the file: %lld channels; peak memory +%.0f MB (%.2f x the file)%s\n",
                qlonglong(parsed.channels.size()), peakMb, peakMb / fileMb,
                reset ? "" : " (the peak could not be reset: the figure includes generating the text)");
#ifdef NDEBUG
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif
    figure("m3u_file", fileMb, "MB", "-");
    figure("m3u_decode_best_of_3", bestMs, "ms", "<1000");
    figure("m3u_decode_cpu_best_of_3", bestCpuMs, "ms", "<1000");
    figure("m3u_peak_memory", peakMb, "MB", QByteArray("<" + QByteArray::number(3 * fileMb, 'f', 0)).constData());
    figure("m3u_peak_memory_ratio", peakMb / fileMb, "x file", "<3", 2);
    return parsed.complete && parsed.channels.size() == expected && expected == entryCount ? 0 : 1;
}
