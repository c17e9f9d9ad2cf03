// What is on, in Live TV, against a guide made with the builder and a clock held still, in
// a time zone half an hour off the hour: the card of a channel with a guide shows its title
// on now and how far it has run (a channel without one shows neither), the focused card's
// now-and-next line and tooltip in local time, the search by the title on now, G and the
// Guide button (not G typed into the search) and Esc; the guide view's geometry, keys,
// wheel, what it paints of a guide of 10,000 channels, its accessible names, and a
// programme's details with Watch playing the channel through the screen's player opener.
#include "guide/programme_guide.h"
#include "screens/guide_screen.h"
#include "screens/iptv_screen.h"
#include "support/screen_fixture.h"
#include "widgets/channel_card.h"
#include "widgets/channel_grid_view.h"
#include "widgets/guide_grid_view.h"
#include "widgets/guide_now.h"
#include "widgets/navigator.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

#include <ctime>

namespace {
// Tuesday 15 December 2026, 18:10 UTC; 14:40 in St. John's (UTC−3:30)
const qint64 kNow = QDateTime(QDate(2026, 12, 15), QTime(18, 10), QTimeZone::utc()).toSecsSinceEpoch();
qint64 g_now = kNow;
qint64 heldClock()
{
    return g_now;
}

qint64 utc(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch();
}

GuideProgramme programme(qint64 start, qint64 stop, const QString& title)
{
    GuideProgramme p;
    p.start = start;
    p.stop = stop;
    p.title = title;
    return p;
}

// Two channels: "News One" (matched by name) and "Sport Two" (matched as "Sport Two HD").
std::shared_ptr<const ProgrammeGuide> smallGuide()
{
    ProgrammeGuideBuilder b(kNow);
    b.addChannel(QStringLiteral("news.one"), {QStringLiteral("News One")}, QString());
    b.addChannel(QStringLiteral("sport.two"), {QStringLiteral("Sport Two")}, QString());
    b.addProgramme(QStringLiteral("news.one"), programme(utc(17, 0), utc(18, 0), QStringLiteral("Early News")));
    GuideProgramme evening = programme(utc(18, 0), utc(18, 30), QStringLiteral("Evening News"));
    evening.subTitle = QStringLiteral("The day in an hour");
    evening.episode = QStringLiteral("S02E14");
    evening.category = QStringLiteral("News");
    evening.description = QStringLiteral("The stories of the day, and the weather.");
    b.addProgramme(QStringLiteral("news.one"), evening);
    b.addProgramme(QStringLiteral("news.one"), programme(utc(18, 30), utc(19, 30), QStringLiteral("Weather Hour")));
    b.addProgramme(QStringLiteral("news.one"), programme(utc(19, 30), utc(21, 0), QStringLiteral("Late Film")));
    b.addProgramme(QStringLiteral("sport.two"), programme(utc(17, 30), utc(18, 45), QStringLiteral("Match Day")));
    b.addProgramme(QStringLiteral("sport.two"), programme(utc(18, 45), utc(20, 0), QStringLiteral("Highlights")));
    return b.build();
}

// `channels` guide channels "c<i>", each with a programme every half hour from six hours
// before now to a day after.
std::shared_ptr<const ProgrammeGuide> largeGuide(int channels)
{
    ProgrammeGuideBuilder b(kNow);
    const qint64 from = utc(12, 0);
    for (int c = 0; c < channels; ++c) {
        const QString id = QStringLiteral("c%1").arg(c);
        b.addChannel(id, {QStringLiteral("Channel %1").arg(c)}, QString());
        for (int i = 0; i < 60; ++i)
            b.addProgramme(id, programme(from + i * 1800, from + (i + 1) * 1800, QStringLiteral("Show %1").arg(i % 7)));
    }
    return b.build();
}

IPTVChannel channel(const QString& name, const QString& group)
{
    return IPTVChannel{
        name,      QStringLiteral("https://cdn.example/") + QString(name).remove(QLatin1Char(' ')) + ".m3u8",
        QString(), group,
        false,     std::nullopt};
}

const QList<IPTVChannel> kList = {channel("News One", "News"), channel("Sport Two HD", "Sports"),
                                  channel("Cooking", "Food")};

QByteArray playlist(const QList<IPTVChannel>& channels)
{
    QJsonArray entries;
    for (const IPTVChannel& c : channels)
        entries.append(
            QJsonObject{{QStringLiteral("Title"), c.name},
                        {QStringLiteral("Poster"), c.logo},
                        {QStringLiteral("SubCategory"), c.group},
                        {QStringLiteral("Servers"), QJsonArray{QJsonObject{{QStringLiteral("url"), c.url}}}}});
    const QJsonObject top{
        {QStringLiteral("Categories"), QJsonArray{QJsonObject{{QStringLiteral("Entries"), entries}}}}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

QStringList namesOf(const QList<IPTVChannel>& channels)
{
    QStringList out;
    for (const IPTVChannel& c : channels)
        out << c.name;
    return out;
}

// A short local time as the viewer's locale writes it.
QString local(int hour, int minute)
{
    return QLocale().toString(QTime(hour, minute), QLocale::ShortFormat);
}

int cellOf(IPTVScreen* screen, const QString& name)
{
    const ChannelGridView* grid = screen->grid();
    for (int i = 0; i < grid->count(); ++i)
        if (grid->channelAt(i).name == name)
            return i;
    return -1;
}

// The card in `cell` as the grid shows it, against the same card painted alone: equal
// inside (the glow of the neighbours lies outside).
bool cardLooksLike(IPTVScreen* screen, int cell, const ChannelCard::OnNow* onNow)
{
    ChannelGridView* grid = screen->grid();
    const QRectF r = grid->cellRect(cell);
    const QImage shown = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.fill(Theme::background);
    {
        QPainter p(&expected);
        ChannelCard::paint(p, r, grid->channelAt(cell), false, grid->isHighlighted(cell), onNow);
    }
    const QRect inside = r.toAlignedRect().adjusted(4, 4, -4, -4);
    return shown.copy(inside) == expected.copy(inside);
}
} // namespace

class TestLiveGuide : public QObject {
    Q_OBJECT

    static IPTVScreen* openWith(ScreenFixture& f, const QList<IPTVChannel>& channels,
                                std::shared_ptr<const ProgrammeGuide> guide)
    {
        f.server.route("/dralven.json", CannedReply::json(playlist(channels)));
        auto* screen = f.show(new IPTVScreen, QSize(1000, 700));
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 20000))
            return nullptr;
        screen->setGuide(std::move(guide));
        if (!QTest::qWaitFor([&] { return screen->guideMatch().size() == screen->channels().size(); }, 20000))
            return nullptr;
        return screen;
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/St_Johns");
        tzset();
        GuideNow::setClock(heldClock);
        // the locale's short time without seconds (the C locale's has them)
        QLocale::setDefault(QLocale::c());
        QCOMPARE(GuideNow::timeText(kNow), QStringLiteral("14:40"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(GuideNow::timeText(kNow), QStringLiteral("2:40 PM"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(GuideNow::timeText(kNow), QStringLiteral("14:40"));
    }
    void init() { g_now = kNow; }
    void cleanup() { IPTVScreen::setPlayerOpener({}); }
    void cleanupTestCase() { GuideNow::setClock(nullptr); }

    // A card shows its channel's programme on and how far it has run, found through the
    // guide's match to the list; a channel the guide does not know shows neither. The line
    // below the grid and the tooltip tell the focused (pointed) card's now and next, in
    // local time.
    void cardsShowWhatIsOn()
    {
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kList, smallGuide());
        QVERIFY(screen);
        QCOMPARE(screen->guideMatch(), (QList<int>{0, 1, -1}));
        QVERIFY(screen->guideButton()->isVisible());

        // the cards: the title on now, the part run (10 of 30 minutes; 40 of 75)
        const ChannelCard::OnNow news{QStringLiteral("Evening News"), 1.0 / 3};
        const ChannelCard::OnNow sport{QStringLiteral("Match Day"), 40.0 / 75};
        QVERIFY(cardLooksLike(screen, cellOf(screen, "News One"), &news));
        QVERIFY(cardLooksLike(screen, cellOf(screen, "Sport Two HD"), &sport));
        QVERIFY(cardLooksLike(screen, cellOf(screen, "Cooking"), nullptr));
        // the painting differs with another title or another progress (the check is not blind)
        const ChannelCard::OnNow other{QStringLiteral("Evening News"), 0.9};
        QVERIFY(!cardLooksLike(screen, cellOf(screen, "News One"), &other));
        QVERIFY(!cardLooksLike(screen, cellOf(screen, "News One"), nullptr));

        // the line below the grid follows the current card
        QCOMPARE(screen->grid()->currentCell(), 0);
        QVERIFY(screen->nowNextLabel()->isVisible());
        const QString newsLine = QStringLiteral("Now: Evening News until %1 · Next: Weather Hour").arg(local(15, 0));
        QCOMPARE(screen->nowNextLabel()->text(), newsLine);
        screen->grid()->setCurrentCell(1);
        QCOMPARE(screen->nowNextLabel()->text(),
                 QStringLiteral("Now: Match Day until %1 · Next: Highlights").arg(local(15, 15)));
        screen->grid()->setCurrentCell(2);
        QCOMPARE(screen->nowNextLabel()->text(), QString());

        // the tooltip of a card tells the same
        QWidget* viewport = screen->grid()->viewport();
        const QPoint onNews = screen->grid()->cellRect(0).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, onNews, viewport->mapToGlobal(onNews));
        QApplication::sendEvent(viewport, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), newsLine);
        QToolTip::hideText();

        // nothing on yet: when the next one starts
        g_now = utc(16, 0);
        screen->grid()->setCurrentCell(0);
        QCOMPARE(screen->nowNextText(0), QStringLiteral("Next: Early News at %1").arg(local(13, 30)));
    }

    // The search finds a channel by its title on now as well as by its name, within the
    // category chosen; the channels it finds keep the list's order.
    void searchFindsTheTitleOnNow_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("title of one") << "evening" << QStringList{"News One"};
        QTest::newRow("title, other case") << "MATCH d" << QStringList{"Sport Two HD"};
        QTest::newRow("a title and a name") << "ng" << QStringList{"News One", "Cooking"};
        QTest::newRow("a name only") << "cook" << QStringList{"Cooking"};
        QTest::newRow("a title not on now") << "weather" << QStringList{};
    }
    void searchFindsTheTitleOnNow()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kList, smallGuide());
        QVERIFY(screen);
        // typed a letter at a time (a longer text narrows the shorter one's result)
        for (int i = 1; i <= query.size(); ++i)
            screen->searchField()->setText(query.left(i));
        QCOMPARE(namesOf(screen->visibleChannels()), expected);
        // and at once
        screen->searchField()->clear();
        screen->searchField()->setText(query);
        QCOMPARE(namesOf(screen->visibleChannels()), expected);
    }

    // G opens the guide of the channels in view that have one (not when typed into the
    // search field, and not twice); Esc closes it and the keyboard is back on the grid.
    // The Guide button opens it too. The key is listed among the shortcuts.
    void guideOpensWithGAndClosesWithEsc()
    {
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kList, smallGuide());
        QVERIFY(screen);
        QVERIFY(f.activateWindow());
        Navigator* nav = f.navigator();

        screen->searchField()->setFocus();
        QTest::keyClick(screen->searchField(), Qt::Key_G);
        QCOMPARE(screen->searchField()->text(), QStringLiteral("g"));
        QCOMPARE(nav->depth(), 1);
        screen->searchField()->clear();

        screen->grid()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen->grid(), Qt::Key_G);
        QCOMPARE(nav->depth(), 2);
        auto* guide = qobject_cast<GuideScreen*>(nav->top());
        QVERIFY(guide);
        QCOMPARE(namesOf(QList<IPTVChannel>{guide->view()->channelAt(0), guide->view()->channelAt(1)}),
                 (QStringList{"News One", "Sport Two HD"}));
        QCOMPARE(guide->view()->rowCount(), 2);
        QTRY_VERIFY(guide->view()->hasFocus());
        QTest::keyClick(guide->view(), Qt::Key_G); // on the guide, G is no key
        QCOMPARE(nav->depth(), 2);

        QPointer<GuideScreen> closing(guide);
        QTest::keyClick(guide->view(), Qt::Key_Escape);
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(closing.isNull());
        QVERIFY(screen->grid()->hasFocus());

        // opened on the focused card's channel, with its programme on in view
        screen->grid()->setCurrentCell(1);
        QTest::mouseClick(screen->guideButton(), Qt::LeftButton);
        QCOMPARE(nav->depth(), 2);
        guide = qobject_cast<GuideScreen*>(nav->top());
        QVERIFY(guide);
        QCOMPARE(guide->view()->currentRow(), 1);
        QCOMPARE(guide->view()->guide()->title(1, guide->view()->currentProgramme()), QStringLiteral("Match Day"));
        QVERIFY(guide->view()->programmeArea().contains(guide->view()->rowRect(1).adjusted(0, 0, -1, -1).bottomLeft()
                                                        + QPointF(GuideGridView::kChannelColumn, 0)));
        QCOMPARE(guide->view()->leftTime(), utc(18, 0));
        nav->pop();

        const QList<ShortcutsDialog::Entry> entries = ShortcutsDialog::entries();
        QVERIFY(std::any_of(entries.begin(), entries.end(), [](const ShortcutsDialog::Entry& e) {
            return e.group == QLatin1String("Live TV channels") && e.keys == QLatin1String("G");
        }));
    }

    // A programme opened in the guide shows its details in local time; Watch plays its
    // channel through the screen's player opener (and counts it among the recent ones).
    void watchFromTheGuidePlaysTheChannel()
    {
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kList, smallGuide());
        QVERIFY(screen);
        QList<IPTVChannel> opened;
        IPTVScreen::setPlayerOpener([&](QWidget*, const IPTVChannel& c, bool) { opened << c; });
        QVERIFY(f.activateWindow());
        screen->grid()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen->grid(), Qt::Key_G);
        auto* guide = qobject_cast<GuideScreen*>(f.navigator()->top());
        QVERIFY(guide);
        GuideGridView* view = guide->view();
        QCOMPARE(view->currentRow(), 0);
        QCOMPARE(view->guide()->title(view->guideChannelAt(0), view->currentProgramme()),
                 QStringLiteral("Evening News"));

        QTest::keyClick(view, Qt::Key_Return);
        QPointer<ProgrammeDetails> details = guide->details();
        QVERIFY(details);
        QTRY_VERIFY(details->isVisible());
        QCOMPARE(
            details->texts(),
            (QStringList{QStringLiteral("News One · Tuesday 15 December, %1 – %2").arg(local(14, 30), local(15, 0)),
                         "Evening News", "The day in an hour", "S02E14 · News",
                         "The stories of the day, and the weather."}));
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(details->watchButton(), Qt::LeftButton);
        QCOMPARE(opened, QList<IPTVChannel>{kList[0]});
        QTRY_VERIFY(details.isNull());

        // a click on a programme of the other channel opens its details; Esc closes them
        const QRectF match = view->programmeRect(1, 0);
        const QPoint inView(qMax(match.left(), view->programmeArea().left()) + 20, match.center().y());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inView);
        details = guide->details();
        QVERIFY(details);
        QCOMPARE(details->texts().value(1), QStringLiteral("Match Day"));
        QCOMPARE(view->currentRow(), 1);
        // the dialog is the active window, as when the viewer opens it
        QApplication::setActiveWindow(details);
        QVERIFY(QTest::qWaitForWindowActive(details));
        QTest::keyClick(details, Qt::Key_Escape);
        QTRY_VERIFY(details.isNull());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(f.navigator()->top(), guide);
        QTRY_VERIFY(!screen->isSavingPicks()); // the recent channels are written before the world goes
    }

    // Where a programme is drawn: from its start to its stop at kPixelsPerMinute, in its
    // channel's row; the view opens with now's half hour at the left edge of the programmes.
    void guideGeometry_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("scrolledDown");
        QTest::addColumn<QRectF>("expected");
        const qreal left = GuideGridView::kChannelColumn;
        const qreal top = GuideGridView::kRulerHeight;
        const qreal minute = GuideGridView::kPixelsPerMinute;
        const qreal row = GuideGridView::kRowHeight;
        QTest::newRow("on now, from the left edge") << 0 << 1 << 0 << QRectF(left, top, 30 * minute, row);
        QTest::newRow("next") << 0 << 2 << 0 << QRectF(left + 30 * minute, top, 60 * minute, row);
        QTest::newRow("before the edge") << 0 << 0 << 0 << QRectF(left - 60 * minute, top, 60 * minute, row);
        QTest::newRow("second row") << 1 << 0 << 0 << QRectF(left - 30 * minute, top + row, 75 * minute, row);
        QTest::newRow("scrolled") << 1 << 1 << 10 << QRectF(left + 45 * minute, top + row - 10, 75 * minute, row);
    }
    void guideGeometry()
    {
        QFETCH(int, row);
        QFETCH(int, index);
        QFETCH(int, scrolledDown);
        QFETCH(QRectF, expected);
        ScreenFixture f;
        GuideGridView* view = f.show(new GuideGridView, QSize(1000, 120));
        view->setContent(smallGuide(), {kList[0], kList[1]}, {0, 1});
        QCOMPARE(view->leftTime(), utc(18, 0));
        view->verticalScrollBar()->setValue(scrolledDown);
        QCOMPARE(view->programmeRect(row, index), expected);
        QCOMPARE(view->programmeAt(expected.center().toPoint() + QPoint(int(expected.width() / 4), 0)),
                 (std::pair<int, int>{view->programmeArea().contains(expected.center()) ? row : -1,
                                      view->programmeArea().contains(expected.center()) ? index : -1}));
        QCOMPARE(view->xOfTime(kNow), GuideGridView::kChannelColumn + 10 * GuideGridView::kPixelsPerMinute);
    }

    // The now pill is kept whole: with the now line at the left edge of the times (the view
    // opens on the half hour that holds now) it shows as wide as in the middle.
    void nowPillWhole()
    {
        const auto accentInRuler = [](qint64 now) {
            g_now = now;
            ScreenFixture f;
            GuideGridView* view = f.show(new GuideGridView, QSize(1000, 120));
            view->setContent(smallGuide(), {kList[0], kList[1]}, {0, 1});
            const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int y = int(shown.height() * GuideGridView::kRulerHeight / 2 / view->viewport()->height());
            int count = 0;
            for (int x = 0; x < shown.width(); ++x)
                count += QColor(shown.pixel(x, y)) == Theme::accent ? 1 : 0;
            return count;
        };
        const int middle = accentInRuler(kNow);
        const int atTheEdge = accentInRuler(utc(18, 0) + 20);
        g_now = kNow;
        QVERIFY(middle > 20);
        QVERIFY2(std::abs(atTheEdge - middle) <= 2, qPrintable(QStringLiteral("%1 / %2").arg(atTheEdge).arg(middle)));
    }

    // The keys move the current programme: Left/Right along the channel, Up/Down across the
    // channels at the time reached, Page Up/Down by a page, Home back to now.
    void guideKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("start") << "" << 0 << "Evening News";
        QTest::newRow("right") << "R" << 0 << "Weather Hour";
        QTest::newRow("right right left") << "RRL" << 0 << "Weather Hour";
        QTest::newRow("left") << "L" << 0 << "Early News";
        QTest::newRow("left at the first") << "LL" << 0 << "Early News";
        QTest::newRow("right past the last") << "RRRR" << 0 << "Late Film";
        QTest::newRow("down keeps now") << "D" << 1 << "Match Day";
        QTest::newRow("down at 18:30") << "RD" << 1 << "Match Day";
        QTest::newRow("down at 19:30") << "RRD" << 1 << "Highlights";
        QTest::newRow("down up") << "DU" << 0 << "Evening News";
        QTest::newRow("up at the top") << "U" << 0 << "Evening News";
        QTest::newRow("down at the bottom") << "DD" << 1 << "Match Day";
        QTest::newRow("page down") << "N" << 1 << "Match Day";
        QTest::newRow("page down up") << "NP" << 0 << "Evening News";
        QTest::newRow("home") << "RRH" << 0 << "Evening News";
        QTest::newRow("home in the other row") << "RRDH" << 1 << "Match Day";
    }
    void guideKeys()
    {
        QFETCH(QString, keys);
        QFETCH(int, row);
        QFETCH(QString, title);
        ScreenFixture f;
        GuideGridView* view = f.show(new GuideGridView, QSize(1000, 300));
        view->setContent(smallGuide(), {kList[0], kList[1]}, {0, 1});
        const QHash<QChar, Qt::Key> key = {{'L', Qt::Key_Left}, {'R', Qt::Key_Right},    {'U', Qt::Key_Up},
                                           {'D', Qt::Key_Down}, {'N', Qt::Key_PageDown}, {'P', Qt::Key_PageUp},
                                           {'H', Qt::Key_Home}};
        for (QChar k : keys)
            QTest::keyClick(view, key.value(k));
        QCOMPARE(view->currentRow(), row);
        QCOMPARE(view->guide()->title(view->guideChannelAt(row), view->currentProgramme()), title);
        // the current programme is in view
        QVERIFY(view->programmeRect(row, view->currentProgramme()).intersects(view->programmeArea()));
        if (keys.endsWith('H'))
            QCOMPARE(view->leftTime(), utc(18, 0));
    }

    // A guide of 10,000 channels: a paint draws the blocks in view only, wherever the view
    // is; the wheel moves across channels, and with Shift (or sideways) in time.
    void guidePaintsOnlyWhatIsInView()
    {
        ScreenFixture f;
        GuideGridView* view = f.show(new GuideGridView, QSize(1000, 600));
        const int count = 10000;
        QList<IPTVChannel> channels;
        QList<int> rows;
        for (int i = 0; i < count; ++i) {
            channels << channel(QStringLiteral("Channel %1").arg(i), QStringLiteral("All"));
            rows << i;
        }
        view->setContent(largeGuide(count), channels, rows);
        // the blocks that overlap the area: the half hours from its left edge to its right
        const auto expectedBlocks = [view] {
            const auto [first, last] = view->visibleRows();
            const qint64 left = view->leftTime();
            const qint64 right = view->timeAtX(view->programmeArea().right()) + 1;
            const qint64 halfHours = (right + 1799) / 1800 - left / 1800;
            return (last - first + 1) * int(halfHours);
        };
        view->viewport()->grab();
        const auto [first, last] = view->visibleRows();
        QCOMPARE(first, 0);
        QCOMPARE(last, int(view->programmeArea().height() - 1) / GuideGridView::kRowHeight);
        QCOMPARE(view->paintedBlocks(), expectedBlocks());
        QVERIFY(view->paintedBlocks() < 100);

        view->setCurrent(7000);
        view->viewport()->grab();
        const auto [first2, last2] = view->visibleRows();
        QVERIFY(first2 <= 7000 && 7000 <= last2);
        QCOMPARE(view->paintedBlocks(), expectedBlocks());

        // the wheel: down a row and a half a notch; Shift or sideways: a quarter of an hour
        const int down = view->verticalScrollBar()->value();
        ScreenFixture::wheel(view->viewport(), QPoint(500, 300), QPoint(0, -120));
        QCOMPARE(view->verticalScrollBar()->value(), down + GuideGridView::kRowHeight * 3 / 2);
        const qint64 leftTime = view->leftTime();
        QWheelEvent shifted(QPointF(500, 300), view->viewport()->mapToGlobal(QPointF(500, 300)), QPoint(),
                            QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &shifted);
        QCOMPARE(view->leftTime(), leftTime + 15 * 60);
        ScreenFixture::wheel(view->viewport(), QPoint(500, 300), QPoint(120, 0));
        QCOMPARE(view->leftTime(), leftTime);
        view->viewport()->grab();
        QCOMPARE(view->paintedBlocks(), expectedBlocks());
        QCOMPARE(view->verticalScrollBar()->value(), down + GuideGridView::kRowHeight * 3 / 2);
    }

    // Assistive technology reads each channel of the guide with its programme at the
    // current time, and moves with the current programme.
    void guideAccessibleNames()
    {
        ScreenFixture f;
        GuideGridView* view = f.show(new GuideGridView, QSize(1000, 300));
        view->setContent(smallGuide(), {kList[0], kList[1], kList[2]}, {0, 1, -1});
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        QCOMPARE(list->child(0)->text(QAccessible::Name),
                 QStringLiteral("News One, Evening News, %1 – %2").arg(local(14, 30), local(15, 0)));
        QCOMPARE(list->child(1)->text(QAccessible::Name),
                 QStringLiteral("Sport Two HD, Match Day, %1 – %2").arg(local(14, 0), local(15, 15)));
        QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("Cooking, no programme information"));
        QVERIFY(list->child(0)->state().selected);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(list->child(1)->text(QAccessible::Name),
                 QStringLiteral("Sport Two HD, Match Day, %1 – %2").arg(local(14, 0), local(15, 15)));
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(list->child(1)->text(QAccessible::Name),
                 QStringLiteral("Sport Two HD, Highlights, %1 – %2").arg(local(15, 15), local(16, 30)));
        // the set-focus action makes a row current
        auto* action = list->child(1)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(view->currentRow(), 1);
        QVERIFY(list->child(1)->state().selected);
    }
};

QTEST_MAIN(TestLiveGuide)
#include "test_live_guide.moc"
