// Which addresses the native stream player opens, in one table: network streams read as
// a client are played; local files, the video player's own kinds of address, listening
// sockets and datagram receivers outside a multicast group are refused with the text the
// failure panel shows.
#include "models/stream_address.h"

#include <QTest>

// Runs addresses through StreamAddress and compares the outcome as text. Each row of
// refusal_data() pairs an address with the exact message expected, or with empty text where the
// address is played, and refusal() reduces the optional result to that same form. The rows follow
// the order of the checks: first the scheme, then the host, the query items and the multicast
// rule. normalized() covers the separate step that rewrites the scheme.
class TestStreamAddress : public QObject {
    Q_OBJECT

private slots:
    void refusal_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refused"); // the panel's text; empty: played

        // played: network streams, any case of scheme
        QTest::newRow("https HLS") << "https://cdn.example/live/news.m3u8?token=a&b=c"
                                   << "";
        // User, password and port may surround the host without affecting the decision.
        QTest::newRow("http with user and port") << "http://user:pw@10.0.0.2:8080/ch.ts"
                                                 << "";
        // Schemes are compared without regard to case, here for an accepted one and in the "FILE
        // upper case" row for a refused one.
        QTest::newRow("upper-case scheme") << "HTTPS://CDN.EXAMPLE/LIVE.M3U8"
                                           << "";
        QTest::newRow("rtmp") << "rtmp://live.example/app/stream"
                              << "";
        QTest::newRow("rtmpt") << "rtmpt://live.example/app"
                               << "";
        QTest::newRow("rtsp") << "rtsp://cam.example:554/stream1"
                              << "";
        QTest::newRow("rtsps") << "rtsps://cam.example/stream1"
                               << "";
        QTest::newRow("srt caller") << "srt://relay.example:9000?mode=caller&latency=200"
                                    << "";
        // With no mode item the address counts as a caller's, so a missing mode must not be
        // treated like an unknown one.
        QTest::newRow("srt, mode left out") << "srt://relay.example:9000?streamid=abc"
                                            << "";
        QTest::newRow("udp multicast") << "udp://@239.0.0.1:1234"
                                       << "";
        // These items pass, while localport in a later row is refused, so the query of a multicast
        // address is judged item by item and not refused as a whole.
        QTest::newRow("udp multicast, reception options")
            << "udp://239.1.2.3:1234?fifo_size=1000000&overrun_nonfatal=1&localaddr=10.0.0.5"
            << "";
        // IPv6 multicast addresses begin with ff. The brackets belong to the address syntax and
        // must not hide that prefix from the check.
        QTest::newRow("udp IPv6 multicast") << "udp://[ff02::1]:1234"
                                            << "";
        QTest::newRow("rtp multicast") << "rtp://239.0.0.1:5004?sources=10.0.0.1"
                                       << "";
        // The word "listen" matters as the name of a query item. A path that contains it stays
        // playable.
        QTest::newRow("http, listen only in the path") << "http://radio.example/listen/live.m3u8"
                                                       << "";

        // not a network stream: refused by scheme
        QTest::newRow("file") << "file:///home/viewer/.bashrc"
                              << "This address cannot be played: file";
        QTest::newRow("FILE upper case") << "FILE:///etc/passwd"
                                         << "This address cannot be played: file";
        QTest::newRow("edl") << "edl://%10%/etc/hosts"
                             << "This address cannot be played: edl";
        // The scheme ends at the first "://". The colons, equals signs and file path that follow
        // have no part in the reason given.
        QTest::newRow("av lavfi") << "av://lavfi:testsrc=d=1,metadata=mode=print:file=/tmp/x.ts"
                                  << "This address cannot be played: av";
        // Another address is nested inside this one. The outer scheme decides and is the one
        // reported, not the inner "file".
        QTest::newRow("lavf prefix") << "lavf://file:///etc/passwd"
                                     << "This address cannot be played: lavf";
        QTest::newRow("memory") << "memory://abc"
                                << "This address cannot be played: memory";
        // Two reasons would fit here, the scheme and listen=1. The scheme is reported, so it is
        // checked before the query.
        QTest::newRow("tcp") << "tcp://127.0.0.1:45998?listen=1&x=.m3u8"
                             << "This address cannot be played: tcp";
        // A plus sign is a legal character in a scheme. The whole name is compared, and ending in
        // an accepted one such as http does not help.
        QTest::newRow("crypto+http") << "crypto+http://cdn.example/a.ts"
                                     << "This address cannot be played: crypto+http";
        QTest::newRow("bare relative path") << "channels/local.ts"
                                            << "This address cannot be played: no scheme";
        QTest::newRow("absolute path") << "/home/viewer/video.m3u8"
                                       << "This address cannot be played: no scheme";
        // A drive letter and its colon are not followed by "//", so "C" is not reported as a
        // scheme.
        QTest::newRow("windows path") << "C:\\Users\\v\\a.ts"
                                      << "This address cannot be played: no scheme";
        // One slash after the colon is not enough either: a scheme is recognised by "://", and
        // this text counts as having none.
        QTest::newRow("concat without slashes") << "concat:/a.ts|/b.ts"
                                                << "This address cannot be played: no scheme";
        // The address is not trimmed first. The leading space makes the text before "://"
        // something other than a scheme.
        QTest::newRow("space before the scheme") << " http://cdn.example/a.m3u8"
                                                 << "This address cannot be played: no scheme";
        // Here "://" is present, but "x/http" stands before it, and a slash cannot be part of a
        // scheme.
        QTest::newRow("scheme not at the start") << "x/http://cdn.example/a.m3u8"
                                                 << "This address cannot be played: no scheme";
        QTest::newRow("empty") << ""
                               << "This address cannot be played: no scheme";

        // an allowed scheme in a form that is not a client's
        QTest::newRow("no host") << "http:///etc/passwd"
                                 << "This address cannot be played: http (it names no host)";
        QTest::newRow("http asking to listen")
            << "http://127.0.0.1:8080/a.m3u8?listen=1"
            << "This address cannot be played: http (it asks to listen for connections)";
        // The item has no value, is in upper case and comes second. Its name alone is enough, in
        // any case and position.
        QTest::newRow("LISTEN after other items")
            << "https://cdn.example/a.m3u8?x=1&LISTEN"
            << "This address cannot be played: https (it asks to listen for connections)";
        // A timeout for listening counts as a request to listen, even without a listen item beside
        // it.
        QTest::newRow("rtmp listen_timeout")
            << "rtmp://0.0.0.0/app?listen_timeout=10"
            << "This address cannot be played: rtmp (it asks to listen for connections)";
        QTest::newRow("srt listener") << "srt://0.0.0.0:9000?mode=listener"
                                      << "This address cannot be played: srt (it asks to listen for connections)";
        // Rendezvous is refused with the same text as listener. The mode's value is matched
        // without regard to case and is found after another item.
        QTest::newRow("srt rendezvous") << "srt://relay.example:9000?latency=1&mode=Rendezvous"
                                        << "This address cannot be played: srt (it asks to listen for connections)";
        QTest::newRow("udp unicast") << "udp://127.0.0.1:45999"
                                     << "This address cannot be played: udp (only multicast groups are received)";
        // Nothing stands between "@" and the port, so the host is empty. That reason comes before
        // the multicast one, which an empty host would also fail.
        QTest::newRow("udp, any address") << "udp://@:1234"
                                          << "This address cannot be played: udp (it names no host)";
        // A host name does not count as a multicast group, so groups have to be written as numeric
        // addresses.
        QTest::newRow("udp by name") << "udp://stream.example:1234"
                                     << "This address cannot be played: udp (only multicast groups are received)";
        // The group itself is fine and the same address without the item is played above. The
        // localport item alone causes the refusal.
        QTest::newRow("udp multicast, local port")
            << "udp://239.0.0.1:1234?localport=5000"
            << "This address cannot be played: udp (it sets options of the socket)";
        QTest::newRow("rtp unicast") << "rtp://127.0.0.1:5004"
                                     << "This address cannot be played: rtp (only multicast groups are received)";
        // Being a multicast group does not excuse a listen item, and the message names the
        // listening, not the group.
        QTest::newRow("rtp multicast, listen")
            << "rtp://239.0.0.1:5004?listen=1"
            << "This address cannot be played: rtp (it asks to listen for connections)";
    }

    void refusal()
    {
        QFETCH(QString, address);
        QFETCH(QString, refused);
        // No refusal becomes a null QString, which compares equal to the empty text in the table.
        // A played address therefore needs no column of its own.
        const auto refusal = StreamAddress::refusal(address);
        QCOMPARE(refusal ? refusal->text() : QString(), refused);
    }

    // The scheme goes to the player in lower case (the stream libraries know no other),
    // the rest as it was.
    void normalized()
    {
        // Host, path and query keep their case. Paths and query values can be case-sensitive on
        // the server, so lowering the whole address could ask for something else.
        QCOMPARE(StreamAddress::normalized(QStringLiteral("HTTPS://CDN.EXAMPLE/Live.M3U8?A=B")),
                 QStringLiteral("https://CDN.EXAMPLE/Live.M3U8?A=B"));
        QCOMPARE(StreamAddress::normalized(QStringLiteral("Rtmp://Host/App")), QStringLiteral("rtmp://Host/App"));
        // Text without a scheme comes back unchanged, capital letters included.
        QCOMPARE(StreamAddress::normalized(QStringLiteral("channels/A.ts")), QStringLiteral("channels/A.ts"));
        QCOMPARE(StreamAddress::schemeOf(QStringLiteral("SRT://relay:1")), QStringLiteral("srt"));
        // "/a" is not a valid scheme, so schemeOf() gives empty text although "://" is present.
        // This is the value behind the "no scheme" messages.
        QCOMPARE(StreamAddress::schemeOf(QStringLiteral("/a://b")), QString());
    }
};

QTEST_GUILESS_MAIN(TestStreamAddress)
#include "test_stream_address.moc"
