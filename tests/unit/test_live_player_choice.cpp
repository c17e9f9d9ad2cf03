// The choice between the DASH web player and the native stream player for a live
// channel, in one table: each rule in its order, the markers tested on the trimmed,
// lower-cased address, and the stream addresses that no web page can open.
#include "models/live_player_choice.h"

#include <QTest>

using LivePlayerChoice::Player;
// Checks LivePlayerChoice::choose() against a table of addresses, protection flags and licenses.
// Qt Test calls choice_data() first to fill the table, then choice() once for each row, which
// builds its own channel, so the rows share no state. The metatype declarations let Player and
// std::optional<QString> travel through the table, since addColumn and QFETCH need registered
// types.
Q_DECLARE_METATYPE(LivePlayerChoice::Player)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestLivePlayerChoice : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isDrm");
        QTest::addColumn<std::optional<QString>>("license");
        QTest::addColumn<Player>("player");
        // An absent license, as opposed to key(""), which is present but empty; the table holds
        // rows for both.
        const std::optional<QString> none;
        // The return type is spelled out because a value streamed into a row must have exactly the
        // type of its column.
        const auto key = [](const char* k) { return std::optional<QString>(QString::fromLatin1(k)); };
        // plain HLS
        QTest::newRow("m3u8") << "https://cdn.example/live/news.m3u8" << false << none << Player::Native;
        QTest::newRow("m3u8 with query") << "https://cdn.example/a.m3u8?token=1" << false << none << Player::Native;
        // The marker is found only if the address is both trimmed and lower-cased before the test.
        QTest::newRow("m3u8 upper case, spaces around")
            << "  HTTPS://CDN.EXAMPLE/LIVE.M3U8  " << false << none << Player::Native;
        // rules 1 and 2 come before everything
        QTest::newRow("m3u8, protected") << "https://cdn.example/live.m3u8" << true << none << Player::Web;
        QTest::newRow("m3u8, license") << "https://cdn.example/live.m3u8" << false << key("k1:k2") << Player::Web;
        // An empty license counts as no license, so the address decides; with "k1:k2" the same
        // address goes to the web player.
        QTest::newRow("m3u8, empty license") << "https://cdn.example/live.m3u8" << false << key("") << Player::Native;
        // DASH markers
        QTest::newRow("mpd") << "https://cdn.example/manifest.mpd" << false << none << Player::Web;
        QTest::newRow("MPD upper case") << "https://cdn.example/MANIFEST.MPD" << false << none << Player::Web;
        QTest::newRow("mediatype=dash") << "https://cdn.example/play?mediatype=dash" << false << none << Player::Web;
        QTest::newRow("m3u8?type=dash: rule 5 before rule 6")
            << "https://cdn.example/x.m3u8?type=dash" << false << none << Player::Web;
        // The bare word in a directory name is no DASH marker, so the .m3u8 ending decides.
        QTest::newRow("dash in the path only")
            << "https://cdn.example/dash/live.m3u8" << false << none << Player::Native;
        // no marker at all
        QTest::newRow("no marker") << "https://cdn.example/stream" << false << none << Player::Web;
        QTest::newRow("mp4 file") << "https://cdn.example/clip.mp4" << false << none << Player::Web;
        // An empty address gets the same default as any address without a marker; it is not a
        // separate error.
        QTest::newRow("empty address") << "" << false << none << Player::Web;
        // addresses a web page can never play
        QTest::newRow("rtmp") << "rtmp://live.example/app/stream" << false << none << Player::Native;
        QTest::newRow("RTMPS upper case") << "RTMPS://live.example/app" << false << none << Player::Native;
        QTest::newRow("rtmpt") << "rtmpt://live.example/app" << false << none << Player::Native;
        QTest::newRow("rtsp") << "rtsp://cam.example:554/stream1" << false << none << Player::Native;
        QTest::newRow("udp multicast") << "udp://@239.0.0.1:1234" << false << none << Player::Native;
        QTest::newRow("srt") << "srt://relay.example:9000?mode=caller" << false << none << Player::Native;
        QTest::newRow("ts file") << "http://iptv.example/live/channel.ts" << false << none << Player::Native;
        // The extension is followed by a query here, so it must be looked for at the end of the
        // path, not of the whole address.
        QTest::newRow("ts file with query") << "http://iptv.example/ch.TS?token=abc" << false << none << Player::Native;
        QTest::newRow("ts file, spaces around") << "  http://iptv.example/ch.ts " << false << none << Player::Native;
        // The reverse case: the address ends in .ts, but its path is only /play.
        QTest::newRow("ts only in the query") << "http://iptv.example/play?file=a.ts" << false << none << Player::Web;
        // There is no path here, so the host's own ending must not be taken for a file extension.
        QTest::newRow("ts only in the host") << "http://iptv.ts" << false << none << Player::Web;
        QTest::newRow("ts inside a word") << "http://iptv.example/tsunami" << false << none << Player::Web;
        // The scheme counts only at the very start of the address; further in, the same text is
        // part of a path.
        QTest::newRow("rtmp not as the scheme") << "https://example/rtmp://x" << false << none << Player::Web;
        QTest::newRow("rtp multicast") << "rtp://239.0.0.1:5004" << false << none << Player::Native;
        QTest::newRow("RTSPS upper case") << "RTSPS://cam.example/s" << false << none << Player::Native;
        // addresses that are not streams at all: those that look like HLS or a transport
        // stream reach the native player, which refuses them itself
        QTest::newRow("local file named like HLS") << "file:///home/v/local.m3u8" << false << none << Player::Native;
        QTest::newRow("filter graph writing a .ts")
            << "av://lavfi:testsrc,metadata=mode=print:file=/tmp/x.ts" << false << none << Player::Native;
        // Unlike .ts, the .m3u8 marker counts inside the query too.
        QTest::newRow("tcp listener named like HLS")
            << "tcp://127.0.0.1:45998?listen=1&x=.m3u8" << false << none << Player::Native;
        QTest::newRow("udp unicast") << "udp://127.0.0.1:45999" << false << none << Player::Native;
        // The .ts rule needs neither a scheme nor a host.
        QTest::newRow("relative path of a .ts") << "channels/local.ts" << false << none << Player::Native;
        // The same listener without .m3u8: tcp is not among the schemes that select the native
        // player, so the default applies.
        QTest::newRow("tcp without a marker") << "tcp://127.0.0.1:45998?listen=1" << false << none << Player::Web;
        // protection still sends them to the web player (rules 1 and 2 come first)
        QTest::newRow("rtmp, protected") << "rtmp://live.example/app" << true << none << Player::Web;
        QTest::newRow("ts file, license") << "http://iptv.example/ch.ts" << false << key("k") << Player::Web;
        QTest::newRow("udp, license") << "udp://@239.0.0.1:1234" << false << key("k") << Player::Web;
        // rules 3 to 5 still come first
        QTest::newRow("rtmp naming an mpd") << "rtmp://live.example/app.mpd" << false << none << Player::Web;
        QTest::newRow("ts with type=dash") << "http://iptv.example/ch.ts?type=dash" << false << none << Player::Web;
    }

    void choice()
    {
        QFETCH(QString, url);
        QFETCH(bool, isDrm);
        QFETCH(std::optional<QString>, license);
        QFETCH(Player, player);
        // The fields are filled by position, so their order must match the declaration of
        // IPTVChannel. Only the address, the flag and the license vary between rows.
        const IPTVChannel channel{QStringLiteral("Channel"), url, QString(), QStringLiteral("News"), isDrm, license};
        QCOMPARE(LivePlayerChoice::choose(channel), player);
    }
};

// No widget is made here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestLivePlayerChoice)
#include "test_live_player_choice.moc"
