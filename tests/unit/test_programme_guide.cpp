// The programme guide: what the builder keeps (stops filled in, overlaps cut, the window,
// channels declared late or never), interned strings, the look-ups by time, matching to
// playlist channels, and the disk form with damaged copies of it.
#include "guide/programme_guide.h"

#include <QtConcurrent>
#include <QTest>

#include <cstring>

namespace {

// an arbitrary time the guide is read at; rows give times relative to it
constexpr qint64 kReadAt = 1'800'000'000;
// Guide times are whole seconds since 1970, so offsets in the rows are plain multiples of this.
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

// One programme of a test row. The times stay relative until add() shifts them by kReadAt, which
// lets the inputs and the expected text of a row be read side by side.
struct Input {
    QString channel;
    qint64 start; // relative to kReadAt
    qint64 stop;  // relative to kReadAt; kNone: not given
    QString title;
};
// The smallest qint64 rather than -1 or 0, since rows use zero and negative offsets as real times;
// -1 here would mean one second before kReadAt.
constexpr qint64 kNone = std::numeric_limits<qint64>::min();

// Takes absolute times, unlike Input, and sets nothing but start, stop and title; callers fill in
// the other fields when they need them.
GuideProgramme programme(qint64 start, qint64 stop, const QString& title)
{
    GuideProgramme p;
    p.start = start;
    p.stop = stop;
    p.title = title;
    return p;
}

// Shifts a row to absolute time and turns kNone into -1, which the builder takes as no stop. {"a",
// kHour, kNone, "y"} is handed over as start 1'800'003'600, stop -1. A stop before the start is
// passed on as it is, so that the builder has to deal with it.
void add(ProgrammeGuideBuilder& b, const Input& in)
{
    b.addProgramme(in.channel, programme(kReadAt + in.start, in.stop == kNone ? -1 : kReadAt + in.stop, in.title));
}

// "channel title start stop" per kept programme, times relative to kReadAt in seconds
QStringList describe(const ProgrammeGuide& g)
{
    QStringList out;
    // Walks channels by index and then programmes by index, so a comparison with an expected list
    // also checks the order of both.
    for (int c = 0; c < g.channelCount(); ++c) {
        for (int i = 0; i < g.programmeCount(c); ++i)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(g.channelId(c), g.title(c, i))
                       .arg(g.start(c, i) - kReadAt)
                       .arg(g.stop(c, i) - kReadAt);
    }
    return out;
}

// Expected counterpart of a describe() line. The two format strings must stay the same, or rows
// fail on text alone.
QString row(const QString& channel, const QString& title, qint64 start, qint64 stop)
{
    return QStringLiteral("%1 %2 %3 %4").arg(channel, title).arg(start).arg(stop);
}

IPTVChannel playlistChannel(const QString& name, const QString& tvgId = {}, const QString& tvgName = {})
{
    // The braces fill the fields by position, so this line depends on the order of the members of
    // IPTVChannel; the two tvg fields are set by name afterwards.
    IPTVChannel c{name, QStringLiteral("https://s/") + name, QString(), QStringLiteral("Live"), false, std::nullopt};
    c.tvgId = tvgId;
    c.tvgName = tvgName;
    return c;
}

// Shared by allFields and the disk form tests, which rely on its exact content: "bbc1.uk" at index
// 0, "itv.uk" at 1, and 39 programmes in all. A change here has to be carried over to the rows of
// damagedDiskForm_data.
std::shared_ptr<const ProgrammeGuide> sampleGuide()
{
    ProgrammeGuideBuilder b(kReadAt);
    b.addChannel("bbc1.uk", {"BBC One", "BBC 1"}, "https://i/bbc1.png");
    // The dash is outside ASCII, which makes the names as well as the descriptions pass through a
    // multi-byte encoding.
    b.addChannel("itv.uk", {QString::fromUtf8("ITV – Wales")}, {});
    // A channel without names, icon or programmes, so that the disk form also has to carry empty
    // ranges.
    b.addChannel("empty", {}, {});
    // Adds 20 programmes to each of two channels, but 39 are kept: a "Film" takes its stop from
    // the next one's start half an hour later, and the twentieth has no successor and is dropped.
    for (int i = 0; i < 20; ++i) {
        // Titles go round in threes, so strings repeat within the guide: programme 4 is "News 1",
        // as are 1 and 7.
        GuideProgramme p = programme(kReadAt + i * kHour, kReadAt + (i + 1) * kHour,
                                     QStringLiteral("News %1").arg(i % 3));
        p.subTitle = "Sub";
        p.description = QString::fromUtf8("Zürich 😀 ") + QString::number(i);
        p.category = "News";
        // The remainder keeps the number to one digit after the fixed zero: i = 4 gives S01E04,
        // and i = 9 starts again at S01E00.
        p.episode = "S01E0" + QString::number(i % 9);
        p.icon = "https://i/p.png";
        b.addProgramme("bbc1.uk", p);
        b.addProgramme("itv.uk", programme(kReadAt + i * 1800, -1, "Film"));
    }
    return b.build();
}

// where the disk form's parts begin, read from its header (little-endian counts)
struct Layout {
    quint32 blocks, strings, channels, names, programmes;
    qsizetype blockSizesAt, blocksAt, stringsAt, channelsAt, namesAt, programmesAt;
};
// Copies the bytes instead of casting the pointer, as a part may begin at an offset that is not a
// multiple of four. There is no range check; the caller must have four bytes left at that place.
quint32 u32At(const QByteArray& data, qsizetype at)
{
    quint32 v;
    std::memcpy(&v, data.constData() + at, 4);
    return v;
}
// Finds the start of each part by adding up the sizes of those before it. The counts are taken at
// their word, so this is for intact data: damagedDiskForm calls it before it writes the damage.
Layout layoutOf(const QByteArray& data)
{
    Layout l{};
    l.blocks = u32At(data, 24);
    l.strings = u32At(data, 28);
    l.channels = u32At(data, 32);
    l.names = u32At(data, 36);
    l.programmes = u32At(data, 40);
    // The fixed header ends here: the last of the five counts is at 40 and takes four bytes.
    l.blockSizesAt = 44;
    l.blocksAt = l.blockSizesAt + 4 * l.blocks;
    // Blocks differ in length, so the string table can't be found from the block count alone; the
    // size table has to be summed first. Two blocks of 100 and 50 bytes would put blocksAt at 52
    // and stringsAt at 202.
    qsizetype poolBytes = 0;
    for (quint32 i = 0; i < l.blocks; ++i)
        poolBytes += u32At(data, l.blockSizesAt + 4 * i);
    l.stringsAt = l.blocksAt + poolBytes;
    // A string entry is two 32-bit words, a channel six and a name one. The offsets 8 and 12 in
    // the "strings" rows are thus the two words of the second entry.
    l.channelsAt = l.stringsAt + 8 * l.strings;
    l.namesAt = l.channelsAt + 24 * l.channels;
    l.programmesAt = l.namesAt + 4 * l.names;
    return l;
}

} // namespace

// Lets a list of Input be a QTest column. The macro specialises a template at global scope, so it
// stands after the unnamed namespace has closed and not inside it.
Q_DECLARE_METATYPE(QList<Input>)

class TestProgrammeGuide : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the channels declared before the programmes, the programmes in the order they
    // are added, the channels declared afterwards, and the describe() lines wanted from the
    // result.
    void building_data()
    {
        QTest::addColumn<QStringList>("declaredFirst");
        QTest::addColumn<QList<Input>>("programmes");
        QTest::addColumn<QStringList>("declaredLast");
        QTest::addColumn<QStringList>("expected");
        const QStringList a{"a"};
        const qint64 h = kHour;

        QTest::newRow("stop from the next start")
            << a << QList<Input>{{"a", 0, kNone, "x"}, {"a", h, kNone, "y"}, {"a", 2 * h, 3 * h, "z"}} << QStringList()
            << QStringList{row("a", "x", 0, h), row("a", "y", h, 2 * h), row("a", "z", 2 * h, 3 * h)};
        // "y" has neither a stop nor a successor to take one from, so no length can be given to
        // it.
        QTest::newRow("last without stop dropped") << a << QList<Input>{{"a", 0, h, "x"}, {"a", h, kNone, "y"}}
                                                   << QStringList() << QStringList{row("a", "x", 0, h)};
        // The stop at -h is treated as missing, not as an error: "x" stays and gets h from the
        // start of "y".
        QTest::newRow("stop before start is no stop")
            << a << QList<Input>{{"a", 0, -h, "x"}, {"a", h, 2 * h, "y"}} << QStringList()
            << QStringList{row("a", "x", 0, h), row("a", "y", h, 2 * h)};
        QTest::newRow("sorted by start")
            << a << QList<Input>{{"a", 2 * h, 3 * h, "z"}, {"a", 0, h, "x"}, {"a", h, 2 * h, "y"}} << QStringList()
            << QStringList{row("a", "x", 0, h), row("a", "y", h, 2 * h), row("a", "z", 2 * h, 3 * h)};
        // "long" ends at h and does not come back when "inside" is over, so 2h to 3h is left empty
        // although the input covered it.
        QTest::newRow("later start cuts the earlier")
            << a << QList<Input>{{"a", 0, 3 * h, "long"}, {"a", h, 2 * h, "inside"}} << QStringList()
            << QStringList{row("a", "long", 0, h), row("a", "inside", h, 2 * h)};
        // The first one added wins, whatever stops the others have, so sorting must not swap
        // programmes with equal starts. "first" also keeps its stop at h: a programme at the same
        // start doesn't cut it to nothing.
        QTest::newRow("equal starts keep the first")
            << a << QList<Input>{{"a", 0, h, "first"}, {"a", 0, 2 * h, "second"}, {"a", 0, kNone, "third"}}
            << QStringList() << QStringList{row("a", "first", 0, h)};
        // The window is from 6 hours before the read time to 7 days after it. A programme that
        // overlaps an edge is kept with its own times, not trimmed to the window: -7h to -5h comes
        // out unchanged.
        QTest::newRow("window edges") << a
                                      << QList<Input>{{"a", -8 * h, -7 * h, "gone"},
                                                      {"a", -7 * h, -5 * h, "straddles start"},
                                                      {"a", 7 * kDay - h, 7 * kDay + h, "straddles end"},
                                                      {"a", 7 * kDay + 2 * h, 7 * kDay + 3 * h, "beyond"}}
                                      << QStringList()
                                      << QStringList{row("a", "straddles start", -7 * h, -5 * h),
                                                     row("a", "straddles end", 7 * kDay - h, 7 * kDay + h)};
        // A stop is exclusive: ending at -6h leaves no second inside the window, while starting at
        // -6h does.
        QTest::newRow("ending exactly at the window start")
            << a << QList<Input>{{"a", -7 * h, -6 * h, "gone"}, {"a", -6 * h, -5 * h, "kept"}} << QStringList()
            << QStringList{row("a", "kept", -6 * h, -5 * h)};
        // "last" takes its stop from "beyond", which is itself dropped. Stops therefore have to be
        // filled in before the window is applied; the other way round "last" would have no
        // successor and be lost.
        QTest::newRow("no stop, the next beyond the window")
            << a << QList<Input>{{"a", 7 * kDay - h, kNone, "last"}, {"a", 7 * kDay + h, 7 * kDay + 2 * h, "beyond"}}
            << QStringList() << QStringList{row("a", "last", 7 * kDay - h, 7 * kDay + h)};
        // "gone" cuts "cut" to -10h to -8h, which puts it outside the window as well. Were the
        // window applied first, "gone" would be missing, "cut" would be ended by "x" at 0 and
        // wrongly stay.
        QTest::newRow("a programme before the window still ends the one before it")
            << a << QList<Input>{{"a", -10 * h, 2 * h, "cut"}, {"a", -8 * h, -7 * h, "gone"}, {"a", 0, h, "x"}}
            << QStringList() << QStringList{row("a", "x", 0, h)};
        // Adding kReadAt back gives absolute starts of 0 and 4'102'444'800. Both are far outside
        // the window and must neither be kept nor disturb the times of "now".
        QTest::newRow("1970 and 2100") << a
                                       << QList<Input>{{"a", -kReadAt, -kReadAt + h, "1970"},
                                                       {"a", 4'102'444'800 - kReadAt, 4'102'444'800 - kReadAt + h,
                                                        "2100"},
                                                       {"a", 0, h, "now"}}
                                       << QStringList() << QStringList{row("a", "now", 0, h)};
        QTest::newRow("unknown channel dropped") << a << QList<Input>{{"ghost", 0, h, "boo"}, {"a", 0, h, "x"}}
                                                 << QStringList() << QStringList{row("a", "x", 0, h)};
        // Programmes wait for their channel until build(). Index order follows the declarations,
        // so "a" comes before "late" although the programme of "late" was added first.
        QTest::newRow("channel declared after its programmes")
            << a << QList<Input>{{"late", 0, h, "early bird"}, {"a", 0, h, "x"}} << QStringList{"late"}
            << QStringList{row("a", "x", 0, h), row("late", "early bird", 0, h)};
        // Stops and cuts stay within a channel: "y" ends where "z" starts, and "x" runs on to 2h
        // past the start of "y".
        QTest::newRow("channels apart")
            << QStringList{"a", "b"}
            << QList<Input>{{"a", 0, 2 * h, "x"}, {"b", h, kNone, "y"}, {"b", 2 * h, 3 * h, "z"}} << QStringList()
            << QStringList{row("a", "x", 0, 2 * h), row("b", "y", h, 2 * h), row("b", "z", 2 * h, 3 * h)};
    }

    // Runs the builder in the order a row describes: declarations, programmes, late declarations,
    // then build(). Errors in the rows' input are not reported anywhere; they show in what is
    // kept.
    void building()
    {
        QFETCH(QStringList, declaredFirst);
        QFETCH(QList<Input>, programmes);
        QFETCH(QStringList, declaredLast);
        QFETCH(QStringList, expected);
        ProgrammeGuideBuilder b(kReadAt);
        for (const QString& id : declaredFirst)
            b.addChannel(id, {id.toUpper()}, {});
        for (const Input& in : programmes)
            add(b, in);
        for (const QString& id : declaredLast)
            b.addChannel(id, {}, {});
        const auto g = b.build();
        QCOMPARE(describe(*g), expected);
        // Declared channels count even if they have no programme, and undeclared ones such as
        // "ghost" don't. The sum holds as long as no row declares a channel twice.
        QCOMPARE(g->channelCount(), declaredFirst.size() + declaredLast.size());
        QCOMPARE(g->readAt(), kReadAt);
        QCOMPARE(g->windowStart(), kReadAt - 6 * kHour);
        QCOMPARE(g->windowEnd(), kReadAt + 7 * kDay);
    }

    // A channel named twice gathers its names; its first icon stays; unknown indexes are
    // empty, not a crash.
    void channels()
    {
        ProgrammeGuideBuilder b(kReadAt);
        b.addChannel("x", {"One", "Uno"}, {});
        b.addChannel("y", {"Why"}, "https://i/y.png");
        // "x" had no icon so far, so this one is taken; the next call finds it set and changes
        // nothing. "Uno" is already known and is not added again.
        b.addChannel("x", {"Uno", "Eins"}, "https://i/x.png");
        b.addChannel("x", {}, "https://i/other.png");
        const auto g = b.build();
        QCOMPARE(g->channelCount(), 2);
        // The index comes from the first declaration; naming "x" again after "y" doesn't move it.
        QCOMPARE(g->channelId(0), QString("x"));
        QCOMPARE(g->displayNames(0), (QStringList{"One", "Uno", "Eins"}));
        QCOMPARE(g->channelIcon(0), QString("https://i/x.png"));
        QCOMPARE(g->channelIcon(1), QString("https://i/y.png"));
        // Out of range on purpose, as are the next indexes: 2 is one past the last channel, -1 is
        // before the first, and title(0, 0) asks for a programme of a channel that has none.
        QCOMPARE(g->channelId(2), QString());
        QCOMPARE(g->programmeCount(-1), 0);
        QCOMPARE(g->title(0, 0), QString());
        QCOMPARE(g->programmeAt(5, kReadAt), -1);
        QCOMPARE(ProgrammeGuide().channelCount(), 0);
    }

    void allFields()
    {
        // Programme 4 of channel 0 is the one made with i = 4, which is where the expected numbers
        // below come from.
        const auto g = sampleGuide();
        const GuideProgramme p = g->programme(0, 4);
        QCOMPARE(p.start, kReadAt + 4 * kHour);
        QCOMPARE(p.stop, kReadAt + 5 * kHour);
        QCOMPARE(p.title, QString("News 1"));
        QCOMPARE(p.subTitle, QString("Sub"));
        QCOMPARE(p.description, QString::fromUtf8("Zürich 😀 4"));
        QCOMPARE(p.category, QString("News"));
        QCOMPARE(p.episode, QString("S01E04"));
        QCOMPARE(p.icon, QString("https://i/p.png"));
        QCOMPARE(g->displayNames(1), QStringList{QString::fromUtf8("ITV – Wales")});
    }

    // "on" is the index of the programme running at that time, or -1. "endingAfter" is the index
    // of the first whose stop is later than that time, or the number of programmes if there is
    // none.
    void lookUpByTime_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("on");
        QTest::addColumn<int>("endingAfter");
        // programmes 0-1h, 1h-2h, then a gap, 3h-4h
        QTest::newRow("before all") << -kHour << -1 << 0;
        QTest::newRow("first second of the first") << qint64(0) << 0 << 0;
        QTest::newRow("last second of the first") << kHour - 1 << 0 << 0;
        // At exactly one hour the first programme is over and the second has begun, so a shared
        // border belongs to the later one in both look-ups.
        QTest::newRow("the second") << kHour << 1 << 1;
        // Nothing is running, yet the second look-up still gives 2, the programme that comes next.
        QTest::newRow("in the gap") << 2 * kHour + 10 << -1 << 2;
        QTest::newRow("the last") << 3 * kHour << 2 << 2;
        // The last programme stops at this very second, so the result is 3, one past the last
        // index; a caller must check it before using it as one.
        QTest::newRow("after all") << 4 * kHour << -1 << 3;
    }
    void lookUpByTime()
    {
        QFETCH(qint64, at);
        QFETCH(int, on);
        QFETCH(int, endingAfter);
        ProgrammeGuideBuilder b(kReadAt);
        b.addChannel("a", {}, {});
        add(b, {"a", 0, kHour, "x"});
        add(b, {"a", kHour, 2 * kHour, "y"});
        add(b, {"a", 3 * kHour, 4 * kHour, "z"});
        const auto g = b.build();
        QCOMPARE(g->programmeAt(0, kReadAt + at), on);
        QCOMPARE(g->firstEndingAfter(0, kReadAt + at), endingAfter);
    }

    // A title that repeats is held once: 10,000 programmes of one title and description
    // take a fraction of what 10,000 different ones do.
    void interning()
    {
        auto build = [](bool distinct) {
            ProgrammeGuideBuilder b(kReadAt);
            b.addChannel("a", {}, {});
            for (int i = 0; i < 10'000; ++i) {
                // An empty suffix makes all titles and descriptions equal; a number makes all of
                // them different. The two guides have the same shape otherwise, so the gap in
                // memory comes from the strings.
                const QString n = distinct ? QString::number(i) : QString();
                // One-minute programmes keep the whole run in the window: 10,000 minutes are
                // 600,000 seconds, and 7 days are 604,800. With more than 10,080 of them the
                // counts below would no longer hold.
                GuideProgramme p = programme(kReadAt + i * 60, kReadAt + (i + 1) * 60, "The evening news " + n);
                p.description = QString(200, u'd') + n;
                p.category = "News";
                b.addProgramme("a", p);
            }
            return b.build();
        };
        const auto same = build(false);
        const auto different = build(true);
        QCOMPARE(same->programmeCount(0), 10'000);
        QCOMPARE(different->programmeCount(0), 10'000);
        QCOMPARE(same->title(0, 9'999), QString("The evening news "));
        QCOMPARE(different->title(0, 9'999), QString("The evening news 9999"));
        QCOMPARE(different->programme(0, 5).description, QString(200, u'd') + "5");
        // The different descriptions alone take over 2,000,000 bytes, 200 characters for each of
        // 10,000 programmes, whereas the shared one is stored once.
        QVERIFY2(same->memoryBytes() * 4 < different->memoryBytes(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(same->memoryBytes()).arg(different->memoryBytes())));
        // the records themselves are small: well under 100 bytes a programme when titles repeat
        QVERIFY2(same->memoryBytes() < 10'000 * 100, qPrintable(QString::number(same->memoryBytes())));
    }

    // The cap counts UTF-8 bytes, and a character that doesn't fit whole is left out. "kept" is
    // 4096 divided by the character's bytes, rounded down: 1365 of three bytes make 4095, and the
    // last byte stays unused.
    void descriptionCap_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("kept");
        QTest::newRow("one byte") << QString("a") << 4096;
        QTest::newRow("two bytes") << QString::fromUtf8("é") << 2048;
        QTest::newRow("three bytes") << QString::fromUtf8("€") << 1365;
        QTest::newRow("four bytes") << QString::fromUtf8("😀") << 1024;
    }
    void descriptionCap()
    {
        QFETCH(QString, character);
        QFETCH(int, kept);
        ProgrammeGuideBuilder b(kReadAt);
        b.addChannel("a", {}, {});
        GuideProgramme p = programme(kReadAt, kReadAt + kHour, "t");
        // 5000 repeats are over the cap even at one byte each, so the cut happens in all rows.
        p.description = character.repeated(5000);
        b.addProgramme("a", p);
        const QString d = b.build()->programme(0, 0).description;
        QCOMPARE(d, character.repeated(kept));
        QVERIFY(d.toUtf8().size() <= ProgrammeGuide::kMaxDescriptionBytes);
    }

    // Playlist and guide names are compared in this form: lower case, punctuation and runs of
    // white space as single spaces, ends trimmed, and a picture quality word at the end removed.
    void normalisedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("case and suffix") << "BBC One HD"
                                         << "bbc one";
        QTest::newRow("white space") << "  BBC \t One  "
                                     << "bbc one";
        QTest::newRow("punctuation") << "ITV-1 (Wales)."
                                     << "itv 1 wales";
        QTest::newRow("fhd") << "Sky Sports F1 FHD"
                             << "sky sports f1";
        QTest::newRow("uhd") << "Arte UHD"
                             << "arte";
        // The brackets have to go before the suffix is looked for, or the last word would be
        // "[4k]" and stay.
        QTest::newRow("4k in brackets") << "Das Erste [4K]"
                                        << "das erste";
        QTest::newRow("sd") << "Rai 1 SD"
                            << "rai 1";
        // Removing it would leave an empty name, with nothing to match by.
        QTest::newRow("suffix alone stays") << "HD"
                                            << "hd";
        // The suffix counts only as a whole last word; "hdtv" merely begins with one.
        QTest::newRow("suffix inside a word stays") << "Channel HDTV"
                                                    << "channel hdtv";
        QTest::newRow("accents kept") << QString::fromUtf8("ÄRD Alpha") << QString::fromUtf8("ärd alpha");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only punctuation") << " - ! "
                                          << "";
    }
    void normalisedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ProgrammeGuide::normalisedName(name), expected);
    }

    // The rows fix the order of the attempts: tvg-id, then the playlist name, then tvg-name. An
    // attempt that finds nothing passes on to the next one.
    void matching_data()
    {
        QTest::addColumn<IPTVChannel>("channel");
        QTest::addColumn<QString>("expected"); // the guide channel's id, or empty
        QTest::newRow("tvg-id") << playlistChannel("Whatever", "bbc1.uk") << "bbc1.uk";
        QTest::newRow("tvg-id in other case") << playlistChannel("Whatever", "BBC1.UK") << "bbc1.uk";
        // The two fields point to different channels here, so the row fails if the name is tried
        // first.
        QTest::newRow("tvg-id before the name") << playlistChannel("BBC One", "itv.uk") << "itv.uk";
        QTest::newRow("unknown tvg-id, then the name") << playlistChannel("BBC One HD", "nope") << "bbc1.uk";
        QTest::newRow("name in lower case") << playlistChannel("bbc one") << "bbc1.uk";
        QTest::newRow("second display name") << playlistChannel("BBC 1") << "bbc1.uk";
        // Both "ch4" and "ch4b" normalise to "channel 4". The playlist name is spelt exactly like
        // that of "ch4b", but "ch4" was declared earlier and wins.
        QTest::newRow("guide name with suffix") << playlistChannel("Channel 4") << "ch4";
        QTest::newRow("punctuation") << playlistChannel("ITV: Wales") << "itv.uk";
        // "Feed 7" is not in the guide, so tvg-name is tried; its suffix is removed too, which
        // gives "channel 4".
        QTest::newRow("tvg-name") << playlistChannel("Feed 7", {}, "Channel 4 UHD") << "ch4";
        QTest::newRow("name before tvg-name") << playlistChannel("BBC One", {}, "Channel 4") << "bbc1.uk";
        QTest::newRow("nothing") << playlistChannel("Unknown", "zz", "None") << "";
        QTest::newRow("empty names") << playlistChannel("") << "";
    }
    void matching()
    {
        QFETCH(IPTVChannel, channel);
        QFETCH(QString, expected);
        ProgrammeGuideBuilder b(kReadAt);
        b.addChannel("bbc1.uk", {"BBC One", "BBC 1"}, {});
        b.addChannel("itv.uk", {"ITV - Wales"}, {});
        b.addChannel("ch4", {"Channel 4 HD"}, {});
        b.addChannel("ch4b", {"Channel 4"}, {}); // the first channel of a name is the one matched
        const auto g = b.build();
        // match() returns one guide index per playlist channel, in playlist order, with -1 where
        // nothing fits.
        const QList<int> m = g->match({channel});
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0] < 0 ? QString() : g->channelId(m[0]), expected);
    }

    // The look-up tables are made at the first match, once, also when several threads
    // match at the same time; a large playlist matches each channel.
    void matchingManyAtOnce()
    {
        ProgrammeGuideBuilder b(kReadAt);
        for (int i = 0; i < 20'000; ++i)
            b.addChannel(QStringLiteral("id%1").arg(i), {QStringLiteral("Channel %1 HD").arg(i)}, {});
        const auto g = b.build();
        QList<IPTVChannel> playlist;
        QList<int> expected;
        // Two playlist entries lead to each guide channel, one by tvg-id and one by name: 6 is
        // "ID3" and 7 is "channel 3", both index 3. The even ones are named "x", which the guide
        // doesn't have, so only the id can match them.
        for (int i = 0; i < 40'000; ++i) {
            if (i % 2)
                playlist << playlistChannel(QStringLiteral("channel %1").arg(i / 2));
            else
                playlist << playlistChannel("x", QStringLiteral("ID%1").arg(i / 2));
            expected << i / 2;
        }
        playlist << playlistChannel("no such");
        expected << -1;
        // The guide must not have been matched before this point: the runs are meant to meet while
        // the tables don't exist yet, and an earlier match() would build them and leave nothing to
        // test.
        QList<QFuture<QList<int>>> runs;
        for (int t = 0; t < 4; ++t)
            runs << QtConcurrent::run([&] { return g->match(playlist); });
        for (auto& run : runs)
            QCOMPARE(run.result(), expected);
    }

    void diskFormRoundTrip()
    {
        // The second guide has no channels and no programmes, so all the counts in its header are
        // zero.
        for (const auto& g : {sampleGuide(), ProgrammeGuideBuilder(kReadAt).build()}) {
            const QByteArray disk = g->serialise();
            const auto back = ProgrammeGuide::deserialise(disk);
            QVERIFY(back);
            QCOMPARE(back->readAt(), g->readAt());
            QCOMPARE(back->channelCount(), g->channelCount());
            for (int c = 0; c < g->channelCount(); ++c) {
                QCOMPARE(back->channelId(c), g->channelId(c));
                QCOMPARE(back->displayNames(c), g->displayNames(c));
                QCOMPARE(back->channelIcon(c), g->channelIcon(c));
                QCOMPARE(back->programmeCount(c), g->programmeCount(c));
                for (int i = 0; i < g->programmeCount(c); ++i) {
                    const GuideProgramme a = g->programme(c, i);
                    const GuideProgramme z = back->programme(c, i);
                    QCOMPARE(z.start, a.start);
                    QCOMPARE(z.stop, a.stop);
                    QCOMPARE(z.title, a.title);
                    QCOMPARE(z.subTitle, a.subTitle);
                    QCOMPARE(z.description, a.description);
                    QCOMPARE(z.category, a.category);
                    QCOMPARE(z.episode, a.episode);
                    QCOMPARE(z.icon, a.icon);
                }
            }
            // The look-up tables have to work from the strings read back, not just the fields.
            // "BBC 1" is the second name of channel 0; the empty guide has nothing to match and
            // gives -1.
            QCOMPARE(back->match({playlistChannel("BBC 1")}), QList<int>{g->channelCount() ? 0 : -1});
            // Writing the copy again must give the same bytes, so the result may not depend on,
            // say, the order of a hash table.
            QCOMPARE(back->serialise(), disk);
        }
    }

    // "at" is a byte offset within the part, and the value replaces the four bytes there. Each row
    // does a single such change to an otherwise intact sample.
    void damagedDiskForm_data()
    {
        QTest::addColumn<QString>("part");  // the part of the layout the change is in
        QTest::addColumn<int>("at");        // the place in that part
        QTest::addColumn<quint32>("value"); // written there
        QTest::newRow("wrong magic") << "header" << 0 << quint32(0x21212121);
        QTest::newRow("other version") << "header" << 8 << quint32(2);
        // The counts in these rows would overflow a size worked out in 32 bits: 0xFFFFFFFF strings
        // of 8 bytes wrap round to a small number. The reader has to refuse them before it uses
        // them to reach into the data.
        QTest::newRow("huge block count") << "header" << 24 << quint32(0xFFFFFFFF);
        QTest::newRow("huge string count") << "header" << 28 << quint32(0xFFFFFFFF);
        QTest::newRow("huge channel count") << "header" << 32 << quint32(0x7FFFFFFF);
        QTest::newRow("huge name count") << "header" << 36 << quint32(0x10000000);
        QTest::newRow("huge programme count") << "header" << 40 << quint32(0xFFFFFFFF);
        // One above the true 39, so the data is a single record too short; a plausible count has
        // to be checked as strictly as a huge one.
        QTest::newRow("one more programme") << "header" << 40 << quint32(40);
        QTest::newRow("no strings") << "header" << 28 << quint32(0);
        QTest::newRow("block longer than the data") << "blockSizes" << 0 << quint32(0x00100000);
        QTest::newRow("string past its block") << "strings" << 12 << quint32(0x00FFFFFF);
        QTest::newRow("string in a block that is not") << "strings" << 8 << quint32(0x7FF00000);
        QTest::newRow("channel id out of range") << "channels" << 0 << quint32(9999);
        QTest::newRow("channel names past the end") << "channels" << 12 << quint32(9999);
        QTest::newRow("channel programmes past the end") << "channels" << 20 << quint32(9999);
        QTest::newRow("channel programmes backwards") << "channels" << 16 << quint32(3);
        QTest::newRow("name out of range") << "names" << 0 << quint32(0xFFFFFFFF);
        // Start and stop take the first eight bytes of a programme, and the title's string index
        // follows them.
        QTest::newRow("programme title out of range") << "programmes" << 8 << quint32(0x01000000);
        QTest::newRow("programme stop before start") << "programmes" << 4 << quint32(0);
        // A programme record is 32 bytes, so this is the start of the second one. Zero puts it
        // before the first, and look-ups by time need the starts in order.
        QTest::newRow("programmes out of order") << "programmes" << 32 << quint32(0);
    }
    void damagedDiskForm()
    {
        QFETCH(QString, part);
        QFETCH(int, at);
        QFETCH(quint32, value);
        QByteArray disk = sampleGuide()->serialise();
        QVERIFY(ProgrammeGuide::deserialise(disk));
        QCOMPARE(u32At(disk, 40), quint32(39)); // the sample's programmes, as the rows assume
        // Taken while the data is intact; after a count is overwritten the offsets would point
        // elsewhere.
        const Layout l = layoutOf(disk);
        const QHash<QString, qsizetype> parts{
            {"header", 0},        {"blockSizes", l.blockSizesAt}, {"strings", l.stringsAt}, {"channels", l.channelsAt},
            {"names", l.namesAt}, {"programmes", l.programmesAt}};
        std::memcpy(disk.data() + parts.value(part) + at, &value, 4);
        QVERIFY(!ProgrammeGuide::deserialise(disk));
    }

    // Cut anywhere, or with a byte changed anywhere, the disk form reads as nothing or as a
    // guide whose look-ups stay inside it; never a crash.
    void cutAndChangedDiskForm()
    {
        const QByteArray disk = sampleGuide()->serialise();
        // Each shorter length must be refused outright, including zero, because the counts in the
        // header no longer agree with the size.
        for (qsizetype n = 0; n < disk.size(); ++n)
            QVERIFY2(!ProgrammeGuide::deserialise(QByteArrayView(disk).first(n)), qPrintable(QString::number(n)));
        QVERIFY(!ProgrammeGuide::deserialise(disk + QByteArray(1, '\0')));
        for (qsizetype n = 0; n < disk.size(); ++n) {
            QByteArray changed = disk;
            // The mask is not zero, so the byte is sure to change.
            changed[n] = char(changed[n] ^ 0xA5);
            // Either answer is fine: a changed letter in a title still makes a valid guide, so
            // acceptance is not a failure. What is accepted must then survive the reads below,
            // whose results don't matter.
            if (const auto g = ProgrammeGuide::deserialise(changed)) {
                for (int c = 0; c < g->channelCount(); ++c) {
                    g->displayNames(c);
                    for (int i = 0; i < g->programmeCount(c); ++i)
                        g->programme(c, i);
                    g->programmeAt(c, kReadAt);
                }
                // Goes through the tvg-id and name tables, which are built here from strings that
                // may have been changed.
                g->match({playlistChannel("BBC One", "bbc1.uk")});
            }
        }
    }
};

// Starts the tests without a GUI application, as nothing here needs a display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProgrammeGuide)
#include "test_programme_guide.moc"
