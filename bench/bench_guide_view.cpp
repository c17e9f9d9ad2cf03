// The programme guide on screen, on real widgets (run under xvfb-run):
// 1. The start with the disk copies: the app's root (MyApp: the main screen, the guide
//    service started once start-up has settled) made with the playlist's disk copy and the
//    guide's disk copy in place (both made beforehand by one online pass against the demo
//    services: 2,000 channels, each with a week of programmes), offline, going to Live TV
//    at once. The figure: from the Live TV screen's first frame to the first frame of the
//    grid whose cards show what is on now; with the moments between (channels shown, the
//    service started, its copy published, the guide matched to the list).
// 2. The guide page (GuideScreen, 1600x1000) with a guide of 10,000 channels x 7 days,
//    scrolled by the wheel (down, sideways, Shift+wheel) and by keys (Down, Right, Page
//    Down): each step's event and a full repaint of the view, timed; median, 95th
//    percentile and worst of the repaint (the frame's paint) and of event + repaint.
// 3. The cards' now line on Live TV: a frame of the grid with 60 cards or more in view,
//    with the guide and without it (the guide's part is the difference).
// Besides its human lines it prints one machine line per figure:
// FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal
#include "bench_util.h"
#include "demo_services.h"
#include "guide/programme_guide.h"
#include "main.h"
#include "screens/guide_screen.h"
#include "screens/iptv_screen.h"
#include "screens/main_screen.h"
#include "services/guide_service.h"
#include "support/temp_env.h"
#include "widgets/channel_grid_view.h"
#include "widgets/guide_grid_view.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kStartChannels = 2000;
constexpr int kViewChannels = 10000;
constexpr int kStartRuns = 5;

double ms(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

struct Stats {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Stats stats(QList<double> v)
{
    Stats s;
    if (v.isEmpty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = bench::median(v);
    s.p95 = v[qMin(v.size() - 1, qsizetype(std::ceil(0.95 * double(v.size()))) - 1)];
    s.max = v.last();
    return s;
}

QString range(const QList<double>& v)
{
    if (v.isEmpty())
        return QStringLiteral("-");
    return QStringLiteral("%1..%2")
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 0)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 0);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Notes the paints of the Live TV screen: the first of any of its widgets, and the first of
// the grid once its cards have a guide to show. Each moment is taken once the paint is done
// (the frame handed on), by a call queued behind it.
class LivePaints : public QObject {
public:
    LivePaints(IPTVScreen* screen, qint64* firstFrame, qint64* guidedFrame)
        : m_screen(screen), m_firstFrame(firstFrame), m_guidedFrame(guidedFrame)
    {
        qApp->installEventFilter(this);
    }
    ~LivePaints() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !m_screen)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != m_screen && !m_screen->isAncestorOf(widget)))
            return false;
        if (!*m_firstFrame && !m_firstQueued) {
            m_firstQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { *m_firstFrame = bench::monotonicNs(); }, Qt::QueuedConnection);
        }
        const ChannelGridView* grid = m_screen->grid();
        if (widget == grid->viewport() && !m_guidedQueued && grid->count() > 0 && cardsShowGuide()) {
            m_guidedQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { *m_guidedFrame = bench::monotonicNs(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The first card in view has its guide channel (the cards paint the programme on).
    bool cardsShowGuide() const
    {
        if (!m_screen->guide() || m_screen->guideMatch().isEmpty())
            return false;
        const ChannelGridView* grid = m_screen->grid();
        const int first = grid->visibleRange().first;
        const int position = grid->positions().value(first, -1);
        return position >= 0 && m_screen->guideMatch().value(position, -1) >= 0;
    }

    QPointer<IPTVScreen> m_screen;
    qint64* m_firstFrame;
    qint64* m_guidedFrame;
    bool m_firstQueued = false;
    bool m_guidedQueued = false;
};

struct StartRun {
    double liveFirstFrame = -1; // from the root's creation
    double channelsShown = -1;  // the rest from the Live TV screen's first frame
    double settled = -1;
    double published = -1;
    double matched = -1;
    double guidedFrame = -1;
};

// One start: the root made and shown, Live TV asked for at once; waits for the cards'
// programmes on screen. `keep` receives the root for later measuring (else it is deleted).
bool startOnce(StartRun& run, std::unique_ptr<MyApp>* keep)
{
    qint64 firstFrame = 0, guidedFrame = 0, shown = 0, settled = 0, published = 0, matched = 0;
    const qint64 t0 = bench::monotonicNs();
    auto root = std::make_unique<MyApp>();
    root->resize(1600, 1000);
    root->show();
    auto* main = root->findChild<MainScreen*>();
    if (!main)
        return false;
    main->setCurrentTab(int(MainScreen::Tab::LiveTV));
    auto* live = qobject_cast<IPTVScreen*>(main->tabScreen(MainScreen::Tab::LiveTV));
    if (!live)
        return false;
    LivePaints paints(live, &firstFrame, &guidedFrame);
    QObject::connect(live, &IPTVScreen::channelsShown, live, [&shown] {
        if (!shown)
            shown = bench::monotonicNs();
    });
    QObject::connect(live, &IPTVScreen::guideMatched, live, [&matched] {
        if (!matched)
            matched = bench::monotonicNs();
    });
    // (connected after the root's own: the service exists when this runs)
    QObject::connect(main, &MainScreen::startUpSettled, live, [&settled, &published, live] {
        settled = bench::monotonicNs();
        QObject::connect(GuideService::instance(), &GuideService::guideChanged, live, [&published] {
            if (!published)
                published = bench::monotonicNs();
        });
        if (GuideService::instance()->guide())
            published = settled;
    });
    const bool ok = waitUntil([&] { return guidedFrame != 0; }, 30000);
    if (ok) {
        run.liveFirstFrame = ms(t0, firstFrame);
        run.channelsShown = shown ? ms(firstFrame, shown) : -1;
        run.settled = settled ? ms(firstFrame, settled) : -1;
        run.published = published ? ms(firstFrame, published) : -1;
        run.matched = matched ? ms(firstFrame, matched) : -1;
        run.guidedFrame = ms(firstFrame, guidedFrame);
    } else {
        std::fprintf(stderr,
                     "no frame with the cards' programmes within 30 s (first frame %s, channels %s, "
                     "settled %s, published %s, matched %s)\n",
                     firstFrame ? "yes" : "no", shown ? "yes" : "no", settled ? "yes" : "no", published ? "yes" : "no",
                     matched ? "yes" : "no");
    }
    if (keep && ok) {
        *keep = std::move(root);
    } else {
        root.reset();
        GuideService::resetForTesting();
        QTest::qWait(300); // what the screens left on the background pool ends
    }
    return ok;
}

// A guide of `channels` channels "g<i>" ("Guide Channel <i>"), each with programmes of
// 15 minutes to 2 hours from six hours before `now` to seven days after.
std::shared_ptr<const ProgrammeGuide> weekGuide(int channels, qint64 now)
{
    static const char* const words[] = {"Morning", "Evening", "World", "Local", "News",   "Match", "Film",
                                        "Kitchen", "Garden",  "Quiz",  "Story", "Nature", "Music", "Late"};
    static const int lengths[] = {15, 30, 45, 60, 90, 120, 30, 60};
    ProgrammeGuideBuilder builder(now);
    const qint64 from = now - 6 * 3600 - (now % 1800);
    const qint64 to = now + 7 * 24 * 3600;
    for (int c = 0; c < channels; ++c) {
        const QString id = QStringLiteral("g%1").arg(c);
        builder.addChannel(id, {QStringLiteral("Guide Channel %1").arg(c)}, QString());
        qint64 start = from - (c % 4) * 900;
        for (int i = 0; start < to; ++i) {
            GuideProgramme p;
            p.start = start;
            p.stop = start + qint64(lengths[(c + i) % 8]) * 60;
            p.title = QStringLiteral("%1 %2 %3")
                          .arg(QLatin1String(words[(c + i) % 14]), QLatin1String(words[(c * 3 + i * 7) % 14]))
                          .arg(i % 40);
            start = p.stop;
            builder.addProgramme(id, std::move(p));
        }
    }
    return builder.build();
}

qint64 programmeTotal(const ProgrammeGuide& guide)
{
    qint64 n = 0;
    for (int c = 0; c < guide.channelCount(); ++c)
        n += guide.programmeCount(c);
    return n;
}

struct FrameTimes {
    QList<double> paint; // the repaint alone
    QList<double> total; // the event and the repaint
    QList<double> cpu;   // the repaint, in the main thread's processor time
};

// Sends `step` (one wheel turn or key press) and repaints the view; timed.
void timeStep(GuideGridView* view, const std::function<void()>& step, FrameTimes& out)
{
    const qint64 a = bench::monotonicNs();
    step();
    const double cpu = bench::threadCpuMs();
    const qint64 b = bench::monotonicNs();
    view->viewport()->repaint();
    const qint64 c = bench::monotonicNs();
    out.cpu << bench::threadCpuMs() - cpu;
    out.paint << ms(b, c);
    out.total << ms(a, c);
}

void wheel(GuideGridView* view, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

void printStats(const char* what, const FrameTimes& f, bool listSlow = true)
{
    const Stats p = stats(f.paint), t = stats(f.total), c = stats(f.cpu);
    std::printf("  %-16s %4lld frames: paint median %.2f ms, p95 %.2f, max %.2f; event + paint median %.2f, p95 "
                "%.2f, max %.2f; paint CPU median %.2f, p95 %.2f, max %.2f\n",
                what, qlonglong(f.paint.size()), p.median, p.p95, p.max, t.median, t.p95, t.max, c.median, c.p95,
                c.max);
    QStringList slow;
    for (qsizetype i = 0; listSlow && i < f.paint.size(); ++i) {
        if (f.paint[i] >= 8)
            slow << QStringLiteral("#%1 %2 ms (CPU %3)").arg(i).arg(f.paint[i], 0, 'f', 1).arg(f.cpu[i], 0, 'f', 1);
    }
    if (!slow.isEmpty())
        std::printf("    %lld frames of 8 ms or more: %s%s\n", qlonglong(slow.size()),
                    qPrintable(slow.mid(0, 8).join(QStringLiteral(", "))), slow.size() > 8 ? ", ..." : "");
}

// One frame of the Live TV grid, in the main thread's processor time (ms).
QList<double> gridFrames(IPTVScreen* live, int count)
{
    QList<double> out;
    for (int i = 0; i < count; ++i) {
        const double cpu = bench::threadCpuMs();
        live->grid()->viewport()->repaint();
        out << bench::threadCpuMs() - cpu;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_guide_view needs an X display: run it under xvfb-run\n");
        return 2;
    }
    // the folders of the app's (the root names the application as it is made)
    QCoreApplication::setApplicationName(QString::fromLatin1(MyApp::title));
    TempEnv env;
    registerPlugins(); // the application's folders, as at a start

    // VELDO_BENCH_GUIDE_VIEW_ONLY=1: the guide page alone (to profile its paint)
    const bool viewOnly = qEnvironmentVariableIntValue("VELDO_BENCH_GUIDE_VIEW_ONLY") != 0;

    // ---- 1. the start with the disk copies
    std::vector<StartRun> runs;
    std::unique_ptr<MyApp> kept;
    double copyMb = 0;
    qint64 copyProgrammes = 0;
    QList<double> withGuide, withoutGuide;
    double guidePart = -1;
    int cards = 0;
    double guidedMedian = -1;
    auto column = [&](double StartRun::*field) {
        QList<double> v;
        for (const StartRun& r : runs)
            v << r.*field;
        return v;
    };
    if (!viewOnly) {
        {
            auto demo = std::make_unique<DemoServices>();
            demo->setFfmpegProgram(QString());
            demo->setMediaDir(env.path() + QStringLiteral("/media"));
            demo->setChannelCount(kStartChannels);
            if (!demo->listen(0) || !demo->writeSettingsFile(env.settingsFile()))
                return 1;
            env.setSetting(QStringLiteral("catalogue/probe_host"), QStringLiteral("127.0.0.1")); // (reloads)

            // one online pass: the playlist fetched and stored, the guide fetched, read and
            // stored by the service, as a first start does
            {
                IPTVScreen primer;
                QSignalSpy shown(&primer, &IPTVScreen::channelsShown);
                primer.resize(1280, 800);
                primer.show();
                if (!shown.wait(60000)) {
                    std::fprintf(stderr, "the playlist was not shown\n");
                    return 1;
                }
                GuideService* service = GuideService::instance();
                QElapsedTimer t;
                t.start();
                if (!waitUntil([&] { return service->guide() && !service->busy(); }, 120000)) {
                    std::fprintf(stderr, "the guide was not read: %s\n", qPrintable(service->status()));
                    return 1;
                }
                std::printf("online pass: %d channels; guide %s (fetched and read in %.0f ms)\n",
                            int(primer.channels().size()), qPrintable(service->status()), double(t.elapsed()));
                copyProgrammes = programmeTotal(*service->guide());
                QTest::qWait(1000); // the playlist's disk save
            }
            GuideService::resetForTesting();
            if (!QFileInfo::exists(GuideService::copyFilePath()))
                return 1;
            copyMb = double(QFileInfo(GuideService::copyFilePath()).size()) / 1048576.0;
            // from here on offline: the demo is gone and the catalogue's probe fails
            demo.reset();
            env.setSetting(QStringLiteral("catalogue/probe_host"), QStringLiteral("no-such-host.invalid"));
        }
        std::printf("disk copies: the playlist's, and the guide's (%.0f MB, %lld programmes)\n", copyMb,
                    qlonglong(copyProgrammes));
        for (int i = 0; i < kStartRuns; ++i) {
            StartRun run;
            if (!startOnce(run, i == kStartRuns - 1 ? &kept : nullptr))
                return 1;
            runs.push_back(run);
            std::printf("  start %d: Live TV's first frame %.0f ms after the root's creation; from it: channels shown "
                        "%.0f ms, start-up settled %.0f, guide copy published %.0f, matched %.0f, cards with the "
                        "programme on painted %.0f ms\n",
                        i + 1, run.liveFirstFrame, run.channelsShown, run.settled, run.published, run.matched,
                        run.guidedFrame);
        }
        guidedMedian = bench::median(column(&StartRun::guidedFrame));
        std::printf("first frame of Live TV -> cards with the programme on: median %.0f ms (%s) over %d starts; "
                    "steps (medians): channels %.0f, settled %.0f, copy published %.0f, matched %.0f\n",
                    guidedMedian, qPrintable(range(column(&StartRun::guidedFrame))), kStartRuns,
                    bench::median(column(&StartRun::channelsShown)), bench::median(column(&StartRun::settled)),
                    bench::median(column(&StartRun::published)), bench::median(column(&StartRun::matched)));

        // ---- 3. the cards' now line: the same Live TV screen, sized for 60 cards or more
        auto* main = kept->findChild<MainScreen*>();
        auto* live = qobject_cast<IPTVScreen*>(main->tabScreen(MainScreen::Tab::LiveTV));
        kept->resize(1900, 1200);
        QTest::qWait(300);
        const auto [firstCard, lastCard] = live->grid()->visibleRange();
        cards = lastCard - firstCard + 1;
        const std::shared_ptr<const ProgrammeGuide> liveGuide = GuideService::instance()->guide();
        gridFrames(live, 20); // the logos' and glyphs' caches warm
        for (int round = 0; round < 4; ++round) {
            // alternated, so neither side always runs first
            live->setGuide(liveGuide);
            if (!waitUntil([&] { return !live->guideMatch().isEmpty(); }, 10000))
                return 1;
            withGuide << gridFrames(live, 100);
            live->setGuide(nullptr);
            withoutGuide << gridFrames(live, 100);
        }
        guidePart = bench::median(withGuide) - bench::median(withoutGuide);
        std::printf("Live TV grid frame, %d cards in view (CPU of the main thread): with the guide median %.3f ms "
                    "(worst %.3f), without %.3f ms (worst %.3f); the guide's part %.3f ms\n",
                    cards, bench::median(withGuide), stats(withGuide).max, bench::median(withoutGuide),
                    stats(withoutGuide).max, guidePart);
        kept.reset();
        GuideService::resetForTesting();
        QTest::qWait(300);
    } // !viewOnly

    // ---- 2. the guide page: 10,000 channels x 7 days
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QElapsedTimer t;
    t.start();
    const std::shared_ptr<const ProgrammeGuide> guide = weekGuide(kViewChannels, now);
    const qint64 programmes = programmeTotal(*guide);
    std::printf("guide page: %d channels, %lld programmes (built in %.0f ms)\n", guide->channelCount(),
                qlonglong(programmes), double(t.elapsed()));
    QList<IPTVChannel> channels;
    QList<int> guideChannels;
    for (int c = 0; c < kViewChannels; ++c) {
        IPTVChannel channel;
        channel.name = QStringLiteral("Guide Channel %1").arg(c);
        channel.url = QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(c);
        channel.group = QStringLiteral("Group %1").arg(c % 30);
        channels << channel;
        guideChannels << c;
    }
    GuideScreen page(guide, channels, guideChannels, [](const IPTVChannel&) {});
    page.resize(1600, 1000);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return 1;
    GuideGridView* view = page.view();
    view->setFocus();
    QTest::qWait(200);
    std::printf("  view %dx%d, %d rows in view\n", view->viewport()->width(), view->viewport()->height(),
                view->visibleRows().second - view->visibleRows().first + 1);
    for (int i = 0; i < 20; ++i)
        view->viewport()->repaint(); // glyph caches warm

    FrameTimes down, sideways, shiftWheel, arrowDown, arrowRight, pageDown, all;
    int blocks = 0;
    for (int i = 0; i < 300; ++i)
        timeStep(
            view, [&] { wheel(view, QPoint(0, -120)); }, down);
    blocks = std::max(blocks, view->paintedBlocks());
    for (int i = 0; i < 150; ++i)
        timeStep(
            view, [&] { wheel(view, QPoint(-120, 0)); }, sideways);
    for (int i = 0; i < 150; ++i)
        timeStep(
            view, [&] { wheel(view, QPoint(0, -120), Qt::ShiftModifier); }, shiftWheel);
    blocks = std::max(blocks, view->paintedBlocks());
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i < 200; ++i)
        timeStep(
            view, [&] { QTest::keyClick(view, Qt::Key_Down); }, arrowDown);
    for (int i = 0; i < 200; ++i)
        timeStep(
            view, [&] { QTest::keyClick(view, Qt::Key_Right); }, arrowRight);
    for (int i = 0; i < 100; ++i)
        timeStep(
            view, [&] { QTest::keyClick(view, Qt::Key_PageDown); }, pageDown);
    std::printf("  after the steps: row %d, %s at the left edge; %d blocks painted at most\n", view->currentRow(),
                qPrintable(QDateTime::fromSecsSinceEpoch(view->leftTime()).toString(Qt::ISODate)), blocks);
    for (const FrameTimes* f : {&down, &sideways, &shiftWheel, &arrowDown, &arrowRight, &pageDown}) {
        all.paint << f->paint;
        all.total << f->total;
        all.cpu << f->cpu;
    }
    printStats("wheel down", down);
    printStats("sideways wheel", sideways);
    printStats("Shift + wheel", shiftWheel);
    printStats("Down", arrowDown);
    printStats("Right", arrowRight);
    printStats("Page Down", pageDown);
    printStats("all", all, false);
#ifdef NDEBUG
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif

    bench::figure("guide_start_live_first_frame", bench::median(column(&StartRun::liveFirstFrame)), "ms", "-");
    bench::figure("guide_start_channels_shown", bench::median(column(&StartRun::channelsShown)), "ms", "-");
    bench::figure("guide_start_copy_published", bench::median(column(&StartRun::published)), "ms", "-");
    bench::figure("guide_start_first_frame_to_now_next", guidedMedian, "ms", "<=300");
    const Stats wheelStats = stats(down.paint + sideways.paint + shiftWheel.paint);
    const Stats keyStats = stats(arrowDown.paint + arrowRight.paint + pageDown.paint);
    const Stats allPaint = stats(all.paint), allTotal = stats(all.total);
    bench::figure("guide_view_wheel_paint_median", wheelStats.median, "ms", "<8");
    bench::figure("guide_view_wheel_paint_p95", wheelStats.p95, "ms", "<8");
    bench::figure("guide_view_wheel_paint_max", wheelStats.max, "ms", "<8");
    bench::figure("guide_view_keys_paint_median", keyStats.median, "ms", "<8");
    bench::figure("guide_view_keys_paint_p95", keyStats.p95, "ms", "<8");
    bench::figure("guide_view_keys_paint_max", keyStats.max, "ms", "<8");
    bench::figure("guide_view_frame_paint_median", allPaint.median, "ms", "<8");
    bench::figure("guide_view_frame_paint_p95", allPaint.p95, "ms", "<8");
    bench::figure("guide_view_frame_paint_max", allPaint.max, "ms", "<8");
    const Stats allCpu = stats(all.cpu);
    bench::figure("guide_view_frame_paint_cpu_median", allCpu.median, "ms", "<8");
    bench::figure("guide_view_frame_paint_cpu_p95", allCpu.p95, "ms", "<8");
    bench::figure("guide_view_frame_paint_cpu_max", allCpu.max, "ms", "<8");
    bench::figure("guide_view_step_event_paint_p95", allTotal.p95, "ms", "<8");
    bench::figure("guide_view_step_event_paint_max", allTotal.max, "ms", "-");
    bench::figure("live_cards_frame_with_guide", bench::median(withGuide), "ms", "-");
    bench::figure("live_cards_frame_without_guide", bench::median(withoutGuide), "ms", "-");
    bench::figure("live_cards_guide_part_per_frame", guidePart, "ms", "<=1");
    return viewOnly || cards >= 60 ? 0 : 3;
}
