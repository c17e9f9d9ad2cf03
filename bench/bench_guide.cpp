// Prints the figures of the programme guide at the size of a large provider's: a gzip XMLTV
// guide of 10,000 channels and 1.5 million programmes (made by the demo's guide writer into
// a temporary file, piece by piece), read in the background as the guide service reads it
// while a 1 ms timer on the UI thread notes its longest wait; then the matching against a
// 10,000-channel playlist, the peak memory the read adds (VmHWM, reset before), the disk
// copy's load, the now/next lookup of the 60 cards a screen shows, and the guide service's
// whole way (fetched from the demo over loopback, read, published). Last, the peak
// memory of reading a guide of about 1 GB (VELDO_BENCH_GUIDE_BIG_MB: its size in MB of
// XML, 0 to leave it out; VELDO_BENCH_GUIDE_PROGRAMMES: the first guide's programmes).
// Besides its human lines it prints one machine line per figure:
// FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal
#include "bench_util.h"
#include "demo_guide.h"
#include "demo_services.h"
#include "guide/programme_guide.h"
#include "guide/xmltv_reader.h"
#include "platform/background.h"
#include "services/guide_service.h"
#include "support/temp_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int kChannels = 10000;
constexpr int kCards = 60;

// Counts what is written to it (the plain guide's size, without keeping it).
class Counter : public QIODevice {
public:
    Counter() { open(QIODevice::WriteOnly); }
    qint64 count = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        count += len;
        return len;
    }
};

struct Made {
    double plainMb = 0;
    double gzipMb = 0;
    double ms = 0;
};

Made makeGuide(const QList<DemoGuide::Channel>& channels, qint64 now, qint64 programmes, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QFile gz(path);
    Counter plain;
    if (!gz.open(QIODevice::WriteOnly) || !DemoGuide::write(channels, now, programmes, &plain, &gz)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return {double(plain.count) / 1048576.0, double(gz.size()) / 1048576.0, double(timer.elapsed())};
}

struct Read {
    std::shared_ptr<const ProgrammeGuide> guide;
    XmltvReadResult result;
    double ms = 0;
    double longestStallMs = 0;
    double peakMb = 0;
    bool peakReset = false;
};

// Reads the file in the background pool (as the guide service does) while the UI thread's
// 1 ms timer measures the gaps between its ticks.
Read readInBackground(const QString& path, qint64 now)
{
    Read out;
    // memory freed before goes back to the system first: the read cannot hide in it
    malloc_trim(0);
    out.peakReset = bench::resetPeak();
    const qint64 before = bench::selfKb("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    QFuture<std::pair<std::shared_ptr<const ProgrammeGuide>, XmltvReadResult>> job = QtConcurrent::run(
        backgroundPool(), [path, now] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            ProgrammeGuideBuilder builder(now);
            const XmltvReadResult result = XmltvReader::read(&file, builder);
            return std::pair{builder.build(), result};
        });
    QFutureWatcher<std::pair<std::shared_ptr<const ProgrammeGuide>, XmltvReadResult>> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(job);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    qint64 last = bench::monotonicNs();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 t = bench::monotonicNs();
        longest = std::max(longest, double(t - last) / 1e6);
        last = t;
    });
    tick.start();
    loop.exec();
    tick.stop();
    out.ms = double(timer.nsecsElapsed()) / 1e6;
    out.longestStallMs = longest;
    std::tie(out.guide, out.result) = job.result();
    out.peakMb = double(bench::selfKb("VmHWM:") - before) / 1024.0;
    return out;
}

qint64 programmeTotal(const ProgrammeGuide& guide)
{
    qint64 n = 0;
    for (int c = 0; c < guide.channelCount(); ++c)
        n += guide.programmeCount(c);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // the demo's channel list draws no picture, but links QtGui
    const qint64 programmes = qEnvironmentVariableIsSet("VELDO_BENCH_GUIDE_PROGRAMMES")
                                  ? qEnvironmentVariable("VELDO_BENCH_GUIDE_PROGRAMMES").toLongLong()
                                  : 1500000;
    const qint64 bigMb = qEnvironmentVariableIsSet("VELDO_BENCH_GUIDE_BIG_MB")
                             ? qEnvironmentVariable("VELDO_BENCH_GUIDE_BIG_MB").toLongLong()
                             : 1024;
    QTemporaryDir dir;
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // the playlist and the guide's channels: the demo's, 10,000 of them
    QList<DemoGuide::Channel> guideChannels;
    QList<IPTVChannel> playlist;
    {
        DemoServices demo;
        demo.setChannelCount(kChannels);
        demo.setGuideProgrammeCount(programmes);
        guideChannels = demo.guideChannels();
        for (const DemoServices::LiveChannel& c : demo.liveChannels()) {
            IPTVChannel channel;
            channel.name = c.name;
            channel.group = c.group;
            channel.url = "http://127.0.0.1:9/live/hls/" + c.slug + "/index.m3u8";
            channel.tvgId = c.slug;
            playlist << channel;
        }
    }
    const QString path = dir.filePath("guide.xml.gz");
    const Made made = makeGuide(guideChannels, now, programmes, path);
    std::printf("guide: %d channels, %lld programmes, %.0f MB of XML, %.0f MB gzip (made in %.0f ms)\n",
                int(guideChannels.size()), qlonglong(programmes), made.plainMb, made.gzipMb, made.ms);

    const Read read = readInBackground(path, now);
    if (!read.result.complete || !read.guide) {
        std::fprintf(stderr, "the guide was not read whole: %s\n", qPrintable(read.result.error));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const QList<int> matched = read.guide->match(playlist);
    const double matchMs = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype matchedCount = std::count_if(matched.begin(), matched.end(), [](int m) { return m >= 0; });
    std::printf("read + build in the background: %.0f ms (%lld channels, %lld programmes read; %lld kept, %.0f MB "
                "held); longest UI-thread wait meanwhile %.1f ms\n",
                read.ms, qlonglong(read.result.channels), qlonglong(read.result.programmes),
                qlonglong(programmeTotal(*read.guide)), double(read.guide->memoryBytes()) / 1048576.0,
                read.longestStallMs);
    std::printf("match against the %d-channel playlist: %.0f ms, %lld matched\n", int(playlist.size()), matchMs,
                qlonglong(matchedCount));
    std::printf("peak memory of the read: +%.0f MB%s\n", read.peakMb,
                read.peakReset ? "" : " (the peak could not be reset: it includes making the guide)");

    // the disk copy: written once, then loaded as at a start
    const QString copyPath = dir.filePath("guide.bin");
    {
        QFile copy(copyPath);
        const QByteArray bytes = read.guide->serialise();
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return 1;
    }
    const double copyMb = double(QFileInfo(copyPath).size()) / 1048576.0;
    QList<double> loads;
    std::shared_ptr<const ProgrammeGuide> loaded;
    for (int i = 0; i < 3; ++i) {
        loaded.reset();
        timer.restart();
        QFile copy(copyPath);
        copy.open(QIODevice::ReadOnly);
        uchar* mapped = copy.map(0, copy.size());
        loaded = ProgrammeGuide::deserialise(QByteArrayView(reinterpret_cast<const char*>(mapped), copy.size()));
        copy.unmap(mapped);
        loads << double(timer.nsecsElapsed()) / 1e6;
    }
    if (!loaded || loaded->channelCount() != read.guide->channelCount())
        return 1;
    std::printf("disk copy: %.0f MB, loaded in %.0f ms (median of 3)\n", copyMb, bench::median(loads));

    // now/next of the 60 cards on screen: the programme on and the one after, with titles
    QList<double> lookups;
    qint64 found = 0;
    for (int round = 0; round < 200; ++round) {
        const int first = (round * 997) % (kChannels - kCards);
        timer.restart();
        for (int card = first; card < first + kCards; ++card) {
            const int c = matched.at(card);
            if (c < 0)
                continue;
            const int on = loaded->programmeAt(c, now);
            const int next = loaded->firstEndingAfter(c, now) + (on >= 0 ? 1 : 0);
            if (on >= 0)
                found += !loaded->title(c, on).isEmpty();
            if (next < loaded->programmeCount(c))
                found += !loaded->title(c, next).isEmpty();
        }
        lookups << double(timer.nsecsElapsed()) / 1e3;
    }
    std::printf("now/next for %d cards: %.0f us (median of 200; %lld titles)\n", kCards, bench::median(lookups),
                qlonglong(found));

    // the guide service's own way: fetched from the demo over loopback into a temporary
    // file, read in the background, its disk copy written, published on the UI thread
    double serviceMs = -1, serviceStallMs = -1;
    {
        TempEnv env;
        DemoServices demo;
        demo.setFfmpegProgram(QString());
        demo.setChannelCount(kChannels);
        demo.setGuideProgrammeCount(programmes);
        if (!demo.listen(0))
            return 1;
        const QString address = demo.baseUrl() + "/live/guide.xml.gz";
        {
            // the demo makes its files at the first request: before the clock runs
            QNetworkAccessManager nam;
            QNetworkReply* reply = nam.head(QNetworkRequest(QUrl(address)));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            reply->deleteLater();
        }
        env.setSetting("live/guide_url", address);
        GuideService::resetForTesting();
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        qint64 last = bench::monotonicNs();
        double longest = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 t = bench::monotonicNs();
            longest = std::max(longest, double(t - last) / 1e6);
            last = t;
        });
        timer.restart();
        tick.start();
        GuideService* service = GuideService::instance();
        QObject::connect(service, &GuideService::fetchFinished, &loop, [&loop, service] {
            if (!service->busy())
                loop.quit();
        });
        loop.exec();
        tick.stop();
        serviceMs = double(timer.nsecsElapsed()) / 1e6;
        serviceStallMs = longest;
        std::printf("guide service: fetched, read and published in %.0f ms (%s); longest UI-thread wait %.1f ms "
                    "(the demo serving the file runs on the same thread)\n",
                    serviceMs, qPrintable(service->status()), serviceStallMs);
        if (!service->guide() || service->guide()->channelCount() != kChannels)
            return 1;
        GuideService::resetForTesting();
    }

    double bigPeakMb = -1, bigReadMs = -1, bigPlainMb = 0;
    if (bigMb > 0) {
        // as many programmes as make about bigMb of XML, at the first guide's bytes per programme
        const qint64 bigProgrammes = qint64(double(bigMb) / made.plainMb * double(programmes));
        const QString bigPath = dir.filePath("big.xml.gz");
        const Made big = makeGuide(guideChannels, now, bigProgrammes, bigPath);
        bigPlainMb = big.plainMb;
        loaded.reset();
        const Read bigRead = readInBackground(bigPath, now);
        bigPeakMb = bigRead.peakMb;
        bigReadMs = bigRead.ms;
        std::printf("large guide: %lld programmes, %.0f MB of XML (%.0f MB gzip): read + build %.0f ms, peak memory "
                    "+%.0f MB, longest UI-thread wait %.1f ms\n",
                    qlonglong(bigProgrammes), big.plainMb, big.gzipMb, bigRead.ms, bigRead.peakMb,
                    bigRead.longestStallMs);
    }
#ifdef NDEBUG
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif
    bench::figure("guide_xml", made.plainMb, "MB", "-");
    bench::figure("guide_read_build", read.ms, "ms", "-");
    bench::figure("guide_match", matchMs, "ms", "-");
    bench::figure("guide_read_build_match", read.ms + matchMs, "ms", "<6000");
    bench::figure("guide_peak_memory", read.peakMb, "MB", "<200");
    bench::figure("guide_ui_longest_wait", read.longestStallMs, "ms", "<16");
    bench::figure("guide_copy_load", bench::median(loads), "ms", "-");
    bench::figure("guide_now_next_60_cards", bench::median(lookups), "us", "<1000");
    bench::figure("guide_service_fetch_read", serviceMs, "ms", "-");
    bench::figure("guide_service_ui_longest_wait", serviceStallMs, "ms", "<16");
    if (bigMb > 0) {
        bench::figure("guide_large_xml", bigPlainMb, "MB", "-");
        bench::figure("guide_large_read_build", bigReadMs, "ms", "-");
        bench::figure("guide_large_peak_memory", bigPeakMb, "MB", "<200");
    }
    return matchedCount == kChannels ? 0 : 1;
}
