// Channel tap to first video frame in the native player: NativePlayerScreen::open() on the
// demo services' live HLS stream over loopback, until the first frame of the stream is drawn.
// The first open also loads libmpv (cold); the next ones find it loaded (warm). Of a warm
// open, the part after the player's deliberate 500 ms wait is what the stream itself costs.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_native_play [warm runs, default 7]
//
// Prints human lines and one "FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal" line per figure.

#include "bench_util.h"
#include "main.h"
#include "native_stage.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace {
constexpr qint64 kWaitMs = 500; // the player's own wait before it hands the stream over
}

int main(int argc, char** argv)
{
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

    NativeStage stage;
    if (!stage.setUp())
        return 1;
    const QString url = stage.streamUrl();
    const qint64 cold = stage.openOnce(url);
    std::printf("cold open (loads libmpv) to first frame: %lld ms\n", static_cast<long long>(cold));
    QList<qint64> warm;
    for (int i = 0; i < runs; ++i) {
        const qint64 ms = stage.openOnce(url);
        std::printf("warm open %d to first frame: %lld ms\n", i + 1, static_cast<long long>(ms));
        if (ms < 0)
            return 1;
        warm << ms;
    }
    std::sort(warm.begin(), warm.end());
    const qint64 median = bench::median(warm);
    std::printf("warm open to first frame: median %lld ms, min %lld ms, max %lld ms (%d runs; %lld ms of it is the "
                "player's own wait)\n",
                static_cast<long long>(median), static_cast<long long>(warm.first()),
                static_cast<long long>(warm.last()), int(warm.size()), static_cast<long long>(kWaitMs));
    bench::figure("native_play_cold_first_frame", double(cold), "ms", "<2500");
    bench::figure("native_play_first_frame_median", double(median), "ms", "<1500");
    bench::figure("native_play_warm_after_wait_median", double(median - kWaitMs), "ms", "<300");
    return cold < 0 ? 1 : 0;
}
