// Movies and Series screens against a loopback catalogue: what each category shows and
// asks for, the offline and failure bodies, paging by scrolling with the spinner cells,
// the year dropdown and the brand chips, a refresh superseding a request in flight, the
// pages it opens and the ways back from them, and a screen closed while its request is
// in flight.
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

namespace {
// What the body shows, as the viewer reads it: the grid, the spinner or its text.
QString bodyText(MoviesScreen* screen)
{
    switch (screen->shownBody()) {
    case MoviesScreen::Body::Grid:
        return QStringLiteral("<grid>");
    case MoviesScreen::Body::Spinner:
        return QStringLiteral("<spinner>");
    case MoviesScreen::Body::Error:
        return screen->findChild<QLabel*>(QStringLiteral("errorText"))->text();
    case MoviesScreen::Body::Empty:
        return screen->findChild<QLabel*>(QStringLiteral("emptyText"))->text();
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
        QTest::newRow("popular") << C::Popular << qint64(0) << false << true << true
                                 << QStringList{"/3/movie/popular"} << "popular_movies_cache";
        QTest::newRow("popular of a brand") << C::Popular << qint64(8) << false << true << true
                                            << QStringList{"/3/discover/movie"} << "popular_movies_cache";
        QTest::newRow("trending") << C::Trending << qint64(0) << false << false << false
                                  << QStringList{"/3/trending/all/day"} << "trending_cache";
        QTest::newRow("brand_all") << C::BrandAll << qint64(Brand::koreanOriginalsId) << false << true << false
                                   << QStringList{"/3/discover/movie", "/3/discover/tv"} << "popular_movies_cache";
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
                                      : f.show(new MoviesScreen(QStringLiteral("Title"), category,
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
        QCOMPARE(paths(f.server.requests()), firstPaths);
        for (const RecordedRequest& r : catalogueRequests(f.server))
            QCOMPARE(r.value("page"), QStringLiteral("1"));
        QVERIFY(screen->items() != cached);
        QVERIFY(!screen->items().isEmpty());
        QCOMPARE(screen->grid()->movies(), screen->items());
        QCOMPARE(screen->currentPage(), 2);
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
        auto* screen = f.show(new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt));
        QTRY_COMPARE(screen->error(), std::optional<QString>(QStringLiteral("No internet connection detected on Desktop.")));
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
        auto* screen = f.show(new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt));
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
        MoviesScreen* screen = series ? f.show(new SeriesScreen)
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

    void shortFirstPageRequestsNoMore()
    {
        ScreenFixture f;
        const QList<Movie> few = f.madeUpMovies(2, QStringLiteral("Few"));
        f.server.route("/3/movie/popular", CannedReply::json(ScreenFixture::resultsBody(few)));
        auto* screen = f.show(new MoviesScreen("Movies", MoviesScreen::Category::Popular, std::nullopt), QSize(1200, 900));
        QTRY_COMPARE(screen->items().size(), 2);
        QCOMPARE(screen->grid()->scrollExtent(), 0);
        // a further page would be under way at once; none is
        QVERIFY(!screen->isLoading());
        QCOMPARE(catalogueRequests(f.server).size(), 1);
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
        f.server.route("/3/movie/popular", CannedReply::json(ScreenFixture::resultsBody(old)));
        f.server.route("/3/discover/movie", CannedReply::json(ScreenFixture::resultsBody(fresh)));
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
        QTest::newRow("movies") << false << "/3/movie/popular" << "popular_movies_cache";
        QTest::newRow("series") << true << "/3/tv/popular" << "popular_tv_cache";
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
        QPointer<MoviesScreen> page = series ? new SeriesScreen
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
