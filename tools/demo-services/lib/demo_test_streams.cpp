/*
 * Answers requests for a set of HLS test streams and reports the headers their clients sent.
 * addRoutes() registers the handlers; those under /live/test/ first record the headers, then
 * answer through the caller's `serve`, except the silent stream, whose responders are parked in
 * m_silent. Streams with real pictures take their segments and media playlists from DemoMedia and
 * answer 503 until the variant is ready, while master playlists and subtitles are composed here.
 * The server's routes can outlive this object, so handlers reach it through a QPointer.
 */
#include "demo_test_streams.h"

#include "demo_media.h"
#include "demo_services.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace {
using Method = QHttpServerRequest::Method;

// the media variant under the subtitled stream
const QString kSubtitledVariant = QStringLiteral("hls-a");
// Used for both the subtitle playlist and the cues, so the announced length and the last cue
// agree.
constexpr double kSubtitledSeconds = 12.0;

// A responder without a socket counts as disconnected.
bool connected(const QHttpServerResponder& r)
{
    const QTcpSocket* s = r.socket();
    return s && s->state() == QAbstractSocket::ConnectedState;
}

QByteArray timestamp(double seconds)
{
    // Rounds to the nearest millisecond, since a product such as 3.8 * 1000 may land just below
    // the whole number and would otherwise lose one. 3.8 becomes 3800 and prints as 00:00:03.800.
    const int ms = int(seconds * 1000.0 + 0.5);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .toLatin1();
}

// 503 (and the media started) while a variant's media is still being made
std::optional<DemoReply> whileMaking(DemoMedia& media, const QString& variant)
{
    if (media.state(variant) == DemoMedia::State::Ready)
        return std::nullopt;
    // Asking for the media here means the first request for a stream is enough to start it; the
    // client only has to repeat the request.
    media.ensure(variant);
    return DemoReply::plain(503, "test stream is being prepared, try again shortly\n").withHeader("Retry-After", "2");
}

// a VOD list of one subtitle file `vtt` as long as the stream
DemoReply subtitleList(double seconds, const QByteArray& vtt)
{
    // The segment length keeps three decimals while the target duration is cut to whole seconds.
    // For 12.0 they read 12.000 and 12; HLS wants the target to be no less than the rounded
    // segment length, so pass whole seconds.
    const QByteArray length = QByteArray::number(seconds, 'f', 3);
    return DemoReply::data(200,
                           "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(int(seconds))
                               + "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:" + length + ",\n" + vtt
                               + "\n#EXT-X-ENDLIST\n",
                           "application/vnd.apple.mpegurl");
}

// the file `name` of a variant's media when `listed` names it, else 404
DemoReply mediaFile(const DemoMedia& media, const QString& variant, const QString& name,
                    const QRegularExpression& listed)
{
    // The name comes from the URL and becomes part of a file path, so it is matched before the
    // path is built. Each caller's pattern is anchored at both ends and lists only playlist and
    // segment names; a new kind of media file needs its pattern extended or it gets 404.
    if (!listed.match(name).hasMatch())
        return DemoReply::plain(404, "no such file\n");
    QFile f(media.filePath(variant, name));
    if (!f.open(QIODevice::ReadOnly))
        return DemoReply::plain(404, "no such file\n");
    return DemoReply::data(200, f.readAll(), name.endsWith(".ts") ? "video/mp2t" : "application/vnd.apple.mpegurl");
}
} // namespace

DemoTestStreams::DemoTestStreams(QObject* parent) : QObject(parent) {}

DemoTestStreams::~DemoTestStreams()
{
    releaseHeld();
}

void DemoTestStreams::releaseHeld()
{
    // The list holds the only owning pointers to the parked responders, so clearing it destroys
    // them. The handlers connected to their sockets keep bare addresses and simply find nothing to
    // erase later.
    m_silent.clear();
}

int DemoTestStreams::silentCount() const
{
    // An entry stays in the list until its socket object is destroyed, which can come after the
    // client has disconnected, so the list's size could be too high. Only sockets still in the
    // connected state are counted.
    return int(std::count_if(m_silent.begin(), m_silent.end(),
                             [](const std::shared_ptr<QHttpServerResponder>& r) { return connected(*r); }));
}

QByteArray DemoTestStreams::garbageBytes()
{
    // neither a playlist nor any media container: the same bytes every time
    QByteArray out;
    out.reserve(64 * 1024);
    // The fixed start value makes the sequence repeat exactly. It must not be zero: the shifts and
    // XORs below would then yield zero for ever.
    quint32 x = 0x2545F491u;
    while (out.size() < 64 * 1024) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low byte of each 32-bit state is used, so 65536 rounds fill the 64 KiB.
        out.append(char(x & 0xFF));
    }
    return out;
}

QByteArray DemoTestStreams::subtitles(double seconds)
{
    QByteArray out = "WEBVTT\n\n";
    int n = 1;
    // One cue starts every 2 seconds and lasts 1.8, leaving a short gap before the next. For 12
    // seconds that is six cues, the last from 10.000 to 11.800. The end is capped at the stream's
    // length: with 5 seconds the third cue would run from 4.000 to 5.000. A length of zero gives
    // the header alone.
    for (double at = 0; at < seconds; at += 2.0, ++n) {
        out += QByteArray::number(n) + '\n' + timestamp(at) + " --> " + timestamp(std::min(seconds, at + 1.8)) + '\n';
        out += "Subtitle line " + QByteArray::number(n) + " of the demo stream\n\n";
    }
    return out;
}

void DemoTestStreams::recordHeaders(const QHttpServerRequest& request)
{
    // Each request overwrites the values of the one before, whichever stream it was for, and a
    // header that was not sent leaves its field empty. The report therefore describes the latest
    // request alone, while the counter covers them all. Segment and subtitle requests count too.
    m_userAgent = request.value("user-agent");
    m_referer = request.value("referer");
    m_requestedWith = request.value("x-requested-with");
    ++m_headerRequests;
}

QJsonObject DemoTestStreams::headerReport() const
{
    return {{"user_agent", QString::fromUtf8(m_userAgent)},
            {"referer", QString::fromUtf8(m_referer)},
            {"requested_with", QString::fromUtf8(m_requestedWith)},
            {"requests", m_headerRequests}};
}

QJsonArray DemoTestStreams::playlistEntries(const QString& base)
{
    // Each path has to match a route registered by addRoutes() or its two helpers. The part before
    // index.m3u8 selects the route, and the file name arrives there as the captured argument.
    const struct {
        const char* name;
        const char* path;
    } channels[] = {
        {"Subtitled Test Pattern", "/live/test/subtitled/index.m3u8"},
        {"Languages Test Pattern", "/live/test/languages/index.m3u8"},
        {"Three Qualities Test Pattern", "/live/test/variants/index.m3u8"},
        {"Silent Stream", "/live/test/silent/index.m3u8"},
        {"Missing Stream", "/live/test/missing/index.m3u8"},
        {"Unreadable Stream", "/live/test/garbage/index.m3u8"},
    };
    QJsonArray entries;
    for (const auto& c : channels)
        entries.append(QJsonObject{{"Title", QString::fromUtf8(c.name)},
                                   {"SubCategory", "Test"},
                                   {"Servers", QJsonArray{QJsonObject{{"url", base + QLatin1String(c.path)}}}}});
    return entries;
}

void DemoTestStreams::addRoutes(QHttpServer& server, DemoServices& services, const Serve& serve)
{
    const auto methods = Method::Get | Method::Head;
    // A plain pointer, unlike `self`: the services object must live for as long as these routes
    // can be called.
    DemoServices* s = &services;
    QPointer<DemoTestStreams> self(this);

    server.route("/live/report/headers", methods,
                 [s, serve, self](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     // Reading the report does not call recordHeaders(), so polling it changes
                     // neither the values nor the count. The answer captures by reference here and
                     // in the routes below, so `serve` has to run it before the handler returns.
                     serve(request, std::move(responder), [&] {
                         return self ? DemoReply::json(200, self->headerReport()) : DemoReply::plain(503, "gone\n");
                     });
                     Q_UNUSED(s);
                 });

    // accepted, read, and never answered: the connection stays open until the client leaves
    server.route("/live/test/silent/<arg>", methods,
                 [self](const QString&, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     if (!self)
                         return;
                     self->recordHeaders(request);
                     // The responder can only be moved, and the clean-up below recognises it by
                     // address. Putting it on the heap keeps that address the same however the
                     // list moves its elements.
                     auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
                     // the server deletes the socket of a client that left: its request goes with it
                     if (QTcpSocket* socket = held->socket())
                         connect(socket, &QObject::destroyed, self.data(), [self, raw = held.get()] {
                             if (self)
                                 std::erase_if(self->m_silent, [raw](const std::shared_ptr<QHttpServerResponder>& r) {
                                     return r.get() == raw;
                                 });
                         });
                     self->m_silent.push_back(std::move(held));
                 });

    server.route("/live/test/missing/<arg>", methods,
                 [self, serve](const QString&, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     if (self)
                         self->recordHeaders(request);
                     // The headers are recorded even though the answer is a 404, so a failed start
                     // still shows up in the report.
                     serve(request, std::move(responder), [] { return DemoReply::plain(404, "no such stream\n"); });
                 });

    server.route(
        "/live/test/garbage/<arg>", methods,
        [self, serve](const QString& file, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            if (self)
                self->recordHeaders(request);
            serve(request, std::move(responder), [&] {
                // The type matches what the address promises, so a player gets as far as parsing
                // the body: index.mpd is announced as DASH, any other name as HLS.
                const QByteArray type = file.endsWith(".mpd") ? "application/dash+xml"
                                                              : "application/vnd.apple.mpegurl";
                return DemoReply::data(200, garbageBytes(), type);
            });
        });

    server.route(
        "/live/test/subtitled/<arg>", methods,
        [s, self, serve](const QString& file, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            if (self)
                self->recordHeaders(request);
            serve(request, std::move(responder), [&] {
                DemoMedia& media = s->media();
                // This comes before the file name is looked at, so the master playlist and the
                // subtitles also answer 503 until the video is ready. A player thus never gets a
                // master whose video list is still missing.
                if (std::optional<DemoReply> making = whileMaking(media, kSubtitledVariant))
                    return *making;
                // The addresses inside the master are relative, so subs.m3u8 and video.m3u8 come
                // back to this same route.
                if (file == "index.m3u8")
                    return DemoReply::data(
                        200,
                        "#EXTM3U\n"
                        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                        "DEFAULT=YES,AUTOSELECT=YES,FORCED=NO,URI=\"subs.m3u8\"\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,"
                        "CODECS=\"avc1.4d401e,mp4a.40.2\",SUBTITLES=\"subs\"\n"
                        "video.m3u8\n",
                        "application/vnd.apple.mpegurl");
                if (file == "subs.m3u8")
                    return subtitleList(kSubtitledSeconds, "subs.vtt");
                if (file == "subs.vtt")
                    return DemoReply::data(200, subtitles(kSubtitledSeconds), "text/vtt");
                static const QRegularExpression listed("^(index\\.m3u8|seg_\\d{3}\\.ts)$");
                // On disk the video's own playlist is called index.m3u8, but that address is taken
                // by the master above. The master names it video.m3u8, and the name is translated
                // back here; segments such as seg_000.ts pass unchanged.
                const QString name = file == "video.m3u8" ? QStringLiteral("index.m3u8") : file;
                return mediaFile(media, kSubtitledVariant, name, listed);
            });
        });
    addLanguageRoutes(server, services, serve);
    addVariantRoutes(server, services, serve);
}

void DemoTestStreams::addLanguageRoutes(QHttpServer& server, DemoServices& services, const Serve& serve)
{
    // two sound tracks in the segments (English, German) and two subtitle renditions
    const QString variant = QStringLiteral("hls-languages");
    constexpr double seconds = 12.0;
    DemoServices* s = &services;
    QPointer<DemoTestStreams> self(this);
    server.route("/live/test/languages/<arg>", Method::Get | Method::Head,
                 [s, self, serve, variant](const QString& file, const QHttpServerRequest& request,
                                           QHttpServerResponder&& responder) {
                     if (self)
                         self->recordHeaders(request);
                     serve(request, std::move(responder), [&] {
                         DemoMedia& media = s->media();
                         if (std::optional<DemoReply> making = whileMaking(media, variant))
                             return *making;
                         // Written by hand to attach the subtitle renditions. The list_ names in
                         // it must be those of the media files on disk and must also match the
                         // pattern at the end of this handler. English is the default for both
                         // sound and subtitles.
                         if (file == "index.m3u8")
                             return DemoReply::data(
                                 200,
                                 "#EXTM3U\n"
                                 "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
                                 "DEFAULT=YES,AUTOSELECT=YES,URI=\"list_English.m3u8\"\n"
                                 "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\","
                                 "DEFAULT=NO,AUTOSELECT=YES,URI=\"list_Deutsch.m3u8\"\n"
                                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
                                 "DEFAULT=YES,AUTOSELECT=YES,FORCED=NO,URI=\"subs-en.m3u8\"\n"
                                 "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Deutsch\",LANGUAGE=\"de\","
                                 "DEFAULT=NO,AUTOSELECT=YES,FORCED=NO,URI=\"subs-de.m3u8\"\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=640x360,"
                                 "CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aud\",SUBTITLES=\"subs\"\n"
                                 "list_0.m3u8\n",
                                 "application/vnd.apple.mpegurl");
                         if (file == "subs-en.m3u8" || file == "subs-de.m3u8")
                             return subtitleList(seconds, file.chopped(5).toUtf8() + ".vtt");
                         if (file == "subs-en.vtt")
                             return DemoReply::data(200, subtitles(seconds), "text/vtt");
                         if (file == "subs-de.vtt")
                             return DemoReply::data(200,
                                                    subtitles(seconds)
                                                        .replace("Subtitle line", "Untertitel Zeile")
                                                        .replace(" of the demo stream", ""),
                                                    "text/vtt");
                         // Covers the picture list 0 and the two sound lists with their segments,
                         // for example list_Deutsch.m3u8 and seg_Deutsch_004.ts. Static, so the
                         // pattern is built once and not at every request.
                         static const QRegularExpression listed(
                             "^(list_(0|English|Deutsch)\\.m3u8|seg_(0|English|Deutsch)_\\d{3}\\.ts)$");
                         return mediaFile(media, variant, file, listed);
                     });
                 });
}

void DemoTestStreams::addVariantRoutes(QHttpServer& server, DemoServices& services, const Serve& serve)
{
    // an HLS master of three pictures (240p, 360p, 720p) sharing one sound list
    const QString variant = QStringLiteral("hls-ladder");
    DemoServices* s = &services;
    QPointer<DemoTestStreams> self(this);
    server.route("/live/test/variants/<arg>", Method::Get | Method::Head,
                 [s, self, serve, variant](const QString& file, const QHttpServerRequest& request,
                                           QHttpServerResponder&& responder) {
                     if (self)
                         self->recordHeaders(request);
                     serve(request, std::move(responder), [&] {
                         DemoMedia& media = s->media();
                         if (std::optional<DemoReply> making = whileMaking(media, variant))
                             return *making;
                         // Lists 0 to 2 are the pictures in rising size and list 3 is the sound.
                         // Every quality names the same "aud" group, so switching quality leaves
                         // the sound list as it is.
                         if (file == "index.m3u8")
                             return DemoReply::data(
                                 200,
                                 "#EXTM3U\n#EXT-X-VERSION:3\n"
                                 "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Sound\",DEFAULT=YES,AUTOSELECT=YES,"
                                 "URI=\"list_3.m3u8\"\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=435600,RESOLUTION=426x240,"
                                 "CODECS=\"avc1.640015,mp4a.40.2\",AUDIO=\"aud\"\nlist_0.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=875600,RESOLUTION=640x360,"
                                 "CODECS=\"avc1.64001e,mp4a.40.2\",AUDIO=\"aud\"\nlist_1.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=1755600,RESOLUTION=1280x720,"
                                 "CODECS=\"avc1.64001f,mp4a.40.2\",AUDIO=\"aud\"\nlist_2.m3u8\n",
                                 "application/vnd.apple.mpegurl");
                         // The digit is the list's number and covers the sound as well:
                         // seg_3_000.ts is its first segment if numbering starts at zero. A fourth
                         // picture size would need both this range and the master changed.
                         static const QRegularExpression listed("^(list_[0-3]\\.m3u8|seg_[0-3]_\\d{3}\\.ts)$");
                         return mediaFile(media, variant, file, listed);
                     });
                 });
}
