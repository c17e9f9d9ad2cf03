// Search screen against a loopback catalogue: the opening state, a search per text
// change, clearing, no results (named), a failing search with its transient notice, only the
// newest text's results, a card opening the details page, and a page closed while its
// search is in flight.
#include "screens/details_screen.h"
#include "screens/search_screen.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "support/tmdb_test_access.h"
#include "widgets/card_list_view.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kSearchPath = QStringLiteral("/3/search/multi");

// What the body shows, as the viewer reads it: the grid, the spinner or the hint text.
QString bodyShows(SearchScreen* screen)
{
    switch (screen->shownBody()) {
    case SearchScreen::Body::Grid: return QStringLiteral("<grid>");
    case SearchScreen::Body::Spinner: return QStringLiteral("<spinner>");
    case SearchScreen::Body::Hint: return screen->findChild<QLabel*>(QStringLiteral("hintText"))->text();
    case SearchScreen::Body::NoResults: return screen->findChild<QLabel*>(QStringLiteral("noResultsText"))->text();
    }
    return {};
}

QStringList searchedTexts(const FixtureServer& server)
{
    QStringList out;
    for (const RecordedRequest& r : server.requestsTo(QStringLiteral("/3/search/multi")))
        out << r.value("query");
    return out;
}
} // namespace

class TestSearchScreen : public QObject {
    Q_OBJECT

private slots:
    void openingState()
    {
        ScreenFixture f;
        auto* base = f.show(new QWidget);
        auto* search = new SearchScreen;
        Navigator::of(base)->push(search);
        QApplication::setActiveWindow(f.window());
        QCOMPARE(search->searchField()->placeholderText(), QStringLiteral("Search Movies or Series..."));
        QCOMPARE(search->searchField()->text(), QString());
        QCOMPARE(bodyShows(search), QStringLiteral("Search for your favorite movies and shows"));
        QTRY_VERIFY(search->searchField()->hasFocus());
    }

    void typingSearchesAndClearing()
    {
        ScreenFixture f;
        f.routeCatalogue();
        f.server.hold(kSearchPath);
        auto* search = f.show(new SearchScreen);
        QTest::keyClick(search->searchField(), Qt::Key_B);
        QVERIFY(search->isLoading());
        QCOMPARE(bodyShows(search), QStringLiteral("<spinner>"));
        QTRY_COMPARE(f.server.heldCount(kSearchPath), 1);
        QCOMPARE(bodyShows(search), QStringLiteral("<spinner>"));
        f.server.release(kSearchPath);
        QTRY_VERIFY(!search->isLoading());
        QCOMPARE(searchedTexts(f.server), QStringList{"b"});
        QVERIFY(!search->results().isEmpty());
        QCOMPARE(search->grid()->movies(), search->results());
        QCOMPARE(bodyShows(search), QStringLiteral("<grid>"));

        // spaces are searched as typed
        search->searchField()->setText(QStringLiteral("  "));
        QTRY_VERIFY(!search->isLoading());
        QCOMPARE(searchedTexts(f.server).last(), QStringLiteral("  "));

        // deleting everything shows the hint again without a search (one would be under
        // way at once)
        search->searchField()->clear();
        QVERIFY(!search->isLoading());
        QCOMPARE(bodyShows(search), QStringLiteral("Search for your favorite movies and shows"));
        QCOMPARE(searchedTexts(f.server).size(), 2);
    }

    // A search that finds nothing says so, naming the text (a very long one cut short);
    // an emptied field shows the hint again.
    void nothingFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a word") << "zzzz"
                                << "No results for \"zzzz\"";
        QTest::newRow("spaces") << "  "
                                << "No results for \"  \"";
        QTest::newRow("very long") << QString(300, QLatin1Char('x'))
                                   << QStringLiteral("No results for \"") + QString(79, QLatin1Char('x'))
                                          + QChar(0x2026) + QLatin1Char('"');
    }
    void nothingFound()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ScreenFixture f;
        f.server.route("/3/search/multi", CannedReply::json(R"({"page":1,"results":[]})"));
        auto* search = f.show(new SearchScreen);
        search->searchField()->setText(typed);
        QTRY_VERIFY(!search->isLoading());
        QVERIFY(search->results().isEmpty());
        QCOMPARE(bodyShows(search), shown);
        QVERIFY(shown != SearchScreen::hintText());
        // the body never pushes the window wider than it is
        QVERIFY(search->minimumSizeHint().width() <= 900);
        search->searchField()->clear();
        QCOMPARE(bodyShows(search), QStringLiteral("Search for your favorite movies and shows"));
    }

    void failureKeepsResultsAndShowsNotice()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* search = f.show(new SearchScreen);
        search->searchField()->setText(QStringLiteral("dune"));
        QTRY_VERIFY(!search->results().isEmpty());
        const QList<Movie> earlier = search->results();

        f.server.route("/3/search/multi", CannedReply::drop());
        search->searchField()->setText(QStringLiteral("dunes"));
        QTRY_VERIFY(Notice::current(search));
        Notice* notice = Notice::current(search);
        QVERIFY2(notice->text().startsWith(QLatin1String("Error: ")) && notice->text().size() > 7,
                 qPrintable(notice->text()));
        QCOMPARE(notice->actionLabel(), QString());
        QVERIFY(!search->isLoading());
        QCOMPARE(search->results(), earlier);
        QCOMPARE(bodyShows(search), QStringLiteral("<grid>"));
        // it leaves by itself
        QTRY_VERIFY_WITH_TIMEOUT(!Notice::current(search), 6000);
    }

    // Only the newest text's results are shown: an answer for an older text is dropped,
    // and the spinner stays until the newest one ends.
    void newestTextWins()
    {
        ScreenFixture f;
        const QList<Movie> older = f.madeUpMovies(3, QStringLiteral("Older"), 1);
        const QList<Movie> newest = f.madeUpMovies(2, QStringLiteral("Newest"), 100);
        f.server.route(kSearchPath, [&](const RecordedRequest& r) {
            return CannedReply::json(ScreenFixture::resultsBody(r.value("query") == "a" ? older : newest, true));
        });
        auto* search = f.show(new SearchScreen);
        QSignalSpy answered(search, &SearchScreen::searchAnswered);
        f.server.hold(kSearchPath);
        search->searchField()->setText(QStringLiteral("a"));
        search->searchField()->setText(QStringLiteral("ab"));
        QTRY_COMPARE(f.server.heldCount(kSearchPath), 2);
        QCOMPARE(bodyShows(search), QStringLiteral("<spinner>"));
        f.server.release(kSearchPath);
        QTRY_COMPARE(answered.count(), 2);
        QList<QList<QVariant>> ends(answered.begin(), answered.end());
        std::sort(ends.begin(), ends.end(),
                  [](const QList<QVariant>& x, const QList<QVariant>& y) { return x[0].toString() < y[0].toString(); });
        QCOMPARE(ends, (QList<QList<QVariant>>{{QStringLiteral("a"), false}, {QStringLiteral("ab"), true}}));
        QVERIFY(!search->isLoading());
        QCOMPARE(search->results().size(), 2);
        QCOMPARE(search->results().first().title, QStringLiteral("Newest 1"));

        // a search still under way when the field is cleared changes nothing when it ends
        answered.clear();
        f.server.hold(kSearchPath);
        search->searchField()->setText(QStringLiteral("a"));
        QTRY_COMPARE(f.server.heldCount(kSearchPath), 1);
        search->searchField()->clear();
        f.server.release(kSearchPath);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.first(), (QList<QVariant>{QStringLiteral("a"), false}));
        QVERIFY(search->results().isEmpty());
        QVERIFY(!search->isLoading());
        QCOMPARE(bodyShows(search), QStringLiteral("Search for your favorite movies and shows"));
    }

    void cardOpensDetails()
    {
        ScreenFixture f;
        f.routeCatalogue();
        auto* search = f.show(new SearchScreen);
        search->searchField()->setText(QStringLiteral("dune"));
        QTRY_VERIFY(!search->results().isEmpty());
        CardListView* grid = search->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center().toPoint());
        auto* details = qobject_cast<DetailsScreen*>(f.navigator()->top());
        QVERIFY(details);
        QCOMPARE(details->movie(), search->results().at(0));
        QVERIFY(ScreenFixture::waitUntilLoaded(details));
    }

    // Closed while its search is being answered: the page is gone before the answer is
    // sent; the answer then comes and crashes nothing and logs no error; the next
    // opening starts empty.
    void closedWhileSearching()
    {
        ScreenFixture f;
        f.routeCatalogue();
        f.server.hold(kSearchPath);
        LogCapture log;
        f.show(new QWidget);
        QPointer<SearchScreen> search = new SearchScreen;
        f.navigator()->push(search);
        search->searchField()->setText(QStringLiteral("x"));
        QTRY_COMPARE(f.server.heldCount(kSearchPath), 1);
        f.navigator()->pop();
        QTRY_VERIFY(!search);

        QSignalSpy sent(&f.server, &FixtureServer::replySent);
        f.server.release(kSearchPath);
        QTRY_COMPARE(sent.count(), 1);
        QVERIFY(f.waitForAnswers(kSearchPath, 1));
        QVERIFY(TMDBServiceTestAccess::waitForSaves());
        QCOMPARE(tmdb::pendingDiskSaves(), 0);
        QCOMPARE(log.lines(), QStringList());

        auto* again = new SearchScreen;
        f.navigator()->push(again);
        QCOMPARE(again->searchField()->text(), QString());
        QVERIFY(again->results().isEmpty());
        QCOMPARE(bodyShows(again), QStringLiteral("Search for your favorite movies and shows"));
    }
};

QTEST_MAIN(TestSearchScreen)
#include "test_search_screen.moc"
