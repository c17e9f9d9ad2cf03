// Movies and Series screens against a loopback catalogue: what each category shows and
// asks for, the stored list of each brand, the offline and failure bodies, paging by
// scrolling with the spinner cells, filling a tall view and stopping at the end, the
// grid's columns, the year dropdown (and the wheel over it), the brand chips and their
// strip, a refresh superseding a request in flight, the pages it opens and the ways
// back from them, and a screen closed while its request is in flight.
#include "models/brand.h"
#include "platform/preferences.h"
#include "screens/details_screen.h"
#include "screens/movies_screen.h"
#include "screens/search_screen.h"
#include "screens/series_screen.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "support/tmdb_test_access.h"
#include "widgets/brand_chip.h"
#include "widgets/card_list_view.h"
#include "widgets/horizontal_strip.h"
#include "widgets/navigator.h"
#include "widgets/page_top_bar.h"
#include "widgets/year_dropdown.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {
// What the body shows, as the viewer reads it: the grid, the spinner or its text.
QString bodyText(MoviesScreen* screen)
{
    switch (screen->shownBody()) {
    case MoviesScreen::Body::Grid: return QStringLiteral("<grid>");
    case MoviesScreen::Body::Spinner: return QStringLiteral("<spinner>");
    case MoviesScreen::Body::Error: return screen->findChild<QLabel*>(QStringLiteral("errorText"))->text();
    case MoviesScreen::Body::Empty: return screen->findChild<QLabel*>(QStringLiteral("emptyText"))->text();
    }
    return {};
}

bool retryShown(QWidget* screen)
{
    auto* retry = screen->findChild<QPushButton*>(QStringLiteral("retryButton"));
    return retry && retry->isVisible();
}

QStringList paths(const QList<RecordedRequest>& requests)
{
    QStringList out;
    for (const RecordedRequest& r : requests)
        if (r.path.startsWith(QLatin1String("/3/")))
            out << r.path;
    return out;
}

QList<qint64> ids(const QList<Movie>& movies)
{
    QList<qint64> out;
    for (const Movie& m : movies)
        out << m.id;
    return out;
}

QList<RecordedRequest> catalogueRequests(const FixtureServer& server)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : server.requests())
        if (r.path.startsWith(QLatin1String("/3/")))
            out << r;
    return out;
}
} // namespace

class TestMoviesScreen : public QObject {
    Q_OBJECT

private slots:
    void categories_data()
    {
        using C = MoviesScreen::Category;
        QTest::addColumn<C>("category");
        QTest::addColumn<qint64>("provider"); // 0 = none
        QTest::addColumn<bool>("series");
        QTest::addColumn<bool>("yearShown");
        QTest::addColumn<bool>("chipsShown");
        QTest::addColumn<QStringList>("firstPaths");
        QTest::addColumn<QString>("cacheKey");
        QTest::newRow("popular") << C::Popular << qint64(0) << false << true << true << QStringList{"/3/movie/popular"}
                                 << "popular_movies_cache";
        QTest::newRow("popular of a brand") << C::Popular << qint64(8) << false << true << true
                                            << QStringList{"/3/discover/movie"} << "popular_movies_8_cache";
        QTest::newRow("trending") << C::Trending << qint64(0) << false << false << false
                                  << QStringList{"/3/trending/all/day"} << "trending_cache";
        QTest::newRow("brand_all") << C::BrandAll << qint64(Brand::koreanOriginalsId) << false << true << false
                                   << QStringList{"/3/discover/movie", "/3/discover/tv"} << "brand_all_9999_cache";
        QTest::newRow("brand_all without provider") << C::BrandAll << qint64(0) << false << true << false
                                                    << QStringList{"/3/movie/popular"} << "popular_movies_cache";
        QTest::newRow("popular_tv") << C::PopularTV << qint64(0) << false << true << true
                                    << QStringList{"/3/tv/popular"} << "popular_tv_cache";
        QTest::newRow("series") << C::Popular << qint64(0) << true << true << true << QStringList{"/3/tv/popular"}
                                << "popular_tv_cache";
    }
    void categories()
    {
        QFETCH(MoviesScreen::Category, category);
        QFETCH(qint64, provider);
        QFETCH(bool, series);
        QFETCH(bool, yearShown);
        QFETCH(bool, chipsShown);
        QFETCH(QStringList, firstPaths);
        QFETCH(QString, cacheKey);
        ScreenFixture f;
        f.routeCatalogue();
        // the cached list of the category's key is shown before the first answer
        const QList<Movie> cached = f.madeUpMovies(4, QStringLiteral("Cached"));
        f.storeCache(cacheKey, cached);
        for (const QString& path : firstPaths)
            f.server.hold(path);

        MoviesScreen* screen = series ? f.show(new SeriesScreen)
                                      : f.show(
                                          new MoviesScreen(QStringLiteral("Title"), category,
                                                           provider ? std::optional<qint64>(provider) : std::nullopt));
        QCOMPARE(screen->topBar()->title(), series ? QStringLiteral("TV Series") : QStringLiteral("Title"));
        QCOMPARE(screen->yearDropdown() != nullptr && screen->yearDropdown()->isVisible(), yearShown);
        QCOMPARE(!screen->brandChips().isEmpty() && screen->brandChips().first()->isVisible(), chipsShown);
        QTRY_COMPARE(f.server.heldCount(firstPaths.first()), 1);
        QCOMPARE(screen->items(), cached);
        QCOMPARE(screen->shownBody(), MoviesScreen::Body::Grid);
        for (const QString& path : firstPaths)
            f.server.release(path);
        QTRY_VERIFY(!screen->isLoading());
        // the first load asks for page 1; a page too short to fill the view (the recorded
        // trending answer holds three titles) brings the next ones of the same list
        const QList<RecordedRequest> requests = catalogueRequests(f.server);
        QCOMPARE(paths(requests).mid(0, firstPaths.size()), firstPaths);
        QCOMPARE(requests.size() % firstPaths.size(), 0);
        const int pagesLoaded = int(requests.size() / firstPaths.size());
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(requests[i].path, firstPaths[i % firstPaths.size()]);
            QCOMPARE(requests[i].value("page"), QString::number(1 + i / firstPaths.size()));
        }
        if (pagesLoaded > 1)
            QVERIFY(screen->grid()->scrollExtent() > 200);
        QVERIFY(screen->items() != cached);
        QVERIFY(!screen->items().isEmpty());
        QCOMPARE(screen->grid()->movies(), screen->items());
        QCOMPARE(screen->currentPage(), 1 + pagesLoaded);
        QCOMPARE(screen->shownBody(), MoviesScreen::Body::Grid);
        if (chipsShown) {
            QCOMPARE(screen->brandChips().size(), 10);
            QCOMPARE(screen->brandChips().first()->label(), QStringLiteral("All"));
            QCOMPARE(screen->brandChips().at(7)->label(), QStringLiteral("iQIYI (Chinese)"));
        }
    }

    void offline_data()
    {
        QTest::addColumn<bool>("withCache");
        QTest::newRow("with a stored list") << true;
        QTest::newRow("without") << false;
    }
    void offline()
    {
        QFETCH(bool, withCache);
        ScreenFixture f;
        f.routeCatalogue();
        f.goOffline();
        const QList<Movie> cached = f.madeUpMovies(3, QStringLiteral("Stored"));
        if (withCache)
            f.storeCache(QStringLiteral("popular_movies_cache"), cached);
        auto* screen = f.show(
            new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt));
        QTRY_COMPARE(screen->error(),
                     std::optional<QString>(QStringLiteral("No internet connection detected on Desktop.")));
        QVERIFY(!screen->isLoading());
        QVERIFY(paths(f.server.requests()).isEmpty());
        if (withCache) {
            QCOMPARE(screen->items(), cached);
            QCOMPARE(bodyText(screen), QStringLiteral("<grid>"));
            QVERIFY(!retryShown(screen));
        } else {
            QCOMPARE(bodyText(screen), QStringLiteral("Error: No internet connection detected on Desktop."));
            QVERIFY(retryShown(screen));
        }
    }

    void failingQueryAndRetry()
    {
        ScreenFixture f;
        f.routeCatalogue();
        f.server.route("/3/movie/popular", CannedReply::fixture("resource-not-found.json", 404));
        auto* screen = f.show(
            new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt));
        QTRY_VERIFY(screen->error().has_value());
        QVERIFY(screen->error()->startsWith(QLatin1String("Exception: ")));
        QCOMPARE(bodyText(screen), QStringLiteral("Error: ") + *screen->error());
        QVERIFY(retryShown(screen));
        QCOMPARE(screen->currentPage(), 1);

        f.server.route("/3/movie/popular", CannedReply::fixture("movie-popular.json"));
        f.server.clearRequests();
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("retryButton")), Qt::LeftButton);
        QTRY_VERIFY(!screen->items().isEmpty());
        QVERIFY(!screen->error());
        QCOMPARE(catalogueRequests(f.server).size(), 1);
        QCOMPARE(catalogueRequests(f.server).first().value("page"), QStringLiteral("1"));
    }

    void emptyResultText_data()
    {
        QTest::addColumn<bool>("series");
        QTest::addColumn<QString>("text");
        QTest::newRow("movies") << false << "No movies found";
        QTest::newRow("series") << true << "No series found";
    }
    void emptyResultText()
    {
        QFETCH(bool, series);
        QFETCH(QString, text);
        ScreenFixture f;
        f.server.route("/3/movie/popular", CannedReply::json(R"({"page":1,"results":[]})"));
        f.server.route("/3/tv/popular", CannedReply::json(R"({"page":1,"results":[]})"));
        MoviesScreen* screen = series
                                   ? f.show(new SeriesScreen)
                                   : f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QTRY_COMPARE(screen->currentPage(), 2);
        QCOMPARE(bodyText(screen), text);
        QVERIFY(screen->items().isEmpty());
    }

    void pagingByScroll()
    {
        ScreenFixture f;
        const QList<Movie> page1 = f.madeUpMovies(20, QStringLiteral("First"), 1);
        const QList<Movie> page2 = f.madeUpMovies(20, QStringLiteral("Second"), 100);
        f.server.route("/3/movie/popular", [&](const RecordedRequest& r) {
            return CannedReply::json(ScreenFixture::resultsBody(r.value("page") == "1" ? page1 : page2));
        });
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QTRY_COMPARE(screen->items().size(), 20);
        QTRY_VERIFY(!screen->isLoading());
        CardListView* grid = screen->grid();
        QCOMPARE(grid->spinnerCells(), 0);
        QVERIFY(grid->scrollExtent() > 400);

        // far from the end: nothing (a load would be under way at once)
        grid->verticalScrollBar()->setValue(100);
        QVERIFY(!screen->isLoading());
        // within 200 px of the end: page 2, with three spinner cells after the last title
        f.server.hold(QStringLiteral("/3/movie/popular"));
        grid->verticalScrollBar()->setValue(grid->scrollExtent() - 150);
        QVERIFY(screen->isLoading());
        QCOMPARE(grid->spinnerCells(), 3);
        QCOMPARE(grid->cellCount(), 23);
        QTRY_COMPARE(f.server.heldCount(QStringLiteral("/3/movie/popular")), 1);
        // more scrolling while loading asks for nothing more
        grid->verticalScrollBar()->setValue(grid->scrollExtent());
        grid->verticalScrollBar()->setValue(grid->scrollExtent() - 10);
        QCOMPARE(catalogueRequests(f.server).size(), 2);
        f.server.release(QStringLiteral("/3/movie/popular"));
        QTRY_COMPARE(screen->items().size(), 40);
        QCOMPARE(grid->spinnerCells(), 0);
        const QList<RecordedRequest> requests = catalogueRequests(f.server);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].value("page"), QStringLiteral("2"));
        QCOMPARE(ids(screen->items().mid(20)), ids(page2));
        QCOMPARE(screen->currentPage(), 3);
    }

    // A short list that is all there is (its only page) asks for nothing more.
    void shortFirstPageRequestsNoMore()
    {
        ScreenFixture f;
        const QList<Movie> few = f.madeUpMovies(2, QStringLiteral("Few"));
        f.server.route("/3/movie/popular", CannedReply::json(ScreenFixture::resultsBody(few, false, 1)));
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt),
                              QSize(1200, 900));
        QTRY_COMPARE(screen->items().size(), 2);
        QCOMPARE(screen->grid()->scrollExtent(), 0);
        // a further page would be under way at once; none is
        QVERIFY(!screen->isLoading());
        QCOMPARE(catalogueRequests(f.server).size(), 1);
    }

    // Pages keep coming while the grid does not fill the view (no scroll would ever ask
    // for them on a tall window), up to the end of the list: its last page by
    // "total_pages", or a page that brings nothing.
    void pagingFillsATallView_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("totalPages");     // 0: not told
        QTest::addColumn<int>("firstEmptyPage"); // 0: none
        QTest::addColumn<int>("expectedPages");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("two pages of 20 fill it") << 20 << 5 << 0 << 2 << false;
        QTest::newRow("one page is all there is") << 20 << 1 << 0 << 1 << true;
        QTest::newRow("three short pages told") << 4 << 3 << 0 << 3 << true;
        QTest::newRow("short pages until an empty one") << 4 << 0 << 4 << 4 << true;
    }
    void pagingFillsATallView()
    {
        QFETCH(int, perPage);
        QFETCH(int, totalPages);
        QFETCH(int, firstEmptyPage);
        QFETCH(int, expectedPages);
        QFETCH(bool, atEnd);
        ScreenFixture f;
        QList<QList<Movie>> pages;
        for (int i = 0; i < 6; ++i)
            pages << (firstEmptyPage && i + 1 >= firstEmptyPage
                          ? QList<Movie>()
                          : f.madeUpMovies(perPage, QStringLiteral("Page%1").arg(i + 1), 100 * (i + 1)));
        f.server.route("/3/movie/popular", [&](const RecordedRequest& r) {
            const int page = qBound(1, r.value("page").toInt(), 6);
            return CannedReply::json(ScreenFixture::resultsBody(
                pages[page - 1], false, totalPages ? std::optional<int>(totalPages) : std::nullopt));
        });
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt),
                              QSize(1200, 2000));
        QSignalSpy answered(screen, &MoviesScreen::pageAnswered);
        QTRY_COMPARE(answered.count(), expectedPages);
        // the last answer asked for nothing more (a load would be under way at once)
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->reachedEnd(), atEnd);
        QStringList asked;
        for (const RecordedRequest& r : catalogueRequests(f.server))
            asked << r.value("page");
        QStringList expected;
        for (int i = 1; i <= expectedPages; ++i)
            expected << QString::number(i);
        QCOMPARE(asked, expected);
        QCOMPARE(screen->items().size(), perPage * qMin(expectedPages, firstEmptyPage ? firstEmptyPage - 1 : 6));
        if (!atEnd)
            QVERIFY(screen->grid()->scrollExtent() > 200); // filled: the rest comes by scrolling
    }

    // At the end of the list, scrolling to the bottom asks for nothing, however often.
    void noRequestsPastTheLastPage_data()
    {
        QTest::addColumn<bool>("toldByTotal");
        QTest::newRow("last page by total_pages") << true;
        QTest::newRow("an empty page") << false;
    }
    void noRequestsPastTheLastPage()
    {
        QFETCH(bool, toldByTotal);
        ScreenFixture f;
        const QList<Movie> page1 = f.madeUpMovies(20, QStringLiteral("First"), 1);
        const QList<Movie> page2 = toldByTotal ? f.madeUpMovies(20, QStringLiteral("Second"), 100) : QList<Movie>();
        f.server.route("/3/movie/popular", [&](const RecordedRequest& r) {
            return CannedReply::json(ScreenFixture::resultsBody(r.value("page") == "1" ? page1 : page2, false,
                                                                toldByTotal ? std::optional<int>(2) : std::nullopt));
        });
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QSignalSpy answered(screen, &MoviesScreen::pageAnswered);
        QTRY_COMPARE(answered.count(), 1);
        QVERIFY(!screen->reachedEnd());
        CardListView* grid = screen->grid();
        grid->verticalScrollBar()->setValue(grid->scrollExtent());
        QTRY_COMPARE(answered.count(), 2);
        QVERIFY(screen->reachedEnd());
        QCOMPARE(screen->items().size(), 20 + int(page2.size()));
        for (int i = 0; i < 3; ++i) {
            grid->verticalScrollBar()->setValue(grid->scrollExtent() - 300);
            grid->verticalScrollBar()->setValue(grid->scrollExtent());
            QVERIFY(!screen->isLoading());
        }
        QCOMPARE(catalogueRequests(f.server).size(), 2);
        // a new selection starts a new list, which pages again
        screen->brandChips().first()->click();
        QVERIFY(!screen->reachedEnd());
        QTRY_COMPARE(answered.count(), 3);
    }

    // Columns come from the whole width of the grid's area (the window's content width):
    // 1,001 pixels make 5 columns; the scroll bar floats over the margin, so the columns
    // and cells stay as they are when it appears.
    void gridColumnsFollowTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("900") << 900 << 4;
        QTest::newRow("1000") << 1000 << 4;
        QTest::newRow("1001") << 1001 << 5;
        QTest::newRow("1028") << 1028 << 5;
        QTest::newRow("1250") << 1250 << 5;
        QTest::newRow("1251") << 1251 << 6;
    }
    void gridColumnsFollowTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // the grid of a screen showing `stored` titles (offline, from the stored list)
        struct Shown {
            int viewportWidth, columns, extent;
            QSizeF cell;
            QRectF lastColumn;
            bool barShown;
            int barLeft;
            bool barScrolls;
        };
        const auto show = [&](int stored) {
            ScreenFixture f;
            f.goOffline();
            f.storeCache(QStringLiteral("popular_movies_cache"), f.madeUpMovies(stored, QStringLiteral("Stored")));
            auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt),
                                  QSize(width, 700));
            [&] { QTRY_VERIFY(screen->error().has_value()); }();
            CardListView* grid = screen->grid();
            auto* bar = grid->findChild<QScrollBar*>(QStringLiteral("gridScrollBar"));
            Shown s{grid->viewport()->width(),
                    grid->columnCount(),
                    grid->scrollExtent(),
                    grid->cellSize(),
                    grid->cellRect(grid->columnCount() - 1),
                    bar && bar->isVisible(),
                    bar ? bar->x() : -1,
                    false};
            if (s.barShown) {
                const int end = bar->maximum();
                bar->setValue(end);
                s.barScrolls = end > 0 && grid->scrollPosition() == end;
            }
            return s;
        };
        const Shown few = show(2);
        QCOMPARE(few.extent, 0);
        QVERIFY(!few.barShown);
        QCOMPARE(few.viewportWidth, width);
        QCOMPARE(few.columns, columns);
        QCOMPARE(few.cell.width(), (width - 20 - 10.0 * (columns - 1)) / columns);
        QVERIFY(qAbs(few.lastColumn.right() - (width - 10)) < 0.01);

        // enough titles to scroll: the bar floats over the right margin; nothing moves
        const Shown many = show(60);
        QVERIFY(many.extent > 0);
        QVERIFY(many.barShown);
        QVERIFY(many.barLeft >= width - 10);
        QVERIFY(many.barScrolls);
        QCOMPARE(many.viewportWidth, width);
        QCOMPARE(many.columns, columns);
        QCOMPARE(many.cell, few.cell);
    }

    // The wheel over the closed year box scrolls the page and chooses nothing.
    void wheelOverTheYearBoxScrollsThePage()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QTRY_VERIFY(!screen->items().isEmpty());
        QTRY_VERIFY(!screen->isLoading());
        YearDropdown* years = screen->yearDropdown();
        QSignalSpy chosen(years, &YearDropdown::yearChosen);
        f.server.clearRequests();
        CardListView* grid = screen->grid();
        QCOMPARE(grid->scrollPosition(), 0);
        for (int notch = 0; notch < 2; ++notch)
            ScreenFixture::wheel(years, years->rect().center(), QPoint(0, -120));
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(years->currentText(), QStringLiteral("All Time"));
        QCOMPARE(screen->selectedYear(), std::nullopt);
        QVERIFY(grid->scrollPosition() > 0);
        QVERIFY(!screen->isLoading());
        QVERIFY(catalogueRequests(f.server).isEmpty());
        QVERIFY(years->focusPolicy() != Qt::WheelFocus);
    }

    // Every chip is a pill as high as its 50-pixel row, with or without a logo.
    void chipsFillTheirRow()
    {
        ScreenFixture f;
        f.goOffline();
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        auto* strip = screen->findChild<HorizontalStrip*>(QStringLiteral("brandSelector"));
        QCOMPARE(strip->height(), 50 + 24);
        for (BrandChip* chip : screen->brandChips()) {
            QCOMPARE(chip->height(), 50);
            QCOMPARE(chip->y(), 12);
        }
    }

    // At the minimum width the chips do not fit: the strip moves with a mouse drag (a
    // press that hardly moves is still a tap), with the plain wheel while the pointer is
    // over it (at its end the wheel goes on to the page), and shows a thin bar while the
    // pointer is over it.
    void chipStripScrollsAtTheMinimumWidth()
    {
        ScreenFixture f;
        f.goOffline();
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt),
                              QSize(900, 650));
        auto* strip = screen->findChild<HorizontalStrip*>(QStringLiteral("brandSelector"));
        QScrollBar* position = strip->horizontalScrollBar();
        QVERIFY(position->maximum() > 100);
        const QList<BrandChip*> chips = screen->brandChips();
        // the last chip lies beyond the right edge
        QVERIFY(chips.last()->mapTo(strip->viewport(), QPoint(chips.last()->width(), 0)).x()
                > strip->viewport()->width());

        // a drag from a chip: the strip follows the pointer; the chip is not chosen
        BrandChip* grabbed = chips[3];
        QSignalSpy grabbedClicks(grabbed, &QAbstractButton::clicked);
        const QPoint from = grabbed->mapToGlobal(grabbed->rect().center());
        const int travel = qMin(150, position->maximum());
        QTest::mousePress(grabbed, Qt::LeftButton, {}, grabbed->mapFromGlobal(from));
        for (int dx = 10; dx <= travel; dx += 10)
            QTest::mouseMove(grabbed, grabbed->mapFromGlobal(from - QPoint(dx, 0)));
        QTest::mouseMove(grabbed, grabbed->mapFromGlobal(from - QPoint(travel, 0)));
        QVERIFY(strip->isDragging());
        QTest::mouseRelease(grabbed, Qt::LeftButton, {}, grabbed->mapFromGlobal(from - QPoint(travel, 0)));
        QCOMPARE(position->value(), travel);
        QCOMPARE(grabbedClicks.count(), 0);
        QVERIFY(!grabbed->isSelected());
        QCOMPARE(screen->selectedProviderId(), std::nullopt);

        // a tap that wobbles a little still chooses the chip
        BrandChip* tapped = chips[4];
        const QPoint at = tapped->rect().center();
        QTest::mousePress(tapped, Qt::LeftButton, {}, at);
        QTest::mouseMove(tapped, at + QPoint(3, 1));
        QTest::mouseRelease(tapped, Qt::LeftButton, {}, at + QPoint(3, 1));
        QVERIFY(tapped->isSelected());
        QCOMPARE(screen->selectedProviderId(), tapped->providerId());

        // the plain wheel over the strip moves it, until its end
        position->setValue(0);
        const auto wheelDown = [&] { ScreenFixture::wheel(chips[1], chips[1]->rect().center(), QPoint(0, -120)); };
        wheelDown();
        QCOMPARE(position->value(), qMin(120, position->maximum()));
        for (int i = 0; i < 20; ++i)
            wheelDown();
        QCOMPARE(position->value(), position->maximum());

        // the thin bar shows only while the pointer is over the strip
        auto* indicator = strip->findChild<QScrollBar*>(QStringLiteral("stripIndicator"));
        QVERIFY(indicator);
        QVERIFY(!indicator->isVisible());
        QTest::mouseMove(screen->grid()->window(), strip->mapTo(strip->window(), QPoint(200, 30)));
        QTRY_VERIFY(indicator->isVisible());
        QVERIFY(indicator->height() <= 8);
        QVERIFY(indicator->geometry().top() >= strip->height() - 12); // in the space below the chips
        QCOMPARE(indicator->value(), position->value());
        // (the test platform never reports the pointer leaving a widget inside the
        // window: the strip is told as the window system would tell it)
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip, &leave);
        QVERIFY(!indicator->isVisible());
    }

    // A brand's page reads its own stored list at start, never the general one; a chip
    // chosen before the stored list has been read drops it.
    void brandCaches_data()
    {
        using C = MoviesScreen::Category;
        QTest::addColumn<C>("category");
        QTest::addColumn<qint64>("provider"); // 0 = none
        QTest::addColumn<bool>("series");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("shown"); // the key whose list is shown; empty: none
        const QStringList both = {"popular_movies_cache", "popular_movies_8_cache"};
        QTest::newRow("Netflix Movies") << C::Popular << qint64(8) << false << both << "popular_movies_8_cache";
        QTest::newRow("Netflix Movies, only the general list stored")
            << C::Popular << qint64(8) << false << QStringList{"popular_movies_cache"} << "";
        QTest::newRow("Movies tab") << C::Popular << qint64(0) << false << both << "popular_movies_cache";
        QTest::newRow("LokLok Movies & Series")
            << C::BrandAll << qint64(Brand::koreanOriginalsId) << false
            << QStringList{"popular_movies_cache", "brand_all_9999_cache"} << "brand_all_9999_cache";
        QTest::newRow("VivaMax Movies & Series, another brand stored")
            << C::BrandAll << qint64(Brand::vivaMaxId) << false
            << QStringList{"popular_movies_cache", "brand_all_9999_cache"} << "";
        QTest::newRow("Series tab") << C::Popular << qint64(0) << true
                                    << QStringList{"popular_tv_cache", "popular_tv_8_cache"} << "popular_tv_cache";
        QTest::newRow("Trending Now") << C::Trending << qint64(0) << false
                                      << QStringList{"trending_cache", "popular_movies_cache"} << "trending_cache";
    }
    void brandCaches()
    {
        QFETCH(MoviesScreen::Category, category);
        QFETCH(qint64, provider);
        QFETCH(bool, series);
        QFETCH(QStringList, stored);
        QFETCH(QString, shown);
        ScreenFixture f;
        f.goOffline();
        QMap<QString, QList<Movie>> lists;
        for (int i = 0; i < stored.size(); ++i) {
            lists[stored[i]] = f.madeUpMovies(3, stored[i], 1000 * (i + 1));
            f.storeCache(stored[i], lists[stored[i]]);
        }
        MoviesScreen* screen = series ? f.show(new SeriesScreen)
                                      : f.show(
                                          new MoviesScreen(QStringLiteral("Title"), category,
                                                           provider ? std::optional<qint64>(provider) : std::nullopt));
        QTRY_VERIFY(screen->error().has_value()); // offline: after the stored list was read
        QCOMPARE(screen->items(), lists.value(shown));
        QCOMPARE(bodyText(screen), shown.isEmpty()
                                       ? QStringLiteral("Error: No internet connection detected on Desktop.")
                                       : QStringLiteral("<grid>"));
    }

    void chipChosenWhileTheStoredListIsReadDropsIt()
    {
        ScreenFixture f;
        f.goOffline();
        f.storeCache(QStringLiteral("popular_movies_8_cache"), f.madeUpMovies(3, QStringLiteral("Netflix")));
        auto* screen = f.show(new MoviesScreen("Netflix Movies", MoviesScreen::Category::Popular, qint64(8)));
        // "All" at once, while Netflix's stored list is still being read
        screen->brandChips().first()->click();
        QCOMPARE(screen->selectedProviderId(), std::nullopt);
        QTRY_VERIFY(screen->error().has_value());
        QVERIFY(ScreenFixture::waitForBackgroundWork()); // the read has come back and been handled
        QVERIFY(screen->items().isEmpty());
        QCOMPARE(bodyText(screen), QStringLiteral("Error: No internet connection detected on Desktop."));
    }

    void yearDropdown()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QTRY_VERIFY(!screen->items().isEmpty());
        const QList<qint64> allTime = ids(screen->items());
        YearDropdown* years = screen->yearDropdown();
        const int thisYear = QDate::currentDate().year();
        QCOMPARE(years->count(), 31);
        QCOMPARE(years->itemText(0), QStringLiteral("All Time"));
        QCOMPARE(years->itemText(1), QString::number(thisYear));
        QCOMPARE(years->itemText(30), QString::number(thisYear - 29));
        QCOMPARE(years->currentText(), QStringLiteral("All Time"));

        f.server.clearRequests();
        years->choose(30);
        QCOMPARE(years->currentText(), QString::number(thisYear - 29));
        QCOMPARE(screen->selectedYear(), std::optional<int>(thisYear - 29));
        QVERIFY(screen->items().isEmpty()); // the grid empties at once
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->currentPage(), 2);
        years->choose(0);
        QCOMPARE(screen->currentPage(), 1); // from page 1 again
        QTRY_COMPARE(ids(screen->items()), allTime);
        QCOMPARE(screen->selectedYear(), std::nullopt);
        QCOMPARE(screen->currentPage(), 2);
        // the year's page went to the network; "All Time" page 1 was kept in memory
        const QList<RecordedRequest> requests = catalogueRequests(f.server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, QStringLiteral("/3/discover/movie"));
        QCOMPARE(requests[0].value("primary_release_year"), QString::number(thisYear - 29));
        QCOMPARE(requests[0].value("page"), QStringLiteral("1"));
        // choosing the entry already shown reloads too (the service answers page 1 from memory)
        const int before = screen->currentPage();
        years->choose(0);
        QCOMPARE(screen->currentPage(), 1);
        QTRY_COMPARE(screen->currentPage(), before);
    }

    void brandChips()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* screen = f.show(new MoviesScreen("Netflix Movies", MoviesScreen::Category::Popular, qint64(8)));
        QTRY_VERIFY(!screen->items().isEmpty());
        const QList<BrandChip*> chips = screen->brandChips();
        QCOMPARE(chips[1]->label(), QStringLiteral("Netflix"));
        QVERIFY(chips[1]->isSelected());
        QVERIFY(!chips[0]->isSelected());
        QCOMPARE(catalogueRequests(f.server).first().value("with_watch_providers"), QStringLiteral("8"));

        f.server.clearRequests();
        QTest::mouseClick(chips[0], Qt::LeftButton);
        QVERIFY(chips[0]->isSelected());
        QVERIFY(!chips[1]->isSelected());
        QCOMPARE(screen->selectedProviderId(), std::nullopt);
        QTRY_VERIFY(!screen->isLoading());
        QTRY_VERIFY(!screen->items().isEmpty());
        QCOMPARE(paths(f.server.requests()), QStringList{"/3/movie/popular"});
        // the selection's look is animated
        QTest::mouseClick(chips[3], Qt::LeftButton);
        QVERIFY(chips[3]->isSelected());
        QVERIFY(chips[3]->selectionProgress() < 1.0);
        QTRY_COMPARE(chips[3]->selectionProgress(), 1.0);
        QTRY_COMPARE(chips[0]->selectionProgress(), 0.0);
    }

    // A selection made while a page for the previous one is in flight wins: the grid never
    // shows the old selection's page.
    void refreshSupersedesRequestInFlight()
    {
        ScreenFixture f;
        const QList<Movie> old = f.madeUpMovies(5, QStringLiteral("Old"), 1);
        const QList<Movie> fresh = f.madeUpMovies(5, QStringLiteral("New"), 100);
        f.server.route("/3/movie/popular", CannedReply::json(ScreenFixture::resultsBody(old, false, 1)));
        f.server.route("/3/discover/movie", CannedReply::json(ScreenFixture::resultsBody(fresh, false, 1)));
        f.server.hold(QStringLiteral("/3/movie/popular"));
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QTRY_COMPARE(f.server.heldCount(QStringLiteral("/3/movie/popular")), 1);
        screen->brandChips()[1]->click(); // Netflix while "All" page 1 is still coming
        QTRY_COMPARE(ids(screen->items()), ids(fresh));
        // the old answer comes now and is dropped
        QSignalSpy answered(screen, &MoviesScreen::pageAnswered);
        f.server.release(QStringLiteral("/3/movie/popular"));
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.first(), (QList<QVariant>{1, false}));
        QCOMPARE(ids(screen->items()), ids(fresh));
        QCOMPARE(screen->currentPage(), 2);
        QVERIFY(!screen->isLoading());
    }

    void searchButtonAndCardOpenPages()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QTRY_VERIFY(!screen->items().isEmpty());
        QVERIFY(!screen->topBar()->backButton()->isVisible()); // a tab has no back action
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
        QVERIFY(qobject_cast<SearchScreen*>(f.navigator()->top()));
        f.navigator()->pop();

        CardListView* grid = screen->grid();
        grid->verticalScrollBar()->setValue(120);
        const QPoint centre = grid->cellRect(5).center().toPoint();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        auto* details = qobject_cast<DetailsScreen*>(f.navigator()->top());
        QVERIFY(details);
        QCOMPARE(details->movie(), screen->items().at(5));
        QVERIFY(ScreenFixture::waitUntilLoaded(details));
        QTest::mouseClick(details->findChild<QToolButton*>(QStringLiteral("detailsBack")), Qt::LeftButton);
        QTRY_COMPARE(f.navigator()->top(), static_cast<QWidget*>(screen));
        QCOMPARE(grid->verticalScrollBar()->value(), 120);
    }

    void openedAsPageHasBackAction()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* base = f.show(new QWidget);
        auto* page = new MoviesScreen("Trending Now", MoviesScreen::Category::Trending, std::nullopt);
        f.navigator()->push(page);
        QTRY_VERIFY(page->topBar()->backButton()->isVisible());
        QTRY_VERIFY(!page->items().isEmpty());
        QTest::mouseClick(page->topBar()->backButton(), Qt::LeftButton);
        QCOMPARE(f.navigator()->top(), base);
    }

    // Esc, Alt+Left and the mouse's back button close a pushed page, from wherever the
    // focus or the pointer is in it, and show the screen below as it was.
    void backFromAPushedPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Alt+Left") << "alt+left";
        QTest::newRow("mouse back button") << "mouse";
    }
    void backFromAPushedPage()
    {
        QFETCH(QString, how);
        ScreenFixture f;
        f.routeCatalogue();
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt));
        QVERIFY(f.activateWindow());
        QTRY_VERIFY(!screen->items().isEmpty());
        screen->grid()->verticalScrollBar()->setValue(120);

        // a search page, its field focused and showing results
        screen->findChild<QToolButton*>(QStringLiteral("searchButton"))->click();
        QPointer<SearchScreen> search = qobject_cast<SearchScreen*>(f.navigator()->top());
        QVERIFY(search);
        QTRY_VERIFY(search->searchField()->hasFocus());
        search->searchField()->setText(QStringLiteral("dune"));
        QTRY_VERIFY(!search->results().isEmpty());
        QWidget* grid = search->grid()->viewport();

        if (how == QLatin1String("esc"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("alt+left"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        else
            QTest::mouseClick(grid, Qt::BackButton, {}, QPoint(20, 20));
        QCOMPARE(f.navigator()->top(), static_cast<QWidget*>(screen));
        QTRY_VERIFY(!search);
        QCOMPARE(screen->grid()->verticalScrollBar()->value(), 120);
        QVERIFY(!screen->items().isEmpty());

        // on the tab itself there is nothing to go back to: the keys do nothing
        QTest::keyClick(screen, Qt::Key_Escape);
        QCOMPARE(f.navigator()->depth(), 1);
    }

    // Closed while its first page is being fetched: the screen is gone before the answer
    // is sent; the answer then comes and changes nothing, crashes nothing and logs no
    // error, and the query still stores the page it fetched.
    void closedWhileRequestInFlight_data()
    {
        QTest::addColumn<bool>("series");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cacheKey");
        QTest::newRow("movies") << false << "/3/movie/popular"
                                << "popular_movies_cache";
        QTest::newRow("series") << true << "/3/tv/popular"
                                << "popular_tv_cache";
    }
    void closedWhileRequestInFlight()
    {
        QFETCH(bool, series);
        QFETCH(QString, path);
        QFETCH(QString, cacheKey);
        ScreenFixture f;
        f.routeCatalogue();
        f.server.hold(path);
        LogCapture log;
        f.show(new QWidget);
        QPointer<MoviesScreen> page = series
                                          ? new SeriesScreen
                                          : new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt);
        f.navigator()->push(page);
        QTRY_COMPARE(f.server.heldCount(path), 1);
        f.navigator()->pop();
        QTRY_VERIFY(!page);

        QSignalSpy sent(&f.server, &FixtureServer::replySent);
        f.server.release(path);
        QTRY_COMPARE(sent.count(), 1);
        QCOMPARE(sent.first().at(0).toString(), path);
        // the query went on without the screen: it stored the page it fetched
        Preferences* prefs = runTask(Preferences::getInstance());
        QTRY_VERIFY(prefs->getString(cacheKey).has_value());
        QVERIFY(TMDBServiceTestAccess::waitForSaves());
        QCOMPARE(tmdb::pendingDiskSaves(), 0);
        QCOMPARE(log.lines(), QStringList());
    }
};

QTEST_MAIN(TestMoviesScreen)
#include "test_movies_screen.moc"
