// The native player's reconnect, three runs by default, on the demo services' test stream
// served by a live list (tests/support/hostile_live) whose every answer waits 10 s once
// three segments have gone out: from the moment it answers again, and from the moment the
// player found the stall, until the picture of the stream opened again is drawn. (Tap to
// first frame is bench_native_play's.)
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_native_reconnect [runs, default 3]
//
// Prints human lines and one "FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal" line per figure.

#include "bench_util.h"
#include "main.h"
#include "native_stage.h"
#include "support/hostile_live.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace {
struct Reconnect {
    qint64 fromBackMs = -1;  // the server answers again -> picture
    qint64 fromStallMs = -1; // the player found the stall -> picture
};

Reconnect reconnectOnce(NativeStage& stage)
{
    Reconnect r;
    HostileLive live(stage.demo().media(), stage.variant(), Hostile::PausesTenSeconds);
    NativePlayerScreen* s = stage.open(live.url());
    MpvVideoView* view = s->videoView();
    if (!QTest::qWaitFor([view] { return view->hasDrawnFrame(); }, 30000)) {
        stage.closeTop();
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
    stage.closeTop();
    return r;
}

void range(const char* what, QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: %lld to %lld ms, median %lld ms (%d runs)\n", what, static_cast<long long>(values.first()),
                static_cast<long long>(values.last()), static_cast<long long>(bench::median(values)),
                int(values.size()));
}
} // namespace

int main(int argc, char** argv)
{
    prepareNativeComponents();
    QApplication app(argc, argv);
    afterApplicationCreated();
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;

    NativeStage stage;
    if (!stage.setUp())
        return 1;
    if (stage.openOnce(stage.streamUrl()) < 0) // loads libmpv
        return 1;
    QList<qint64> fromBack, fromStall;
    for (int i = 0; i < runs; ++i) {
        const Reconnect r = reconnectOnce(stage);
        std::printf("reconnect %d: %lld ms after the stream was back, %lld ms after the stall was found\n", i + 1,
                    static_cast<long long>(r.fromBackMs), static_cast<long long>(r.fromStallMs));
        if (r.fromBackMs < 0)
            return 1;
        fromBack << r.fromBackMs;
        fromStall << r.fromStallMs;
    }
    range("reconnect, from the stream back to the picture", fromBack);
    range("reconnect, from the stall found to the picture", fromStall);
    bench::figure("native_reconnect_after_back_median", double(bench::median(fromBack)), "ms", "<6000");
    return 0;
}
