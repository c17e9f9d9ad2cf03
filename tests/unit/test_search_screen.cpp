// Search screen against a loopback catalogue: the opening state, a search per text
// change, clearing, no results, a failing search with its transient notice, only the
// newest text's results, and a page closed while its search is in flight.
#include "screens/search_screen.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "widgets/card_list_view.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace {
QString bodyShows(SearchScreen* screen)
{
    auto* body = screen->findChild<QStackedWidget*>();
    QWidget* page = body->currentWidget();
    if (auto* label = qobject_cast<QLabel*>(page))
        return label->text();
    if (page->findChild<CardListView*>())
        return QStringLiteral("<grid>");
    return QStringLiteral("<spinner>");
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
        f.server.route("/3/search/multi", CannedReply::fixture("search-multi.json").after(300));
        auto* search = f.show(new SearchScreen);
        QTest::keyClick(search->searchField(), Qt::Key_B);
        QVERIFY(search->isLoading());
        QCOMPARE(bodyShows(search), QStringLiteral("<spinner>"));
        QTRY_VERIFY(!search->isLoading());
        QCOMPARE(searchedTexts(f.server), QStringList{"b"});
        QVERIFY(!search->results().isEmpty());
        QCOMPARE(bodyShows(search), QStringLiteral("<grid>"));
        // "person" entries are dropped by the service; what is left is shown in order
        for (const Movie& m : search->results())
            QVERIFY(!m.title.isEmpty());

        // spaces are searched as typed
        search->searchField()->setText(QStringLiteral("  "));
        QTRY_VERIFY(!search->isLoading());
        QCOMPARE(searchedTexts(f.server).last(), QStringLiteral("  "));

        // deleting everything shows the hint again without a request
        const int before = int(f.server.requests().size());
        search->searchField()->clear();
        QVERIFY(!search->isLoading());
        QCOMPARE(bodyShows(search), QStringLiteral("Search for your favorite movies and shows"));
        spinEventLoop(100);
        QCOMPARE(int(f.server.requests().size()), before);
    }

    void nothingFound()
    {
        ScreenFixture f;
        f.server.route("/3/search/multi", CannedReply::json(R"({"page":1,"results":[]})"));
        auto* search = f.show(new SearchScreen);
        search->searchField()->setText(QStringLiteral("zzzz"));
        QTRY_VERIFY(!search->isLoading());
        QVERIFY(search->results().isEmpty());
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
        QVERIFY2(notice->text().startsWith(QLatin1String("Error: ")) && notice->text().size() > 7, qPrintable(notice->text()));
        QCOMPARE(notice->actionLabel(), QString());
        QVERIFY(!search->isLoading());
        QCOMPARE(search->results(), earlier);
        QCOMPARE(bodyShows(search), QStringLiteral("<grid>"));
        // it leaves by itself
        QTRY_VERIFY_WITH_TIMEOUT(!Notice::current(search), 6000);
    }

    // Only the newest text's results are shown: an older search that ends later is
    // dropped, and the spinner stays until the newest one ends.
    void newestTextWins()
    {
        ScreenFixture f;
        const QList<Movie> slow = f.madeUpMovies(3, QStringLiteral("Slow"), 1);
        const QList<Movie> fast = f.madeUpMovies(2, QStringLiteral("Fast"), 100);
        f.server.route("/3/search/multi", [&](const RecordedRequest& r) {
            CannedReply reply = CannedReply::json(ScreenFixture::resultsBody(r.value("query") == "a" ? slow : fast, true));
            reply.delayMs = r.value("query") == "a" ? 700 : 300;
            return reply;
        });
        auto* search = f.show(new SearchScreen);
        search->searchField()->setText(QStringLiteral("a"));
        QTRY_COMPARE(f.server.requestsTo("/3/search/multi").size(), 1);
        search->searchField()->setText(QStringLiteral("ab"));
        QTRY_VERIFY(!search->isLoading());
        QCOMPARE(search->results().size(), 2);
        QCOMPARE(search->results().first().title, QStringLiteral("Fast 1"));
        spinEventLoop(800); // the answer for "a" arrives
        QCOMPARE(search->results().first().title, QStringLiteral("Fast 1"));

        // a search still running when the field is cleared changes nothing afterwards
        search->searchField()->setText(QStringLiteral("a"));
        search->searchField()->clear();
        spinEventLoop(900);
        QVERIFY(search->results().isEmpty());
        QVERIFY(!search->isLoading());
        QCOMPARE(bodyShows(search), QStringLiteral("Search for your favorite movies and shows"));
    }

    void closedWhileSearching()
    {
        ScreenFixture f;
        f.server.route("/3/search/multi", CannedReply::fixture("search-multi.json").after(300));
        auto* base = f.show(new QWidget);
        auto* search = new SearchScreen;
        Navigator::of(base)->push(search);
        search->searchField()->setText(QStringLiteral("x"));
        QTRY_COMPARE(f.server.requestsTo("/3/search/multi").size(), 1);
        Navigator::of(base)->pop();
        spinEventLoop(600);
        QCOMPARE(f.navigator()->top(), base);
        // the next opening starts empty
        auto* again = new SearchScreen;
        f.navigator()->push(again);
        QCOMPARE(again->searchField()->text(), QString());
        QVERIFY(again->results().isEmpty());
    }
};

QTEST_MAIN(TestSearchScreen)
#include "test_search_screen.moc"
