// What a screen reader finds in the painted widgets, through Qt's accessibility API on the
// real widgets: the poster grid and row, the channel grid, the hero carousel, the
// category chips and a brand chip. Each reads as a list (or tab list) of items with the
// cards' own words, the current item is focused and selected, the press action opens it
// as a tap does, and a move of the keyboard's current item is reported as a focus event
// on the item. Under X, where assistive technology can be active as on a desktop.
#include "support/screen_fixture.h"
#include "widgets/accessibility.h"
#include "widgets/brand_chip.h"
#include "widgets/card_list_view.h"
#include "widgets/category_row.h"
#include "widgets/channel_grid_view.h"
#include "widgets/hero_carousel.h"

#include <QAccessible>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The focus events assistive technology was sent: the focused item's name and whether it
// said it was focused, read when the event came.
struct FocusEvent {
    QString name;
    bool focused = false;
};
QList<FocusEvent>& focusEvents()
{
    static QList<FocusEvent> events;
    return events;
}
void recordEvent(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::Focus)
        return;
    if (QAccessibleInterface* iface = event->accessibleInterface())
        focusEvents().append({iface->text(QAccessible::Name), bool(iface->state().focused)});
}

Movie title(const QString& name, const QString& date, double vote, bool isTV)
{
    Movie m;
    m.id = qint64(qHash(name));
    m.title = name;
    m.releaseDate = date;
    m.voteAverage = vote;
    m.isTV = isTV;
    return m;
}

const QList<Movie>& titles()
{
    static const QList<Movie> list{title(QStringLiteral("The Title"), QStringLiteral("2024-03-01"), 7.5, false),
                                   title(QStringLiteral("The Series"), QStringLiteral("2019-11-12"), 8, true),
                                   title(QStringLiteral("Undated"), QString(), 6.04, false)};
    return list;
}

IPTVChannel channel(const QString& name, const QString& group)
{
    IPTVChannel c;
    c.name = name;
    c.group = group;
    c.url = QStringLiteral("http://127.0.0.1:1/") + name + QStringLiteral(".m3u8");
    return c;
}

// One painted widget under test, in a shown window: what its items read, and what was
// opened last (the title or channel name, the chip label).
struct Subject {
    QWidget* before = nullptr; // the focus stop before the widget
    QWidget* widget = nullptr;
    std::function<QString()> opened;
};

Subject make(const QString& kind, ScreenFixture& f)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto last = std::make_shared<QString>();
    Subject s;
    s.before = new QPushButton(QStringLiteral("Before"));
    layout->addWidget(s.before);
    s.opened = [last] { return *last; };
    if (kind == QLatin1String("cardGrid") || kind == QLatin1String("cardRow")) {
        auto* view = new CardListView(kind == QLatin1String("cardGrid") ? CardListView::Mode::Grid
                                                                        : CardListView::Mode::Row);
        view->setMovies(titles());
        view->setSpinnerCells(2); // a page loading: no items for a screen reader
        QObject::connect(view, &CardListView::activated, view, [last](const Movie& m) { *last = m.title; });
        s.widget = view;
    } else if (kind == QLatin1String("channelGrid")) {
        auto* view = new ChannelGridView;
        const QList<IPTVChannel> channels{channel(QStringLiteral("Sports Max"), QStringLiteral("Sports")),
                                          channel(QStringLiteral("News One"), QStringLiteral("News")),
                                          channel(QStringLiteral("Plain"), QString())};
        view->setContent(channels, {2, 1, 0}); // shown in another order than listed
        QObject::connect(view, &ChannelGridView::activated, view, [last](const IPTVChannel& c) { *last = c.name; });
        s.widget = view;
    } else if (kind == QLatin1String("carousel")) {
        auto* carousel = new HeroCarousel;
        carousel->setMovies(titles());
        QObject::connect(carousel, &HeroCarousel::activated, carousel, [last](const Movie& m) { *last = m.title; });
        s.widget = carousel;
    } else {
        auto* row = new CategoryRow;
        row->setLabels({QStringLiteral("All"), QStringLiteral("News"), QStringLiteral("Sports")});
        row->setSelection(QStringLiteral("Sports"));
        QObject::connect(row, &CategoryRow::chipClicked, row, [last](int, const QString& label) { *last = label; });
        s.widget = row;
    }
    layout->addWidget(s.widget);
    layout->addStretch();
    f.show(page, QSize(900, 650));
    return s;
}

// Gives the test window the X input focus (no window manager runs under Xvfb).
bool activate(ScreenFixture& f)
{
    f.window()->activateWindow();
    return QTest::qWaitForWindowActive(f.window());
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // as when a screen reader has connected: the platform's bridge is on, and the
        // events come here
        QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(bridge);
        bridge->setActive(true);
        QAccessible::setActive(true);
        QVERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(recordEvent);
    }
    void cleanupTestCase()
    {
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }
    void init() { focusEvents().clear(); }

    void describes_data()
    {
        QTest::addColumn<Movie>("movie");
        QTest::addColumn<QString>("text");
        QTest::newRow("film") << titles()[0] << "Movie, The Title, 2024, rating 7.5";
        QTest::newRow("series") << titles()[1] << "TV Series, The Series, 2019, rating 8.0";
        QTest::newRow("no date") << titles()[2] << "Movie, Undated, rating 6.0";
    }
    void describes()
    {
        QFETCH(Movie, movie);
        QFETCH(QString, text);
        QCOMPARE(Accessibility::titleText(movie), text);
    }

    // Every painted widget: its role and its items, the state of the current one, the
    // focus event when the keyboard moves on (Right), and the press action on an item.
    void readsItems_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("itemRole");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("opens"); // what pressing item 2 opens
        const QStringList films{"Movie, The Title, 2024, rating 7.5", "TV Series, The Series, 2019, rating 8.0",
                                "Movie, Undated, rating 6.0"};
        QTest::newRow("poster grid") << "cardGrid" << int(QAccessible::List) << int(QAccessible::ListItem) << films
                                     << "Undated";
        QTest::newRow("poster row") << "cardRow" << int(QAccessible::List) << int(QAccessible::ListItem) << films
                                    << "Undated";
        QTest::newRow("channel grid") << "channelGrid" << int(QAccessible::List) << int(QAccessible::ListItem)
                                      << QStringList{"Plain", "News One, News", "Sports Max, Sports"} << "Sports Max";
        QTest::newRow("hero carousel") << "carousel" << int(QAccessible::List) << int(QAccessible::ListItem) << films
                                       << "Undated";
        QTest::newRow("category chips") << "chips" << int(QAccessible::PageTabList) << int(QAccessible::PageTab)
                                        << QStringList{"All", "News", "Sports"} << "Sports";
    }
    void readsItems()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(int, itemRole);
        QFETCH(QStringList, names);
        QFETCH(QString, opens);
        ScreenFixture f;
        const Subject s = make(kind, f);
        QVERIFY(activate(f));
        // reached by the Tab key, as a keyboard user does
        s.before->setFocus();
        QTest::keyClick(s.before, Qt::Key_Tab);
        QVERIFY(s.widget->hasFocus());

        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(s.widget);
        QVERIFY(view && view->isValid());
        QCOMPARE(int(view->role()), role);
        QCOMPARE(view->childCount(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QAccessibleInterface* item = view->child(i);
            QVERIFY(item && item->isValid());
            QCOMPARE(item->text(QAccessible::Name), names[i]);
            QCOMPARE(int(item->role()), itemRole);
            QCOMPARE(item->parent(), view);
            QCOMPARE(view->indexOfChild(item), i);
            QVERIFY(item->state().focusable);
            QCOMPARE(view->child(i), item); // one interface per item
        }
        QVERIFY(!view->child(names.size()));
        // the first item is the current one; the item in view is found at its place
        QAccessibleInterface* first = view->child(0);
        QVERIFY(first->state().focused);
        QCOMPARE(bool(first->state().selected), kind != QLatin1String("chips")); // a chip: selected when chosen
        QCOMPARE(view->focusChild(), first);
        QVERIFY(!view->child(1)->state().focused);
        const QRect r = first->rect();
        QVERIFY(!r.isEmpty());
        QCOMPARE(view->childAt(r.center().x(), r.center().y()), first);

        // the keyboard moves on: a screen reader hears the next item, focused
        focusEvents().clear();
        QTest::keyClick(s.widget, Qt::Key_Right);
        QTRY_VERIFY(!focusEvents().isEmpty() && focusEvents().last().name == names[1]);
        QVERIFY(focusEvents().last().focused);
        QTRY_VERIFY(view->child(1)->state().focused);
        QVERIFY(!first->state().focused);
        QCOMPARE(view->focusChild(), view->child(1));

        // press opens the item as a tap does
        QAccessibleActionInterface* actions = view->child(2)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(s.opened(), opens);
    }

    // A focused card as a screen reader reads it, and the set-focus action moving to it.
    void focusedCard()
    {
        ScreenFixture f;
        const Subject s = make(QStringLiteral("cardGrid"), f);
        auto* grid = static_cast<CardListView*>(s.widget);
        QVERIFY(activate(f));
        s.before->setFocus();
        QTest::keyClick(s.before, Qt::Key_Tab);
        QVERIFY(grid->hasFocus());
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(grid);
        focusEvents().clear();
        view->child(1)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(grid->currentIndex(), 1);
        QCOMPARE(focusEvents().size(), 1);
        QCOMPARE(focusEvents().last().name, QStringLiteral("TV Series, The Series, 2019, rating 8.0"));
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(focusEvents().last().name, QStringLiteral("Movie, The Title, 2024, rating 7.5"));
        const QAccessible::State state = view->focusChild()->state();
        QVERIFY(state.focused && state.selected && state.focusable);
        // no focus, no focused item (but the current one stays selected)
        grid->clearFocus();
        QVERIFY(!view->child(0)->state().focused);
        QVERIFY(view->child(0)->state().selected);
        QVERIFY(!view->focusChild());
        // items that went away are no longer valid
        QAccessibleInterface* last = view->child(2);
        grid->setMovies(titles().mid(0, 2));
        QVERIFY(!last->isValid());
        QCOMPARE(view->childCount(), 2);
    }

    // Chips say which is chosen: the category chips and a brand chip are checkable, checked
    // while selected; pressing a brand chip clicks it.
    void chipsChecked()
    {
        ScreenFixture f;
        const Subject s = make(QStringLiteral("chips"), f);
        auto* row = static_cast<CategoryRow*>(s.widget);
        QAccessibleInterface* chips = QAccessible::queryAccessibleInterface(row);
        QVERIFY(chips->child(2)->state().checkable);
        QVERIFY(chips->child(2)->state().checked);
        QVERIFY(!chips->child(1)->state().checked);
        row->setSelection(QStringLiteral("News"));
        QVERIFY(chips->child(1)->state().checked);
        QVERIFY(!chips->child(2)->state().checked);

        auto* brand = new BrandChip(QStringLiteral("Netflix"), 8, QString(), row->parentWidget());
        brand->show();
        QSignalSpy clicked(brand, &BrandChip::clicked);
        QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(brand);
        QCOMPARE(int(chip->role()), int(QAccessible::Button));
        QCOMPARE(chip->text(QAccessible::Name), QStringLiteral("Netflix"));
        QVERIFY(chip->state().checkable);
        QVERIFY(!chip->state().checked);
        brand->setSelected(true, false);
        QVERIFY(chip->state().checked);
        chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), 1);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
