// The viewer's favourite and recent live channels: adding and removing, the recent list
// (newest first, each channel once, at most 12) and the stored form, which survives
// damaged entries.
#include "models/channel_picks.h"

#include <QTest>

namespace {
// The aggregate is filled by position, so a reordered IPTVChannel field would land values in the
// wrong place. Only name and address vary here; the group, the empty third field and the missing
// licence are the same for each channel built.
IPTVChannel channel(const QString& name, const QString& url)
{
    return IPTVChannel{name, url, QString(), QStringLiteral("News"), false, std::nullopt};
}
// Keeps the order and any duplicates of the keys, so one list comparison checks content, order and
// uniqueness together.
QStringList namesOf(const QList<ChannelPicks::Key>& keys)
{
    QStringList out;
    for (const ChannelPicks::Key& k : keys)
        out << k.name;
    return out;
}
} // namespace

class TestChannelPicks : public QObject {
    Q_OBJECT

private slots:
    // toggleFavourite returns the new state, not success: true when the channel was added, false
    // when the call took it out.
    void favourites()
    {
        ChannelPicks picks;
        const IPTVChannel a = channel("A", "https://s/a.m3u8");
        const IPTVChannel sameAddressOtherName = channel("A2", "https://s/a.m3u8");
        QVERIFY(picks.toggleFavourite(a));
        QVERIFY(picks.isFavourite(a));
        QVERIFY(!picks.isFavourite(sameAddressOtherName)); // known by address and name
        QVERIFY(picks.toggleFavourite(sameAddressOtherName));
        // Favourites are kept oldest first, the reverse of the recent list.
        QCOMPARE(namesOf(picks.favourites()), (QStringList{"A", "A2"}));
        QVERIFY(!picks.toggleFavourite(a));
        QCOMPARE(namesOf(picks.favourites()), QStringList{"A2"});
    }

    // Past the limit, a favourite added takes the place of the oldest and says which; a
    // longer stored list keeps its newest.
    void favouritesLimit()
    {
        ChannelPicks picks;
        // Fills the list to exactly the limit. The optional is new in each pass, so every
        // addition, the one that fills the last place included, is shown to drop nothing.
        for (int i = 0; i < ChannelPicks::kFavouritesLimit; ++i) {
            std::optional<ChannelPicks::Key> dropped;
            QVERIFY(
                picks.toggleFavourite(channel(QString::number(i), QStringLiteral("https://s/%1").arg(i)), &dropped));
            QCOMPARE(dropped, std::nullopt);
        }
        std::optional<ChannelPicks::Key> dropped;
        const IPTVChannel extra = channel("extra", "https://s/extra");
        QVERIFY(picks.toggleFavourite(extra, &dropped));
        // A Key takes the address before the name, while channel() takes the name first. Number 0
        // was added first, so it is the one dropped.
        QCOMPARE(dropped, std::optional<ChannelPicks::Key>(ChannelPicks::Key{"https://s/0", "0"}));
        QCOMPARE(picks.favourites().size(), ChannelPicks::kFavouritesLimit);
        QCOMPARE(picks.favourites().first().name, QStringLiteral("1"));
        QCOMPARE(picks.favourites().last().name, QStringLiteral("extra"));
        QVERIFY(!picks.isFavourite(channel("0", "https://s/0")));
        QVERIFY(picks.isFavourite(channel("1", "https://s/1")) && picks.isFavourite(extra));
        // The wording carries the number 500, so a change of kFavouritesLimit has to be followed
        // here and in the "n599" below.
        QCOMPARE(ChannelPicks::favouritesFullText(*dropped),
                 QStringLiteral("Favourites hold up to 500 channels: \u201C0\u201D, the oldest, was removed."));
        // taken out, and in again: room, nothing dropped
        dropped.reset();
        // Taking one out leaves 499, so adding it again reaches 500 without passing the limit.
        QVERIFY(!picks.toggleFavourite(extra, &dropped));
        QVERIFY(!picks.isFavourite(extra));
        QVERIFY(picks.toggleFavourite(extra, &dropped));
        QCOMPARE(dropped, std::nullopt);

        QList<ChannelPicks::Key> many;
        for (int i = 0; i < ChannelPicks::kFavouritesLimit + 100; ++i)
            many << ChannelPicks::Key{QStringLiteral("u%1").arg(i), QStringLiteral("n%1").arg(i)};
        picks.setFavourites(many);
        QCOMPARE(picks.favourites().size(), ChannelPicks::kFavouritesLimit);
        // Of the 600 entries n0 to n599 the first 100 go, which leaves n100 to n599.
        QCOMPARE(picks.favourites().first().name, QStringLiteral("n100"));
        QCOMPARE(picks.favourites().last().name, QStringLiteral("n599"));
        QVERIFY(picks.isFavourite(IPTVChannel{"n100", "u100", {}, {}, false, std::nullopt}));
        QVERIFY(!picks.isFavourite(IPTVChannel{"n99", "u99", {}, {}, false, std::nullopt}));
    }

    void recent()
    {
        ChannelPicks picks;
        // 14 channels are opened with room for 12, so 1 and 2 fall off the end and 14 stands
        // first.
        for (int i = 1; i <= 14; ++i)
            picks.recordOpened(channel(QString::number(i), QStringLiteral("https://s/%1").arg(i)));
        QCOMPARE(namesOf(picks.recent()),
                 (QStringList{"14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3"}));
        // Opening 5 again moves it to the front instead of adding it: still 12 entries, and 3
        // keeps its place at the end.
        picks.recordOpened(channel("5", "https://s/5"));
        QCOMPARE(namesOf(picks.recent()),
                 (QStringList{"5", "14", "13", "12", "11", "10", "9", "8", "7", "6", "4", "3"}));
    }

    void storedForm_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two") << QByteArray(R"([{"url":"u1","name":"One"},{"url":"u2","name":"Two"}])")
                             << QStringList{"One", "Two"};
        // An entry needs both fields as strings: the first has no name, 7 and null are not
        // objects, and the last has a number for its address. One bad entry does not cost the
        // others.
        QTest::newRow("damaged entries are left out")
            << QByteArray(R"([{"url":"u1"},7,null,{"url":"u2","name":"Two"},{"url":3,"name":"X"}])")
            << QStringList{"Two"};
        QTest::newRow("an entry twice") << QByteArray(R"([{"url":"u","name":"N"},{"url":"u","name":"N"}])")
                                        << QStringList{"N"};
        QTest::newRow("not a list") << QByteArray(R"({"url":"u","name":"N"})") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("[{") << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void storedForm()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        const QList<ChannelPicks::Key> keys = ChannelPicks::decode(text);
        QCOMPARE(namesOf(keys), names);
        // Compares whole keys, addresses included. For the damaged rows it is the keys that were
        // kept which must survive the round trip, not the original text.
        QCOMPARE(ChannelPicks::decode(ChannelPicks::encode(keys)), keys);
    }
};

// A QCoreApplication is enough here. The moc file is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChannelPicks)
#include "test_channel_picks.moc"
