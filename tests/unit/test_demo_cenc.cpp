// The demo services' Common Encryption of their DASH streams, on a short stream made by
// ffmpeg: the licence text, the protected manifest, initialisation and media segments (that
// a real player decrypts is shown by the DASH player's tests on a web engine).

#include "demo_cenc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty, the same as an empty file, so a test that depends
// on the content has to check for that itself.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The types of the boxes of [from, to) when they tile it exactly, else empty.
QList<QByteArray> topBoxes(const QByteArray& d)
{
    QList<QByteArray> types;
    qsizetype at = 0;
    // A box starts with 8 bytes: its size, which counts those 8 too, and a four-character type.
    while (at + 8 <= d.size()) {
        // The size is big-endian: 00 00 00 18 gives 24. The cast through quint8 keeps a byte of
        // 0x80 or more from being widened as a negative number.
        const quint32 size = (quint32(quint8(d[at])) << 24) | (quint32(quint8(d[at + 1])) << 16)
                             | (quint32(quint8(d[at + 2])) << 8) | quint32(quint8(d[at + 3]));
        // A size under 8 would not get past the box's own header, and 0 would keep the loop in
        // place for ever. The special sizes 0 and 1 of the MP4 format are thus refused as well.
        if (size < 8 || at + size > d.size())
            return {};
        types << d.mid(at + 4, 4);
        at += size;
    }
    // One to seven bytes left over end the loop without forming a box, and then the whole answer
    // is empty.
    return at == d.size() ? types : QList<QByteArray>();
}

} // namespace

// All tests read the files that initTestCase has ffmpeg write into m_dir. Representation 0 is the
// video and 1 the audio, and the file names carry that number. Each test hands clear bytes to
// DemoCenc and looks at the bytes that come back.
class TestDemoCenc : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The licence rows below spell this id and the key after it as text, and the manifest test
    // spells the id with hyphens, so a change here has to be made in those places too.
    const QByteArray m_kid = QByteArray::fromHex("af515f9037db3c511dc4e829b32bf1bc");
    const QByteArray m_key = QByteArray::fromHex("ce3eb972fcfc583bbfa753f6a523c00f");

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, the licence rows included,
        // although those need no stream.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(m_dir.path());
        // The video is mapped first and the audio second, which gives them the ids 0 and 1 used in
        // the file names. At 25 frames a second, a key frame every 50 frames falls on each
        // 2-second segment border, so the 4 seconds can be cut evenly.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-nostdin",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=320x180:rate=25",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=440:sample_rate=48000",
                                                "-t",
                                                "4",
                                                "-map",
                                                "0:v",
                                                "-map",
                                                "1:a",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-g",
                                                "50",
                                                "-pix_fmt",
                                                "yuv420p",
                                                "-c:a",
                                                "aac",
                                                "-f",
                                                "dash",
                                                "-seg_duration",
                                                "2",
                                                "-use_template",
                                                "1",
                                                "-use_timeline",
                                                "1",
                                                "-adaptation_sets",
                                                "id=0,streams=v id=1,streams=a",
                                                "-init_seg_name",
                                                "init-$RepresentationID$.m4s",
                                                "-media_seg_name",
                                                "chunk-$RepresentationID$-$Number%05d$.m4s",
                                                m_dir.filePath(QStringLiteral("manifest.mpd"))});
        // ffmpeg has a minute to finish. The exit code is read only after that, as it means
        // nothing while the process still runs.
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }

    void licenses_data()
    {
        QTest::addColumn<QString>("license");
        QTest::addColumn<bool>("valid");
        QTest::newRow("kid:key") << "af515f9037db3c511dc4e829b32bf1bc:ce3eb972fcfc583bbfa753f6a523c00f" << true;
        // Compared with the same bytes as the row above, so case and outer spaces must make no
        // difference to the result.
        QTest::newRow("upper case, spaces around")
            << " AF515F9037DB3C511DC4E829B32BF1BC:CE3EB972FCFC583BBFA753F6A523C00F " << true;
        QTest::newRow("short key") << "af515f9037db3c511dc4e829b32bf1bc:ce3e" << false;
        QTest::newRow("not hex") << "zf515f9037db3c511dc4e829b32bf1bc:ce3eb972fcfc583bbfa753f6a523c00f" << false;
        QTest::newRow("three parts") << "a:b:c" << false;
        QTest::newRow("empty") << "" << false;
    }
    void licenses()
    {
        QFETCH(QString, license);
        QFETCH(bool, valid);
        const auto keys = DemoCenc::parseLicense(license);
        QCOMPARE(keys.has_value(), valid);
        // The pair is the key id first and the key second, both as 16 raw bytes. A refused licence
        // gives no value, so there is nothing to look into.
        if (valid) {
            QCOMPARE(keys->first, m_kid);
            QCOMPARE(keys->second, m_key);
        }
    }

    void manifest()
    {
        const QByteArray mpd = DemoCenc::protectManifest(readFile(m_dir.filePath(QStringLiteral("manifest.mpd"))),
                                                         m_kid);
        QVERIFY(mpd.contains("xmlns:cenc=\"urn:mpeg:cenc:2013\""));
        // each adaptation set names the scheme with its key id, and the Clear Key system
        QCOMPARE(mpd.count("<AdaptationSet"), 2);
        // The key id in UUID form, its 32 hex digits grouped 8-4-4-4-12. A count of 2 means one
        // for each adaptation set.
        QCOMPARE(mpd.count("value=\"cenc\" cenc:default_KID=\"af515f90-37db-3c51-1dc4-e829b32bf1bc\""), 2);
        QCOMPARE(mpd.count("urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e"), 2);
        // Text without a DASH manifest in it gives an empty result instead of coming back
        // unchanged.
        QVERIFY(DemoCenc::protectManifest("<html/>", m_kid).isEmpty());
    }

    void initialisationSegments()
    {
        for (const QString& rep : {QStringLiteral("0"), QStringLiteral("1")}) {
            const QByteArray clear = readFile(m_dir.filePath(QStringLiteral("init-%1.m4s").arg(rep)));
            const bool video = DemoCenc::isVideoTrack(clear);
            // The kind is found from the segment's own bytes and checked against the order in
            // which ffmpeg was given the streams.
            QCOMPARE(video, rep == QLatin1String("0"));
            const QByteArray init = DemoCenc::protectInit(clear, m_kid);
            QCOMPARE(topBoxes(init), topBoxes(clear)); // the same boxes, grown inside
            // Encryption renames the sample entry to encv or enca. The frma box keeps the old
            // name, which a player needs to choose its decoder after decrypting, and it follows
            // the box type directly, so the two can be searched as one string.
            QVERIFY(init.contains(video ? "encv" : "enca"));
            QVERIFY(init.contains(QByteArray("frma") + (video ? "avc1" : "mp4a")));
            QVERIFY(init.contains("schm") && init.contains("cenc"));
            // tenc: protected, 8-byte IVs, the key id; the common-system pssh names it too
            QVERIFY(init.contains(QByteArray("tenc") + QByteArray(4, '\0') + QByteArray(2, '\0') + char(1) + char(8)
                                  + m_kid));
            // After the type come the version, 1, and three zero flag bytes, then the system's id.
            // Version 1 of this box is the one that can list key ids.
            QVERIFY(init.contains(QByteArray("pssh") + char(1) + QByteArray(3, '\0')
                                  + QByteArray::fromHex("1077efecc0b24d02ace33c1e52e2fb4b")));
        }
        QVERIFY(DemoCenc::protectInit("not an mp4 at all", m_kid).isEmpty());
    }

    void mediaSegments()
    {
        for (const QString& rep : {QStringLiteral("0"), QStringLiteral("1")}) {
            const bool video = rep == QLatin1String("0");
            const QByteArray clear = readFile(m_dir.filePath(QStringLiteral("chunk-%1-00001.m4s").arg(rep)));
            // Without this a missing chunk would only show up as a failed encryption further down.
            QVERIFY(!clear.isEmpty());
            const QByteArray once = DemoCenc::encryptSegment(clear, m_key, video, "seed");
            QVERIFY(!once.isEmpty());
            // Only top-level boxes are compared; senc, saiz and saio are added further inside, so
            // this list stays the same.
            QCOMPARE(topBoxes(once), topBoxes(clear));
            QVERIFY(once.contains("senc") && once.contains("saiz") && once.contains("saio"));
            // the samples are no longer the clear ones, and the same segment encrypts alike
            const qsizetype clearMdat = clear.indexOf("mdat"), onceMdat = once.indexOf("mdat");
            // Measured from the type "mdat" to the end of the file. Encryption keeps the length of
            // the samples, so all growth must lie in front of them.
            QCOMPARE(once.size() - onceMdat, clear.size() - clearMdat);
            QVERIFY(once.mid(onceMdat) != clear.mid(clearMdat));
            // The result depends only on the segment, the key, the kind of track and the seed. A
            // segment asked for twice is therefore the same bytes, and another seed gives others.
            QCOMPARE(DemoCenc::encryptSegment(clear, m_key, video, "seed"), once);
            QVERIFY(DemoCenc::encryptSegment(clear, m_key, video, "other seed") != once);
            QVERIFY(DemoCenc::encryptSegment(once, m_key, video, "seed").isEmpty()); // never twice
        }
        QVERIFY(DemoCenc::encryptSegment("junk", m_key, true, "seed").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDemoCenc)
#include "test_demo_cenc.moc"
