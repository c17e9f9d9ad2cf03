// The poster grid with 5,000 titles, posters already in the memory cache: time to lay
// out and paint one frame, and one scroll step (layout + paint after moving 40 px).
#include "bench_util.h"
#include "platform/image_loader.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "widgets/card_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>

namespace {
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void paintFrame(CardListView& grid, QImage& target)
{
    // what a frame costs: the view's own paint of the visible cells into a backing image
    target.fill(Qt::black);
    grid.viewport()->render(&target);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScreenFixture f;
    // 5,000 titles over 100 distinct posters
    QList<Movie> pictures = f.madeUpMovies(100, QStringLiteral("Bench"));
    QList<Movie> movies;
    for (int i = 0; i < 5000; ++i) {
        Movie m = pictures[i % 100];
        m.id = i + 1;
        m.title = QStringLiteral("Title number %1 of the benchmark grid").arg(i + 1);
        movies << m;
    }
    auto* grid = new CardListView(CardListView::Mode::Grid);
    f.show(grid, QSize(1280, 800));
    grid->setMovies(movies);
    QImage target(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);

    // warm the image cache with every poster at the cell size, at each scroll position used
    QSignalSpy spy(ImageLoader::instance(), &ImageLoader::finished);
    for (int step = 0; step < 60; ++step) {
        grid->verticalScrollBar()->setValue(step * 40);
        for (int round = 0; round < 50 && ImageLoader::instance()->pendingCount() > 0; ++round) {
            paintFrame(*grid, target);
            spy.wait(50);
        }
        paintFrame(*grid, target);
    }
    grid->verticalScrollBar()->setValue(0);
    paintFrame(*grid, target);

    QList<double> frame, scroll, relayout;
    QElapsedTimer t;
    for (int i = 0; i < 40; ++i) {
        t.start();
        paintFrame(*grid, target);
        frame << t.nsecsElapsed() / 1e6;
    }
    for (int i = 0; i < 40; ++i) {
        t.start();
        grid->verticalScrollBar()->setValue((i % 50) * 40 + 40);
        paintFrame(*grid, target);
        scroll << t.nsecsElapsed() / 1e6;
    }
    for (int i = 0; i < 20; ++i) {
        t.start();
        grid->resize(i % 2 ? 1280 : 1279, 800); // a relayout of all 5,000 cells
        QCoreApplication::sendPostedEvents(grid, QEvent::Resize);
        paintFrame(*grid, target);
        relayout << t.nsecsElapsed() / 1e6;
    }
    const auto [first, last] = grid->visibleRange();
    std::printf("grid of %lld titles, %d columns, %d cells painted per frame\n", (long long)movies.size(),
                grid->columnCount(), last - first + 1);
    std::printf("paint one frame (cached posters): median %.2f ms, max %.2f ms\n", median(frame),
                *std::max_element(frame.begin(), frame.end()));
    std::printf("one scroll step (40 px) + paint:   median %.2f ms, max %.2f ms\n", median(scroll),
                *std::max_element(scroll.begin(), scroll.end()));
    std::printf("resize (layout of all cells) + paint: median %.2f ms\n", median(relayout));
    bench::figure("grid.frame_paint", median(frame), "ms", "< 16");
    bench::figure("grid.scroll_step", median(scroll), "ms", "< 16");
    bench::figure("grid.relayout_5000", median(relayout), "ms");
    return 0;
}
