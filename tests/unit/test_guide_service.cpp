// The programme guide service against a loopback server: guides fetched and read (plain
// and gzip), failures that keep the guide read before and say why, the disk copy read at
// the next start without the network, the refresh after 12 hours, and a fetch when the
// list of addresses changes.

#include "platform/settings.h"
#include "services/guide_service.h"
#include "services/playlist_sources.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <zlib.h>

namespace {

// The clock of every case: a Wednesday morning.
const QDateTime kNow = QDateTime(QDate(2026, 12, 16), QTime(9, 10), Qt::UTC);

QByteArray xmltvTime(const QDateTime& utc)
{
    // written in a +0100 offset, as many guides do
    return utc.addSecs(3600).toString("yyyyMMddHHmmss").toLatin1() + " +0100";
}

// A guide of `channels` channels ("<ids>ch0", "<ids>ch1", ...), each with `programmes`
// programmes of an hour from an hour before now, titled "<titles><channel> <n>".
QByteArray guideText(int channels, int programmes, const QByteArray& titles = "", const QByteArray& ids = "")
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int c = 0; c < channels; ++c)
        out += "<channel id=\"" + ids + "ch" + QByteArray::number(c) + "\"><display-name>Channel " + ids
               + QByteArray::number(c) + "</display-name></channel>\n";
    for (int c = 0; c < channels; ++c)
        for (int p = 0; p < programmes; ++p) {
            const QDateTime start = kNow.addSecs(-600 + 3600LL * (p - 1));
            out += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start.addSecs(3600))
                   + "\" channel=\"" + ids + "ch" + QByteArray::number(c) + "\"><title>" + titles + ids + "ch"
                   + QByteArray::number(c) + ' ' + QByteArray::number(p) + "</title></programme>\n";
        }
    return out + "</tv>\n";
}

// Drops the service before the test's environment goes.
struct ServiceReset {
    ~ServiceReset() { GuideService::resetForTesting(); }
};

QByteArray gzip(const QByteArray& plain)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(plain.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

CannedReply xml(const QByteArray& body)
{
    CannedReply reply;
    reply.body = body;
    reply.contentType = "application/xml";
    return reply;
}

// The title on now (or at `at`) on a guide channel, or empty.
QString titleNow(const ProgrammeGuide& guide, const QString& channelId, const QDateTime& at = kNow)
{
    for (int c = 0; c < guide.channelCount(); ++c)
        if (guide.channelId(c) == channelId) {
            const int p = guide.programmeAt(c, at.toSecsSinceEpoch());
            return p < 0 ? QString() : guide.title(c, p);
        }
    return QString();
}

} // namespace

class TestGuideService : public QObject {
    Q_OBJECT

    QDateTime m_clock = kNow;

    // A fresh service, as at the start of the app; it waits for the start's disk read and
    // whatever fetch that leads to.
    GuideService* start()
    {
        GuideService::resetForTesting();
        GuideService* service = GuideService::instance();
        settle(service);
        return service;
    }
    static void settle(GuideService* service)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!service->busy(), 20000);
    }
    // Starts a refresh and waits for its end.
    static void refreshNow(GuideService* service, bool force = true)
    {
        QSignalSpy finished(service, &GuideService::fetchFinished);
        service->refresh(force);
        if (service->busy())
            QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 20000);
    }

private slots:
    void initTestCase()
    {
        GuideService::setClockForTesting([this] { return m_clock; });
    }
    void init() { m_clock = kNow; }
    void cleanup() { GuideService::resetForTesting(); }

    // A guide at [live] guide_url is fetched and read, plain or gzip: its channels and the
    // programme on now, the status line, the log line, the disk copy.
    void fetchedAndRead_data()
    {
        QTest::addColumn<bool>("packed");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }
    void fetchedAndRead()
    {
        QFETCH(bool, packed);
        TempEnv env;
        ServiceReset reset;
        FixtureServer server;
        const QByteArray text = guideText(3, 4);
        server.route("/guide", xml(packed ? gzip(text) : text));
        env.setSetting("live/guide_url", server.url("/guide"));
        LogCapture log;

        GuideService* service = start();
        QCOMPARE(server.requestsTo("/guide").size(), 1);
        const std::shared_ptr<const ProgrammeGuide> guide = service->guide();
        QVERIFY(guide);
        QCOMPARE(guide->channelCount(), 3);
        QCOMPARE(titleNow(*guide, "ch2"), QStringLiteral("ch2 1"));
        QVERIFY2(service->status().startsWith("3 channels, 12 programmes, read "), qPrintable(service->status()));
        const QStringList lines = log.lines().filter("Guide: read ");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Guide: read 3 channels, 12 programmes from " + server.url("/guide") + " in "),
                 qPrintable(lines.first()));
        QVERIFY(QFile::exists(GuideService::copyFilePath()));
    }

    // A fetch that fails keeps the guide read before, and the status line says why.
    void failureKeepsTheGuide_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("reason");
        CannedReply missing = xml("no such guide");
        missing.status = 404;
        CannedReply cut = xml(guideText(3, 40, "new "));
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("404") << missing << "answered 404";
        QTest::newRow("cut body") << cut << "Connection closed";
        QTest::newRow("not a guide") << xml("{\"guide\": []}") << "not an XMLTV guide";
    }
    void failureKeepsTheGuide()
    {
        QFETCH(CannedReply, reply);
        QFETCH(QString, reason);
        TempEnv env;
        ServiceReset reset;
        FixtureServer server;
        server.route("/guide", xml(guideText(3, 4)));
        env.setSetting("live/guide_url", server.url("/guide"));
        GuideService* service = start();
        const std::shared_ptr<const ProgrammeGuide> before = service->guide();
        QVERIFY(before);

        server.route("/guide", reply);
        QSignalSpy changed(service, &GuideService::guideChanged);
        LogCapture log;
        refreshNow(service);
        QCOMPARE(server.requestsTo("/guide").size(), 2);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(service->guide(), before);
        QCOMPARE(titleNow(*service->guide(), "ch0"), QStringLiteral("ch0 1"));
        const QString status = service->status();
        QVERIFY2(status.startsWith("Guide not read: " + server.url("/guide") + ": "), qPrintable(status));
        QVERIFY2(status.contains(reason), qPrintable(status));
        QVERIFY2(status.contains("showing the guide read"), qPrintable(status));
        QVERIFY2(!log.lines().filter(server.url("/guide")).isEmpty(), qPrintable(log.lines().join('\n')));
        // the copy on disk is still the good one
        GuideService::resetForTesting();
        server.route("/guide", reply);
        service = start();
        QVERIFY(service->guide());
        QCOMPARE(titleNow(*service->guide(), "ch0"), QStringLiteral("ch0 1"));
    }

    // The next start shows the disk copy without the network; a copy of 12 hours or more is
    // fetched again, one younger is not.
    void diskCopyAndAge()
    {
        TempEnv env;
        ServiceReset reset;
        FixtureServer server;
        server.route("/guide", xml(guideText(2, 20)));
        env.setSetting("live/guide_url", server.url("/guide"));
        const QString address = server.url("/guide");
        start();

        server.route("/guide", CannedReply::drop()); // the network is gone
        m_clock = kNow.addSecs(3600);
        GuideService::resetForTesting();
        GuideService* service = GuideService::instance();
        QSignalSpy changed(service, &GuideService::guideChanged);
        settle(service);
        QCOMPARE(changed.count(), 1);
        QVERIFY(service->guide());
        QCOMPARE(service->guide()->channelCount(), 2);
        QCOMPARE(titleNow(*service->guide(), "ch1"), QStringLiteral("ch1 1"));
        QVERIFY2(service->status().startsWith("2 channels, 40 programmes, read "), qPrintable(service->status()));
        QCOMPARE(service->addresses(), QStringList{address});
        QCOMPARE(server.requestsTo("/guide").size(), 1);

        // the network is back
        server.route("/guide", xml(guideText(2, 20, "new ")));
        m_clock = kNow.addSecs(GuideService::kMaxAgeSecs - 60);
        refreshNow(service, false);
        QCOMPARE(server.requestsTo("/guide").size(), 1);
        m_clock = kNow.addSecs(GuideService::kMaxAgeSecs);
        refreshNow(service, false);
        QCOMPARE(server.requestsTo("/guide").size(), 2);
        QCOMPARE(titleNow(*service->guide(), "ch1", m_clock), QStringLiteral("new ch1 13"));
    }

    // The addresses in order: per playlist its own guide address, else its header's, then
    // [live] guide_url; a change fetches the guide again.
    void addressChangeFetches()
    {
        TempEnv env;
        ServiceReset reset;
        FixtureServer server;
        server.route("/a", xml(guideText(1, 3, "", "a-")));
        server.route("/b", xml(guideText(2, 3, "", "b-")));
        server.route("/c", xml(guideText(3, 3, "", "c-")));
        server.route("/list1.m3u", xml("#EXTM3U\n"));
        server.route("/list2.m3u", xml("#EXTM3U\n"));
        env.setSettings({{"live_sources/size", 2},
                         {"live_sources/1/id", "one"},
                         {"live_sources/1/address", server.url("/list1.m3u")},
                         {"live_sources/2/id", "two"},
                         {"live_sources/2/address", server.url("/list2.m3u")},
                         {"live_sources/2/guide_url", server.url("/b")},
                         {"live/guide_url", server.url("/c")}});
        GuideService* service = start();
        QCOMPARE(service->addresses(), (QStringList{server.url("/b"), server.url("/c")}));
        QCOMPARE(server.requestsTo("/b").size(), 1);
        QCOMPARE(titleNow(*service->guide(), "b-ch1"), QStringLiteral("b-ch1 1"));
        QCOMPARE(titleNow(*service->guide(), "c-ch2"), QStringLiteral("c-ch2 1"));

        // a header names a guide: it comes first, and the guide is fetched again
        QSignalSpy finished(service, &GuideService::fetchFinished);
        service->setPlaylistGuides("one", {server.url("/a"), "ftp://not.http/guide"});
        QCOMPARE(service->addresses(), (QStringList{server.url("/a"), server.url("/b"), server.url("/c")}));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 20000);
        settle(service);
        QCOMPARE(server.requestsTo("/a").size(), 1);
        QCOMPARE(service->guide()->channelCount(), 6);
        QCOMPARE(titleNow(*service->guide(), "a-ch0"), QStringLiteral("a-ch0 1"));
        // the same addresses again: nothing is fetched
        service->setPlaylistGuides("one", {server.url("/a")});
        QTest::qWait(500);
        settle(service);
        QCOMPARE(server.requestsTo("/a").size(), 1);

        // the viewer's own address of a playlist replaces its header's
        QCOMPARE(PlaylistSources::instance()->setGuideAddress("one", server.url("/c")), QString());
        QCOMPARE(service->addresses(), (QStringList{server.url("/c"), server.url("/b")}));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo("/c").size() == 2, 20000);
        settle(service);
        QCOMPARE(server.requestsTo("/a").size(), 1);
        // and the next start knows the header's addresses without the playlist
        service = start();
        QCOMPARE(PlaylistSources::instance()->setGuideAddress("one", QString()), QString());
        QCOMPARE(service->addresses(), (QStringList{server.url("/a"), server.url("/b"), server.url("/c")}));
    }

    // The loader's addresses of a playlist that came before the service started are kept
    // for it: nothing is fetched until then.
    void guidesNotedBeforeTheStart()
    {
        TempEnv env;
        ServiceReset reset;
        FixtureServer server;
        server.route("/a", xml(guideText(1, 3)));
        env.setSettings({{"live_sources/size", 1},
                         {"live_sources/1/id", "one"},
                         {"live_sources/1/address", server.url("/list1.m3u")}});
        GuideService::resetForTesting();
        GuideService::notePlaylistGuides("one", {server.url("/a")});
        QTest::qWait(500);
        QCOMPARE(server.requestsTo("/a").size(), 0);
        GuideService* service = start();
        QCOMPARE(service->addresses(), QStringList{server.url("/a")});
        QCOMPARE(server.requestsTo("/a").size(), 1);
        QVERIFY(service->guide());
    }
};

QTEST_GUILESS_MAIN(TestGuideService)
#include "test_guide_service.moc"
