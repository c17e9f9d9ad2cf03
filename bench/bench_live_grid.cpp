// The Live TV screen with 200,000 channels (made up here, 300 groups, 50 logos): the
// playlist is served over loopback by a server on its own thread, then read again from
// the stored copy offline. Figures: time from the screen's creation to the chips and
// the grid shown (and painted), one filter keystroke (median and worst over many, each
// with the grid's repaint), a chip change, and the longest stall of the UI thread while
// loading (measured by a 1 ms timer that records how late it fires).
#include "platform/image_loader.h"
#include "screens/iptv_screen.h"
#include "support/fixture_server.h"
#include "support/temp_env.h"
#include "widgets/category_row.h"
#include "widgets/channel_grid_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
constexpr int kChannels = 200000;
constexpr int kGroups = 300;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}
double worst(const QList<double>& v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

// CPU time of the calling thread, in ms: unlike the wall clock, what other programs on a
// busy machine take does not count.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void figure(const char* name, double value, const char* unit, const char* goal)
{
    std::printf("FIGURE\t%s\t%.2f\t%s\t%s\n", name, value, unit, goal);
}

QByteArray makePlaylist(const QString& logoBase)
{
    static const char* const words[] = {"News",  "Sport", "Movie", "Kids",   "Music",  "Docu",
                                        "Local", "World", "Drama", "Comedy", "Nature", "Tech"};
    QByteArray out = R"({"Categories":[{"Name":"All","Entries":[)";
    out.reserve(kChannels * 190);
    for (int i = 0; i < kChannels; ++i) {
        if (i)
            out += ',';
        const QByteArray name = QByteArray(words[i % 12]) + ' ' + QByteArray(words[(i / 12) % 12]) + " TV "
                                + QByteArray::number(i);
        const QByteArray group = QByteArray("Group ") + QByteArray::number((i * 7919) % kGroups);
        QByteArray url = "https://streams.example/live/" + QByteArray::number(i);
        url += (i % 5 == 0) ? "/manifest.mpd" : "/index.m3u8";
        const QByteArray logo = (i % 4 == 0) ? QByteArray() : (logoBase.toUtf8() + QByteArray::number(i % 50) + ".png");
        out += R"({"Title":")" + name + R"(","Poster":")" + logo + R"(","SubCategory":")" + group
               + R"(","Servers":[{"url":")" + url + R"(","drm":)" + (i % 9 == 0 ? "true" : "false") + "}]}";
    }
    out += "]}]}";
    return out;
}

// Records the longest gap between the ticks of a 1 ms timer on the UI thread.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
            }
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;

public:
    double m_longestEnd = 0; // when the longest stall ended (ms since start)
};

struct LoadFigures {
    double firstFrameMs = 0; // the screen made and its first frame (the spinner) painted
    double shownMs = 0;      // from the screen's creation to the channels shown and painted
    double stallMs = 0;      // the longest stall after the first frame
    double stallAtMs = 0;    // when it ended, from the first frame
};

// Creates the screen in a window and waits for its grid to be shown and painted.
LoadFigures loadScreen(std::unique_ptr<IPTVScreen>& screen)
{
    StallMeter meter;
    QElapsedTimer t;
    t.start();
    screen = std::make_unique<IPTVScreen>();
    QSignalSpy shown(screen.get(), &IPTVScreen::channelsShown);
    screen->resize(1280, 800);
    screen->show();
    screen->repaint();
    LoadFigures f;
    f.firstFrameMs = t.nsecsElapsed() / 1e6;
    meter.start();
    if (!shown.wait(120000)) {
        std::fprintf(stderr, "the channels never came\n");
        std::exit(1);
    }
    screen->grid()->viewport()->repaint();
    f.shownMs = t.nsecsElapsed() / 1e6;
    // the chips and the grid settle (queued shows of the new chips, first logo answers)
    QTest::qWait(300);
    f.stallMs = meter.stop();
    f.stallAtMs = meter.m_longestEnd;
    return f;
}

QList<double> g_keyCpu; // the UI thread's CPU time of each keystroke

// One keystroke in the search field and the repaint of what it changes (wall time; its
// CPU time goes to g_keyCpu).
double keystroke(IPTVScreen& screen, Qt::Key key, char text = 0)
{
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    if (text)
        QTest::keyClick(screen.searchField(), text);
    else
        QTest::keyClick(screen.searchField(), key);
    screen.grid()->viewport()->repaint();
    g_keyCpu << threadCpuMs() - cpu;
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempEnv env;

    // the server answers on its own thread, so serving 40 MB costs the UI thread nothing
    QThread serverThread;
    serverThread.start();
    auto* server = new FixtureServer;
    server->moveToThread(&serverThread);
    const QByteArray body = makePlaylist(server->url(QStringLiteral("/logos/")));
    server->route(QStringLiteral("/dralven.json"), CannedReply::json(body));
    CannedReply logo;
    logo.body = FixtureServer::pictureBytes(QSize(160, 90), QColor(40, 120, 220), "PNG");
    logo.contentType = "image/png";
    for (int i = 0; i < 50; ++i)
        server->route(QStringLiteral("/logos/%1.png").arg(i), logo);
    env.useServer(*server);
    std::printf("playlist: %d channels, %d groups, %.1f MB\n", kChannels, kGroups, body.size() / 1048576.0);

    std::unique_ptr<IPTVScreen> screen;
    const LoadFigures online = loadScreen(screen);
    std::printf("fresh playlist (loopback): first frame %.0f ms; chips and grid shown after %.0f ms; longest UI "
                "stall %.1f ms (ended %.0f ms after the first frame)\n",
                online.firstFrameMs, online.shownMs, online.stallMs, online.stallAtMs);
    std::printf("  %lld channels, %lld chips, %d columns\n", (long long)screen->channels().size(),
                (long long)screen->categoryRow()->count(), screen->grid()->columnCount());

    // one frame of the grid alone (the cards in view, logos at hand)
    QList<double> frames;
    for (int i = 0; i < 30; ++i) {
        const double cpu = threadCpuMs();
        screen->grid()->viewport()->repaint();
        frames << threadCpuMs() - cpu;
    }
    const auto [firstCell, lastCell] = screen->grid()->visibleRange();
    std::printf("grid frame (%d cards): CPU median %.2f ms, worst %.2f ms\n", lastCell - firstCell + 1, median(frames),
                worst(frames));

    // keystrokes: queries typed letter by letter and erased again, in "All" and in a group
    QList<double> keys;
    const QList<QByteArray> queries = {"news tv 1", "sport", "kids music 19", "zz", "tv 4242", "comedy"};
    CategoryRow* row = screen->categoryRow();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // a group of about 670 channels
            row->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 7; ++i)
                QTest::keyClick(row, Qt::Key_Right);
            QTest::keyClick(row, Qt::Key_Return);
        }
        for (const QByteArray& q : queries) {
            for (char c : q) {
                keys << keystroke(*screen, Qt::Key_unknown, c);
                if (keys.last() >= 16)
                    std::printf("  slow keystroke: \"%s\" typed, %.1f ms\n", qPrintable(screen->searchField()->text()),
                                keys.last());
            }
            for (int i = 0; i < q.size(); ++i) {
                keys << keystroke(*screen, Qt::Key_Backspace);
                if (keys.last() >= 16)
                    std::printf("  slow keystroke: back to \"%s\", %.1f ms\n",
                                qPrintable(screen->searchField()->text()), keys.last());
            }
        }
    }
    std::printf("filter keystroke (+ grid repaint), %lld keystrokes: median %.2f ms, worst %.2f ms (UI thread CPU "
                "time: median %.2f ms, worst %.2f ms)\n",
                (long long)keys.size(), median(keys), worst(keys), median(g_keyCpu), worst(g_keyCpu));

    QList<double> chips;
    QList<double> chipsCpu;
    screen->searchField()->clear();
    row->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < 21; ++i) {
        // to a group, then back to "All" (every channel)
        QTest::keyClick(row, i % 2 ? Qt::Key_Right : Qt::Key_Home);
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        QTest::keyClick(row, Qt::Key_Return);
        screen->grid()->viewport()->repaint();
        chips << t.nsecsElapsed() / 1e6;
        chipsCpu << threadCpuMs() - cpu;
    }
    std::printf("chip change (+ grid repaint): median %.2f ms, worst %.2f ms (CPU: median %.2f ms, worst %.2f ms)\n",
                median(chips), worst(chips), median(chipsCpu), worst(chipsCpu));

    // again from the stored copy, offline
    screen.reset();
    env.setSetting(QStringLiteral("catalogue/probe_host"), QStringLiteral("no-such-host.invalid"));
    const LoadFigures offline = loadScreen(screen);
    std::printf("stored copy (offline): first frame %.0f ms; chips and grid shown after %.0f ms; longest UI stall "
                "%.1f ms (ended %.0f ms after the first frame)\n",
                offline.firstFrameMs, offline.shownMs, offline.stallMs, offline.stallAtMs);
    if (screen->channels().size() != kChannels) {
        std::fprintf(stderr, "the stored copy holds %lld channels\n", (long long)screen->channels().size());
        return 1;
    }

    figure("live_first_frame", online.firstFrameMs, "ms", "-");
    figure("live_grid_frame_cpu_median", median(frames), "ms", "-");
    figure("live_load_fresh_to_grid", online.shownMs, "ms", "-");
    figure("live_load_stored_to_grid", offline.shownMs, "ms", "-");
    figure("live_filter_keystroke_median", median(keys), "ms", "<16");
    figure("live_filter_keystroke_worst", worst(keys), "ms", "<16");
    figure("live_filter_keystroke_cpu_median", median(g_keyCpu), "ms", "<16");
    figure("live_filter_keystroke_cpu_worst", worst(g_keyCpu), "ms", "<16");
    figure("live_chip_change_worst", worst(chips), "ms", "<16");
    figure("live_chip_change_cpu_worst", worst(chipsCpu), "ms", "<16");
    figure("live_ui_stall_fresh_load", online.stallMs, "ms", "<=50");
    figure("live_ui_stall_stored_load", offline.stallMs, "ms", "<=50");

    screen.reset();
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
