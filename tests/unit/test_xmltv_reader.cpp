// Reading XMLTV guides: times with their offsets, every element the guide keeps, damaged
// and hostile documents (malformed, cut, external and expanding entities, one enormous
// element), and gzip, whole, in several members, cut or corrupt.
#include "guide/inflating_device.h"
#include "guide/xmltv_reader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

// The fixed moment all guides here are read at. Programme times in the tests lie around it, so the
// results do not depend on the clock: a start of 20261215120000 is shown as 0:00.
const qint64 kReadAt = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();

qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// Packs the data as one complete gzip member. Adding 16 to the window bits makes zlib write the
// gzip header and trailer instead of its own. A single deflate call with Z_FINISH needs room for
// the whole result, hence the buffer of deflateBound and some spare bytes, which is cut to the
// real length afterwards.
QByteArray gzip(const QByteArray& data, int level = 6)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    // The cast is needed where zlib declares its input pointer without const; deflate does not
    // write through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Holds the reader's report next to the guide built from the same input, so that a test of a
// failed read can also check what was kept.
struct Read {
    XmltvReadResult result;
    std::shared_ptr<const ProgrammeGuide> guide;
};

// The guide is built even after a failed or cancelled read, because the tests of damaged input
// look at what came before the damage. The buffer and builder live only for this call; the guide
// is shared and outlives them.
Read readBytes(const QByteArray& data, const std::atomic<bool>* cancel = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    ProgrammeGuideBuilder builder(kReadAt);
    Read r;
    r.result = XmltvReader::read(&buffer, builder, cancel);
    r.guide = builder.build();
    return r;
}

// every kept programme: "channel|title|sub-title|description|category|episode|icon|start|stop",
// times as hours and minutes after kReadAt
QStringList describe(const ProgrammeGuide& g)
{
    // Programme times come back as minutes after the read time: 13:30 UTC is 90 minutes, so
    // "1:30". The remainder carries the sign of the minutes, so qAbs keeps a second minus out of
    // the text: -90 gives "-1:30".
    auto rel = [](qint64 t) {
        const qint64 m = (t - kReadAt) / 60;
        return QStringLiteral("%1:%2").arg(m / 60).arg(qAbs(m % 60), 2, 10, QLatin1Char('0'));
    };
    QStringList out;
    for (int c = 0; c < g.channelCount(); ++c) {
        for (int i = 0; i < g.programmeCount(c); ++i) {
            const GuideProgramme p = g.programme(c, i);
            // The order of the nine fields must match the one that e() in reading_data() builds,
            // or every expected line there fails. A channel without programmes adds no line.
            out << QStringList{g.channelId(c), p.title, p.subTitle,   p.description, p.category,
                               p.episode,      p.icon,  rel(p.start), rel(p.stop)}
                       .join(u'|');
        }
    }
    return out;
}

// Gathers the texts of channels and programmes, so one search or one length check covers the
// names, icons and programme fields together.
QString allText(const ProgrammeGuide& g)
{
    QStringList out;
    for (int c = 0; c < g.channelCount(); ++c) {
        out << g.channelId(c) << g.displayNames(c) << g.channelIcon(c);
        for (int i = 0; i < g.programmeCount(c); ++i) {
            const GuideProgramme p = g.programme(c, i);
            out << p.title << p.subTitle << p.description << p.category << p.episode << p.icon;
        }
    }
    return out.join(u'\n');
}

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                         "<tv generator-info-name=\"test\">\n";
const QByteArray kChannelA = "<channel id=\"a.uk\"><display-name>A One</display-name></channel>\n";

QByteArray doc(const QByteArray& body)
{
    return kHead + body + "</tv>\n";
}

// A guide of `channels` channels with `perChannel` half-hour programmes each from the
// read time on.
QByteArray generated(int channels, int perChannel)
{
    // All channels are written before the first programme, so a document damaged further on still
    // yields every channel; damagedGzip() relies on that.
    QByteArray body;
    for (int c = 0; c < channels; ++c)
        body += "<channel id=\"c" + QByteArray::number(c) + "\"><display-name>Channel " + QByteArray::number(c)
                + "</display-name><icon src=\"https://i/" + QByteArray::number(c) + ".png\"/></channel>\n";
    const QDateTime base = QDateTime::fromSecsSinceEpoch(kReadAt, Qt::UTC);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < perChannel; ++i) {
            // Programme i starts i half hours after the read time and ends where the next one
            // starts: i = 1 runs from 12:30 to 13:00. There are no gaps or overlaps, so no
            // programme is shortened or dropped for that reason.
            const QByteArray start = base.addSecs(i * 1800).toString("yyyyMMddHHmmss").toLatin1() + " +0000";
            const QByteArray stop = base.addSecs((i + 1) * 1800).toString("yyyyMMddHHmmss").toLatin1() + " +0000";
            body += "<programme start=\"" + start + "\" stop=\"" + stop + "\" channel=\"c" + QByteArray::number(c)
                    + "\"><title lang=\"en\">Show " + QByteArray::number(i % 7) + "</title><desc>About episode "
                    + QByteArray::number(i) + " &amp; more</desc><category>Drama</category></programme>\n";
        }
    }
    return doc(body);
}

// Gives the highest resident memory of the process so far, in KB, from the VmHWM line. Where that
// cannot be read the answer is -1 both before and after, the difference is 0, and the test of huge
// elements still runs on such a system.
qint64 peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A device that makes up a document as it is read, so a test of a huge element does not
// hold the element itself: `head`, then `count` bytes of `fill`, then `tail`.
class MadeUpDocument : public QIODevice {
public:
    // Opens itself, so the reader can be handed the object right after it is made.
    MadeUpDocument(QByteArray head, char fill, qint64 count, QByteArray tail)
        : m_head(std::move(head)), m_tail(std::move(tail)), m_fill(fill), m_count(count)
    {
        open(ReadOnly);
    }
    // A sequential device cannot seek, so the reader has to get through the document in one pass,
    // as it would with a stream.
    bool isSequential() const override { return true; }
    // Both halves are needed. QIODevice reads ahead into its own buffer, so the last byte may have
    // been made while some bytes still wait there for the caller.
    bool atEnd() const override { return m_at >= size() && QIODevice::atEnd(); }
    qint64 size() const override { return m_head.size() + m_count + m_tail.size(); }

protected:
    // Fills the caller's buffer from head, filling and tail in turn, and one call may cross from
    // one into the next: with a head of 100 bytes and a request for 16384, it copies 100 bytes and
    // sets the other 16284 in one run. The last call may give fewer bytes than asked for, and
    // after that 0.
    qint64 readData(char* data, qint64 max) override
    {
        qint64 n = 0;
        while (n < max && m_at < size()) {
            if (m_at < m_head.size()) {
                data[n++] = m_head[m_at++];
            } else if (m_at < m_head.size() + m_count) {
                // The run ends at whichever comes first, the end of the caller's buffer or the end
                // of the filling.
                const qint64 run = std::min(max - n, m_head.size() + m_count - m_at);
                std::memset(data + n, m_fill, size_t(run));
                n += run;
                m_at += run;
            } else {
                data[n++] = m_tail[m_at - m_head.size() - m_count];
                ++m_at;
            }
        }
        return n;
    }
    // QIODevice requires this method; the document is for reading, so a write reports failure.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head, m_tail;
    char m_fill;
    qint64 m_count;
    // Position in the whole made-up document, counted over head, filling and tail together. It
    // moves on as bytes are produced, which can be ahead of what the caller has taken.
    qint64 m_at = 0;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls the slot with the suffix
// _data before its test to fill the table. Moving a test that uses much memory ahead of
// hugeElement() would raise the peak it measures.
class TestXmltvReader : public QObject {
    Q_OBJECT

private slots:
    // First, while the process's peak is still low: one element of 50 MB of text costs a
    // small part of that while read, and keeps only its cut form.
    void hugeElement_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("complete"); // markup that long ends the document, with an error
        const QByteArray start =
            kHead + kChannelA
            + "<programme start=\"20261215120000 +0000\" stop=\"20261215130000 +0000\" channel=\"a.uk\">";
        QTest::newRow("description") << start + "<title>T</title><desc>" << QByteArray("</desc></programme></tv>")
                                     << true;
        QTest::newRow("title") << start + "<title>" << QByteArray("</title></programme></tv>") << true;
        // Entities on both sides of the filling make the text arrive in more than one piece, so
        // the cut has to hold for the sum of the pieces as well.
        QTest::newRow("description with entities")
            << start + "<title>T</title><desc>&amp;&#233;" << QByteArray("&lt;&amp;</desc></programme></tv>") << true;
        QTest::newRow("display name") << kHead + "<channel id=\"a.uk\"><display-name>"
                                      << QByteArray("</display-name></channel></tv>") << true;
        // Unlike text, a comment or an attribute of this length is not cut and passed over: the
        // read stops with an error there. The channel before it must still be in the guide.
        QTest::newRow("comment") << start + "<title>T</title><!--" << QByteArray("--></programme></tv>") << false;
        QTest::newRow("attribute") << start + "<title>T</title><icon src=\"" << QByteArray("\"/></programme></tv>")
                                   << false;
    }
    void hugeElement()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(bool, complete);
        // 50 << 20 is 52,428,800 bytes. The filling is plain ASCII, so it is as many characters as
        // bytes.
        constexpr qint64 kTextBytes = 50 << 20;
        {
            // the peak so far forgotten, where the system allows it
            QFile clear("/proc/self/clear_refs");
            // The file is closed at the end of this inner block, which sends the buffered write to
            // the kernel before the starting peak is taken below.
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
        }
        const qint64 before = peakKb();
        MadeUpDocument source(head, 'x', kTextBytes, tail);
        ProgrammeGuideBuilder builder(kReadAt);
        const XmltvReadResult r = XmltvReader::read(&source, builder);
        const qint64 grown = peakKb() - before;
        QCOMPARE(r.complete, complete);
        if (!complete)
            QVERIFY2(r.error.contains("markup longer than"), qPrintable(r.error));
        const auto g = builder.build();
        QVERIFY(g->channelCount() == 1);
        // 16 * 1024 KB is 16 MB, less than a third of the element, so a reader that held the whole
        // text at once would go over it.
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak grew by %1 KB").arg(grown)));
        QVERIFY(g->memoryBytes() < 64 * 1024);
        const QString text = allText(*g);
        // Leaves room for the short texts and for a long one already cut to its limit; the uncut
        // element would exceed it many times over.
        QVERIFY(text.size() < 3 * XmltvReader::kMaxTextChars);
        // The display name row has no programme at all, so the checks on a programme are made
        // where there is one.
        if (g->programmeCount(0)) {
            const GuideProgramme p = g->programme(0, 0);
            QVERIFY(p.description.toUtf8().size() <= ProgrammeGuide::kMaxDescriptionBytes);
            // In the title row the title is itself the cut filling, so it is compared with a run
            // of x of its own length; elsewhere it is the short "T".
            QVERIFY(p.title == "T" || p.title == QString(p.title.size(), u'x'));
        }
    }

    void parseTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        // The offset is taken away from the local time to get UTC: 18:30 at +0200 is 16:30.
        QTest::newRow("with offset") << "20261215183000 +0200" << utc(2026, 12, 15, 16, 30);
        // A negative offset adds time: 18:30 plus 5:30 is 24:00, which is midnight of the next
        // day.
        QTest::newRow("negative offset") << "20261215183000 -0530" << utc(2026, 12, 16, 0, 0);
        QTest::newRow("no offset: UTC") << "20261215183045" << utc(2026, 12, 15, 18, 30, 45);
        QTest::newRow("no seconds") << "202612151830 +0100" << utc(2026, 12, 15, 17, 30);
        QTest::newRow("offset without space") << "20261215183000+0100" << utc(2026, 12, 15, 17, 30);
        QTest::newRow("offset with colon") << "20261215183000 +01:00" << utc(2026, 12, 15, 17, 30);
        QTest::newRow("Z") << "20261215183000 Z" << utc(2026, 12, 15, 18, 30);
        QTest::newRow("white space around") << "  20261215183000 +0000 " << utc(2026, 12, 15, 18, 30);
        // The offset can move the date too: half past midnight on 1 January at +0100 is 23:30 on
        // 31 December of the year before.
        QTest::newRow("over the year's end") << "20270101003000 +0100" << utc(2026, 12, 31, 23, 30);
        QTest::newRow("leap day") << "20280229120000" << utc(2028, 2, 29, 12, 0);
        // 0 is a valid answer, the very first second, so callers must test for -1 and not for
        // zero.
        QTest::newRow("1970") << "19700101000000 +0000" << qint64(0);
        // This number of seconds does not fit a signed 32-bit integer, so the arithmetic has to be
        // 64 bits wide throughout.
        QTest::newRow("2100") << "21000101000000 +0000" << qint64(4'102'444'800);
        QTest::newRow("no leap day") << "20270229120000" << qint64(-1);
        QTest::newRow("month 13") << "20261315183000" << qint64(-1);
        QTest::newRow("hour 24") << "20261215240000" << qint64(-1);
        QTest::newRow("minute 60") << "20261215186000" << qint64(-1);
        QTest::newRow("day 0") << "20261200183000" << qint64(-1);
        // Date and hour alone are not enough: the minutes are required, while the seconds may be
        // left out.
        QTest::newRow("ten digits") << "2026121518" << qint64(-1);
        QTest::newRow("letter inside") << "2026121518300x" << qint64(-1);
        QTest::newRow("short offset") << "20261215183000 +2" << qint64(-1);
        QTest::newRow("offset of 20 hours") << "20261215183000 +2000" << qint64(-1);
        QTest::newRow("words after") << "20261215183000 +0000 later" << qint64(-1);
        // Refused although it is a real date: times before 1970 would be negative and could not be
        // told from the -1 that stands for failure.
        QTest::newRow("before 1970") << "19691231230000 +0000" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void parseTime()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(XmltvReader::parseTime(text), expected);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("error"); // a pattern for the error
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("programmes");
        QTest::addColumn<QStringList>("expected");
        // one described programme: channel, title, start, stop, then sub-title, description,
        // category, episode, icon
        auto e = [](const QString& channel, const QString& title, const QString& start, const QString& stop,
                    const QString& sub = {}, const QString& desc = {}, const QString& category = {},
                    const QString& episode = {}, const QString& icon = {}) {
            // Start and stop are early parameters because every row gives them, but they go last
            // in the line, where describe() puts them.
            return QStringList{channel, title, sub, desc, category, episode, icon, start, stop}.join(u'|');
        };
        // A null stop leaves the attribute out entirely, which is a different case from a stop
        // that cannot be read. Each programme ends with a line break, and the expected line
        // numbers count on that.
        auto programme = [](const char* start, const char* stop, const QByteArray& channel, const QByteArray& inside) {
            return "<programme start=\"" + QByteArray(start) + "\"" + (stop ? " stop=\"" + QByteArray(stop) + "\"" : "")
                   + " channel=\"" + channel + "\">" + inside + "</programme>\n";
        };
        // 13:00 at +0100 is the read time, so the programme starts at 0:00. Of repeated titles and
        // categories the first is kept, white space around a text goes, and the onscreen episode
        // number wins although another comes before it. Rating and credits are passed over.
        QTest::newRow("every element") << doc(
            kChannelA
            + programme("20261215130000 +0100", "20261215133000 +0100", "a.uk",
                        "<title lang=\"en\"> News </title><title lang=\"de\">Nachrichten</title>"
                        "<sub-title>Late</sub-title><desc>What &amp; why\n</desc><category>News</category>"
                        "<category>Current</category><episode-num system=\"xmltv_ns\">0.4.</episode-num>"
                        "<episode-num system=\"onscreen\">S01E05</episode-num>"
                        "<episode-num system=\"dd_progid\">X</episode-num><icon src=\"https://i/n.png\"/>"
                        "<rating><value>PG</value></rating><credits><actor>Someone</actor></credits>"))
                                       << true << "" << 1 << 1
                                       << QStringList{e("a.uk", "News", "0:00", "0:30", "Late", "What & why", "News",
                                                        "S01E05", "https://i/n.png")};
        QTest::newRow("episode without onscreen: the first")
            << doc(kChannelA
                   + programme("20261215120000", "20261215123000", "a.uk",
                               "<title>T</title><episode-num system=\"xmltv_ns\">0.1.</episode-num>"
                               "<episode-num system=\"other\">E2</episode-num>"))
            << true << "" << 1 << 1 << QStringList{e("a.uk", "T", "0:00", "0:30", {}, {}, {}, "0.1.")};
        // A programme may name a channel that is declared further down, so it cannot be thrown
        // away on the spot for an unknown channel.
        QTest::newRow("programme before its channel")
            << doc(programme("20261215120000", "20261215123000", "a.uk", "<title>Early</title>") + kChannelA) << true
            << "" << 1 << 1 << QStringList{e("a.uk", "Early", "0:00", "0:30")};
        // The report counts one programme read, yet the guide holds none: the two numbers answer
        // different questions.
        QTest::newRow("channel never declared")
            << doc(kChannelA + programme("20261215120000", "20261215123000", "ghost", "<title>Boo</title>")) << true
            << "" << 1 << 1 << QStringList();
        // "Long" runs to 14:00 but is cut at 13:00, where "Inside" starts. "Same start" also
        // begins at 13:00 and loses to the one read first, so three are read and two are kept.
        QTest::newRow("overlapping programmes")
            << doc(kChannelA + programme("20261215120000", "20261215140000", "a.uk", "<title>Long</title>")
                   + programme("20261215130000", "20261215133000", "a.uk", "<title>Inside</title>")
                   + programme("20261215130000", "20261215150000", "a.uk", "<title>Same start</title>"))
            << true << "" << 1 << 3
            << QStringList{e("a.uk", "Long", "0:00", "1:00"), e("a.uk", "Inside", "1:00", "1:30")};
        // A missing stop is taken from the next start: "One" ends at 12:45, where "Two" begins.
        // "Last" has nothing after it to end it and is dropped.
        QTest::newRow("without stops") << doc(kChannelA
                                              + programme("20261215120000", nullptr, "a.uk", "<title>One</title>")
                                              + programme("20261215124500", nullptr, "a.uk", "<title>Two</title>")
                                              + programme("20261215130000", nullptr, "a.uk", "<title>Last</title>"))
                                       << true << "" << 1 << 3
                                       << QStringList{e("a.uk", "One", "0:00", "0:45"),
                                                      e("a.uk", "Two", "0:45", "1:00")};
        // Both far dates are valid times and are counted as read, but they lie too far from the
        // read time to be kept in the guide.
        QTest::newRow("1970 and 2100") << doc(
            kChannelA + programme("19700101000000 +0000", "19700101010000 +0000", "a.uk", "<title>Old</title>")
            + programme("21000101000000 +0000", "21000101010000 +0000", "a.uk", "<title>Far</title>")
            + programme("20261215120000", "20261215123000", "a.uk", "<title>Now</title>"))
                                       << true << "" << 1 << 3 << QStringList{e("a.uk", "Now", "0:00", "0:30")};
        // An unreadable start drops the programme, since it cannot be placed. An unreadable stop
        // is treated like a missing one, so "Open end" runs until "Next" at 13:00.
        QTest::newRow("times that are not times")
            << doc(kChannelA + programme("soon", "20261215123000", "a.uk", "<title>Soon</title>")
                   + programme("20261215120000", "later", "a.uk", "<title>Open end</title>")
                   + programme("20261215130000", "20261215133000", "a.uk", "<title>Next</title>"))
            << true << "" << 1 << 3
            << QStringList{e("a.uk", "Open end", "0:00", "1:00"), e("a.uk", "Next", "1:00", "1:30")};
        // the viewer sees the time of a programme the guide does not name
        QTest::newRow("empty titles kept")
            << doc(kChannelA + programme("20261215120000", "20261215123000", "a.uk", "<title></title>")
                   + programme("20261215123000", "20261215130000", "a.uk", "<desc>d</desc>"))
            << true << "" << 1 << 2
            << QStringList{e("a.uk", "", "0:00", "0:30"), e("a.uk", "", "0:30", "1:00", {}, "d")};
        // The escaped id is decoded in both attributes before the two are matched. Decoded angle
        // brackets stay in the texts as ordinary characters; they are neither stripped nor read as
        // markup.
        QTest::newRow("channel id with markup")
            << doc("<channel id=\"&lt;b&gt;x&lt;/b&gt;\"><display-name>X</display-name></channel>"
                   + programme("20261215120000", "20261215123000", "&lt;b&gt;x&lt;/b&gt;", "<title>&lt;i&gt;</title>"))
            << true << "" << 1 << 1 << QStringList{e("<b>x</b>", "<i>", "0:00", "0:30")};
        QTest::newRow("CDATA and entities")
            << doc(kChannelA
                   + programme("20261215120000", "20261215123000", "a.uk",
                               "<title><![CDATA[Tom & Jerry]]></title><desc>caf&#233; &#x1F600;</desc>"))
            << true << "" << 1 << 1
            << QStringList{e("a.uk", "Tom & Jerry", "0:00", "0:30", {}, QString::fromUtf8("café 😀"))};
        QTest::newRow("malformed: what came before kept")
            << (kHead + kChannelA + programme("20261215120000", "20261215123000", "a.uk", "<title>Kept</title>")
                + "<programme start=\"20261215123000\" stop=\"20261215130000\" channel=\"a.uk\"><title>Lost</tit>\n"
                + programme("20261215130000", "20261215133000", "a.uk", "<title>After</title>") + "</tv>")
            << false << "^line 6, column \\d+: .+" << 1 << 1 << QStringList{e("a.uk", "Kept", "0:00", "0:30")};
        QTest::newRow("cut short")
            << (kHead + kChannelA + programme("20261215120000", "20261215123000", "a.uk", "<title>Kept</title>")
                + "<programme start=\"20261215123000\" stop=\"20261215130000\" channel=\"a.uk\"><title>Cu")
            << false << "^line 6, column \\d+: .+" << 1 << 1 << QStringList{e("a.uk", "Kept", "0:00", "0:30")};
        // with an external DTD (never read), an entity it may declare is left out
        QTest::newRow("entity of the external DTD")
            << doc(kChannelA + programme("20261215120000", "20261215123000", "a.uk", "<title>A&nbsp;B</title>")) << true
            << "" << 1 << 1 << QStringList{e("a.uk", "AB", "0:00", "0:30")};
        QTest::newRow("undeclared entity")
            << ("<tv>\n" + kChannelA + programme("20261215120000", "20261215123000", "a.uk", "<title>&nbsp;</title>")
                + "</tv>")
            << false << "^line 3, column \\d+: .+" << 1 << 0 << QStringList();
        QTest::newRow("not XML") << QByteArray("{\"json\": true}") << false << "^line 1, column \\d+: .+" << 0 << 0
                                 << QStringList();
        QTest::newRow("empty") << QByteArray() << false << "^line \\d+, column \\d+: .+" << 0 << 0 << QStringList();
        // A root without content is a complete guide that happens to be empty, unlike input with
        // no bytes, which is an error.
        QTest::newRow("only the root") << QByteArray("<tv/>") << true << "" << 0 << 0 << QStringList();
    }
    void reading()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, complete);
        QFETCH(QString, error);
        QFETCH(int, channels);
        QFETCH(int, programmes);
        QFETCH(QStringList, expected);
        const Read r = readBytes(document);
        QCOMPARE(r.result.complete, complete);
        // An empty pattern would match any text, so rows without an error are compared with an
        // empty string instead.
        if (error.isEmpty())
            QCOMPARE(r.result.error, QString());
        else
            QVERIFY2(QRegularExpression(error).match(r.result.error).hasMatch(), qPrintable(r.result.error));
        // These counts cover the elements that were read. The guide itself can hold fewer, which
        // describe() shows.
        QCOMPARE(r.result.channels, channels);
        QCOMPARE(r.result.programmes, programmes);
        QCOMPARE(describe(*r.guide), expected);
    }

    void channelElements()
    {
        const Read r = readBytes(
            doc("<channel id=\" a.uk \"><display-name lang=\"en\">A One</display-name><display-name>A1</display-name>"
                "<display-name> </display-name><icon src=\"https://i/a.png\"/><icon src=\"https://i/b.png\"/>"
                "<url>https://a.example</url></channel>\n"
                "<channel id=\"a.uk\"><display-name>A One HD</display-name></channel><channel><display-name>No id"
                "</display-name></channel>"));
        QVERIFY(r.result.complete);
        // Three elements are read but one channel results. The id " a.uk " loses its spaces and so
        // meets the second element, whose name is added to the list, while the element without an
        // id is left out. The blank name is skipped, and the first icon stands.
        QCOMPARE(r.result.channels, 3);
        QCOMPARE(r.guide->channelCount(), 1);
        QCOMPARE(r.guide->channelId(0), QString("a.uk"));
        QCOMPARE(r.guide->displayNames(0), (QStringList{"A One", "A1", "A One HD"}));
        QCOMPARE(r.guide->channelIcon(0), QString("https://i/a.png"));
    }

    // An entity naming a file is never read: its text appears nowhere.
    void externalEntities_data()
    {
        // The %1 in a declaration is replaced by the URL of the file in the test function. An
        // empty declaration means that the file is named as the external DTD itself.
        QTest::addColumn<QByteArray>("declarations");
        QTest::addColumn<QByteArray>("reference");
        QTest::newRow("general entity") << QByteArray("<!ENTITY secret SYSTEM \"%1\">") << QByteArray("&secret;");
        QTest::newRow("public entity") << QByteArray("<!ENTITY secret PUBLIC \"-//X//Y\" \"%1\">")
                                       << QByteArray("&secret;");
        // A parameter entity is used inside the DTD, so its reference is part of the declarations
        // and the text of the document is a plain "x".
        QTest::newRow("parameter entity") << QByteArray("<!ENTITY % p SYSTEM \"%1\"> %p;") << QByteArray("x");
        QTest::newRow("external DTD") << QByteArray() << QByteArray("x");
    }
    void externalEntities()
    {
        QFETCH(QByteArray, declarations);
        QFETCH(QByteArray, reference);
        QTemporaryDir dir;
        const QString path = dir.filePath("secret.txt");
        QFile secret(path);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("TOP-SECRET-4711");
        // The text must really be in the file before the read; otherwise its absence from the
        // guide would prove nothing.
        secret.close();
        const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
        // The two conditions exclude each other: the DOCTYPE gets either the file as its external
        // DTD or the declarations in brackets. The reference goes into the channel name, the title
        // and the description, so all three places are tried.
        const QByteArray document =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE tv "
            + (declarations.isEmpty() ? "SYSTEM \"" + url + "\"" : QByteArray())
            + (declarations.isEmpty() ? QByteArray() : "[" + QByteArray(declarations).replace("%1", url) + "]")
            + ">\n<tv>" + QByteArray(kChannelA).replace("A One", reference)
            + "<programme start=\"20261215120000\" stop=\"20261215130000\" channel=\"a.uk\"><title>" + reference
            + "</title><desc>" + reference + "</desc></programme></tv>";
        const Read r = readBytes(document);
        // Whether the read completes is left open, since the rows need not agree on it. What
        // counts is that the text of the file shows up neither in the guide nor in the error
        // message.
        QVERIFY(!allText(*r.guide).contains("SECRET"));
        QVERIFY(!r.result.error.contains("SECRET"));
    }

    // "Billion laughs": entities within entities stop the read at a small size.
    void expandingEntities()
    {
        QByteArray dtd = "<!ENTITY lol0 \"lol\">";
        // Each level holds ten references to the one below, so lol9 would expand to 10 to the
        // power of 9 copies of "lol", three billion characters from a DTD of a few hundred bytes.
        for (int i = 1; i <= 9; ++i) {
            QByteArray refs;
            for (int k = 0; k < 10; ++k)
                refs += "&lol" + QByteArray::number(i - 1) + ";";
            dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"" + refs + "\">";
        }
        const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [" + dtd + "]>\n<tv>" + kChannelA
                                    + "<programme start=\"20261215120000\" stop=\"20261215130000\" channel=\"a.uk\">"
                                      "<title>&lol9;</title><desc>&lol9;</desc></programme></tv>";
        const Read r = readBytes(document);
        QVERIFY(!r.result.complete);
        QVERIFY2(r.result.error.startsWith("line 4, column "), qPrintable(r.result.error));
        QCOMPARE(r.guide->channelCount(), 1); // what came before
        QVERIFY(r.guide->memoryBytes() < 16 * 1024);
        // a small entity is still expanded
        const Read small = readBytes("<!DOCTYPE tv [<!ENTITY n \"News\">]><tv>" + kChannelA
                                     + "<programme start=\"20261215120000\" stop=\"20261215130000\" channel=\"a.uk\">"
                                       "<title>&n; at one</title></programme></tv>");
        QVERIFY2(small.result.complete, qPrintable(small.result.error));
        QCOMPARE(small.guide->title(0, 0), QString("News at one"));
    }

    void cancelled()
    {
        // The flag is set before the read begins, so it has to be noticed before the first
        // programme is counted, even in a document this short.
        std::atomic<bool> cancel = true;
        const Read r = readBytes(generated(3, 10), &cancel);
        QVERIFY(!r.result.complete);
        QCOMPARE(r.result.error, QString("cancelled"));
        QCOMPARE(r.result.programmes, 0);
        // The same flag, now false, shows that passing one does not stop a read by itself.
        cancel = false;
        QVERIFY(readBytes(generated(3, 10), &cancel).result.complete);
    }

    // gzip reads as the plain text it holds: one member or several, at any level.
    void gzipped_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("level");
        QTest::newRow("one member") << 1 << 6;
        QTest::newRow("stored, not compressed") << 1 << 0;
        QTest::newRow("three members") << 3 << 9;
    }
    void gzipped()
    {
        QFETCH(int, members);
        QFETCH(int, level);
        const QByteArray plain = generated(20, 60);
        QByteArray compressed;
        // The added 1 rounds up, so the last member takes what remains: 1000 bytes in three
        // members make 334, 334 and 332. The cuts ignore the markup, so an element may begin in
        // one member and end in the next.
        const qsizetype part = plain.size() / members + 1;
        for (int m = 0; m < members; ++m)
            compressed += gzip(plain.mid(m * part, part), level);
        const Read fromPlain = readBytes(plain);
        const Read fromGzip = readBytes(compressed);
        QVERIFY(fromPlain.result.complete);
        QVERIFY2(fromGzip.result.complete, qPrintable(fromGzip.result.error));
        QCOMPARE(fromGzip.result.programmes, 20 * 60);
        // Comparing the serialised guides covers their whole stored content, where equal counts
        // could hide a difference in the text.
        QCOMPARE(fromGzip.guide->serialise(), fromPlain.guide->serialise());
        // padding after the last member (some servers add it) ends the data
        QVERIFY(readBytes(compressed + QByteArray(100, '\0')).result.complete);
    }

    // A cut or corrupt gzip guide: an error at the place reached, what came before kept.
    void damagedGzip_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("allRead");
        QTest::newRow("cut") << "cut"
                             << "the compressed guide is cut short" << false;
        // the text is all there; its check sum says it is not the text written
        QTest::newRow("wrong check sum") << "check"
                                         << "the compressed guide is damaged" << true;
        // the inflater or the XML reader, whichever meets it first, stops there
        QTest::newRow("corrupt inside") << "inside"
                                        << ".+" << false;
    }
    void damagedGzip()
    {
        QFETCH(QString, damage);
        QFETCH(QString, error);
        QFETCH(bool, allRead);
        const QByteArray plain = generated(20, 60);
        QByteArray compressed = gzip(plain);
        if (damage == "cut") {
            // Keeps the first 60 percent. The channels stand at the start of the document, so they
            // are all in that part together with many of the programmes.
            compressed.truncate(compressed.size() * 6 / 10);
        } else if (damage == "check") {
            // A gzip member ends with four bytes of check sum and four of length, so the sixth
            // byte from the end belongs to the check sum. Changing one bit there leaves the packed
            // text itself intact.
            compressed[compressed.size() - 6] = char(compressed[compressed.size() - 6] ^ 0x01);
        } else {
            // Every one of these 64 bytes changes, because XOR with a value other than zero never
            // gives the same byte back. They lie in the middle, well behind the channels.
            for (qsizetype i = compressed.size() / 2; i < compressed.size() / 2 + 64; ++i)
                compressed[i] = char(compressed[i] ^ 0x5A);
        }
        const Read r = readBytes(compressed);
        QVERIFY(!r.result.complete);
        QVERIFY2(QRegularExpression("^line \\d+, column \\d+: " + error).match(r.result.error).hasMatch(),
                 qPrintable(r.result.error));
        QCOMPARE(r.result.channels, 20);
        if (allRead)
            QCOMPARE(r.result.programmes, 20 * 60);
        else
            QVERIFY2(r.result.programmes > 100 && r.result.programmes < 20 * 60,
                     qPrintable(QString::number(r.result.programmes)));
    }

    // The inflater read in pieces of every size gives the same bytes; a read after its
    // end gives nothing.
    void inflaterInPieces()
    {
        QByteArray plain;
        // Gives a varied but repeatable row of numbers, 0, 7919, 5831 and so on, each below 10007.
        // The text stays under 120,000 bytes, so the largest piece asks for more than all of it at
        // once.
        for (int i = 0; i < 20000; ++i)
            plain += QByteArray::number(i * 7919 % 10007) + ' ';
        const QByteArray compressed = gzip(plain.left(plain.size() / 2)) + gzip(plain.mid(plain.size() / 2));
        for (qint64 piece : {1, 7, 4096, 1 << 20}) {
            QBuffer source;
            source.setData(compressed);
            source.open(QIODevice::ReadOnly);
            // Looking for the gzip header must leave the source where it was, as the inflater then
            // reads the same source from its first byte.
            QVERIFY(InflatingDevice::isGzip(&source));
            InflatingDevice inflater(&source);
            QVERIFY(inflater.open(QIODevice::ReadOnly));
            QByteArray out;
            while (true) {
                const QByteArray got = inflater.read(piece);
                if (got.isEmpty())
                    break;
                out += got;
            }
            QCOMPARE(out, plain);
            QVERIFY(!inflater.hasFailed());
            QVERIFY(inflater.atEnd());
            // All the packed bytes must be accounted for, including the trailer of the second
            // member. Stopping after the first member would give a smaller number.
            QCOMPARE(inflater.compressedRead(), compressed.size());
        }
        QBuffer notGzip;
        notGzip.setData("<tv/>");
        notGzip.open(QIODevice::ReadOnly);
        QVERIFY(!InflatingDevice::isGzip(&notGzip));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestXmltvReader)
#include "test_xmltv_reader.moc"
