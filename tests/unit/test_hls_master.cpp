// The HLS master reader and the first read of a stream's address. The reader in one table
// (quoted attributes holding commas, relative and absolute addresses, a missing resolution,
// lines it does not know, renditions kept apart, a media list and text that is no list),
// a master of 1,000 variants, the automatic choice; the read against a loopback server:
// the stream's headers go out, a master is parsed against the address that answered, a
// stream that is no list is dropped after its first bytes, a list above the limit is
// refused with its size.
#include "models/hls_master.h"
#include "services/stream_list_reader.h"

#include "support/fixture_server.h"
#include "support/task_runner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The parse tests feed literal text to HlsMaster::parse, while the read tests run readStreamList
// against servers on the loopback address. Expected values are plain strings and numbers, so a
// change to label wording, rounding or address resolution shows up here as a failed comparison.
// The data functions fill the table that the function of the same name without "_data" fetches
// from, so column names must match in both. The fixed base address carries a directory and a
// query, which lets the rows tell relative, rooted and absolute addresses apart.
class TestHlsMaster : public QObject {
    Q_OBJECT

    const QUrl base{QStringLiteral("https://cdn.example/live/channel/master.m3u8?token=abc")};

private slots:
    // The expected strings hold the variants in the order of the text, so a row checks the order
    // and the count as well as the fields.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        // per variant "label|address|codecs|audio group"; empty: not a master
        QTest::addColumn<QStringList>("variants");

        // Against the base, "hd/index.m3u8" replaces "master.m3u8" inside /live/channel/, and
        // "/low/index.m3u8" replaces the whole path. The base's own token query is not carried
        // over, while the absolute address keeps its "x=1". The rates show where the unit changes:
        // 1500000 reads as 1.5 Mbit/s, 800000 as 800 kbit/s.
        QTest::newRow("relative, absolute and rooted addresses")
            << QByteArray("#EXTM3U\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=1280x720\nhd/index.m3u8\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n"
                          "https://other.example/sd.m3u8?x=1\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=426x240\n/low/index.m3u8\n")
            << QStringList{"720p · 1.5 Mbit/s|https://cdn.example/live/channel/hd/index.m3u8||",
                           "360p · 800 kbit/s|https://other.example/sd.m3u8?x=1||",
                           "240p · 300 kbit/s|https://cdn.example/low/index.m3u8||"};
        // The text starts with a UTF-8 byte order mark, which must not hide the #EXTM3U behind it.
        // Splitting the attributes at every comma would cut the codecs and the group "aud,1" in
        // two. The label takes BANDWIDTH (2.0) and not AVERAGE-BANDWIDTH, which would give 1.8.
        QTest::newRow("quoted attributes with commas, any order, CRLF")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-VERSION:6\r\n"
                          "#EXT-X-STREAM-INF:CODECS=\"avc1.64001f,mp4a.40.2\",AUDIO=\"aud,1\",BANDWIDTH=2000000,"
                          "AVERAGE-BANDWIDTH=1800000,FRAME-RATE=25.000,RESOLUTION=1920x1080\r\nv1.m3u8\r\n")
            << QStringList{"1080p · 2.0 Mbit/s|https://cdn.example/live/channel/v1.m3u8|avc1.64001f,mp4a.40.2|aud,1"};
        // The address may follow its tag after a blank line, and the spaces around it are trimmed.
        // A resolution that cannot be read does not cost the variant its place: the label just
        // loses the height part, as it does with no resolution at all.
        QTest::newRow("no resolution, blank lines and unknown lines")
            << QByteArray("#EXTM3U\n\n# a comment\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\n\n   audio-only.m3u8  \n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=garbage\nmid.m3u8\n"
                          "#EXT-X-UNKNOWN-TAG:X=1\n")
            << QStringList{"64 kbit/s|https://cdn.example/live/channel/audio-only.m3u8|mp4a.40.2|",
                           "500 kbit/s|https://cdn.example/live/channel/mid.m3u8||"};
        // The first tag is followed by another tag instead of an address and the second by a file
        // address, so both are left out. The third still counts, which shows that a bad entry does
        // not end the reading.
        QTest::newRow("a variant without an address, one of another scheme")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\n"
                          "file:///etc/passwd\n#EXT-X-STREAM-INF:BANDWIDTH=3000\nok.m3u8\n")
            << QStringList{"3 kbit/s|https://cdn.example/live/channel/ok.m3u8||"};
        // The first line is the same as a master's, so what decides here is that no variant
        // follows.
        QTest::newRow("a media list") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg0.ts\n")
                                      << QStringList{};
        // The marker has to open the text; finding it further in is not enough.
        QTest::newRow("no list at all") << QByteArray("<html>#EXTM3U</html>") << QStringList{};
        // Renditions on their own do not make a master.
        QTest::newRow("a master without variants")
            << QByteArray("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",URI=\"a.m3u8\"\n")
            << QStringList{};
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, variants);
        const std::optional<HlsMaster> master = HlsMaster::parse(text, base);
        // The early return also keeps the code below from dereferencing an empty optional.
        if (variants.isEmpty()) {
            QVERIFY(!master);
            return;
        }
        QVERIFY(master);
        QStringList got;
        // A missing codecs or group field becomes an empty piece, which is why some expected
        // strings end in "||" or "|".
        for (const HlsVariant& v : master->variants)
            got << QStringList{v.label(), v.url.toString(), v.codecs, v.audioGroup}.join(QLatin1Char('|'));
        QCOMPARE(got, variants);
    }

    // the attributes as numbers, and the renditions of the groups
    void attributesAndRenditions()
    {
        // The entries differ in one point at a time: a shared group with and without an address,
        // another group, and another type. That way separate() has to test all three to give one
        // audio entry.
        const QByteArray text = "#EXTM3U\n"
                                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English, main\",LANGUAGE=\"en\","
                                "DEFAULT=YES,URI=\"audio/en.m3u8\"\n"
                                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Muxed\",LANGUAGE=\"de\"\n"
                                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"other\",NAME=\"x\",URI=\"x.m3u8\"\n"
                                "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",URI=\"subs/en.m3u8\"\n"
                                "#EXT-X-STREAM-INF:BANDWIDTH=1755600,AVERAGE-BANDWIDTH=1500000,RESOLUTION=1280x720,"
                                "FRAME-RATE=29.97,AUDIO=\"aud\",SUBTITLES=\"subs\"\nv.m3u8\n";
        const std::optional<HlsMaster> master = HlsMaster::parse(text, base);
        QVERIFY(master);
        QCOMPARE(master->variants.size(), 1);
        const HlsVariant& v = master->variants.first();
        QCOMPARE(v.bandwidth, 1755600);
        QCOMPARE(v.averageBandwidth, 1500000);
        QCOMPARE(v.width, 1280);
        QCOMPARE(v.height, 720);
        QCOMPARE(v.frameRate, 29.97);
        // The peak rate is the one shown, rounded to one decimal: 1755600 is 1.7556 Mbit/s and
        // reads 1.8. The average would have read 1.5.
        QCOMPARE(v.label(), QStringLiteral("720p · 1.8 Mbit/s"));
        // Parsing keeps all four entries, including the one without an address; leaving that one
        // out is up to separate().
        QCOMPARE(master->renditions.size(), 4);
        const QList<HlsRendition> audio = master->separate(HlsRendition::Type::Audio, v.audioGroup);
        QCOMPARE(audio.size(), 1); // the muxed one has no list of its own
        QCOMPARE(audio.first().name, QStringLiteral("English, main"));
        QCOMPARE(audio.first().language, QStringLiteral("en"));
        QVERIFY(audio.first().isDefault);
        QCOMPARE(audio.first().url.toString(), QStringLiteral("https://cdn.example/live/channel/audio/en.m3u8"));
        // The audio and subtitle groups are named by separate attributes of the variant, so the
        // type and the group must be passed as a matching pair.
        const QList<HlsRendition> subs = master->separate(HlsRendition::Type::Subtitles, v.subtitleGroup);
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs.first().url.toString(), QStringLiteral("https://cdn.example/live/channel/subs/en.m3u8"));
    }

    // a master of 1,000 variants is read whole, in order
    void thousandVariants()
    {
        QByteArray text = "#EXTM3U\n";
        // The index goes into both the rate and the file name, so the last address being
        // variant_999 shows that no entry was dropped or moved to the end.
        for (int i = 0; i < 1000; ++i)
            text += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(100000 + i) + ",RESOLUTION=640x360,CODECS=\""
                    + "avc1.4d401e,mp4a.40.2\"\nvariant_" + QByteArray::number(i) + ".m3u8\n";
        const std::optional<HlsMaster> master = HlsMaster::parse(text, base);
        QVERIFY(master);
        QCOMPARE(master->variants.size(), 1000);
        QCOMPARE(master->variants.last().url.fileName(), QStringLiteral("variant_999.m3u8"));
    }

    // "chosen" counts from the lowest rate to the highest, not by place in the list: 0 is 240p, 1
    // is 360p and 2 is 720p. A bandwidth of 0 sets no limit, so the height alone decides in those
    // rows.
    void automaticChoice_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<qint64>("bandwidth");
        QTest::addColumn<int>("chosen");
        QTest::newRow("tall window: the highest") << 1080 << qint64(0) << 2;
        // 720 does not fit into 600, so the next one down is taken; the row below shows that an
        // exact fit is accepted.
        QTest::newRow("600 high: 360p") << 600 << qint64(0) << 1;
        QTest::newRow("exactly 720: 720p") << 720 << qint64(0) << 2;
        // With nothing that fits, the result is the lowest variant and not "none", so playback
        // still has something to start with.
        QTest::newRow("smaller than all: the lowest") << 100 << qint64(0) << 0;
        // 1755600 is above the measured 1000000 and 700000 is below it, so the rate overrides a
        // window tall enough for 720p.
        QTest::newRow("1 Mbit/s measured: 360p") << 1080 << qint64(1000000) << 1;
        QTest::newRow("too slow for all: the lowest") << 1080 << qint64(100000) << 0;
    }
    void automaticChoice()
    {
        QFETCH(int, windowHeight);
        QFETCH(qint64, bandwidth);
        QFETCH(int, chosen);
        // in no order of rate
        const std::optional<HlsMaster> master = HlsMaster::parse(
            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=426x240\nlo.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1755600,RESOLUTION=1280x720\nhi.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=700000,RESOLUTION=640x360\nmid.m3u8\n",
            base);
        QVERIFY(master);
        // Translates the rank into a file name, because automaticChoice() returns an index into
        // the variants as listed, where 720p stands at 1 and 360p at 2.
        const QStringList order{"lo.m3u8", "mid.m3u8", "hi.m3u8"};
        const int got = master->automaticChoice(windowHeight, bandwidth);
        // Checked first, since a negative index would read outside the list on the next line.
        QVERIFY(got >= 0);
        QCOMPARE(master->variants[got].url.fileName(), order[chosen]);
    }

    // The read against a loopback server: the headers sent, a master resolved against the
    // address that answered, a media list, an error status.
    void readsOverLoopback()
    {
        FixtureServer server;
        CannedReply master = CannedReply::html("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nlow/list.m3u8\n"
                                               "#EXT-X-STREAM-INF:BANDWIDTH=2000\nhigh/list.m3u8\n");
        server.route(QStringLiteral("/tv/master.m3u8"), master);
        server.route(QStringLiteral("/media.m3u8"), CannedReply::html("#EXTM3U\n#EXTINF:2,\na.ts\n"));
        const QList<HttpHeader> headers{{"User-Agent", "TestAgent/1"}, {"Referer", "https://ref.example/"}};

        const StreamListRead read = runTask(
            readStreamList(QUrl(server.url(QStringLiteral("/tv/master.m3u8"))), headers, 4000000, 5000));
        QCOMPARE(int(read.kind), int(StreamListRead::Kind::Master));
        QCOMPARE(read.master->variants.size(), 2);
        // "high/list.m3u8" is resolved against the directory /tv/ of the requested address, which
        // gives /tv/high/list.m3u8.
        QCOMPARE(read.master->variants[1].url.toString(), server.url(QStringLiteral("/tv/high/list.m3u8")));
        const RecordedRequest sent = server.requestsTo(QStringLiteral("/tv/master.m3u8")).last();
        // HTTP header names ignore case, so the lookup does too. A header that was not sent gives
        // an empty array, which fails the comparisons below.
        const auto header = [&sent](const QByteArray& name) {
            for (const auto& [n, v] : sent.headers)
                if (n.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            return QByteArray();
        };
        QCOMPARE(header("User-Agent"), QByteArray("TestAgent/1"));
        QCOMPARE(header("Referer"), QByteArray("https://ref.example/"));

        const StreamListRead media = runTask(
            readStreamList(QUrl(server.url(QStringLiteral("/media.m3u8"))), headers, 4000000, 5000));
        QCOMPARE(int(media.kind), int(StreamListRead::Kind::MediaList));
        // No route exists for this path. The failure must be told apart from a timeout, hence the
        // check of timedOut.
        const StreamListRead missing = runTask(
            readStreamList(QUrl(server.url(QStringLiteral("/none.m3u8"))), headers, 4000000, 5000));
        QCOMPARE(int(missing.kind), int(StreamListRead::Kind::Failed));
        QVERIFY(!missing.timedOut);
    }

    // Endless answers, written as fast as the client takes them: a stream of media bytes
    // is dropped after its first bytes; an HLS list is cut at the limit and its announced
    // size named (or, announcing none, the limit).
    void endlessAnswers_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // An empty text means that the size message is not compared for this row.
        QTest::newRow("media bytes") << QByteArray(188, 'G') << false << int(StreamListRead::Kind::NotAList) << "";
        // The announced 52428800 bytes are 50 times 1024 times 1024; the message counts in
        // millions of bytes and so says 52 MB.
        QTest::newRow("a list of 50 MB") << QByteArray("#EXTM3U\n") << true << int(StreamListRead::Kind::TooLarge)
                                         << "This stream's list is too large (52 MB)";
        QTest::newRow("a list of no announced size")
            << QByteArray("#EXTM3U\n") << false << int(StreamListRead::Kind::TooLarge)
            << "This stream's list is too large (more than 4 MB)";
    }
    void endlessAnswers()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, announced);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        qint64 written = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            // Runs again for as long as the socket lives, after the connection handler has
            // returned, so it holds its own copies of start and announced. The counter is shared
            // by reference because the test reads it at the end.
            const auto more = [socket, &written, start, announced] {
                // Sends the status line and headers once, on the first call. The counter takes in
                // body bytes and leaves the headers out.
                if (written == 0) {
                    socket->write("HTTP/1.1 200 OK\r\n"
                                  + (announced ? QByteArray("Content-Length: 52428800\r\n") : QByteArray())
                                  + "Connection: close\r\n\r\n" + start);
                    written = start.size();
                }
                // Refills only while less than 128 KiB waits to be sent, so the counter follows
                // what the client takes. A list chunk is 22 bytes times 2000, or 44000, so about
                // three chunks fill the buffer. Without this bound the whole 50 MB would be queued
                // at once and the final check on the amount written would fail.
                while (socket->bytesToWrite() < 128 * 1024 && written < 52428800) {
                    const QByteArray chunk = start.startsWith("#EXTM3U")
                                                 ? QByteArray("#EXTINF:2,\nsegment.ts\n").repeated(2000)
                                                 : QByteArray(32 * 1024, 'G');
                    socket->write(chunk);
                    written += chunk.size();
                }
            };
            // The request is read and thrown away; its arrival is what starts the answer, and
            // bytesWritten then keeps it going.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, more] {
                socket->readAll();
                more();
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        const StreamListRead read = runTask(
            readStreamList(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort())), {}, 4000000, 10000));
        QCOMPARE(int(read.kind), kind);
        if (!text.isEmpty())
            QCOMPARE(read.tooLargeText(4000000), text);
        // cut off: far less than the whole was ever written
        QVERIFY2(written < 12 * 1000 * 1000, qPrintable(QString::number(written)));
    }
};

// Runs on a plain core application, as nothing here needs a display.
QTEST_GUILESS_MAIN(TestHlsMaster)
#include "test_hls_master.moc"
