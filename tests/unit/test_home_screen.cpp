// Home screen against a loopback catalogue and a real preferences store: cached lists
// first, the all-or-nothing fresh fetch, the offline and failure paths with the Retry
// notice (offered while any section has nothing to show, and kept over other pages'
// notices), the carousel's page count, the brand tiles and "See All", the footer's logo,
// and a screen closed mid-fetch. With VELDO_SHOTS_DIR set, also writes screenshots of
// the browsing screens there.
#include "models/brand.h"
#include "platform/image_loader.h"
#include "platform/preferences.h"
#include "screens/home_screen.h"
#include "screens/movies_screen.h"
#include "screens/search_screen.h"
#include "screens/series_screen.h"
#include "screens/details_screen.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "support/tmdb_test_access.h"
#include "widgets/brand_tile.h"
#include "widgets/card_list_view.h"
#include "widgets/catalogue_logo.h"
#include "widgets/hero_carousel.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {
// Compared as a whole line, so it pins the wording of the log. The part after the first colon
// turns up again in the notice text.
const QString kOfflineLine = QStringLiteral("Error fetching fresh data: No internet connection detected.");

// Keeps the lines of failed refreshes and leaves out whatever else was logged, such as a poster
// that could not be loaded. The order is kept, so a comparison with a one-line list also shows
// that the refresh failed exactly once.
QStringList fetchLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("Error fetching fresh data: ")))
            out << l;
    return out;
}

// The three fresh lists of Home: high rated (films and series), trending, popular films.
const QStringList kFreshPaths = {QStringLiteral("/3/discover/movie"), QStringLiteral("/3/discover/tv"),
                                 QStringLiteral("/3/trending/all/day"), QStringLiteral("/3/movie/popular")};
} // namespace

// The tests fill the cache and set the server's routes before the screen is shown, because it
// starts to load at once. Most then wait for a line in the log that says the refresh failed, and
// after that check the lists, the spinners and the notice together. A list that is absent (no
// value) and one that is empty are different states throughout: the first leaves a row spinning,
// the second counts as loaded.
class TestHomeScreen : public QObject {
    Q_OBJECT

private slots:
    void cachedListsShownOffline()
    {
        ScreenFixture f;
        f.goOffline();
        // The lists differ in length and in title prefix, so a section filled from the wrong cache
        // key would fail its comparison.
        const QList<Movie> high = f.madeUpMovies(25, QStringLiteral("High"), 1);
        const QList<Movie> trending = f.madeUpMovies(6, QStringLiteral("Trend"), 100);
        const QList<Movie> popular = f.madeUpMovies(7, QStringLiteral("Pop"), 200);
        f.storeCache(QStringLiteral("high_rated_cache"), high);
        f.storeCache(QStringLiteral("trending_cache"), trending);
        f.storeCache(QStringLiteral("popular_movies_cache"), popular);
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        // The log line marks the end of the failed refresh. What is checked below is therefore the
        // final state, not the short time before the failure, when stored lists would be on screen
        // anyway.
        QTRY_COMPARE(fetchLines(log.lines()), QStringList{kOfflineLine});
        QCOMPARE(home->highRated(), std::optional<QList<Movie>>(high));
        QCOMPARE(home->trending(), std::optional<QList<Movie>>(trending));
        QCOMPARE(home->popular(), std::optional<QList<Movie>>(popular));
        // The carousel takes the first ten of the 25 titles in stored order, while highRated()
        // keeps them all.
        QCOMPARE(home->heroCarousel()->movies(), high.mid(0, 10));
        QCOMPARE(home->trendingRow()->movies(), trending);
        QVERIFY(!home->heroSpinning() && !home->trendingSpinning() && !home->popularSpinning());
        // All three sections have something to show, so the failure stays in the log and the user
        // is not bothered with it.
        QVERIFY(!Notice::current(home));
        // While offline, the screen must not even try the catalogue. Requests for pictures are
        // allowed, so the paths are checked and not the number of requests.
        for (const RecordedRequest& r : f.server.requests())
            QVERIFY2(!r.path.startsWith(QLatin1String("/3/")), qPrintable(r.path)); // only posters
    }

    // Ten is the upper limit of pages; a shorter list gives one page per title. The last row
    // stores a list that is there but empty.
    void carouselPages_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("pages");
        QTest::newRow("25 titles") << 25 << 10;
        QTest::newRow("3 titles") << 3 << 3;
        QTest::newRow("empty list") << 0 << 0;
    }
    void carouselPages()
    {
        QFETCH(int, stored);
        QFETCH(int, pages);
        ScreenFixture f;
        f.goOffline();
        f.storeCache(QStringLiteral("high_rated_cache"), f.madeUpMovies(stored, QStringLiteral("High")));
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        QTRY_COMPARE(fetchLines(log.lines()).size(), 1);
        QCOMPARE(home->heroCarousel()->movies().size(), pages);
        // Holds for the row with no pages too: a stored empty list ends the spinner.
        QVERIFY(!home->heroSpinning());
        // the rows have nothing to show and keep spinning: Retry is on offer beside them
        QVERIFY(home->trendingSpinning() && home->popularSpinning());
        // Checked before the next line reads through the pointer, which is null when no notice
        // stands.
        QVERIFY(Notice::current(home));
        QCOMPARE(Notice::current(home)->actionLabel(), QStringLiteral("Retry"));
    }

    void nothingStoredOfflineThenRetry()
    {
        ScreenFixture f;
        f.goOffline();
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        // Checked before the event loop has run again, when the refresh cannot have failed yet.
        QVERIFY(home->heroSpinning());
        QTRY_VERIFY(Notice::current(home));
        QCOMPARE(fetchLines(log.lines()), QStringList{kOfflineLine});
        Notice* notice = Notice::current(home);
        QCOMPARE(notice->text(), QStringLiteral("Failed to load content: No internet connection detected."));
        QCOMPARE(notice->actionLabel(), QStringLiteral("Retry"));
        QCOMPARE(home->highRated(), std::optional<QList<Movie>>(QList<Movie>()));
        QVERIFY(!home->heroSpinning());
        QVERIFY(home->heroCarousel()->movies().isEmpty());
        QVERIFY(home->trendingSpinning() && home->popularSpinning());

        // Retry: the cache holds nothing, so the hero spins again, until the new fetch fails
        log.clear();
        auto* heroBand = home->findChild<QStackedWidget*>(QStringLiteral("heroBand"));
        // Records the band's changes, since the spinner may come and go between two polls of a
        // plain check. It has to be connected before Retry is triggered.
        QSignalSpy heroShows(heroBand, &QStackedWidget::currentChanged);
        notice->trigger();
        // Two changes are expected: Content to Spinner when the empty cache is read again, then
        // Spinner to Content when the new fetch fails.
        QTRY_COMPARE(heroShows.count(), 2);
        QCOMPARE(heroShows.at(0).at(0).toInt(), int(HomeScreen::Band::Spinner));
        QCOMPARE(heroShows.at(1).at(0).toInt(), int(HomeScreen::Band::Content));
        QCOMPARE(fetchLines(log.lines()), QStringList{kOfflineLine});
        // The retry failed as well, so there must be a notice to try once more.
        QVERIFY(Notice::current(home));
    }

    void freshListsReplaceCachedOnes()
    {
        ScreenFixture f;
        f.routeCatalogue();
        const QList<Movie> stored = f.madeUpMovies(4, QStringLiteral("Stored"));
        f.storeCache(QStringLiteral("high_rated_cache"), stored);
        f.storeCache(QStringLiteral("trending_cache"), stored);
        f.storeCache(QStringLiteral("popular_movies_cache"), stored);
        // Held requests reach the server but get no answer. This keeps the stored lists on screen
        // for as long as the checks need.
        for (const QString& path : kFreshPaths)
            f.server.hold(path);
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        // the stored lists are on screen while the fresh ones are asked for
        QTRY_VERIFY(f.server.heldCount(QStringLiteral("/3/movie/popular")) == 1);
        QCOMPARE(home->highRated(), std::optional<QList<Movie>>(stored));
        QCOMPARE(home->trending(), std::optional<QList<Movie>>(stored));
        QCOMPARE(home->popular(), std::optional<QList<Movie>>(stored));
        for (const QString& path : kFreshPaths)
            f.server.release(path);
        // Waits on one list alone. The other two are then checked without waiting, which holds
        // because the screen replaces all three in one step.
        QTRY_VERIFY(home->popular() != std::optional<QList<Movie>>(stored));
        QVERIFY(home->highRated() != std::optional<QList<Movie>>(stored));
        QVERIFY(home->trending() != std::optional<QList<Movie>>(stored));
        QVERIFY(!home->trending()->isEmpty() && !home->popular()->isEmpty());
        QCOMPARE(home->trendingRow()->movies(), *home->trending());
        // The carousel has to be filled from the new list as well, and it starts over at the first
        // page.
        QCOMPARE(home->heroCarousel()->movies(), home->highRated()->mid(0, 10));
        QCOMPARE(home->heroCarousel()->currentPage(), 0);
        // high rated: films and series sorted by rating
        for (int i = 1; i < home->highRated()->size(); ++i)
            QVERIFY(home->highRated()->at(i - 1).voteAverage >= home->highRated()->at(i).voteAverage);
        // A refresh that worked leaves no error line and no notice behind.
        QVERIFY(fetchLines(log.lines()).isEmpty());
        QVERIFY(!Notice::current(home));
    }

    void oneFailureChangesNothing()
    {
        ScreenFixture f;
        f.routeCatalogue();
        // Comes after routeCatalogue() so that this 404 takes the place of the regular answer for
        // trending; the other lists are still served.
        f.server.route("/3/trending/all/day", CannedReply::fixture("resource-not-found.json", 404));
        const QList<Movie> stored = f.madeUpMovies(4, QStringLiteral("Stored"));
        // Nothing is stored for trending, which makes it the one section left without content when
        // its request fails.
        f.storeCache(QStringLiteral("high_rated_cache"), stored);
        f.storeCache(QStringLiteral("popular_movies_cache"), stored);
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        QTRY_COMPARE(fetchLines(log.lines()).size(), 1);
        // The start of the line is enough here, as the rest depends on the error answer.
        QVERIFY(fetchLines(log.lines()).first().startsWith(QLatin1String("Error fetching fresh data: Exception: ")));
        // all or nothing: the two lists that did arrive are not shown either
        QCOMPARE(home->highRated(), std::optional<QList<Movie>>(stored));
        QCOMPARE(home->popular(), std::optional<QList<Movie>>(stored));
        // No value, not an empty list: the row must keep spinning instead of looking as if there
        // were no titles.
        QCOMPARE(home->trending(), std::nullopt);
        QVERIFY(home->trendingSpinning());
        // "Trending Now" has nothing to show: Retry is on offer
        QVERIFY(Notice::current(home));
        QCOMPARE(Notice::current(home)->actionLabel(), QStringLiteral("Retry"));
    }

    // After a failed refresh no section spins without Retry somewhere: lists are stored
    // one by one, so any of them may be missing while the others are shown.
    void partialCachesAfterAFailedRefresh_data()
    {
        // -1 and 0 lead to different results: with -1 the key is absent, with 0 an empty list is
        // stored under it.
        QTest::addColumn<int>("highRated"); // titles stored; -1: nothing stored
        QTest::addColumn<bool>("trending");
        QTest::addColumn<bool>("popular");
        QTest::addColumn<bool>("retryOffered");
        QTest::newRow("nothing stored") << -1 << false << false << true;
        QTest::newRow("high rated only") << 5 << false << false << true;
        QTest::newRow("trending only") << -1 << true << false << true;
        QTest::newRow("high rated and trending") << 5 << true << false << true;
        QTest::newRow("high rated and popular") << 5 << false << true << true;
        // Retry is due here although no spinner turns: the high rated list is missing, and after
        // the failure the hero band shows an empty carousel.
        QTest::newRow("trending and popular") << -1 << true << true << true;
        QTest::newRow("all three") << 5 << true << true << false;
        // An empty list that was stored counts as an answer, so nothing is missing and no Retry
        // appears. Compare the row above the last three, where the list is absent.
        QTest::newRow("an empty high rated list and both rows") << 0 << true << true << false;
        // The empty list satisfies the hero band, but both rows have nothing, so Retry is due on
        // their account.
        QTest::newRow("an empty high rated list alone") << 0 << false << false << true;
    }
    void partialCachesAfterAFailedRefresh()
    {
        QFETCH(int, highRated);
        QFETCH(bool, trending);
        QFETCH(bool, popular);
        QFETCH(bool, retryOffered);
        ScreenFixture f;
        f.goOffline();
        if (highRated >= 0)
            f.storeCache(QStringLiteral("high_rated_cache"), f.madeUpMovies(highRated, QStringLiteral("High"), 1));
        if (trending)
            f.storeCache(QStringLiteral("trending_cache"), f.madeUpMovies(4, QStringLiteral("Trend"), 100));
        if (popular)
            f.storeCache(QStringLiteral("popular_movies_cache"), f.madeUpMovies(4, QStringLiteral("Pop"), 200));
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        QTRY_COMPARE(fetchLines(log.lines()), QStringList{kOfflineLine});
        // True for every row of the table, since a missing high rated list becomes an empty one
        // once the refresh has failed.
        QVERIFY(!home->heroSpinning());
        QCOMPARE(home->trendingSpinning(), !trending);
        QCOMPARE(home->popularSpinning(), !popular);
        Notice* notice = Notice::current(home);
        // Compares both ways: a notice that should be there and is not fails, and so does one that
        // nobody needs.
        QCOMPARE(notice != nullptr, retryOffered);
        if (notice) {
            QCOMPARE(notice->text(), QStringLiteral("Failed to load content: No internet connection detected."));
            QCOMPARE(notice->actionLabel(), QStringLiteral("Retry"));
            // The screen's own record of its Retry notice must be the one that the page shows.
            QCOMPARE(home->retryNotice(), notice);
        }
        // the lists that were stored stay on screen
        QCOMPARE(home->trending().has_value(), trending);
        QCOMPARE(home->popular().has_value(), popular);
        // Left out for -1 and 0, which both end in a carousel without pages.
        if (highRated > 0)
            QCOMPARE(home->heroCarousel()->movies().size(), highRated);
    }

    // Home's Retry notice outlives the notices of other pages: a failing search over Home
    // shows its own and leaves Home's, which comes back with Home and still retries.
    void retryNoticeOutlivesOtherPagesNotices()
    {
        ScreenFixture f;
        f.goOffline();
        f.server.route("/3/search/multi", CannedReply::drop());
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        QTRY_VERIFY(Notice::current(home));
        // A guarded pointer turns null when the notice is deleted, so the checks below can tell
        // "hidden" from "gone" without touching freed memory.
        QPointer<Notice> retry = Notice::current(home);

        home->findChild<QToolButton*>(QStringLiteral("searchButton"))->click();
        // The cast gives null when some other page is on top, so the check below also covers that
        // the button opened the right one.
        auto* search = qobject_cast<SearchScreen*>(f.navigator()->top());
        QVERIFY(search);
        // the covered page's notice is hidden with it
        QVERIFY(retry && !retry->isVisible());
        // Typing starts the search. Its request is dropped by the server, which brings up the
        // search page's own notice.
        search->searchField()->setText(QStringLiteral("x"));
        QTRY_VERIFY(Notice::current(search));
        QVERIFY(Notice::current(search)->text().startsWith(QLatin1String("Error: ")));
        QVERIFY(Notice::current(search) != retry);
        // Carries out deletions that were put off with deleteLater(). Without it, a Retry notice
        // already marked for deletion would still look alive in the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(retry);
        QVERIFY(!retry->isVisible());

        f.navigator()->pop();
        QVERIFY(retry);
        QVERIFY(retry->isVisible());
        // The same object must come back, not a new notice with the same text.
        QCOMPARE(Notice::current(home), retry.data());
        QCOMPARE(retry->actionLabel(), QStringLiteral("Retry"));
        // it stands at the bottom of Home, inside it
        QVERIFY(home->rect().contains(retry->geometry()));
        // a passing notice on the same page stands above it and leaves it in place
        const QRect resting = retry->geometry();
        QPointer<Notice> passing = Notice::show(home, QStringLiteral("Passing by"));
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->geometry(), resting);
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the +1. If the Retry notice starts at 500 and the gap were 10, the passing one
        // would end at row 489, leaving rows 490 to 499 free.
        QCOMPARE(passing->geometry().bottom() + Notice::kGap + 1, resting.top());
        // The list runs from the oldest to the newest, which is also from the bottom up.
        QCOMPARE(Notice::of(home), (QList<Notice*>{retry.data(), passing.data()}));
        passing->dismiss();
        // Once the passing notice is dismissed it must be out of the list at once, and the Retry
        // notice must not move.
        QCOMPARE(Notice::of(home), QList<Notice*>{retry.data()});
        QCOMPARE(retry->geometry(), resting);

        log.clear();
        // Shows that the notice still works after having been hidden: the refresh runs again,
        // fails again and offers Retry again.
        retry->trigger();
        QTRY_COMPARE(fetchLines(log.lines()), QStringList{kOfflineLine});
        QTRY_VERIFY(Notice::current(home));
    }

    void fetchTimeLimit()
    {
        ScreenFixture f;
        f.routeCatalogue();
        // The other lists are answered normally; this one request stays open, so the time limit is
        // what ends the fetch.
        f.server.route("/3/movie/popular", CannedReply::stall());
        LogCapture log;
        auto* home = f.show(new HomeScreen);
        // The screen gives up after 15 s, so the wait has to be longer than that. The usual 5 s of
        // QTRY_VERIFY would end the test too early.
        QTRY_VERIFY_WITH_TIMEOUT(!fetchLines(log.lines()).isEmpty(), 20000);
        QCOMPARE(fetchLines(log.lines()),
                 QStringList{
                     QStringLiteral("Error fetching fresh data: TimeoutException after 15 s: Future not completed")});
        QTRY_VERIFY(Notice::current(home));
        QCOMPARE(Notice::current(home)->text(),
                 QStringLiteral("Failed to load content: TimeoutException after 15 s: Future not completed"));
        QCOMPARE(home->trending(), std::nullopt); // the two that arrived are not shown
    }

    void brandTiles_data()
    {
        QTest::addColumn<qint64>("provider");
        // Doubles as the switch between the two ways of opening a tile: a value other than 0 is
        // pressed as a key on the focused tile.
        QTest::addColumn<int>("key"); // 0: a mouse click
        QTest::addColumn<QString>("title");
        QTest::addColumn<MoviesScreen::Category>("category");
        // The brands fall into two kinds: those that open films and series together (BrandAll,
        // "Movies & Series") and those that open popular films (Popular, "Movies"). Both kinds are
        // tried with the mouse and with a key.
        QTest::newRow("VivaMax") << qint64(149142) << 0 << "VivaMax Movies & Series"
                                 << MoviesScreen::Category::BrandAll;
        QTest::newRow("LokLok by Enter") << qint64(9999) << int(Qt::Key_Enter) << "LokLok Movies & Series"
                                         << MoviesScreen::Category::BrandAll;
        QTest::newRow("iQIYI") << qint64(8888) << 0 << "iQIYI Movies" << MoviesScreen::Category::Popular;
        QTest::newRow("Netflix by Space")
            << qint64(8) << int(Qt::Key_Space) << "Netflix Movies" << MoviesScreen::Category::Popular;
    }
    void brandTiles()
    {
        QFETCH(qint64, provider);
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(MoviesScreen::Category, category);
        ScreenFixture f;
        f.goOffline();
        auto* home = f.show(new HomeScreen);
        // A widget reports focus only inside the active window, so the keyboard rows would fail at
        // hasFocus() without this.
        QVERIFY(f.activateWindow());
        const QList<BrandTile*> tiles = home->findChildren<BrandTile*>();
        QCOMPARE(tiles.size(), Brand::all().size());
        for (int i = 0; i < tiles.size(); ++i) // in the order of the brand table
            QCOMPARE(tiles[i]->brand().providerId, Brand::all()[i].providerId);
        BrandTile* tile = nullptr;
        // Looks the tile up by its provider number and not by position, so a new entry in the
        // brand table does not break the rows.
        for (BrandTile* t : tiles)
            if (t->brand().providerId == provider)
                tile = t;
        QVERIFY(tile);
        QCOMPARE(tile->accessibleName(), tile->brand().name);
        if (key) {
            // Focus is given as if by the Tab key, and checked before the key is sent, so a tile
            // that refuses focus is named as the cause.
            tile->setFocus(Qt::TabFocusReason);
            QVERIFY(tile->hasFocus());
            QTest::keyClick(tile, Qt::Key(key));
        } else {
            QTest::mouseClick(tile, Qt::LeftButton);
        }
        auto* page = qobject_cast<MoviesScreen*>(f.navigator()->top());
        QVERIFY(page);
        QCOMPARE(page->title(), title);
        QCOMPARE(page->category(), category);
        // The page must open with the brand already chosen, not just carry its name in the title.
        QCOMPARE(page->selectedProviderId(), std::optional<qint64>(provider));
    }

    // The index is the place among the "See All" buttons, which all share one object name:
    // trending comes first, popular second.
    void seeAll_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<MoviesScreen::Category>("category");
        QTest::newRow("trending") << 0 << "Trending Now" << MoviesScreen::Category::Trending;
        QTest::newRow("popular") << 1 << "Popular Movies" << MoviesScreen::Category::Popular;
    }
    void seeAll()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(MoviesScreen::Category, category);
        ScreenFixture f;
        f.goOffline();
        auto* home = f.show(new HomeScreen);
        const QList<QPushButton*> buttons = home->findChildren<QPushButton*>(QStringLiteral("seeAll"));
        // Guards the index below; a further button with this name would also make the indexes
        // doubtful.
        QCOMPARE(buttons.size(), 2);
        buttons[index]->click();
        auto* page = qobject_cast<MoviesScreen*>(f.navigator()->top());
        QVERIFY(page);
        QCOMPARE(page->title(), title);
        QCOMPARE(page->category(), category);
        // Unlike a brand tile, "See All" opens the page without any provider chosen.
        QCOMPARE(page->selectedProviderId(), std::nullopt);
    }

    // Cards of the rows and pages of the carousel open the details page of their title;
    // going back shows Home as it was (row scrolled, same carousel page).
    void cardsOpenDetails()
    {
        ScreenFixture f;
        f.goOffline();
        const QList<Movie> high = f.madeUpMovies(5, QStringLiteral("High"), 1);
        const QList<Movie> trending = f.madeUpMovies(12, QStringLiteral("Trend"), 100);
        f.storeCache(QStringLiteral("high_rated_cache"), high);
        f.storeCache(QStringLiteral("trending_cache"), trending);
        auto* home = f.show(new HomeScreen, QSize(1000, 1400));
        QTRY_COMPARE(home->trendingRow()->movies(), trending);
        CardListView* row = home->trendingRow();
        // Scrolling first makes the click land on a card away from the start. A row that forgot
        // the scroll offset would then open the wrong title, and the value also serves to check
        // the return to Home.
        row->horizontalScrollBar()->setValue(300);
        // Asks the row which card lies in the middle of the view instead of working it out here,
        // so the test does not depend on card widths. A point in a gap would give a negative
        // result, which is ruled out next.
        const int cell = row->cellAt(QPoint(row->viewport()->width() / 2, 100));
        QVERIFY(cell >= 0);
        // Clicks the middle of that card's own rectangle, away from its edges.
        QTest::mouseClick(row->viewport(), Qt::LeftButton, {}, row->cellRect(cell).center().toPoint());
        auto* details = qobject_cast<DetailsScreen*>(f.navigator()->top());
        QVERIFY(details);
        QCOMPARE(details->movie(), trending[cell]);
        // Lets the details page finish before it is popped, so that its loading does not run on
        // into the steps that follow.
        QVERIFY(ScreenFixture::waitUntilLoaded(details));
        f.navigator()->pop();
        QCOMPARE(row->horizontalScrollBar()->value(), 300);

        HeroCarousel* carousel = home->heroCarousel();
        // One step from page 0 leads to page 1, so the click in the middle has to open high[1]. A
        // click taken while the page still moves would stop it, hence the wait for the end of the
        // animation.
        carousel->advance();
        QTRY_VERIFY(!carousel->isAnimating());
        QTest::mouseClick(carousel, Qt::LeftButton, {}, QPoint(carousel->width() / 2, 200));
        details = qobject_cast<DetailsScreen*>(f.navigator()->top());
        QVERIFY(details);
        QCOMPARE(details->movie(), high[1]);
        QVERIFY(ScreenFixture::waitUntilLoaded(details));
        f.navigator()->pop();
        // Neither the tap nor the time spent under the details page may have moved the carousel
        // on.
        QCOMPARE(carousel->currentPage(), 1);
    }

    void searchButtonAndAboutEntry()
    {
        ScreenFixture f;
        f.goOffline();
        auto* home = f.show(new HomeScreen);
        home->findChild<QToolButton*>(QStringLiteral("searchButton"))->click();
        QVERIFY(qobject_cast<SearchScreen*>(f.navigator()->top()));
        f.navigator()->pop();
        const QList<QAction*> entries = home->personMenu()->actions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->text(), QStringLiteral("About"));
        // The entry is identified by its data and not by its label, so both are pinned here.
        QCOMPARE(entries[0]->data().toString(), QStringLiteral("about"));
        // Home only asks; the main screen opens the dialog
        QSignalSpy about(home, &HomeScreen::aboutRequested);
        // Triggers the entry directly, without opening the menu, and expects one request signal
        // for it.
        entries[0]->trigger();
        QCOMPARE(about.count(), 1);
    }

    // The same setting is tried with a picture behind it and with an address that gives none,
    // which must lead to the text instead.
    void footerLogo_data()
    {
        QTest::addColumn<bool>("served");
        QTest::addColumn<CatalogueLogo::State>("shows");
        QTest::newRow("logo served") << true << CatalogueLogo::State::Image;
        QTest::newRow("logo missing") << false << CatalogueLogo::State::Text;
    }
    void footerLogo()
    {
        QFETCH(bool, served);
        QFETCH(CatalogueLogo::State, shows);
        ScreenFixture f;
        f.goOffline();
        // The second path gets no route, so the request for it finds no picture.
        const QString path = served ? QStringLiteral("/logo-ok.png") : QStringLiteral("/logo-missing.png");
        if (served) {
            CannedReply logo;
            logo.body = FixtureServer::pictureBytes(QSize(120, 20), Qt::cyan, "PNG");
            logo.contentType = "image/png";
            f.server.route(path, logo);
        }
        // Has to be set before the screen is built, as the logo takes its address from this
        // setting.
        f.env.setSetting(QStringLiteral("catalogue/logo_url"), f.server.url(path));
        auto* home = f.show(new HomeScreen);
        auto* logo = home->findChild<CatalogueLogo*>();
        QVERIFY(logo);
        // The picture arrives, or fails to, some time after the screen is shown, so the state is
        // polled.
        QTRY_COMPARE(logo->state(), shows);
        // The served picture is 120 by 20, so a height of 16 shows that the logo is scaled to its
        // place in the footer and does not take the picture's own size.
        if (served)
            QCOMPARE(logo->height(), 16);
        else
            QVERIFY(logo->width() > 0); // room for the stand-in text
    }

    // Closed while its fresh lists are being fetched: the answers come for a screen that
    // is gone; they change nothing, crash nothing, log no error, and the queries still
    // store what they fetched.
    void closedMidFetch()
    {
        ScreenFixture f;
        f.routeCatalogue();
        // Without answers the fetch cannot finish, which guarantees that the screen is closed in
        // the middle of it.
        for (const QString& path : kFreshPaths)
            f.server.hold(path);
        LogCapture log;
        // A plain page underneath gives the navigator something to return to when Home is popped.
        auto* base = f.show(new QWidget);
        QPointer<HomeScreen> home = new HomeScreen;
        f.navigator()->push(home);
        // Waits until a request has reached the server; popping earlier could close the screen
        // before anything was asked for.
        QTRY_COMPARE(f.server.heldCount(QStringLiteral("/3/movie/popular")), 1);
        f.navigator()->pop();
        // The page is deleted some time after the pop, so this polls until the guarded pointer is
        // null. From here on an answer that still used the screen would touch a deleted object.
        QTRY_VERIFY(!home);
        QCOMPARE(f.navigator()->top(), base);

        // Must exist before the requests are released, or early answers would be missed in the
        // count.
        QSignalSpy sent(&f.server, &FixtureServer::replySent);
        for (const QString& path : kFreshPaths)
            f.server.release(path);
        QTRY_COMPARE(sent.count(), kFreshPaths.size());
        QStringList answered;
        for (const QList<QVariant>& signal : std::as_const(sent))
            answered << signal.at(0).toString();
        // The answers may go out in any order, so both lists are sorted before they are compared.
        answered.sort();
        QStringList expected = kFreshPaths;
        expected.sort();
        QCOMPARE(answered, expected);
        // the queries went on without the screen: they stored what they fetched
        Preferences* prefs = runTask(Preferences::getInstance());
        // Saving takes place after the answers have arrived, so the keys are polled. The key is
        // passed as the message to name the one that is missing.
        for (const char* key : {"high_rated_cache", "trending_cache", "popular_movies_cache"})
            QTRY_VERIFY2(prefs->getString(QLatin1String(key)).has_value(), key);
        // The stored values may be readable before they are on disk, so the test also waits for
        // the writes and checks that none is left over.
        QVERIFY(TMDBServiceTestAccess::waitForSaves());
        QCOMPARE(tmdb::pendingDiskSaves(), 0);
        // Compares the whole log and not just the refresh lines, so any complaint from the
        // abandoned fetch fails the test.
        QCOMPARE(log.lines(), QStringList());
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VELDO_SHOTS_DIR");
        // Skips the test in normal runs, since its purpose is to write pictures and not to check
        // them.
        if (dir.isEmpty())
            QSKIP("set VELDO_SHOTS_DIR to write screenshots");
        QDir().mkpath(dir);
        ScreenFixture f;
        f.routeCatalogue();
        // The first grab paints the window, which makes the cards in view ask for their posters.
        // The second is taken and saved after the loader has nothing pending, so the pictures show
        // posters and not placeholders.
        auto shoot = [&](QWidget* w, const QString& name) {
            // the posters in view have come
            w->window()->grab();
            QTRY_COMPARE(ImageLoader::instance()->pendingCount(), 0);
            w->window()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        };
        auto* home = f.show(new HomeScreen, QSize(1000, 760));
        QTRY_VERIFY(home->popular().has_value() && !home->popular()->isEmpty());
        shoot(home, QStringLiteral("home"));
        // Scrolling brings in cards that were not painted before, so shoot() has to wait for their
        // posters anew.
        home->scrollArea()->verticalScrollBar()->setValue(home->scrollArea()->verticalScrollBar()->maximum());
        shoot(home, QStringLiteral("home_bottom"));
        home->scrollArea()->verticalScrollBar()->setValue(0);
        // The pages are pushed one on top of the other and not popped; each shot takes the whole
        // window and so shows the newest page. The wait for items comes first, as an empty list
        // would have no posters to wait for.
        auto* movies = new MoviesScreen(QStringLiteral("Movies"), MoviesScreen::Category::Popular, std::nullopt);
        f.navigator()->push(movies);
        QTRY_VERIFY(!movies->items().isEmpty());
        shoot(movies, QStringLiteral("movies"));
        auto* brand = new MoviesScreen(QStringLiteral("LokLok Movies & Series"), MoviesScreen::Category::BrandAll,
                                       Brand::koreanOriginalsId);
        f.navigator()->push(brand);
        QTRY_VERIFY(!brand->items().isEmpty());
        shoot(brand, QStringLiteral("brand"));
        auto* series = new SeriesScreen;
        f.navigator()->push(series);
        QTRY_VERIFY(!series->items().isEmpty());
        shoot(series, QStringLiteral("series"));
        auto* search = new SearchScreen;
        f.navigator()->push(search);
        // Taken before any text is entered, to show the search page in its starting state.
        shoot(search, QStringLiteral("search_empty"));
        search->searchField()->setText(QStringLiteral("a"));
        QTRY_VERIFY(!search->results().isEmpty());
        shoot(search, QStringLiteral("search_results"));
    }
};

// Uses the variant with a full widget application, which the screens, focus and grabs above need.
QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
