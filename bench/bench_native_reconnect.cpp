// The native player's two waits a viewer feels, three runs each, on the demo services' live
// HLS stream over loopback:
//   - tap to first frame, warm (libmpv already loaded): NativePlayerScreen::open() until the
//     first frame is drawn, and the part of it after the player's deliberate 500 ms wait;
//   - reconnect: a live list (tests/support/hostile_live) whose every answer waits 10 s once
//     three segments have gone out; from the moment it answers again, and from the moment
//     the player found the stall, until the picture of the stream opened again is drawn.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_native_reconnect [runs, default 3]
//
// Prints human lines and one "FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal" line per figure.

#include "demo_media.h"
#include "demo_services.h"
#include "main.h"
#include "playback/mpv_video_view.h"
#include "screens/native_player_screen.h"
#include "support/hostile_live.h"
#include "support/temp_env.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {
constexpr qint64 kWaitMs = 500; // the player's own wait before it hands the stream over

bool closeTop(Navigator& nav)
{
    QPointer<QWidget> top = nav.top();
    nav.pop();
    return QTest::qWaitFor([&] { return top.isNull(); }, 5000);
}

// ms from open() to the first drawn frame; -1 when it never came
qint64 openOnce(Navigator& nav, QWidget* base, const QString& url)
{
    QElapsedTimer clock;
    clock.start();
    NativePlayerScreen* s = NativePlayerScreen::open(base, url, QStringLiteral("Capital Desk"));
    const bool drawn = QTest::qWaitFor([s] { return s->videoView()->hasDrawnFrame(); }, 30000);
    const qint64 ms = clock.elapsed();
    if (!closeTop(nav))
        return -1;
    return drawn ? ms : -1;
}

struct Reconnect {
    qint64 fromBackMs = -1;  // the server answers again -> picture
    qint64 fromStallMs = -1; // the player found the stall -> picture
};

Reconnect reconnectOnce(Navigator& nav, QWidget* base, const DemoMedia& media, const QString& variant)
{
    Reconnect r;
    HostileLive live(media, variant, Hostile::PausesTenSeconds);
    NativePlayerScreen* s = NativePlayerScreen::open(base, live.url(), QStringLiteral("Capital Desk"));
    MpvVideoView* view = s->videoView();
    if (!QTest::qWaitFor([view] { return view->hasDrawnFrame(); }, 30000)) {
        closeTop(nav);
        return r;
    }
    QElapsedTimer sinceStall, sinceBack;
    QObject::connect(view, &MpvVideoView::reconnectingChanged, view, [&](bool on) {
        if (on)
            sinceStall.start();
    });
    const bool back = QTest::qWaitFor(
        [&] {
            if (live.pauseOver() && !sinceBack.isValid())
                sinceBack.start();
            return sinceBack.isValid();
        },
        60000);
    const bool moving = back && sinceStall.isValid()
                        && QTest::qWaitFor([&] { return !view->isReconnecting() && view->hasDrawnFrame(); }, 45000);
    if (moving && !s->hasError()) {
        r.fromBackMs = sinceBack.elapsed();
        r.fromStallMs = sinceStall.elapsed();
    }
    closeTop(nav);
    return r;
}

void figure(const char* name, double value, const char* unit, const char* goal)
{
    std::printf("FIGURE\t%s\t%.0f\t%s\t%s\n", name, value, unit, goal);
}

void range(const char* what, QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: %lld to %lld ms, median %lld ms (%d runs)\n", what, static_cast<long long>(values.first()),
                static_cast<long long>(values.last()), static_cast<long long>(values.at(values.size() / 2)),
                int(values.size()));
}
} // namespace

int main(int argc, char** argv)
{
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;

    TempEnv env;
    QTemporaryDir media;
    DemoServices demo;
    demo.setMediaDir(media.path());
    if (!demo.listen())
        return 1;
    QString variant;
    for (const DemoServices::LiveChannel& c : demo.liveChannels())
        if (c.slug == QLatin1String("capital-desk"))
            variant = c.variant;
    demo.media().ensure(variant);
    if (!QTest::qWaitFor([&] { return demo.media().state(variant) == DemoMedia::State::Ready; }, 240000)) {
        std::printf("the test stream was not made\n");
        return 1;
    }
    env.setSettings({{QStringLiteral("native_player/user_agent"), DemoServices::playerUserAgent()},
                     {QStringLiteral("native_player/referer"), demo.playerReferer()},
                     {QStringLiteral("native_player/requested_with"), DemoServices::playerRequestedWith()}});

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* base = new QWidget;
    auto* nav = new Navigator(base);
    layout->addWidget(nav);
    window.resize(1280, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    const QString url = demo.baseUrl() + QStringLiteral("/live/hls/capital-desk/index.m3u8");
    if (openOnce(*nav, base, url) < 0) // loads libmpv
        return 1;
    QList<qint64> warm, afterWait;
    for (int i = 0; i < runs; ++i) {
        const qint64 ms = openOnce(*nav, base, url);
        std::printf("warm open %d to first frame: %lld ms\n", i + 1, static_cast<long long>(ms));
        if (ms < 0)
            return 1;
        warm << ms;
        afterWait << ms - kWaitMs;
    }
    QList<qint64> fromBack, fromStall;
    for (int i = 0; i < runs; ++i) {
        const Reconnect r = reconnectOnce(*nav, base, demo.media(), variant);
        std::printf("reconnect %d: %lld ms after the stream was back, %lld ms after the stall was found\n", i + 1,
                    static_cast<long long>(r.fromBackMs), static_cast<long long>(r.fromStallMs));
        if (r.fromBackMs < 0)
            return 1;
        fromBack << r.fromBackMs;
        fromStall << r.fromStallMs;
    }
    range("warm open to first frame", warm);
    range("warm open to first frame after the 500 ms wait", afterWait);
    range("reconnect, from the stream back to the picture", fromBack);
    range("reconnect, from the stall found to the picture", fromStall);
    std::sort(afterWait.begin(), afterWait.end());
    std::sort(fromBack.begin(), fromBack.end());
    figure("native_play_warm_after_wait_median", double(afterWait.at(afterWait.size() / 2)), "ms", "<300");
    figure("native_reconnect_after_back_median", double(fromBack.at(fromBack.size() / 2)), "ms", "<6000");
    return 0;
}
