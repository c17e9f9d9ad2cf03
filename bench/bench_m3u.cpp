// Prints the figures of a generated 200,000-entry M3U playlist: the decoding time (from
// memory, best of three, and its processor time) and the peak memory that decoding it from
// a file adds (VmHWM, reset before; the file is read as the live playlist's fetch reads
// its answer). Besides its human lines it prints one machine line per figure:
// FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal
#include "bench_util.h"
#include "models/live_playlist.h"
#include "models/m3u_playlist.h"
#include "services/tmdb_service.h"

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
            out += "#KODIPROP:inputstream.adaptive.license_key=" + QByteArray::number(n, 16).rightJustified(32, '0')
                   + ':' + QByteArray::number(n * 7, 16).rightJustified(32, '0') + '\n';
        }
        out += "#EXTINF:-1 tvg-id=\"ch" + num + ".example\" tvg-name=\"Channel " + num
               + "\" tvg-logo=\"https://img.example.net/logos/" + num + ".png\" group-title=\"Group "
               + QByteArray::number(n % 40) + "\",Channel " + num + " HD\n";
        if (n % 7 == 0)
            out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11; Linux x86_64) Example/" + QByteArray::number(n % 5)
                   + ".0\n";
        if (n % 11 == 0)
            out += "#EXTVLCOPT:http-referrer=https://www.example.net/\n";
        if (n % 100 == 0)
            out += "# section " + num + "\n";
        out += "https://live" + QByteArray::number(n % 13) + ".example.net/hls/channel-" + num + "/index.m3u8\n";
    }
    return out;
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
            const double cpuStart = bench::threadCpuMs();
            const QList<IPTVChannel> channels = M3uPlaylist::decode(text);
            bestCpuMs = std::min(bestCpuMs, bench::threadCpuMs() - cpuStart);
            bestMs = std::min(bestMs, double(timer.nsecsElapsed()) / 1e6);
            expected = channels.size();
        }
    }
    std::printf("decode (text -> channels): %lld channels, best of 3: %.0f ms (%.0f ms of processor time)\n",
                qlonglong(expected), bestMs, bestCpuMs);

    // from the file, as the fetch decodes a spooled answer
    const bool reset = bench::resetPeak();
    const qint64 before = bench::selfKb("VmHWM:");
    const TMDBService::PlaylistParse parsed = LivePlaylist::decodeFile(path);
    const double peakMb = (bench::selfKb("VmHWM:") - before) / 1024.0;
    std::printf("decode from the file: %lld channels; peak memory +%.0f MB (%.2f x the file)%s\n",
                qlonglong(parsed.channels.size()), peakMb, peakMb / fileMb,
                reset ? "" : " (the peak could not be reset: the figure includes generating the text)");
#ifdef NDEBUG
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif
    bench::figure("m3u_file", fileMb, "MB", "-");
    bench::figure("m3u_decode_best_of_3", bestMs, "ms", "<1000");
    bench::figure("m3u_decode_cpu_best_of_3", bestCpuMs, "ms", "<1000");
    bench::figure("m3u_peak_memory", peakMb, "MB",
                  QByteArray("<" + QByteArray::number(3 * fileMb, 'f', 0)).constData());
    bench::figure("m3u_peak_memory_ratio", peakMb / fileMb, "x file", "<3");
    return parsed.complete && parsed.channels.size() == expected && expected == entryCount ? 0 : 1;
}
