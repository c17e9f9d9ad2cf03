// Channel tap to first video frame in the native player: NativePlayerScreen::open() on the
// demo services' live HLS stream over loopback, until the first frame of the stream is drawn.
// The first open also loads libmpv (cold); the next ones find it loaded (warm).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_native_play [warm runs, default 7]
//
// Prints human lines and one "FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal" line per figure.

#include "demo_media.h"
#include "demo_services.h"
#include "main.h"
#include "playback/mpv_video_view.h"
#include "screens/native_player_screen.h"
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
// ms from open() to the first drawn frame; -1 when it never came
qint64 openOnce(Navigator& nav, QWidget* base, const QString& url)
{
    QElapsedTimer clock;
    clock.start();
    NativePlayerScreen* s = NativePlayerScreen::open(base, url, QStringLiteral("Capital Desk"));
    const bool drawn = QTest::qWaitFor([s] { return s->videoView()->hasDrawnFrame(); }, 30000);
    const qint64 ms = clock.elapsed();
    QPointer<NativePlayerScreen> guard(s);
    nav.pop();
    if (!QTest::qWaitFor([&] { return guard.isNull(); }, 5000))
        return -1;
    return drawn ? ms : -1;
}

void figure(const char* name, double value, const char* unit, const char* goal)
{
    std::printf("FIGURE\t%s\t%.0f\t%s\t%s\n", name, value, unit, goal);
}
} // namespace

int main(int argc, char** argv)
{
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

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
    const qint64 cold = openOnce(*nav, base, url);
    std::printf("cold open (loads libmpv) to first frame: %lld ms\n", static_cast<long long>(cold));
    QList<qint64> warm;
    for (int i = 0; i < runs; ++i) {
        const qint64 ms = openOnce(*nav, base, url);
        std::printf("warm open %d to first frame: %lld ms\n", i + 1, static_cast<long long>(ms));
        if (ms < 0)
            return 1;
        warm << ms;
    }
    std::sort(warm.begin(), warm.end());
    const qint64 median = warm.at(warm.size() / 2);
    std::printf("warm open to first frame: median %lld ms, min %lld ms, max %lld ms (%d runs; 500 ms of it is the "
                "player's own wait)\n",
                static_cast<long long>(median), static_cast<long long>(warm.first()),
                static_cast<long long>(warm.last()), int(warm.size()));
    figure("native_play_cold_first_frame", double(cold), "ms", "<2500");
    figure("native_play_first_frame_median", double(median), "ms", "<1500");
    return cold < 0 ? 1 : 0;
}
