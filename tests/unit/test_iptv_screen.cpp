// The Live TV screen against a loopback playlist server and a real preferences store:
// the first frame, the category chips and their order, the filter (category and name),
// the offline paths with the window-wide notice and the stored copy, Retry, the logos
// (asked only for cards that have one, fitted without cropping), the keyboard, opening
// a channel and coming back to the grid as it was, the grid's geometry, and a screen
// closed while its playlist is on the way.
#include "models/channel_picks.h"
#include "models/live_player_choice.h"
#include "platform/image_loader.h"
#include "platform/preferences.h"
#include "screens/iptv_screen.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "widgets/category_row.h"
#include "widgets/channel_card.h"
#include "widgets/channel_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/shortcuts_dialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {
IPTVChannel channel(const QString& name, const QString& group, const QString& url = QString(),
                    const QString& logo = QString(), bool drm = false, std::optional<QString> license = std::nullopt)
{
    return IPTVChannel{
        name, url.isEmpty() ? QStringLiteral("https://cdn.example/") + name + QStringLiteral(".m3u8") : url,
        logo, group,
        drm,  license};
}

// The playlist the service reads, holding `channels` (one entry, one server each).
QByteArray playlist(const QList<IPTVChannel>& channels)
{
    QJsonArray entries;
    for (const IPTVChannel& c : channels) {
        QJsonObject server{{QStringLiteral("url"), c.url}, {QStringLiteral("drm"), c.isDrm}};
        if (c.license)
            server.insert(QStringLiteral("license"), *c.license);
        entries.append(QJsonObject{{QStringLiteral("Title"), c.name},
                                   {QStringLiteral("Poster"), c.logo},
                                   {QStringLiteral("SubCategory"), c.group},
                                   {QStringLiteral("Servers"), QJsonArray{server}}});
    }
    const QJsonObject top{
        {QStringLiteral("Categories"), QJsonArray{QJsonObject{{QStringLiteral("Entries"), entries}}}}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// The text of a stored playlist copy: each channel's own JSON, joined by commas inside one array.
// An empty list gives "[]". The offline tests place it under "iptv_cache" before a screen reads
// it.
QString storedText(const QList<IPTVChannel>& channels)
{
    QByteArray text = "[";
    for (int i = 0; i < channels.size(); ++i)
        text += (i ? "," : "") + channels[i].toJsonText();
    return QString::fromUtf8(text + "]");
}

QStringList namesOf(const QList<IPTVChannel>& channels)
{
    QStringList out;
    for (const IPTVChannel& c : channels)
        out << c.name;
    return out;
}

QStringList labelsOf(IPTVScreen* screen)
{
    return screen->categoryRow()->labels();
}

// Labels of the selected chips, from left to right. It returns a list because more than one chip
// can be selected at once, as happens when a group is itself called "All".
QStringList selectedOf(IPTVScreen* screen)
{
    QStringList out;
    const CategoryRow* row = screen->categoryRow();
    for (int i = 0; i < row->count(); ++i)
        if (row->isSelected(i))
            out << row->labels().at(i);
    return out;
}

// Index of the nth chip with this label, counted from 0, or -1 when there are not that many. `nth`
// goes down only on a matching label, because && skips its right side otherwise. With All,
// Favourites, Favourites, News and nth = 1, the match at index 1 lowers nth to 0 and index 2 is
// returned.
int chipIndex(IPTVScreen* screen, const QString& label, int nth = 0)
{
    const QStringList labels = screen->categoryRow()->labels();
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i] == label && nth-- == 0)
            return i;
    return -1;
}

// Taps the chip as the viewer would (scrolled into view first).
void tapChip(IPTVScreen* screen, const QString& label, int nth = 0)
{
    CategoryRow* row = screen->categoryRow();
    const int index = chipIndex(screen, label, nth);
    // On failure QVERIFY2 records the failure and returns from this helper alone, so the helper
    // has to return void and the calling test runs on to its own next check.
    QVERIFY2(index >= 0, qPrintable(label));
    const QRect r = row->chipRect(index).toAlignedRect();
    // The three steps up lead from the row to the strip's content widget, then to the viewport
    // that QScrollArea puts around it, then to the scroll area itself. Another widget between them
    // would make the cast give null, which the next check catches.
    auto* strip = qobject_cast<QScrollArea*>(row->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(strip);
    strip->ensureWidgetVisible(row, 0, 0);
    // ensureVisible works in the coordinates of the scrolled content, so the chip's centre is
    // mapped there first. The margin of half the chip's width plus 4 brings the whole chip into
    // view. The click below uses the row's own coordinates, which scrolling does not change.
    const QPoint inContent = row->mapTo(strip->widget(), r.center());
    strip->ensureVisible(inContent.x(), inContent.y(), r.width() / 2 + 4, 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, r.center());
}

// Reads the picks from the preferences store rather than from a screen, so it shows what was
// really saved. A key with no value is decoded as empty text. The store is asked again at each
// call, so QTRY_COMPARE can poll this function until a save has landed.
QList<ChannelPicks::Key> storedKeys(const char* key)
{
    Preferences* prefs = runTask(Preferences::getInstance());
    return ChannelPicks::decode(prefs->getString(QLatin1String(key)).value_or(QString()).toUtf8());
}

QStringList namesOfKeys(const QList<ChannelPicks::Key>& keys)
{
    QStringList out;
    for (const ChannelPicks::Key& k : keys)
        out << k.name;
    return out;
}

const QList<IPTVChannel> kFilterList = {
    channel("BBC News", "News"),      channel("ESPN", "Sports"),         channel("Sky Sports News", "Sports"),
    channel("Espresso Live", "News"), channel("espn classic", "Sports"), channel("Local news", "news"),
    channel("Sports Desk", "news"),
};

struct Opened {
    QWidget* from;
    IPTVChannel channel;
    bool useShaka;
};

// A page pushed where a player would be, answering the mouse as the players do: its
// double click would turn full screen on. It counts what reaches it.
class PlayerStandIn : public QWidget {
public:
    int presses = 0;
    int doubleClicks = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// The pixels of `area` in `shot` that are drawn light (the star's outline is white; the
// tile, its frame and glow are dark or green).
int lightPixels(const QImage& shot, const QRectF& area)
{
    int n = 0;
    const QRect r = area.toAlignedRect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += qMin(c.red(), qMin(c.green(), c.blue())) > 100;
        }
    return n;
}

QList<IPTVChannel> numbered(int count, const QString& group = QStringLiteral("News"))
{
    QList<IPTVChannel> list;
    for (int i = 0; i < count; ++i)
        list << channel(QStringLiteral("Ch %1").arg(i), group);
    return list;
}
} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// be done at global scope.
Q_DECLARE_METATYPE(IPTVScreen::Body)

class TestIPTVScreen : public QObject {
    Q_OBJECT

    // Serves `channels` as the playlist and shows a new screen; waits until they show.
    static IPTVScreen* openWith(ScreenFixture& f, const QList<IPTVChannel>& channels, QSize size = QSize(900, 650))
    {
        // The route has to be in place before the screen is shown, since the screen starts loading
        // by itself and would otherwise meet a server that has no playlist.
        f.server.route("/dralven.json", CannedReply::json(playlist(channels)));
        auto* screen = f.show(new IPTVScreen, size);
        // A screen still loading after 20 seconds is reported as null. Callers therefore check the
        // result with QVERIFY before they touch it.
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 20000))
            return nullptr;
        return screen;
    }

private slots:
    // Qt Test runs this after each test function and data row, also after a failed one. The opener
    // is static and may hold references to a test's local variables, so it must not last into the
    // next test.
    void cleanup() { IPTVScreen::setPlayerOpener({}); }

    // Holding the server's answer freezes the screen in its loading state, so the spinner, the
    // lone "All" chip and the empty notice area can be checked without racing the reply. Only
    // after the release may the grid appear.
    void firstFrame()
    {
        ScreenFixture f;
        f.server.route("/dralven.json", CannedReply::json(playlist(kFilterList)));
        f.server.hold("/dralven.json");
        auto* screen = f.show(new IPTVScreen);
        QVERIFY(screen->isLoading());
        QCOMPARE(screen->shownBody(), IPTVScreen::Body::Spinner);
        QCOMPARE(labelsOf(screen), QStringList{"All"});
        QCOMPARE(selectedOf(screen), QStringList{"All"});
        QCOMPARE(screen->categories(), QStringList{"All"});
        QCOMPARE(screen->searchField()->placeholderText(), QStringLiteral("Search channels..."));
        QVERIFY(Notice::ofWindow(screen).isEmpty());
        QVERIFY(!Notice::current(screen));
        // The request has now reached the server and is waiting there, so the spinner check that
        // follows covers a load in progress and not one that has yet to begin.
        QTRY_COMPARE(f.server.heldCount("/dralven.json"), 1);
        QCOMPARE(screen->shownBody(), IPTVScreen::Body::Spinner);
        f.server.release("/dralven.json");
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->shownBody(), IPTVScreen::Body::Grid);
        QCOMPARE(screen->channels(), kFilterList);
        QCOMPARE(screen->visibleChannels(), kFilterList);
        QVERIFY(Notice::ofWindow(screen).isEmpty());
    }

    void chipOrder_data()
    {
        QTest::addColumn<QStringList>("groups"); // in playlist order, one channel each
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("News, Sports, news")
            << QStringList{"Sports", "news", "News", "Sports"} << QStringList{"All", "News", "Sports", "news"};
        QTest::newRow("upper case before lower case")
            << QStringList{"abc", "Zed", "Ábc", "123"} << QStringList{"All", "123", "Zed", "abc", "Ábc"};
        QTest::newRow("a group named All") << QStringList{"Movies", "All"} << QStringList{"All", "All", "Movies"};
        QTest::newRow("distinct by exact text")
            << QStringList{"Kids", "Kids ", "kids", "Kids"} << QStringList{"All", "Kids", "Kids ", "kids"};
    }
    void chipOrder()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, chips);
        ScreenFixture f;
        QList<IPTVChannel> list;
        for (int i = 0; i < groups.size(); ++i)
            list << channel(QStringLiteral("Channel %1").arg(i), groups[i]);
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QCOMPARE(screen->categories(), chips);
        QCOMPARE(labelsOf(screen), chips);
        QCOMPARE(selectedOf(screen).size(), int(chips.count("All")));
    }

    // A group literally named "All": its chip and the first chip are one selection, and
    // either shows every channel.
    void groupNamedAll()
    {
        ScreenFixture f;
        const QList<IPTVChannel> list = {channel("Film One", "Movies"), channel("Odd One", "All"),
                                         channel("Film Two", "Movies")};
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QCOMPARE(selectedOf(screen), (QStringList{"All", "All"}));
        tapChip(screen, "Movies");
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Film One", "Film Two"}));
        QCOMPARE(selectedOf(screen), QStringList{"Movies"});
        // The second "All" chip is the one made by the group. Tapping it brings back all three
        // channels and not just "Odd One", so that group cannot be viewed on its own.
        tapChip(screen, "All", 1);
        QCOMPARE(selectedOf(screen), (QStringList{"All", "All"}));
        QCOMPARE(screen->visibleChannels(), list);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("All, nothing typed") << "All"
                                            << "" << namesOf(kFilterList);
        QTest::newRow("All, news in any case") << "All"
                                               << "NEWS" << QStringList{"BBC News", "Sky Sports News", "Local news"};
        QTest::newRow("a trailing space takes part") << "All"
                                                     << "news " << QStringList{};
        QTest::newRow("a leading space takes part")
            << "All"
            << " news" << QStringList{"BBC News", "Sky Sports News", "Local news"};
        QTest::newRow("Sports and ESP") << "Sports"
                                        << "ESP" << QStringList{"ESPN", "espn classic"};
        QTest::newRow("Sports alone") << "Sports"
                                      << "" << QStringList{"ESPN", "Sky Sports News", "espn classic"};
        QTest::newRow("News is not news") << "News"
                                          << "" << QStringList{"BBC News", "Espresso Live"};
        QTest::newRow("news is not News") << "news"
                                          << "" << QStringList{"Local news", "Sports Desk"};
        QTest::newRow("only the name is searched") << "news"
                                                   << "sports" << QStringList{"Sports Desk"};
        QTest::newRow("no name matches") << "Sports"
                                         << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, category);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kFilterList);
        QVERIFY(screen);
        if (category != QLatin1String("All"))
            tapChip(screen, category);
        QTest::keyClicks(screen->searchField(), query);
        QCOMPARE(screen->selectedCategory(), category);
        QCOMPARE(namesOf(screen->visibleChannels()), shown);
        QCOMPARE(screen->grid()->count(), int(shown.size()));
        QCOMPARE(screen->shownBody(), shown.isEmpty() ? IPTVScreen::Body::NoMatch : IPTVScreen::Body::Grid);
        // clearing the text brings the category's whole list back
        screen->searchField()->clear();
        QCOMPARE(screen->shownBody(), IPTVScreen::Body::Grid);
    }

    // Typing on narrows what was shown; erasing, or another category, looks at every
    // channel again.
    void typingAndErasing()
    {
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kFilterList);
        QVERIFY(screen);
        const auto shown = [&] { return namesOf(screen->visibleChannels()); };
        QTest::keyClicks(screen->searchField(), "e");
        // All seven names contain an "e", so the first letter removes nothing and the next ones
        // narrow the full list.
        QCOMPARE(shown(), (QStringList{"BBC News", "ESPN", "Sky Sports News", "Espresso Live", "espn classic",
                                       "Local news", "Sports Desk"}));
        QTest::keyClicks(screen->searchField(), "sp");
        QCOMPARE(shown(), (QStringList{"ESPN", "Espresso Live", "espn classic"}));
        QTest::keyClicks(screen->searchField(), "n");
        QCOMPARE(shown(), (QStringList{"ESPN", "espn classic"}));
        QTest::keyClick(screen->searchField(), Qt::Key_Backspace);
        QTest::keyClick(screen->searchField(), Qt::Key_Backspace);
        // Two erasures turn "espn" into "es". "Sports Desk" matches that through "Desk" but was
        // dropped at "esp", so it can only return if the search starts from all channels again and
        // not from the last result.
        QCOMPARE(shown(), (QStringList{"ESPN", "Espresso Live", "espn classic", "Sports Desk"}));
        tapChip(screen, "News");
        QCOMPARE(shown(), QStringList{"Espresso Live"});
        tapChip(screen, "All");
        QCOMPARE(shown(), (QStringList{"ESPN", "Espresso Live", "espn classic", "Sports Desk"}));
        // The text grows from "es" to "esp" right after a change of category, so narrowing has to
        // start from the list of the category now selected.
        QTest::keyClicks(screen->searchField(), "p");
        QCOMPARE(shown(), (QStringList{"ESPN", "Espresso Live", "espn classic"}));
        // a text that is not a continuation of the last one
        screen->searchField()->setText(QStringLiteral("desk"));
        // "desk" replaces "esp" in one step. The previous result did not hold "Sports Desk", so
        // narrowing that result would wrongly give an empty list.
        QCOMPARE(shown(), QStringList{"Sports Desk"});
        screen->searchField()->setText(QStringLiteral("s d"));
        QCOMPARE(shown(), QStringList{"Sports Desk"});
        // no name holds it; "BBC News" and "ESPN" would, run together
        screen->searchField()->setText(QStringLiteral("se"));
        QCOMPARE(shown(), QStringList{});
    }

    void tappingTheSelectedChipChangesNothing()
    {
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kFilterList);
        QVERIFY(screen);
        // Created after the load, so the count covers only what the taps cause. A tap on the
        // selected chip must not emit the signal, which is why the count stays at 0 and later at
        // 1.
        QSignalSpy filtered(screen, &IPTVScreen::filtered);
        tapChip(screen, "All");
        QCOMPARE(filtered.count(), 0);
        tapChip(screen, "Sports");
        QCOMPARE(filtered.count(), 1);
        const QList<IPTVChannel> shown = screen->visibleChannels();
        tapChip(screen, "Sports");
        QCOMPARE(filtered.count(), 1);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Sports"));
        QCOMPARE(selectedOf(screen), QStringList{"Sports"});
        QCOMPARE(screen->visibleChannels(), shown);
    }

    // Offline at start: the notice shows over the window while another tab is in view,
    // then the stored copy (or, without one, "No channels found" with Retry).
    void offline_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("with a stored copy") << true;
        QTest::newRow("without a stored copy") << false;
    }
    void offline()
    {
        QFETCH(bool, stored);
        ScreenFixture f;
        f.goOffline();
        // The second channel has its DRM flag set, so the comparison further down also shows that
        // the flag survives being written as stored text and read back.
        const QList<IPTVChannel> cached = {channel("Cached One", "News"), channel("Cached Two", "Kids", {}, {}, true)};
        if (stored)
            f.storeCacheText(QStringLiteral("iptv_cache"), storedText(cached));
        // The screen is put on the second page, so it loads while hidden. The notice therefore has
        // to be placed over the window and not inside the screen.
        auto* tabs = new QStackedWidget;
        auto* otherTab = new QWidget;
        tabs->addWidget(otherTab);
        auto* screen = new IPTVScreen;
        tabs->addWidget(screen);
        f.show(tabs);
        QVERIFY(!screen->isVisible());
        QTRY_VERIFY(!Notice::ofWindow(screen).isEmpty());
        Notice* notice = Notice::ofWindow(screen).first();
        QCOMPARE(notice->text(), QStringLiteral("No internet connection detected on Desktop."));
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isPersistent());
        QTRY_VERIFY(!screen->isLoading());
        // The load has ended, but the notice stays up for its own time. Finishing the load must
        // not take it down.
        QVERIFY(notice->isVisible());
        QCOMPARE(screen->channels(), stored ? cached : QList<IPTVChannel>());
        // While offline the screen must not even try the server; the channels can only have come
        // from the stored copy.
        QVERIFY(f.server.requestsTo("/dralven.json").isEmpty());
        tabs->setCurrentWidget(screen);
        if (stored) {
            QCOMPARE(screen->shownBody(), IPTVScreen::Body::Grid);
            QCOMPARE(labelsOf(screen), (QStringList{"All", "Kids", "News"}));
        } else {
            QCOMPARE(screen->shownBody(), IPTVScreen::Body::NoChannels);
            QVERIFY(screen->retryButton()->isVisible());
        }
        // The notice is not persistent and has to leave by itself. The limit is raised to 8
        // seconds because the plain QTRY macros give up after 5.
        QTRY_VERIFY_WITH_TIMEOUT(Notice::ofWindow(screen).isEmpty(), 8000);
    }

    void retryOnline()
    {
        ScreenFixture f;
        // A server error with no stored copy leaves the screen without channels, although the
        // machine is online. That is the starting point for Retry.
        f.server.route("/dralven.json", CannedReply::json("{}", 500));
        auto* screen = f.show(new IPTVScreen);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->shownBody(), IPTVScreen::Body::NoChannels);
        QVERIFY(screen->retryButton()->isVisible());

        f.server.route("/dralven.json", CannedReply::json(playlist(kFilterList)));
        auto* body = screen->findChild<QStackedWidget*>(QStringLiteral("body"));
        // Both spies are set up after the failed load, so they count only what Retry does.
        QSignalSpy shows(body, &QStackedWidget::currentChanged);
        QSignalSpy shown(screen, &IPTVScreen::channelsShown);
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shows.count(), 2);
        // The index of the page in the stack is compared with the Body value, so the pages have to
        // be added in the order of the enum.
        QCOMPARE(shows.at(0).at(0).toInt(), int(IPTVScreen::Body::Spinner));
        QCOMPARE(shows.at(1).at(0).toInt(), int(IPTVScreen::Body::Grid));
        QCOMPARE(screen->channels(), kFilterList);
        // One request for the failed load and one for Retry. A hidden automatic retry would raise
        // the number.
        QCOMPARE(f.server.requestsTo("/dralven.json").size(), 2);
        QVERIFY(Notice::ofWindow(screen).isEmpty());
    }

    // Offline, Retry shows the notice again and the stored copy, with no spinner.
    void retryOffline()
    {
        ScreenFixture f;
        f.goOffline();
        auto* screen = f.show(new IPTVScreen);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->shownBody(), IPTVScreen::Body::NoChannels);
        QTRY_VERIFY(!Notice::ofWindow(screen).isEmpty());
        // The first notice is dismissed and waited out before Retry is pressed, so the single
        // notice found afterwards must come from Retry. The guarded pointer turns null if the
        // notice is deleted.
        QPointer<Notice> first = Notice::ofWindow(screen).first();
        first->dismiss();
        QTRY_VERIFY(Notice::ofWindow(screen).isEmpty());

        // The copy is stored only after the first load found nothing, so its channels can appear
        // only if Retry reads the store again.
        const QList<IPTVChannel> cached = {channel("Stored Later", "News")};
        f.storeCacheText(QStringLiteral("iptv_cache"), storedText(cached));
        auto* body = screen->findChild<QStackedWidget*>(QStringLiteral("body"));
        QSignalSpy shows(body, &QStackedWidget::currentChanged);
        QSignalSpy shown(screen, &IPTVScreen::channelsShown);
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(Notice::ofWindow(screen).size(), 1);
        QCOMPARE(Notice::ofWindow(screen).first()->text(), IPTVScreen::offlineNotice);
        QCOMPARE(shows.count(), 1); // straight to the grid
        QCOMPARE(shows.at(0).at(0).toInt(), int(IPTVScreen::Body::Grid));
        QCOMPARE(screen->channels(), cached);
    }

    // A card with a logo asks for it once and draws it fitted inside 60 pixels of height
    // without cropping; a card without one asks for nothing and shows the TV icon.
    void logos()
    {
        ScreenFixture f;
        CannedReply wide;
        wide.body = FixtureServer::pictureBytes(QSize(200, 100), QColor(255, 0, 0), "PNG");
        wide.contentType = "image/png";
        f.server.route("/logos/wide.png", wide);
        const QList<IPTVChannel> list = {channel("With Logo", "News", {}, f.server.url("/logos/wide.png")),
                                         channel("Without Logo", "News"), channel("Also Without", "News")};
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        ChannelGridView* grid = screen->grid();
        QSignalSpy arrived(ImageLoader::instance(), &ImageLoader::finished);
        // Forces the cards to be painted now, so that the visible card with a logo has asked for
        // it before the wait begins.
        grid->viewport()->repaint();
        QTRY_VERIFY(!arrived.isEmpty());
        QCOMPARE(arrived.first().first().toString(), f.server.url("/logos/wide.png"));
        const QImage shot = grid->viewport()->grab().toImage();
        QStringList paths;
        for (const RecordedRequest& r : f.server.requests())
            paths << r.path;
        // The exact list of requests proves three things at once: the playlist was fetched once,
        // the logo was fetched once despite several paints, and the two cards without a logo asked
        // for nothing.
        QCOMPARE(paths, (QStringList{"/dralven.json", "/logos/wide.png"}));

        // 900 wide: 5 columns of 164; the logo box is 140 x 60, the 2:1 logo 120 x 60
        QCOMPARE(grid->columnCount(), 5);
        // A pixel counts as red when red clearly outweighs the other two channels. Exact equality
        // would fail where scaling or smoothing blends the logo with the card.
        const auto isRed = [&](QPointF at) {
            const QColor c = shot.pixelColor(at.toPoint());
            return c.red() > 100 && c.red() - qMax(c.green(), c.blue()) > 80;
        };
        const QRectF first = grid->cellRect(0);
        // The logo is centred 6 pixels above the middle of the cell.
        const QPointF centre(first.center().x(), first.center().y() - 6);
        QVERIFY(isRed(centre));
        // The fitted logo reaches 60 pixels to each side and 30 up and down, so points at 56 and
        // 27 must be red. Points at 64 are outside the logo but still inside the box, which
        // reaches 70. A logo enlarged to fill the box would colour them and fail the check.
        QVERIFY(isRed(centre + QPointF(-56, 0)) && isRed(centre + QPointF(56, 0)));
        QVERIFY(isRed(centre + QPointF(0, -27)) && isRed(centre + QPointF(0, 27)));
        QVERIFY(!isRed(centre + QPointF(-64, 0)) && !isRed(centre + QPointF(64, 0)));
        const QRectF second = grid->cellRect(1);
        QVERIFY(!isRed(QPointF(second.center().x(), second.center().y() - 6)));
    }

    void badge_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("badge");
        // The badge depends on the text of the url in any case: an .mpd address has it, and so
        // does "dash" in the path or the query, even when the file is an m3u8.
        QTest::newRow("mpd") << "https://cdn/x.mpd" << true;
        QTest::newRow("MPD upper case") << "https://cdn/X.MPD" << true;
        QTest::newRow("dash in the path of an m3u8") << "https://cdn/dash/live.m3u8" << true;
        QTest::newRow("DASH in the query") << "https://cdn/x?type=DASH" << true;
        QTest::newRow("plain m3u8") << "https://cdn/live.m3u8" << false;
        QTest::newRow("rtmp") << "rtmp://cdn/app" << false;
    }
    void badge()
    {
        QFETCH(QString, url);
        QFETCH(bool, badge);
        // The rule is a static function of the channel, so it is checked without a screen or a
        // server.
        QCOMPARE(ChannelCard::showsDashBadge(channel("C", "G", url)), badge);
    }

    // Every way of opening a card hands the channel and the player choice to the opener;
    // closing the player shows the grid as it was left.
    void openingChannels()
    {
        ScreenFixture f;
        QList<IPTVChannel> list = {
            channel("Plain HLS", "Sports", "https://cdn.example/live/a.m3u8"),
            channel("Dash Manifest", "Sports", "https://cdn.example/Live/b.MPD"),
            channel("Keyed HLS", "Sports", "https://cdn.example/c.m3u8", {}, false, QStringLiteral("k1:k2")),
            channel("Rtmp Feed", "Sports", "rtmp://live.example/app/d"),
        };
        // Sixty more channels make the grid taller than the window, which the scrolling checks
        // below need. With the four above and "Other" the list has 65 entries.
        for (int i = 0; i < 60; ++i)
            list << channel(QStringLiteral("Sports %1").arg(i), "Sports");
        list << channel("Other", "News");
        QList<Opened> opened;
        // Stands in for the player: it notes the call and pushes an empty page, so that popping it
        // plays the part of closing the player. The list it fills belongs to this test, and
        // cleanup() removes the opener afterwards.
        IPTVScreen::setPlayerOpener([&](QWidget* from, const IPTVChannel& c, bool useShaka) {
            opened << Opened{from, c, useShaka};
            Navigator::of(from)->push(new QWidget);
        });
        IPTVScreen* screen = openWith(f, list, QSize(700, 500));
        QVERIFY(screen);
        // Keyboard focus is given only within an active window, and the Tab checks below read
        // QApplication::focusWidget().
        QVERIFY(f.activateWindow());
        ChannelGridView* grid = screen->grid();

        // a click
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center().toPoint());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].from, screen);
        QCOMPARE(opened[0].channel, list[0]);
        QVERIFY(!opened[0].useShaka);
        QCOMPARE(f.navigator()->depth(), 2);
        f.navigator()->pop();

        // the keyboard: Tab from the field to the chips, then to the grid
        screen->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        CategoryRow* row = screen->categoryRow();
        QCOMPARE(QApplication::focusWidget(), row);
        QVERIFY(row->showsFocusRing());
        QCOMPARE(row->focusIndex(), chipIndex(screen, "All"));
        // the channel opened above is offered under "Recent", right after "All"
        QCOMPARE(labelsOf(screen), (QStringList{"All", "Recent", "News", "Sports"}));
        // From "All" at index 0, two steps pass "Recent" and reach "News" at index 2. The arrows
        // move the focus ring; the Return key is what selects the chip.
        QTest::keyClick(row, Qt::Key_Right);
        QTest::keyClick(row, Qt::Key_Right);
        QCOMPARE(row->focusIndex(), chipIndex(screen, "News"));
        QTest::keyClick(row, Qt::Key_Return); // chosen from the keyboard
        QCOMPARE(screen->selectedCategory(), QStringLiteral("News"));
        // Going back to "All" matters for what follows: the grid must hold the whole list again,
        // so that cell numbers match the indexes of `list`.
        QTest::keyClick(row, Qt::Key_Home);
        QTest::keyClick(row, Qt::Key_Space);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("All"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QVERIFY(grid->showsFocusRing());
        QCOMPARE(grid->currentCell(), 0);
        const std::pair<int, bool> keys[] = {{Qt::Key_Right, true}, {Qt::Key_Right, false}, {Qt::Key_Right, false}};
        // The expected player choice for channels 1 to 3: the .MPD address uses Shaka, the m3u8
        // does so because it has a license, and the rtmp address does not. The plain m3u8 opened
        // by the click earlier did not either.
        const bool expected[] = {true, true, false};
        const Qt::Key open[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(grid, Qt::Key(keys[i].first));
            QCOMPARE(grid->currentCell(), i + 1);
            QTest::keyClick(grid, open[i]);
            // The earlier click is already in the list, so the first key press makes two entries,
            // the next three, then four.
            QCOMPARE(opened.size(), i + 2);
            QCOMPARE(opened.last().channel, list[i + 1]);
            QCOMPARE(opened.last().useShaka, expected[i]);
            QCOMPARE(opened.last().channel.url, list[i + 1].url); // as stored, not lower-cased
            f.navigator()->pop();
            grid->setFocus(Qt::TabFocusReason);
        }
        // Down moves a row, End to the last cell, scrolling it into view
        const int columns = grid->columnCount();
        QTest::keyClick(grid, Qt::Key_Down);
        // The loop ended on cell 3, and one row down is the same column, so the index grows by
        // exactly one row's worth of cells.
        QCOMPARE(grid->currentCell(), 3 + columns);
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(grid->currentCell(), int(list.size()) - 1);
        QVERIFY(grid->scrollPosition() > 0);
        QVERIFY(grid->viewport()->rect().contains(grid->cellRect(grid->currentCell()).toAlignedRect()));

        // narrowed and scrolled: a player opened and closed leaves all of it as it was
        tapChip(screen, "Sports");
        QTest::keyClicks(screen->searchField(), "sports 1");
        const QList<IPTVChannel> shown = screen->visibleChannels();
        QCOMPARE(shown.size(), 11); // Sports 1, 10 to 19
        grid->setScrollPosition(grid->verticalScrollBar()->maximum());
        const int position = grid->scrollPosition();
        QVERIFY(position > 0);
        // The second value of visibleRange() is the index of the last visible cell itself, not one
        // past it, so it can be used directly for both the cell and the channel.
        const int last = grid->visibleRange().second;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(last).center().toPoint());
        QCOMPARE(opened.last().channel, shown[last]);
        QVERIFY(!screen->isVisible());
        f.navigator()->pop();
        QVERIFY(screen->isVisible());
        // The scroll position, text, category and list must all be as before. Opening the channel
        // also changes the recent picks, so this shows that such a change does not rebuild the
        // grid in view.
        QCOMPARE(grid->scrollPosition(), position);
        QCOMPARE(screen->searchField()->text(), QStringLiteral("sports 1"));
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Sports"));
        QCOMPARE(screen->visibleChannels(), shown);
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // The star and the card's menu pin a channel to "Favourites", a chip right after
    // "All"; the favourites are stored and come back with the next screen, also while
    // their channel is missing from the playlist.
    void favourites()
    {
        ScreenFixture f;
        const QList<IPTVChannel> list = {channel("Alpha", "News"), channel("Bravo", "Sports"),
                                         channel("Charlie", "News"), channel("Favourites", "Favourites")};
        // a favourite of an earlier playlist, no longer in this one
        const QString gone = QStringLiteral("[{\"url\":\"https://cdn.example/Gone.m3u8\",\"name\":\"Gone\"}]");
        // Stored before the screen is made, because the screen reads its picks when it starts.
        f.storeCacheText(QStringLiteral("iptv_favourites"), gone);
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        // The picks are read separately from the playlist, so the end of loading does not mean
        // they have arrived.
        QTRY_COMPARE(screen->picks().favourites().size(), 1);
        // The one "Favourites" chip here is the playlist's own group. The stored favourite "Gone"
        // has no channel in the list, so the special chip has nothing to show and is left out,
        // hence the count of 0.
        QCOMPARE(labelsOf(screen), (QStringList{"All", "Favourites", "News", "Sports"}));
        QCOMPARE(screen->categoryRow()->specialCount(), 0);
        ChannelGridView* grid = screen->grid();

        // the star of Bravo's card
        QSignalSpy saved(screen, &IPTVScreen::picksSaved);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          ChannelCard::starRect(grid->cellRect(1)).center().toPoint());
        QVERIFY(screen->isFavourite(list[1]));
        // The first "Favourites" is now the special chip and the second is the group, which is why
        // later taps use 0 and 1 to tell them apart.
        QCOMPARE(labelsOf(screen), (QStringList{"All", "Favourites", "Favourites", "News", "Sports"}));
        QCOMPARE(screen->categoryRow()->specialCount(), 1);
        // the card's menu: Charlie too
        grid->setCurrentCell(2);
        grid->setFocus();
        // A menu asked for by keyboard goes to the grid and has no position, so the current cell,
        // set to 2 above, decides the channel. A menu asked for by mouse goes to the viewport with
        // a point inside the cell.
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(), grid->mapToGlobal(QPoint()));
        QApplication::sendEvent(grid, &byKey);
        QPointer<QMenu> menu = screen->channelMenu();
        QVERIFY(menu);
        auto* pin = menu->findChild<QAction*>(QStringLiteral("favouriteAction"));
        QCOMPARE(pin->text(), QStringLiteral("Add to Favourites"));
        // Triggering the action from code does not close the open menu, so it is closed by hand.
        pin->trigger();
        menu->close();
        QVERIFY(screen->isFavourite(list[2]));

        // the chip shows them in list order; the group called "Favourites" is another chip
        tapChip(screen, "Favourites");
        QCOMPARE(screen->selectedPick(), IPTVScreen::Pick::Favourites);
        // Only one of the two chips with this label is selected. Unlike the pair called "All", the
        // special chip and the group are separate selections.
        QCOMPARE(selectedOf(screen), QStringList{"Favourites"});
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Bravo", "Charlie"}));
        QTest::keyClicks(screen->searchField(), "char");
        QCOMPARE(namesOf(screen->visibleChannels()), QStringList{"Charlie"});
        screen->searchField()->clear();
        tapChip(screen, "Favourites", 1);
        QCOMPARE(screen->selectedPick(), IPTVScreen::Pick::None);
        // The group's chip shows the channel whose group is "Favourites", whether or not it is
        // marked as a favourite.
        QCOMPARE(namesOf(screen->visibleChannels()), QStringList{"Favourites"});
        tapChip(screen, "Favourites");

        // removed from the menu while the list is in view: it leaves the grid
        QContextMenuEvent byMouse(QContextMenuEvent::Mouse, grid->cellRect(0).center().toPoint(),
                                  grid->viewport()->mapToGlobal(grid->cellRect(0).center().toPoint()));
        // The special chip is selected again, so cell 0 is Bravo here and not Alpha.
        QApplication::sendEvent(grid->viewport(), &byMouse);
        menu = screen->channelMenu();
        QVERIFY(menu);
        QCOMPARE(menu->findChild<QAction*>(QStringLiteral("favouriteAction"))->text(),
                 QStringLiteral("Remove from Favourites"));
        menu->findChild<QAction*>(QStringLiteral("favouriteAction"))->trigger();
        menu->close();
        QCOMPARE(namesOf(screen->visibleChannels()), QStringList{"Charlie"});

        // stored: the one gone from the playlist is kept
        QTRY_VERIFY(!saved.isEmpty());
        // Bravo was added and then removed, Charlie was added, and "Gone" was there from the
        // start. The order is the order of adding. The save runs in the background, so the store
        // is polled.
        QTRY_COMPARE(namesOfKeys(storedKeys("iptv_favourites")), (QStringList{"Gone", "Charlie"}));

        // the next screen reads them back
        auto* again = new IPTVScreen;
        f.navigator()->push(again);
        QTRY_VERIFY(!again->isLoading());
        QTRY_VERIFY(again->isFavourite(list[2]));
        // Two favourites are known, although only Charlie can be shown from this playlist.
        QCOMPARE(again->picks().favourites().size(), 2);
        QCOMPARE(labelsOf(again), (QStringList{"All", "Favourites", "Favourites", "News", "Sports"}));
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // The channels opened last, newest first, at most 12: a chip after "Favourites".
    void recentChannels()
    {
        ScreenFixture f;
        QList<IPTVChannel> list;
        for (int i = 0; i < 15; ++i)
            list << channel(QStringLiteral("Ch %1").arg(i), "News");
        IPTVScreen::setPlayerOpener([](QWidget*, const IPTVChannel&, bool) {});
        IPTVScreen* screen = openWith(f, list, QSize(1200, 900));
        QVERIFY(screen);
        QTRY_VERIFY(screen->picks().favourites().isEmpty()); // the stored picks were read
        ChannelGridView* grid = screen->grid();
        QCOMPARE(labelsOf(screen), (QStringList{"All", "News"}));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          ChannelCard::starRect(grid->cellRect(0)).center().toPoint());
        for (int i = 0; i < 14; ++i)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(i).center().toPoint());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(5).center().toPoint());
        QCOMPARE(labelsOf(screen), (QStringList{"All", "Favourites", "Recent", "News"}));
        QCOMPARE(namesOf(screen->visibleChannels()), namesOf(list)); // the grid in view stays as it was
        tapChip(screen, "Recent");
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Ch 5", "Ch 13", "Ch 12", "Ch 11", "Ch 10", "Ch 9",
                                                                  "Ch 8", "Ch 7", "Ch 6", "Ch 4", "Ch 3", "Ch 2"}));
        QTRY_COMPARE(storedKeys("iptv_recent").size(), 12);
        QCOMPARE(storedKeys("iptv_recent").first().name, QStringLiteral("Ch 5"));
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // With "Recent" selected, opening a channel puts it first in the list in view, and
    // typing then narrows that list, not the one shown before.
    void recentInViewFollowsOpening()
    {
        ScreenFixture f;
        const QList<IPTVChannel> list = {channel("News One", "News"), channel("Sport One", "Sports"),
                                         channel("News Two", "News"), channel("Sport Two", "Sports")};
        QList<IPTVChannel> opened;
        IPTVScreen::setPlayerOpener([&](QWidget*, const IPTVChannel& c, bool) { opened << c; });
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QTRY_VERIFY(screen->picks().favourites().isEmpty()); // the stored picks were read
        ChannelGridView* grid = screen->grid();
        for (int cell : {0, 1, 2, 3})
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(cell).center().toPoint());
        tapChip(screen, "Recent");
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Sport Two", "News Two", "Sport One", "News One"}));
        QTest::keyClicks(screen->searchField(), "o");
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Sport Two", "News Two", "Sport One", "News One"}));

        // "Sport One" opened from the list in view: first now, in the grid as well
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(2).center().toPoint());
        QCOMPARE(opened.last().name, QStringLiteral("Sport One"));
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Sport One", "Sport Two", "News Two", "News One"}));
        QCOMPARE(grid->channelAt(0).name, QStringLiteral("Sport One"));
        QTest::keyClicks(screen->searchField(), "n");
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"Sport One", "News One"}));
        // and from the card's menu, while narrowed
        QContextMenuEvent byMouse(QContextMenuEvent::Mouse, grid->cellRect(1).center().toPoint(),
                                  grid->viewport()->mapToGlobal(grid->cellRect(1).center().toPoint()));
        QApplication::sendEvent(grid->viewport(), &byMouse);
        QPointer<QMenu> menu = screen->channelMenu();
        QVERIFY(menu);
        menu->actions().first()->trigger(); // Play
        menu->close();
        QCOMPARE(opened.last().name, QStringLiteral("News One"));
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"News One", "Sport One"}));
        QTest::keyClick(screen->searchField(), Qt::Key_Backspace);
        QCOMPARE(namesOf(screen->visibleChannels()), (QStringList{"News One", "Sport One", "Sport Two", "News Two"}));
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // A click anywhere on a card opens its channel; only a click on the star itself,
    // pressed and released there, adds it to the favourites.
    void starOnlyWhereItIs_data()
    {
        QTest::addColumn<QPointF>("press"); // from the card's top-left corner
        QTest::addColumn<QPointF>("release");
        QTest::addColumn<bool>("toggles");
        const QRectF star = ChannelCard::starRect(QRectF(0, 0, 160, 123));
        QTest::newRow("the star's centre") << star.center() << star.center() << true;
        QTest::newRow("just inside the star's corner")
            << star.topLeft() + QPointF(0.5, 0.5) << star.topLeft() + QPointF(0.5, 0.5) << true;
        QTest::newRow("beside the star, top left") << QPointF(4, 4) << QPointF(4, 4) << false;
        QTest::newRow("just outside the star's left edge")
            << QPointF(star.left() - 1, star.center().y()) << QPointF(star.left() - 1, star.center().y()) << false;
        QTest::newRow("just below the star") << QPointF(star.center().x(), star.bottom() + 1.5)
                                             << QPointF(star.center().x(), star.bottom() + 1.5) << false;
        QTest::newRow("just right of the star")
            << QPointF(star.right() + 1.5, star.top() + 2) << QPointF(star.right() + 1.5, star.top() + 2) << false;
        QTest::newRow("the card's centre") << QPointF(80, 60) << QPointF(80, 60) << false;
        QTest::newRow("pressed on the star, released beside it") << star.center() << QPointF(40, 40) << false;
        QTest::newRow("pressed beside the star, released on it") << QPointF(40, 40) << star.center() << false;
    }
    void starOnlyWhereItIs()
    {
        QFETCH(QPointF, press);
        QFETCH(QPointF, release);
        QFETCH(bool, toggles);
        ScreenFixture f;
        const QList<IPTVChannel> list = {channel("Alpha", "News"), channel("Bravo", "News")};
        QList<IPTVChannel> opened;
        IPTVScreen::setPlayerOpener([&](QWidget*, const IPTVChannel& c, bool) { opened << c; });
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QTRY_VERIFY(screen->picks().favourites().isEmpty()); // the stored picks were read
        ChannelGridView* grid = screen->grid();
        const QRectF card = grid->cellRect(1);
        QVERIFY(card.width() >= 160);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, (card.topLeft() + press).toPoint());
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, (card.topLeft() + release).toPoint());
        QCOMPARE(screen->isFavourite(list[1]), toggles);
        QCOMPARE(opened.size(), toggles ? 0 : 1);
        if (!toggles)
            QCOMPARE(opened.first(), list[1]);
        QVERIFY(!screen->isFavourite(list[0]));
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // The star of a card that is no favourite shows while the mouse is over the card and
    // while the card has the keyboard focus; a favourite's star always shows.
    void starShowsOnHoverAndFocus()
    {
        ScreenFixture f;
        const QList<IPTVChannel> list = {channel("Alpha", "News"), channel("Bravo", "News"),
                                         channel("Charlie", "News")};
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QVERIFY(f.activateWindow());
        QTRY_VERIFY(screen->picks().favourites().isEmpty()); // the stored picks were read
        ChannelGridView* grid = screen->grid();
        QWindow* window = f.window()->windowHandle();
        const auto starShown = [&](int cell) {
            return lightPixels(grid->viewport()->grab().toImage(), ChannelCard::starRect(grid->cellRect(cell))) > 10;
        };
        const auto inWindow = [&](QPointF viewportPos) {
            return grid->viewport()->mapTo(f.window(), viewportPos.toPoint());
        };
        // away from every card
        QTest::mouseMove(window, inWindow(QPointF(grid->viewport()->width() - 4, grid->viewport()->height() - 4)));
        QCOMPARE(grid->hoveredCell(), -1);
        QVERIFY(!starShown(0) && !starShown(1) && !starShown(2));
        // over Bravo
        QTest::mouseMove(window, inWindow(grid->cellRect(1).center()));
        QCOMPARE(grid->hoveredCell(), 1);
        QVERIFY(grid->isHighlighted(1));
        QVERIFY(!starShown(0) && starShown(1) && !starShown(2));
        // the keyboard's focus on Charlie, the mouse away again
        QTest::mouseMove(window, inWindow(QPointF(grid->viewport()->width() - 4, grid->viewport()->height() - 4)));
        QCOMPARE(grid->hoveredCell(), -1);
        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentCell(2);
        QVERIFY(grid->showsFocusRing());
        QVERIFY(!starShown(0) && !starShown(1) && starShown(2));
        grid->clearFocus();
        QVERIFY(!starShown(2));
        // a favourite's star, filled, whatever the mouse and the focus
        screen->toggleFavourite(list[0]);
        const QImage shot = grid->viewport()->grab().toImage();
        const QRectF star = ChannelCard::starRect(grid->cellRect(0));
        int amber = 0;
        for (int y = int(star.top()); y < int(star.bottom()); ++y)
            for (int x = int(star.left()); x < int(star.right()); ++x) {
                const QColor c = shot.pixelColor(x, y);
                amber += c.red() > 180 && c.green() > 100 && c.blue() < 90;
            }
        QVERIFY(amber > 20);
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // The keyboard's way to the star and the card's menu, on every platform: F on the
    // focused card, the Menu key and Shift+F10; the shortcuts dialog lists them.
    void keyboardFavouriteAndMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
    void keyboardFavouriteAndMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ScreenFixture f;
        const QList<IPTVChannel> list = {channel("Alpha", "News"), channel("Bravo", "News"),
                                         channel("Charlie", "News")};
        QList<IPTVChannel> opened;
        IPTVScreen::setPlayerOpener([&](QWidget*, const IPTVChannel& c, bool) { opened << c; });
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QVERIFY(f.activateWindow());
        QTRY_VERIFY(screen->picks().favourites().isEmpty()); // the stored picks were read
        ChannelGridView* grid = screen->grid();
        QWindow* window = f.window()->windowHandle();
        screen->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(grid->currentCell(), 1);

        // F: Bravo in, then out again
        QTest::keyClick(window, Qt::Key_F);
        QVERIFY(screen->isFavourite(list[1]));
        QCOMPARE(screen->picks().favourites().size(), 1);
        QTest::keyClick(window, Qt::Key_F);
        QVERIFY(!screen->isFavourite(list[1]));
        QVERIFY(opened.isEmpty());
        // F with Ctrl is not the star's
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!screen->isFavourite(list[1]));

        // the menu of the focused card, by the keys
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QPointer<QMenu> menu = screen->channelMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        auto* pin = menu->findChild<QAction*>(QStringLiteral("favouriteAction"));
        QVERIFY(pin);
        QCOMPARE(pin->text(), QStringLiteral("Add to Favourites"));
        // asked again while it is open: still the one menu
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(), grid->mapToGlobal(QPoint()));
        QApplication::sendEvent(grid, &byKey);
        QCOMPARE(screen->channelMenu(), menu.data());
        pin->trigger();
        QVERIFY(screen->isFavourite(list[1]));
        QVERIFY(opened.isEmpty());
        menu->actions().first()->trigger(); // Play: the focused card's channel
        menu->close();
        QCOMPARE(opened, QList<IPTVChannel>{list[1]});

        // the shortcuts dialog lists them
        const QList<ShortcutsDialog::Entry> entries = ShortcutsDialog::entries();
        const auto listed = [&](const QString& keys) {
            return std::any_of(entries.begin(), entries.end(), [&](const ShortcutsDialog::Entry& e) {
                return e.group == QLatin1String("Live TV channels") && e.keys == keys;
            });
        };
        QVERIFY(listed(QStringLiteral("F")));
        QVERIFY(listed(QStringLiteral("Menu, Shift+F10")));
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // Favourites are capped: one more takes the place of the oldest, and a notice says
    // which; the stored list holds the same.
    void favouritesCap()
    {
        ScreenFixture f;
        QJsonArray stored;
        for (int i = 0; i < ChannelPicks::kFavouritesLimit; ++i)
            stored.append(QJsonObject{{QStringLiteral("url"), QStringLiteral("https://old.example/%1.m3u8").arg(i)},
                                      {QStringLiteral("name"), QStringLiteral("Stored %1").arg(i)}});
        f.storeCacheText(QStringLiteral("iptv_favourites"),
                         QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        const QList<IPTVChannel> list = {channel("Alpha", "News"), channel("Bravo", "News")};
        IPTVScreen* screen = openWith(f, list);
        QVERIFY(screen);
        QTRY_COMPARE(screen->picks().favourites().size(), ChannelPicks::kFavouritesLimit);
        ChannelGridView* grid = screen->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          ChannelCard::starRect(grid->cellRect(0)).center().toPoint());
        QVERIFY(screen->isFavourite(list[0]));
        QCOMPARE(screen->picks().favourites().size(), ChannelPicks::kFavouritesLimit);
        QCOMPARE(screen->picks().favourites().first().name, QStringLiteral("Stored 1"));
        QCOMPARE(screen->picks().favourites().last().name, QStringLiteral("Alpha"));
        Notice* notice = Notice::current(screen);
        QVERIFY(notice);
        QCOMPARE(notice->text(),
                 QStringLiteral("Favourites hold up to 500 channels: \u201CStored 0\u201D, the oldest, was removed."));
        QTRY_COMPARE(storedKeys("iptv_favourites").size(), ChannelPicks::kFavouritesLimit);
        QTRY_COMPARE(storedKeys("iptv_favourites").last().name, QStringLiteral("Alpha"));
        QCOMPARE(storedKeys("iptv_favourites").first().name, QStringLiteral("Stored 1"));
        // taking one out says nothing
        notice->dismiss();
        QTRY_VERIFY(!Notice::current(screen));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          ChannelCard::starRect(grid->cellRect(0)).center().toPoint());
        QVERIFY(!screen->isFavourite(list[0]));
        QVERIFY(!Notice::current(screen));
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    // A double click on a card, as the mouse gives it, opens one player and the player
    // never sees the double click (it would turn full screen on); a later click reaches it.
    void doubleClickOpensOnce_data()
    {
        QTest::addColumn<bool>("throughTheWindow");
        QTest::newRow("through the window") << true;
        QTest::newRow("press, release, double click, release") << false;
    }
    void doubleClickOpensOnce()
    {
        QFETCH(bool, throughTheWindow);
        ScreenFixture f;
        QList<IPTVChannel> opened;
        QPointer<PlayerStandIn> player;
        IPTVScreen::setPlayerOpener([&](QWidget* from, const IPTVChannel& c, bool) {
            opened << c;
            player = new PlayerStandIn;
            Navigator::of(from)->push(player);
        });
        IPTVScreen* screen = openWith(f, numbered(6));
        QVERIFY(screen);
        QVERIFY(f.activateWindow());
        ChannelGridView* grid = screen->grid();
        const QPoint at = grid->cellRect(2).center().toPoint();
        QWindow* window = f.window()->windowHandle();
        const QPoint inWindow = grid->viewport()->mapTo(f.window(), at);
        if (throughTheWindow) {
            QTest::mouseDClick(window, Qt::LeftButton, {}, inWindow);
        } else {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QVERIFY(player);
            // the rest of the double click lands where the mouse is: on the player
            QWidget* under = QApplication::widgetAt(f.window()->mapToGlobal(inWindow));
            QVERIFY(under == player);
            QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(f.window(), inWindow));
            QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(f.window(), inWindow));
        }
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().name, QStringLiteral("Ch 2"));
        QCOMPARE(f.navigator()->depth(), 2);
        QVERIFY(player);
        QCOMPARE(player->doubleClicks, 0);
        QCOMPARE(player->presses, 0);
        QCOMPARE(player->releases, 0);
        QVERIFY(!f.window()->isFullScreen());
        // a click of its own, later, is the player's
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
        QCOMPARE(player->presses, 1);
        QCOMPARE(player->releases, 1);
        QCOMPARE(opened.size(), 1);
        QTRY_VERIFY(!screen->isSavingPicks()); // the picks are written before the world goes
    }

    void gridGeometry_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cellWidth");
        // The rows fit one rule: the number of columns is the width divided by 192, rounded up and
        // at least 1, and the cells share what remains after gaps of 12. For 868 that is 4.52, so
        // 5 columns, and (868 - 4 * 12) / 5 = 164.
        QTest::newRow("nothing") << 0.0 << 1 << 0.0;
        QTest::newRow("narrow") << 100.0 << 1 << 100.0;
        QTest::newRow("one column's worth") << 192.0 << 1 << 192.0;
        // One pixel more than 192 needs a second column, and the cells shrink to (193 - 12) / 2 =
        // 90.5. Cells therefore never grow past a limit; they get narrower when a column is added.
        QTest::newRow("just past one") << 193.0 << 2 << 90.5;
        QTest::newRow("900 window") << 868.0 << 5 << 164.0;
        QTest::newRow("full HD window") << 1888.0 << 10 << 178.0;
    }
    void gridGeometry()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, cellWidth);
        const auto [c, w] = ChannelGridView::gridColumns(width);
        QCOMPARE(c, columns);
        QCOMPARE(w, cellWidth);
    }

    void gridFollowsTheWindow()
    {
        ScreenFixture f;
        IPTVScreen* screen = openWith(f, kFilterList, QSize(420, 600));
        QVERIFY(screen);
        ChannelGridView* grid = screen->grid();
        for (int windowWidth : {420, 900, 1400}) {
            f.window()->resize(windowWidth, 600);
            // The layout follows a resize only after events are handled, so the geometry is read
            // once the grid has taken the new width.
            QTRY_COMPARE(grid->width(), windowWidth);
            const qreal area = grid->viewport()->width() - 2 * ChannelGridView::kSidePadding;
            const auto [columns, cellWidth] = ChannelGridView::gridColumns(area);
            QCOMPARE(grid->columnCount(), columns);
            // The height is the width divided by 1.3, so a cell 164 wide is about 126 high.
            QCOMPARE(grid->cellSize(), QSizeF(cellWidth, cellWidth / 1.3));
            QCOMPARE(grid->cellRect(1).left() - grid->cellRect(0).right(), 12.0);
            // The first cell of the second row. In the widest window there can be more columns
            // than the seven channels, so cellRect() has to work from the index alone, also for
            // cells that hold no channel.
            const QRectF below = grid->cellRect(columns);
            QCOMPARE(below.top() - grid->cellRect(0).bottom(), 12.0);
            // The last column ends exactly where the right padding begins, so the cells and gaps
            // use up the whole width.
            QCOMPARE(grid->cellRect(columns - 1).right(), ChannelGridView::kSidePadding + area);
        }
    }

    // Closed while its playlist is on the way: the answer comes for a screen that is
    // gone and changes nothing (run under AddressSanitizer too).
    void closedMidLoad()
    {
        ScreenFixture f;
        f.server.route("/dralven.json", CannedReply::json(playlist(kFilterList)));
        f.server.hold("/dralven.json");
        // Set up before the load begins, so that every line the load writes is caught.
        LogCapture log;
        auto* base = f.show(new QWidget);
        // The guarded pointer becomes null when the popped screen is deleted, which is how the
        // test knows the screen is really gone before it lets the answer through.
        QPointer<IPTVScreen> screen = new IPTVScreen;
        f.navigator()->push(screen);
        // Waits until the request is held at the server. Closing earlier could end the screen
        // before it had asked for anything, and the late answer would never be tested.
        QTRY_COMPARE(f.server.heldCount("/dralven.json"), 1);
        f.navigator()->pop();
        QTRY_VERIFY(!screen);
        QCOMPARE(f.navigator()->top(), base);
        f.server.release("/dralven.json");
        QVERIFY(f.waitForAnswers("/dralven.json", 1));
        // the service went on without the screen: it stored what it fetched
        Preferences* prefs = runTask(Preferences::getInstance());
        QTRY_VERIFY(prefs->getString(QStringLiteral("iptv_cache")).has_value());
        // Seven is the length of kFilterList. Comparing the whole log also shows that the late
        // answer caused no further message.
        QCOMPARE(log.lines(), QStringList{"Fetched 7 channels from dralven.json"});
    }

    // Closed offline while the stored copy is being read.
    void closedMidDiskRead()
    {
        ScreenFixture f;
        f.goOffline();
        f.storeCacheText(QStringLiteral("iptv_cache"), storedText(kFilterList));
        auto* base = f.show(new QWidget);
        QPointer<IPTVScreen> screen = new IPTVScreen;
        f.navigator()->push(screen);
        // The notice tells that the load has started and found itself offline. It is looked up
        // through `base`, which shares the window with the screen.
        QTRY_VERIFY(!Notice::ofWindow(base).isEmpty());
        f.navigator()->pop();
        QTRY_VERIFY(!screen);
        // The read can outlive the screen. Waiting here lets its result arrive while the test is
        // still running, so touching the deleted screen would show up in this test.
        QVERIFY(ScreenFixture::waitForBackgroundWork());
        QVERIFY(ScreenFixture::waitForBackgroundWork());
    }
};

QTEST_MAIN(TestIPTVScreen)
#include "test_iptv_screen.moc"
