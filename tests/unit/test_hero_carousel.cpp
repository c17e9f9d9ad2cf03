// Hero carousel: page geometry and scaling, endless looping (also with one title), the
// auto-advance with its curve and its pauses (held by the pointer, covered by another
// page), a new list restarting at the first page, drag paging and a tap that reports the
// page's title, and a release without a drag settling on a whole page.
#include "support/screen_fixture.h"
#include "widgets/hero_carousel.h"
#include "widgets/navigator.h"

#include <QSignalSpy>
#include <QTest>

namespace {
void settle(HeroCarousel* c)
{
    QTRY_VERIFY(!c->isAnimating());
}
} // namespace

class TestHeroCarousel : public QObject {
    Q_OBJECT

private slots:
    void geometry()
    {
        ScreenFixture f;
        auto* carousel = f.show(new HeroCarousel, QSize(1000, 450));
        carousel->setMovies(f.madeUpMovies(3, QStringLiteral("Hero")));
        QCOMPARE(carousel->height(), 450);
        QCOMPARE(carousel->pageRect(0).width(), 700.0);
        QCOMPARE(carousel->pageRect(0).center().x(), 500.0);
        QCOMPARE(carousel->pageRect(1).left(), 850.0);
        QCOMPARE(carousel->scaleOfPage(0), 1.0);
        QCOMPARE(carousel->scaleOfPage(1), 0.7);
        QCOMPARE(carousel->scaleOfPage(-1), 0.7);
        QCOMPARE(carousel->autoAdvanceTimer().interval(), 5000);
        QVERIFY(carousel->autoAdvanceTimer().isActive());
        const QEasingCurve curve = HeroCarousel::autoAdvanceCurve();
        QCOMPARE(curve.type(), QEasingCurve::BezierSpline);
        QCOMPARE(curve.toCubicSpline(), (QList<QPointF>{{0.4, 0.0}, {0.2, 1.0}, {1.0, 1.0}}));
    }

    void loopsWithoutEnd_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("three titles") << 3;
        QTest::newRow("one title") << 1;
    }
    void loopsWithoutEnd()
    {
        QFETCH(int, count);
        ScreenFixture f;
        auto* carousel = f.show(new HeroCarousel, QSize(900, 450));
        carousel->setMovies(f.madeUpMovies(count, QStringLiteral("Loop")));
        QList<int> seen;
        for (int i = 0; i < count + 1; ++i) {
            carousel->autoAdvanceTick();
            QVERIFY(carousel->isAnimating());
            settle(carousel);
            seen << carousel->currentPage();
        }
        QList<int> expected;
        for (int i = 1; i <= count + 1; ++i)
            expected << i % count;
        QCOMPARE(seen, expected);
    }

    void pauses()
    {
        ScreenFixture f;
        auto* carousel = f.show(new HeroCarousel, QSize(900, 450));
        carousel->setMovies(f.madeUpMovies(4, QStringLiteral("Pause")));
        // held by the pointer
        QTest::mousePress(carousel, Qt::LeftButton, {}, QPoint(450, 200));
        carousel->autoAdvanceTick();
        QVERIFY(!carousel->isAnimating());
        QTest::mouseRelease(carousel, Qt::LeftButton, {}, QPoint(450, 200));
        QCOMPARE(carousel->currentPage(), 0);
        // covered by another page
        f.navigator()->push(new QWidget);
        carousel->autoAdvanceTick();
        QVERIFY(!carousel->isAnimating());
        QCOMPARE(carousel->currentPage(), 0);
        f.navigator()->pop();
        carousel->autoAdvanceTick();
        QVERIFY(carousel->isAnimating());
        settle(carousel);
        QCOMPARE(carousel->currentPage(), 1);
    }

    void newListRestartsAtFirstPage()
    {
        ScreenFixture f;
        auto* carousel = f.show(new HeroCarousel, QSize(900, 450));
        const QList<Movie> movies = f.madeUpMovies(5, QStringLiteral("Restart"));
        carousel->setMovies(movies);
        carousel->advance();
        settle(carousel);
        carousel->advance();
        settle(carousel);
        QCOMPARE(carousel->currentPage(), 2);
        carousel->setMovies(movies);
        QCOMPARE(carousel->currentPage(), 0);
        QCOMPARE(carousel->position(), 0.0);
        carousel->setMovies({});
        QCOMPARE(carousel->currentPage(), -1);
        QVERIFY(!carousel->autoAdvanceTimer().isActive());
        carousel->autoAdvanceTick(); // nothing to move
        QVERIFY(!carousel->isAnimating());
    }

    // A press stops a page change half way; the release, without a drag, settles on a
    // whole page, also when the tap opened a page that covers the carousel (which skips
    // its ticks), so going back finds it on a whole page.
    void releaseSettlesOnAWholePage_data()
    {
        QTest::addColumn<bool>("opensPage");
        QTest::newRow("tap on a page") << true;
        QTest::newRow("press between pages") << false;
    }
    void releaseSettlesOnAWholePage()
    {
        QFETCH(bool, opensPage);
        ScreenFixture f;
        auto* carousel = f.show(new HeroCarousel, QSize(1000, 450));
        carousel->setMovies(f.madeUpMovies(4, QStringLiteral("Settle")));
        QSignalSpy activated(carousel, &HeroCarousel::activated);
        QObject::connect(carousel, &HeroCarousel::activated, carousel, [&] { f.navigator()->push(new QWidget); });
        carousel->advance();
        QTRY_VERIFY(carousel->position() > 0.35 && carousel->position() < 0.95);
        const qreal stopped = carousel->position();
        // the centre of the next page, or the gap between the two
        const QRectF next = carousel->pageRect(1);
        const int x = opensPage ? int(next.center().x()) : int(carousel->pageRect(0).right() + 1);
        QTest::mousePress(carousel, Qt::LeftButton, {}, QPoint(x, 200));
        QCOMPARE(carousel->position(), stopped); // held where it was
        QVERIFY(!carousel->isAnimating());
        QTest::mouseRelease(carousel, Qt::LeftButton, {}, QPoint(x, 200));
        QCOMPARE(activated.count(), opensPage ? 1 : 0);
        QCOMPARE(f.navigator()->isCovered(carousel), opensPage);
        settle(carousel);
        QCOMPARE(carousel->position(), 1.0);
        QCOMPARE(carousel->currentPage(), 1);
        if (opensPage) {
            f.navigator()->pop();
            QCOMPARE(carousel->position(), 1.0);
            carousel->autoAdvanceTick();
            settle(carousel);
            QCOMPARE(carousel->position(), 2.0);
        }
    }

    void dragAndTap()
    {
        ScreenFixture f;
        auto* carousel = f.show(new HeroCarousel, QSize(1000, 450));
        const QList<Movie> movies = f.madeUpMovies(4, QStringLiteral("Drag"));
        carousel->setMovies(movies);
        QSignalSpy activated(carousel, &HeroCarousel::activated);
        // drag left by more than half a page: the next page
        QTest::mousePress(carousel, Qt::LeftButton, {}, QPoint(700, 200));
        for (int x = 680; x >= 300; x -= 20)
            QTest::mouseMove(carousel, QPoint(x, 200), 20);
        QTest::mouseRelease(carousel, Qt::LeftButton, {}, QPoint(300, 200), 20);
        settle(carousel);
        QCOMPARE(carousel->currentPage(), 1);
        QCOMPARE(activated.count(), 0);
        // dragging right from the first page loops back to the last
        carousel->setMovies(movies);
        QTest::mousePress(carousel, Qt::LeftButton, {}, QPoint(300, 200));
        for (int x = 320; x <= 700; x += 20)
            QTest::mouseMove(carousel, QPoint(x, 200), 20);
        QTest::mouseRelease(carousel, Qt::LeftButton, {}, QPoint(700, 200), 20);
        settle(carousel);
        QCOMPARE(carousel->currentPage(), 3);
        QCOMPARE(activated.count(), 0);
        // a tap on the centre page reports its title; a tap on a neighbour, that one's
        QTest::mouseClick(carousel, Qt::LeftButton, {}, QPoint(500, 200));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.takeFirst().at(0).value<Movie>(), movies[3]);
        QTest::mouseClick(carousel, Qt::LeftButton, {}, QPoint(980, 200));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.takeFirst().at(0).value<Movie>(), movies[0]);
        QCOMPARE(carousel->currentPage(), 3);
    }
};

QTEST_MAIN(TestHeroCarousel)
#include "test_hero_carousel.moc"
