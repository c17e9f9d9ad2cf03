// The keyboard: arrows through a grid and a row of cards (the row scrolls to the card),
// Up and Down between the rows of Home, the keys of every page (search, tabs, back, full
// screen, shortcuts), the shortcuts list, and Home's "Continue Watching" and "My List"
// rows as the lists change.
#include "screens/details_screen.h"
#include "screens/home_screen.h"
#include "screens/main_screen.h"
#include "screens/search_screen.h"
#include "services/watch_lists.h"
#include "support/screen_fixture.h"
#include "widgets/window_helper.h"
#include "widgets/about_dialog.h"
#include "widgets/card_list_view.h"
#include "widgets/focus_navigation.h"
#include "widgets/hero_carousel.h"
#include "widgets/nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Presses `key` where the keyboard focus is, as the window system delivers it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (text.isEmpty())
        QTest::keyClick(target, Qt::Key(key), modifiers);
    else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, modifiers);
}

bool inView(CardListView* view, int index)
{
    const QRectF cell = view->cellRect(index);
    const QRectF port(QPointF(0, 0), QSizeF(view->viewport()->size()));
    return port.contains(cell);
}

int topOf(QWidget* w, QWidget* in)
{
    return w->mapTo(in, QPoint(0, 0)).y();
}
} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FocusNavigation::install(); }

    // Keys in a grid of 4 columns (20 titles): each sequence from the first card.
    void gridMovesByCell_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("current");
        QTest::newRow("right") << QList<int>{Qt::Key_Right} << 1;
        QTest::newRow("down a row") << QList<int>{Qt::Key_Down} << 4;
        QTest::newRow("down, right, up") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Up} << 1;
        QTest::newRow("left at the start stays") << QList<int>{Qt::Key_Left} << 0;
        QTest::newRow("right at a row's end stays")
            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 3;
        QTest::newRow("end, then down stays") << QList<int>{Qt::Key_End, Qt::Key_Down} << 19;
        QTest::newRow("four rows down") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 16;
        QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    }
    void gridMovesByCell()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, current);
        ScreenFixture f;
        const QList<Movie> movies = f.madeUpMovies(20, QStringLiteral("Grid"));
        CardListView* grid = nullptr;
        QWidget* page = CardListView::gridPage(nullptr, &grid);
        grid->setMovies(movies);
        f.show(page, QSize(1000, 600));
        QVERIFY(f.activateWindow());
        QCOMPARE(grid->columnCount(), 4);
        QVERIFY(grid->focusPolicy() & Qt::TabFocus);
        // focused without the keyboard (the window's first control): the first arrow only
        // shows the ring, on the first card
        QVERIFY(grid->hasFocus());
        QVERIFY(!grid->showsKeyboardFocus());
        press(Qt::Key_Left);
        QCOMPARE(grid->currentIndex(), 0);
        QVERIFY(grid->showsKeyboardFocus());
        for (int key : keys)
            press(key);
        QCOMPARE(grid->currentIndex(), current);
        // the current card is scrolled into view, and Enter opens it
        QVERIFY(inView(grid, current));
        QSignalSpy activated(grid, &CardListView::activated);
        press(Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().at(0).value<Movie>(), movies[current]);
        // a click focuses without the ring
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->cellRect(grid->currentIndex()).center().toPoint());
        QVERIFY(!grid->showsKeyboardFocus());
    }

    // On Home the arrows move along a row, which scrolls to the card; Down and Up move
    // between the rows and the page scrolls to them.
    void homeRowsByArrows()
    {
        ScreenFixture f;
        f.goOffline();
        f.storeCache(QStringLiteral("high_rated_cache"), f.madeUpMovies(3, QStringLiteral("High"), 1));
        f.storeCache(QStringLiteral("trending_cache"), f.madeUpMovies(15, QStringLiteral("Trend"), 100));
        f.storeCache(QStringLiteral("popular_movies_cache"), f.madeUpMovies(15, QStringLiteral("Pop"), 200));
        auto* home = f.show(new HomeScreen, QSize(900, 650));
        QVERIFY(f.activateWindow());
        QTRY_COMPARE(home->trendingRow()->movies().size(), 15);
        QTRY_COMPARE(home->popularRow()->movies().size(), 15);
        CardListView* trending = home->trendingRow();
        CardListView* popular = home->popularRow();
        FocusNavigation::focusFromKeyboard(trending, trending->focusRectGlobal());
        QVERIFY(trending->hasFocus());
        QVERIFY(trending->showsKeyboardFocus());
        press(Qt::Key_Home);
        QCOMPARE(trending->currentIndex(), 0);
        for (int i = 0; i < 9; ++i)
            press(Qt::Key_Right);
        QCOMPARE(trending->currentIndex(), 9);
        QVERIFY(trending->scrollPosition() > 0);
        QVERIFY(inView(trending, 9));
        for (int i = 0; i < 7; ++i)
            press(Qt::Key_Left);
        QCOMPARE(trending->currentIndex(), 2);
        QVERIFY(inView(trending, 2));
        // Down: the next row, at the card nearest below; the page scrolls to show it
        press(Qt::Key_Down);
        QVERIFY(popular->hasFocus());
        QVERIFY(popular->showsKeyboardFocus());
        const QRect viewport(home->scrollArea()->viewport()->mapToGlobal(QPoint(0, 0)),
                             home->scrollArea()->viewport()->size());
        QVERIFY(viewport.contains(popular->focusRectGlobal()));
        QVERIFY(qAbs(popular->focusRectGlobal().center().x() - trending->focusRectGlobal().center().x()) < 140);
        // Up: back to the row above
        press(Qt::Key_Up);
        QVERIFY(trending->hasFocus());
        // Left along the row, past its start to nothing further: the focus stays in the row
        for (int i = 0; i < 12; ++i)
            press(Qt::Key_Left);
        QVERIFY(trending->hasFocus());
        QCOMPARE(trending->currentIndex(), 0);
        QCOMPARE(trending->scrollPosition(), 0);
    }

    // The carousel turns its pages by Left and Right and opens the centre title by Enter;
    // Enter presses a focused button as Space does.
    void carouselAndButtonsByKeys()
    {
        ScreenFixture f;
        f.goOffline();
        const QList<Movie> high = f.madeUpMovies(3, QStringLiteral("High"), 1);
        f.storeCache(QStringLiteral("high_rated_cache"), high);
        f.storeCache(QStringLiteral("trending_cache"), f.madeUpMovies(4, QStringLiteral("Trend"), 100));
        auto* home = f.show(new HomeScreen, QSize(900, 650));
        QVERIFY(f.activateWindow());
        QTRY_COMPARE(home->heroCarousel()->movies(), high);
        HeroCarousel* hero = home->heroCarousel();
        hero->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Right);
        QTRY_COMPARE(hero->currentPage(), 1);
        QTRY_VERIFY(!hero->isAnimating());
        QVERIFY(hero->hasFocus()); // the arrows stay with the carousel
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        QTRY_COMPARE(hero->currentPage(), 2); // it loops
        QTRY_VERIFY(!hero->isAnimating());
        press(Qt::Key_Return);
        auto* details = qobject_cast<DetailsScreen*>(f.navigator()->top());
        QVERIFY(details);
        QCOMPARE(details->movie(), high[2]);
        QVERIFY(ScreenFixture::waitUntilLoaded(details));
        f.navigator()->pop();

        auto* seeAll = home->findChild<QWidget*>(QStringLiteral("trendingSection"))
                           ->findChild<QPushButton*>(QStringLiteral("seeAll"));
        seeAll->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QTRY_COMPARE(f.navigator()->depth(), 2);
        QCOMPARE(f.navigator()->top()->metaObject()->className(), "MoviesScreen");
    }

    // Back from a page: the keyboard is where it was before the page came, on the control
    // that opened it; when that control is gone meanwhile, nothing breaks.
    void backReturnsTheFocusToWhatOpenedThePage()
    {
        ScreenFixture f;
        f.goOffline();
        auto* main = f.show(new MainScreen, QSize(900, 650));
        QVERIFY(f.activateWindow());
        Navigator* nav = main->navigator();
        auto* home = main->tabScreen(0);
        auto* seeAll = home->findChild<QWidget*>(QStringLiteral("trendingSection"))
                           ->findChild<QPushButton*>(QStringLiteral("seeAll"));
        seeAll->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QTRY_COMPARE(nav->depth(), 2);
        QVERIFY(!seeAll->hasFocus());
        press(Qt::Key_Escape);
        QTRY_COMPARE(nav->depth(), 1);
        QTRY_VERIFY(seeAll->hasFocus());

        // a control that left meanwhile: the page still goes, the focus stays in the window
        auto* extra = new QPushButton(QStringLiteral("Extra"), home);
        extra->show();
        extra->setFocus(Qt::TabFocusReason);
        nav->push(new QLabel(QStringLiteral("page")));
        QCOMPARE(nav->depth(), 2);
        delete extra;
        nav->pop();
        QCOMPARE(nav->depth(), 1);
    }

    // Keys of every page of the main window.
    void keysOfTheMainWindow()
    {
        ScreenFixture f;
        f.goOffline();
        auto* main = f.show(new MainScreen, QSize(900, 650));
        QVERIFY(f.activateWindow());
        Navigator* nav = main->navigator();
        // the window starts with the focus on the Home tab, no control wearing its ring
        QCOMPARE(QApplication::focusWidget(), main->tabScreen(0));
        QVERIFY(!main->titleBar()->aboutButton()->hasFocus());
        // a tab tapped in the navigation bar takes the focus along, to the tab itself (not
        // to its first control, which would show its ring after a mouse click)
        NavBar* bar = main->navBar();
        QVERIFY(bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 8, bar->height() / 2));
        QCOMPARE(main->currentTab(), 1);
        QCOMPARE(QApplication::focusWidget(), main->tabScreen(1));
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 8, bar->height() / 2));
        QCOMPARE(main->currentTab(), 0);
        QCOMPARE(QApplication::focusWidget(), main->tabScreen(0));

        // Ctrl+1..4 show the tabs
        press(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(main->currentTab(), 1);
        // the keyboard goes on inside the tab shown
        QVERIFY(main->tabScreen(1)->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(main->currentTab(), 3);
        press(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(main->currentTab(), 0);

        // "/" opens the search page with its field focused; typed into the field it is text
        press(Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        auto* search = qobject_cast<SearchScreen*>(nav->top());
        QVERIFY(search);
        QVERIFY(search->searchField()->hasFocus());
        press(Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        QCOMPARE(search->searchField()->text(), QStringLiteral("/"));
        QCOMPARE(nav->depth(), 2);
        // Backspace in the field deletes, it does not go back
        press(Qt::Key_Backspace);
        QCOMPARE(search->searchField()->text(), QString());
        QCOMPARE(nav->depth(), 2);
        // Ctrl+F on the search page keeps the one page
        search->setFocus();
        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(nav->depth(), 2);
        QVERIFY(search->searchField()->hasFocus());
        // Backspace elsewhere (the back button, a tab away from the field) goes back
        search->findChild<QToolButton*>(QStringLiteral("backButton"))->setFocus(Qt::TabFocusReason);
        QPointer<SearchScreen> gone(search);
        press(Qt::Key_Backspace);
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(!gone);

        // Ctrl+F from the Series tab, then Ctrl+3 back to the tabs
        press(Qt::Key_3, Qt::ControlModifier);
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(qobject_cast<SearchScreen*>(nav->top()));
        press(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(main->currentTab(), 1);

        // F11: full screen without the title bar; Esc leaves full screen before anything else
        press(Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        QCOMPARE(nav->depth(), 2);
        nav->top()->setFocus();
        press(Qt::Key_F11);
        QTRY_VERIFY(WindowHelper::isFullScreen(main));
        QTRY_VERIFY(!main->titleBar()->isVisible());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!WindowHelper::isFullScreen(main));
        QVERIFY(main->titleBar()->isVisible());
        QCOMPARE(nav->depth(), 2);
        press(Qt::Key_Escape);
        QCOMPARE(nav->depth(), 1);

        // F1 lists the shortcuts
        press(Qt::Key_F1);
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* dialog = qobject_cast<ShortcutsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QPointer<ShortcutsDialog> closing(dialog);
        dialog->reject();
        QTRY_VERIFY(!closing);
    }

    // The list of shortcuts: every key the app answers to, in its group, each shown in
    // the dialog, which the about dialog opens too.
    void shortcutsList()
    {
        const QList<ShortcutsDialog::Entry> entries = ShortcutsDialog::entries();
        const auto has = [&](const QString& group, const QString& keys) {
            return std::any_of(entries.begin(), entries.end(),
                               [&](const ShortcutsDialog::Entry& e) { return e.group == group && e.keys == keys; });
        };
        const QList<std::pair<QString, QString>> expected = {
            {"Everywhere", "Ctrl+F, /"},
            {"Everywhere", "Ctrl+1 … Ctrl+4"},
            {"Everywhere", "Esc, Alt+Left, Backspace"},
            {"Everywhere", "F11"},
            {"Everywhere", "F1"},
            {"Title player", "Space"},
            {"Title player", "F, F11, double-click"},
            {"Title player", "Esc"},
            {"Title player", "M"},
            {"Title player", "Up, Down"},
            {"Title player", "Left, Right"},
            {"Title player", "N, P"},
            {"Live TV player", "Space"},
            {"Live TV player", "F, F11, double-click"},
            {"Live TV player", "Esc"},
            {"Live TV player", "M"},
            {"Live TV player", "Up, Down"},
            {"Live TV player", "Left, Right"},
            {"Live TV player", "Q"},
        };
        for (const auto& [group, keys] : expected)
            QVERIFY2(has(group, keys), qPrintable(group + QStringLiteral(": ") + keys));

        ScreenFixture f;
        auto* base = f.show(new QWidget);
        AboutDialog* about = AboutDialog::present(base);
        auto* button = about->findChild<QPushButton*>(QStringLiteral("shortcutsButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Keyboard shortcuts"));
        button->click();
        auto* dialog = about->findChild<ShortcutsDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Keyboard shortcuts"));
        QStringList shown;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            shown << label->text();
        for (const ShortcutsDialog::Entry& e : entries) {
            QVERIFY2(shown.contains(e.keys), qPrintable(e.keys));
            QVERIFY2(shown.contains(e.action), qPrintable(e.action));
        }
        // a second request brings the open dialog forward
        QCOMPARE(ShortcutsDialog::present(base), dialog);
        about->reject();
    }

    // "Continue Watching" and "My List" show on Home only while they hold titles, below
    // the carousel and above the catalogue's rows, newest first; a card comes off by its
    // close mark or Delete; a series opens at the episode last watched.
    void homeListRows()
    {
        ScreenFixture f;
        f.goOffline();
        const QList<Movie> titles = f.madeUpMovies(3, QStringLiteral("Mine"), 500); // the third is a series
        WatchLists* lists = WatchLists::instance();
        QVERIFY(lists->continueWatching().isEmpty());
        auto* home = f.show(new HomeScreen, QSize(900, 650));
        QVERIFY(f.activateWindow());
        QVERIFY(!home->continueSection()->isVisibleTo(home));
        QVERIFY(!home->myListSection()->isVisibleTo(home));

        lists->recordWatched(titles[0], std::nullopt, std::nullopt);
        lists->recordWatched(titles[2], 2, 5);
        QVERIFY(home->continueSection()->isVisibleTo(home));
        QVERIFY(!home->myListSection()->isVisibleTo(home));
        QCOMPARE(home->continueRow()->movies(), (QList<Movie>{titles[2], titles[0]}));
        lists->setInMyList(titles[1], true);
        QVERIFY(home->myListSection()->isVisibleTo(home));
        QCOMPARE(home->myListRow()->movies(), QList<Movie>{titles[1]});
        // placed between the carousel and the brand row
        auto* content = home->scrollArea()->widget();
        QTRY_VERIFY(topOf(home->continueSection(), content) < topOf(home->myListSection(), content));
        QVERIFY(topOf(home->heroCarousel(), content) < topOf(home->continueSection(), content));
        QVERIFY(topOf(home->myListSection(), content)
                < topOf(content->findChild<QWidget*>(QStringLiteral("brandRow")), content));

        // the close mark of the film's card takes it off
        CardListView* row = home->continueRow();
        QTest::mouseMove(row->viewport(), row->cellRect(1).center().toPoint());
        QTest::mouseClick(row->viewport(), Qt::LeftButton, {}, row->removeMarkRect(1).center().toPoint());
        QCOMPARE(row->movies(), QList<Movie>{titles[2]});
        QVERIFY(f.navigator()->depth() == 1);

        // Enter on the series opens its page at season 2, episode 5
        FocusNavigation::focusFromKeyboard(row, row->focusRectGlobal());
        press(Qt::Key_Return);
        auto* details = qobject_cast<DetailsScreen*>(f.navigator()->top());
        QVERIFY(details);
        QCOMPARE(details->movie(), titles[2]);
        QCOMPARE(details->selectedSeason(), 2);
        QCOMPARE(details->selectedEpisode(), 5);
        QVERIFY(ScreenFixture::waitUntilLoaded(details));
        f.navigator()->pop();

        // Delete takes the last one off: the row goes
        QTRY_VERIFY(f.navigator()->depth() == 1);
        row->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Delete);
        QVERIFY(lists->continueWatching().isEmpty());
        QVERIFY(!home->continueSection()->isVisibleTo(home));
        lists->setInMyList(titles[1], false);
        QVERIFY(!home->myListSection()->isVisibleTo(home));
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
