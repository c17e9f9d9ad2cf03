/*
 * Runs a local HTTP server that plays a film catalogue, live channels, embed players,
 * advertisements and an update service, and writes the settings file that points the app at them.
 * _addRoutes() ties path patterns to handlers that return a DemoReply; _serve() logs a request,
 * lets DemoFailures replace or spoil the answer, and otherwise calls the handler. The list in
 * m_channels feeds the playlists, guide, logos and streams alike, while DemoMedia makes the clips
 * in the background. Call listen() before writeSettingsFile(), since baseUrl() puts the bound port
 * into the addresses handed out.
 */
#include "demo_services.h"

#include "demo_artwork.h"
#include "demo_catalogue.h"
#include "demo_cenc.h"
#include "demo_media.h"
#include "demo_pages.h"
#include "demo_player_pages.h"
#include "demo_signer.h"
#include "demo_test_streams.h"
#include "platform/signature_check.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>

namespace {

using Method = QHttpServerRequest::Method;

// MD5 gives 16 bytes and so 32 hex digits, the length of a key id or a 128-bit key. The same text
// gives the same digits, so a channel's licence does not change from run to run.
QString hexDigest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

DemoReply notFound()
{
    return DemoReply::plain(404, "not found\n");
}

// A file of a protected channel's DASH stream: the clear media of its variant, encrypted on
// the way out with the channel's own "kid:key", so the stream always matches the licence the
// playlist gives for it. The manifest carries the protection, the initialisation segments
// the scheme and key id, the media segments their encrypted samples.
DemoReply protectedDashFile(const DemoMedia& media, const DemoServices::LiveChannel& channel, const QString& file)
{
    // The first half, the key id, goes into the manifest and the initialisation segment; the
    // second half, the key, encrypts the media. filePath() is empty for a name that is not a plain
    // file of the variant, and the failed open then leads to the 404.
    const auto keys = DemoCenc::parseLicense(channel.license);
    QFile f(media.filePath(channel.variant, file));
    if (!keys || !f.open(QIODevice::ReadOnly))
        return DemoReply::plain(404, "no such file\n");
    const QByteArray clear = f.readAll();
    if (file.endsWith(".mpd")) {
        const QByteArray mpd = DemoCenc::protectManifest(clear, keys->first);
        return mpd.isEmpty() ? DemoReply::plain(500, "the manifest could not be protected\n")
                             : DemoReply::data(200, mpd, "application/dash+xml");
    }
    // The number ties a media segment to its initialisation file: chunk-1-00012.m4s gives chunk
    // and 1, so init-1.m4s is read below. A name with neither prefix is refused.
    static const QRegularExpression part("^(init|chunk)-(\\d+)[-.]");
    const QRegularExpressionMatch m = part.match(file);
    if (!m.hasMatch())
        return DemoReply::plain(404, "no such file\n");
    QByteArray body;
    if (m.captured(1) == "init") {
        body = DemoCenc::protectInit(clear, keys->first);
    } else {
        QFile init(media.filePath(channel.variant, "init-" + m.captured(2) + ".m4s"));
        if (!init.open(QIODevice::ReadOnly))
            return DemoReply::plain(404, "no such file\n");
        // The last argument differs for each file of each channel, for example
        // goal-line-hd/chunk-0-00001.m4s, and is the same when that file is asked for again.
        body = DemoCenc::encryptSegment(clear, keys->second, DemoCenc::isVideoTrack(init.readAll()),
                                        (channel.slug + '/' + file).toUtf8());
    }
    return body.isEmpty() ? DemoReply::plain(500, "the segment could not be protected\n")
                          : DemoReply::data(200, body, "video/mp4");
}

// The answer to a CORS preflight request.
DemoReply preflight(const QHttpServerRequest& request)
{
    // Repeats the header names the browser asked about, so a request with custom headers passes
    // whatever they are called. The browser may reuse the answer for 600 seconds.
    const QByteArray asked = request.value("access-control-request-headers");
    return DemoReply::empty(204)
        .withHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, OPTIONS")
        .withHeader("Access-Control-Allow-Headers", asked.isEmpty() ? QByteArray("*") : asked)
        .withHeader("Access-Control-Max-Age", "600");
}

// The file name of the installer the update server offers.
const QString kInstallerName = QStringLiteral("veldo-plus-setup-1.0.2.exe");

// Names of the eight built-in (fallback) servers the settings file lists.
const QStringList kFallbackNames = {"Harbor", "Lumen", "Meridian", "Nimbus", "Orchid", "Prism", "Quartz", "Ridge"};

} // namespace

// Members are initialised in the order the class declares them, and the artwork is given a
// reference to the catalogue, so the catalogue has to be declared before it. The media object is a
// child of this one and is deleted by QObject. Building the channels here gives the server its
// full list without a call to setChannelCount().
DemoServices::DemoServices(QObject* parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()), m_failures(std::make_unique<DemoFailures>(apiKeys())),
      m_testStreams(std::make_unique<DemoTestStreams>()), m_catalogue(std::make_unique<DemoCatalogue>()),
      m_artwork(std::make_unique<DemoArtwork>(*m_catalogue)), m_media(new DemoMedia(this))
{
    _addRoutes();
    _buildChannels();
}

DemoServices::~DemoServices()
{
    // Requests held by a stall or a delay go before the server that made them.
    m_failures.reset();
    m_testStreams.reset();
    m_server.reset();
}

bool DemoServices::listen(quint16 port)
{
    // LocalHost limits the server to this machine. Port 0 lets the system pick a free port; the
    // result is the port really bound, and a result of 0 means failure, which leaves m_port as it
    // was.
    const quint16 bound = m_server->listen(QHostAddress::LocalHost, port);
    if (bound == 0)
        return false;
    m_port = bound;
    return true;
}

QString DemoServices::baseUrl() const
{
    // Right only after listen() has stored the port. Addresses written out earlier, such as those
    // in a settings file, are not corrected afterwards.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QStringList DemoServices::apiKeys()
{
    // One list with several users: the settings file hands these keys to the app,
    // _catalogueAnswer() refuses keys that are not in it, and DemoFailures is constructed with it.
    // The index page shows the first one.
    return {"3f9a1c7e5b2d4860a1e3c5f7092b4d6e", "8c2e4a6b0d1f3958b7a5c3e1f0d2b4a6", "b51d7f3a9e2c4068d1b3f5a7c9e0b2d4",
            "e07c2b9d4f6a1835c3e5a7b9d1f0c2e4"};
}

QString DemoServices::playerUserAgent()
{
    // _liveStream() compares this text as a whole when it demands the player's headers, while the
    // settings file and the M3U playlist hand it out, so they all have to take it from here.
    return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 "
           "Safari/537.36";
}

QString DemoServices::playerRequestedWith()
{
    return "com.veldoplus.quellmark.com";
}

QString DemoServices::playerReferer() const
{
    // The final slash counts, because the comparison in _liveStream() is exact.
    return baseUrl() + "/";
}

void DemoServices::setMediaDir(const QString& dir)
{
    m_media->setMediaDir(dir);
}
void DemoServices::setFfmpegProgram(const QString& program)
{
    m_media->setFfmpegProgram(program);
}
void DemoServices::prepareMedia()
{
    m_media->ensureAll();
}

int DemoServices::requestCount(const QString& pathPrefix) const
{
    // A plain text prefix of the path, without the query: /live would count /lively as well.
    // Control requests are missing from the count because they do not pass through _serve().
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const QUrl& u) { return u.path().startsWith(pathPrefix); }));
}

// ---------------------------------------------------------------------------------------------
// Routes

void DemoServices::_addRoutes()
{
    // Patterns are regular expressions matched against the whole path; "<arg>" stands for one
    // value handed to the handler (a text is one path segment, a number is digits with an
    // optional sign). Only GET and HEAD reach these handlers.
    // The first route that matches a path serves it, so the catch-all forms come last.
    _get("/3/.*", &DemoServices::_catalogueAnswer);
    _get("/t/p/<arg>/<arg>", &DemoServices::_image);
    _get("/logo/tmdb\\.png", &DemoServices::_serviceLogo);
    _get("/icon/app_icon\\.png", &DemoServices::_appIcon);
    _get("/favicon\\.ico", &DemoServices::_appIcon);

    _get("/live/dralven\\.json", &DemoServices::_playlist);
    _get("/live/dralven\\.m3u", &DemoServices::_playlistM3u);
    _get("/live/guide\\.xml", &DemoServices::_guide);
    _get("/live/guide\\.xml\\.gz", &DemoServices::_guideGzip);
    _get("/live/logos/<arg>\\.png", &DemoServices::_channelLogo);
    // the native player's test streams come before the general stream route
    m_testStreams->addRoutes(
        *m_server, *this,
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder,
               const std::function<DemoReply()>& answer) { _serve(request, std::move(responder), answer); });
    _get("/live/<arg>/<arg>/<arg>", &DemoServices::_liveStream);
    _get("/media/clips/<arg>", &DemoServices::_clip);

    _get("/streaming/servers\\.json", &DemoServices::_serverList);
    // Embed pages in the forms real embed sites use: whole path segments, inside path
    // segments, and query values.
    _get("/embed/<arg>/movie[/-]<arg>(?:\\.html)?", &DemoServices::_embedMovie);
    _get("/embed/<arg>/tv/<arg>/<arg>/<arg>", &DemoServices::_embedEpisode);
    _get("/embed/<arg>/tv-<arg>-s<arg>e<arg>\\.html", &DemoServices::_embedEpisode);
    // Accepts the address with or without its final slash. It has to stand before the catch-all
    // below, which also matches /embed/beacon/ but does not read the query.
    _get("/embed/<arg>/?", &DemoServices::_embedByQuery);
    _get("/embed/<arg>/.*", &DemoServices::_embedUnknown);
    _get("/pages/<arg>/<arg>", &DemoServices::_watchPage);
    _get("/pages/<arg>/<arg>/<arg>", &DemoServices::_typedWatchPage);
    _get("/drive/file/d/<arg>/preview", &DemoServices::_drivePreview);
    _get("/ads/tracker\\.js", &DemoServices::_adScript);
    // The other names under /ads/, such as popup, click and frame, give one and the same page.
    // tracker.js has to be registered first, or this pattern would take it.
    _get("/ads/<arg>", &DemoServices::_adPage);
    // Cluttered embed and watch pages for the app's web player (demo_player_pages.h).
    DemoPlayerPages::addRoutes(
        *m_server, *this,
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder,
               const std::function<DemoReply()>& answer) { _serve(request, std::move(responder), answer); });

    _get("/api/app-update", &DemoServices::_appUpdate);
    _get("/downloads/<arg>", &DemoServices::_installer);
    _get("/about", &DemoServices::_aboutPage);
    _get("/", &DemoServices::_index);

    // Control requests are neither logged, overridden, delayed nor stalled.
    m_server->route("/control/<arg>", [this](const QString& what, const QHttpServerRequest& request,
                                             QHttpServerResponder&& responder) {
        // Sent straight to the responder, so a test can still change or clear the failures while
        // they hold up other answers.
        const DemoReply reply = request.method() == Method::Options ? preflight(request)
                                                                    : m_failures->control(what, request);
        reply.send(responder, false);
    });
    // Everything else, and every method but GET and HEAD on the routes above.
    m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        // An OPTIONS request for a path registered through _get() lands here, since those routes
        // take GET and HEAD alone; _serve() answers it as a preflight before it would call
        // notFound().
        _serve(request, std::move(responder), notFound);
    });
}

template <typename... Captures>
void DemoServices::_get(const QString& pattern, Handler<Captures...> handler)
{
    // The value types are deduced from the handler's parameters: one that takes a text, a qint64
    // and two ints makes the route parse four values, so the pattern needs four <arg> marks.
    // QHttpServer passes the captured values first and the request after them, while the handlers
    // want the request first; the lambda swaps them.
    m_server->route(
        pattern, Method::Get | Method::Head,
        [this, handler](Captures... captured, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // The inner lambda refers to this call's locals, which works because _serve() calls it
            // before returning.
            _serve(request, std::move(responder), [&] { return (this->*handler)(request, captured...); });
        });
}

void DemoServices::_serve(const QHttpServerRequest& request, QHttpServerResponder&& responder,
                          const std::function<DemoReply()>& answer)
{
    // The order settles who wins. Logging comes first, so requestCount() sees a request even if it
    // is refused or held up. A preflight is answered ahead of an override, and an override beats
    // the method check. The handler runs in the last case alone, so a forced reply has none of its
    // side effects, such as starting ffmpeg.
    const QUrl url = request.url();
    m_requests.append(url);
    emit requestReceived(url);

    DemoReply reply;
    if (request.method() == Method::Options)
        reply = preflight(request);
    else if (std::optional<DemoReply> forced = m_failures->routeOverride(url.path()))
        reply = std::move(*forced);
    else if (request.method() != Method::Get && request.method() != Method::Head)
        reply = DemoReply::error(405, "method not allowed");
    else
        reply = answer();
    m_failures->deliver(std::move(responder), url.path(), reply, request.method() == Method::Head);
}

// ---------------------------------------------------------------------------------------------
// Catalogue, pictures, the about page

DemoReply DemoServices::_catalogueAnswer(const QHttpServerRequest& request)
{
    const QUrlQuery query(request.url());
    const QString key = query.queryItemValue("api_key");
    // 0 means the key is accepted. An unknown key gives 401 without asking the failures, while a
    // known one gets the status set for it. mid(2) drops the leading /3, so /3/movie/popular is
    // looked up as /movie/popular.
    const int refused = apiKeys().contains(key) ? m_failures->keyStatus(key) : 401;
    const DemoCatalogue::Reply answer = refused != 0 ? DemoCatalogue::keyRefused(refused)
                                                     : m_catalogue->answer(request.url().path().mid(2), query);
    DemoReply reply = DemoReply::json(answer.status, answer.body);
    // Applied to the finished reply, so the answer to a refused key goes through it too.
    m_failures->applyMalformedJson(reply);
    return reply;
}

DemoReply DemoServices::_image(const QHttpServerRequest&, const QString& size, const QString& file)
{
    QByteArray mime;
    const QByteArray bytes = m_artwork->catalogueImage(size, file, &mime);
    if (bytes.isEmpty())
        return DemoReply::plain(404, "no such image\n");
    return DemoReply::data(200, bytes, mime);
}

DemoReply DemoServices::_serviceLogo(const QHttpServerRequest&)
{
    return DemoReply::data(200, m_artwork->serviceLogo(), "image/png");
}

DemoReply DemoServices::_appIcon(const QHttpServerRequest&)
{
    // Read from the resources built into the program; /favicon.ico gets this same PNG.
    QFile icon(QStringLiteral(":/demo/icon/app_icon.png"));
    if (icon.open(QIODevice::ReadOnly))
        return DemoReply::data(200, icon.readAll(), "image/png");
    return DemoReply::plain(404, "no icon\n");
}

// ---------------------------------------------------------------------------------------------
// Update server

void DemoServices::setDataDir(const QString& dir)
{
    // Dropping the signer makes the next signer() call create one for the new folder, and a
    // reference kept from an earlier call is no longer valid. Choose the folder before
    // writeSettingsFile(), which stores the signer's public key.
    m_dataDir = dir;
    m_signer.reset();
}

const DemoSigner& DemoServices::signer()
{
    // Made on first use, which leaves setDataDir() time to choose the folder; with none chosen,
    // the application's local data folder is taken.
    if (!m_signer) {
        const QString dir = m_dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                                : m_dataDir;
        m_signer = std::make_unique<DemoSigner>(dir);
    }
    return *m_signer;
}

QByteArray DemoServices::installerBytes()
{
    // a stand-in of a few megabytes, the same every run, so the download shows its progress
    static const QByteArray bytes = [] {
        QByteArray out = "VELDO+ demo installer " + offeredVersion().toUtf8() + "\n";
        out.reserve(6 * 1024 * 1024);
        // A 32-bit xorshift generator with a fixed start, so the bytes repeat in every run and a
        // signature made in one run fits the next. The start must not be zero, because zero
        // shifted and XORed stays zero. Adding one byte at a time ends at exactly 6291456 bytes,
        // the header line included.
        quint32 x = 0x9E3779B9u;
        while (out.size() < 6 * 1024 * 1024) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            out.append(char(x & 0xFF));
        }
        return out;
    }();
    return bytes;
}

QByteArray DemoServices::olderInstallerBytes()
{
    // out shares the cached bytes until replace() changes it and so makes a copy; the cached
    // installer keeps its content. As many bytes are replaced as the older line has, so the size
    // stays at 6 MiB. The newer line is covered exactly only while offeredVersion() has five
    // characters, like 1.0.1.
    QByteArray out = installerBytes();
    const QByteArray older = "VELDO+ demo installer 1.0.1\n";
    out.replace(0, older.size(), older);
    return out;
}

QString DemoServices::installerUrl() const
{
    return baseUrl() + "/downloads/" + kInstallerName;
}

// Switches the update server from the made-up installer to a file signed elsewhere. Nothing is
// stored until the key file has passed, so a false return leaves the earlier setting in force;
// error is written without a check and must not be null. The installer and its signature, expected
// at path plus .minisig, are opened at each request and not here. Call this before
// writeSettingsFile(), which stores the key.
bool DemoServices::setInstallerFile(const QString& path, const QString& publicKeyFile, QString* error)
{
    QFile pub(publicKeyFile);
    if (!pub.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(publicKeyFile, pub.errorString());
        return false;
    }
    // "untrusted comment: ...", then the key's base64 line
    const QList<QByteArray> lines = pub.read(4096).split('\n');
    if (lines.size() < 2 || !lines[0].startsWith("untrusted comment: ")
        || !SignatureCheck::MinisignKey::parse(QString::fromLatin1(lines[1]))) {
        *error = QStringLiteral("%1 is not a minisign public key file").arg(publicKeyFile);
        return false;
    }
    m_installerFile = path;
    // trimmed() also removes the carriage return that a file with Windows line ends leaves behind.
    m_installerPublicKey = QString::fromLatin1(lines[1].trimmed());
    return true;
}

DemoReply DemoServices::_appUpdate(const QHttpServerRequest&)
{
    using Mode = DemoFailures::UpdateMode;
    const QString notes = QStringLiteral("Faster start-up.\nLive channels remember the last category.");
    const QJsonObject newer{
        {"ok", true}, {"version", offeredVersion()}, {"download_url", installerUrl()}, {"release_notes", notes}};
    // The cases that return here change what the update check says: an old version, a refusal,
    // other key names one level down, an address that is not HTTP, a 404, or HTML with status 200.
    // The remaining modes leave the switch and send the ordinary offer.
    switch (m_failures->updateMode()) {
    case Mode::UpToDate:
        // The same version that the settings file names in version_text, so there is nothing newer
        // to offer.
        return DemoReply::json(200, QJsonObject{{"ok", true}, {"version", "1.0.1"}, {"download_url", installerUrl()}});
    case Mode::NotSuccessful:
        return DemoReply::json(200,
                               QJsonObject{{"ok", false}, {"message", "The update service is under maintenance."}});
    case Mode::DataOnly:
        return DemoReply::json(200, QJsonObject{{"data", QJsonObject{{"latest_version", offeredVersion()},
                                                                     {"installer_url", installerUrl()},
                                                                     {"changelog", notes}}}});
    case Mode::BadUrl:
        return DemoReply::json(200, QJsonObject{{"ok", true},
                                                {"version", offeredVersion()},
                                                {"download_url", "ftp://127.0.0.1/" + kInstallerName}});
    case Mode::NotFound: return DemoReply::error(404, "no such application");
    case Mode::NotJson:
        return DemoReply::html(200, "<!DOCTYPE html><html><body>Service temporarily unavailable</body></html>");
    case Mode::Newer:
    case Mode::Slow: // delivered late by the failures
    case Mode::BadSignature:
    case Mode::Tampered:
    case Mode::Replayed:
    case Mode::NoLength:
    case Mode::CutDownload:
    case Mode::EndlessDownload: break;
    }
    return DemoReply::json(200, newer);
}

DemoReply DemoServices::_installer(const QHttpServerRequest&, const QString& file)
{
    using Mode = DemoFailures::UpdateMode;
    // The installer and its signature are separate requests, and each reads the mode for itself,
    // so the mode has to stay unchanged between the two for the pair to belong together.
    const Mode mode = m_failures->updateMode();
    const bool signature = file == kInstallerName + ".minisig";
    if (!signature && file != kInstallerName)
        return DemoReply::plain(404, "no such file\n");
    QByteArray body;
    // With a file set, BadSignature, Tampered and Replayed have no effect, because they are worked
    // into the made-up bytes alone. The framing modes further down still apply.
    if (!m_installerFile.isEmpty()) {
        // a file signed by its publisher, served as it is
        QFile f(signature ? m_installerFile + ".minisig" : m_installerFile);
        if (!f.open(QIODevice::ReadOnly))
            return DemoReply::plain(404, "no such file\n");
        body = f.readAll();
    } else if (signature) {
        // a wrong signature is a real signature of other bytes; a replayed installer is
        // signed as the older version it is
        const QByteArray version = mode == Mode::Replayed ? "1.0.1" : offeredVersion().toUtf8();
        // BadSignature signs the first 1024 bytes, so the signature is well formed but does not
        // fit the 6 MiB that are served. Replayed signs the older bytes with version=1.0.1, so
        // file and signature agree and the version is what gives it away.
        const QByteArray signedBytes = mode == Mode::BadSignature ? installerBytes().left(1024)
                                       : mode == Mode::Replayed   ? olderInstallerBytes()
                                                                  : installerBytes();
        body = signer().sign(signedBytes, "version=" + version);
    } else {
        body = mode == Mode::Replayed ? olderInstallerBytes() : installerBytes();
        // Flips the lowest bit of the middle byte, at offset 3145728, so the size stays right
        // while the signature, made over the unchanged bytes, no longer fits. Writing to body
        // copies it first, which leaves the cached installer as it was.
        if (mode == Mode::Tampered)
            body[body.size() / 2] = char(body[body.size() / 2] ^ 0x01);
    }
    // Returned before a framing is chosen, so the signature arrives whole even in the modes that
    // spoil the download.
    if (signature)
        return DemoReply::data(200, body, "text/plain");
    DemoReply reply = DemoReply::data(200, body, "application/octet-stream");
    if (mode == Mode::NoLength)
        reply.framing = DemoReply::Framing::UntilClose;
    else if (mode == Mode::CutDownload)
        reply.framing = DemoReply::Framing::CutHalf;
    else if (mode == Mode::EndlessDownload)
        reply.framing = DemoReply::Framing::Drip;
    return reply;
}

DemoReply DemoServices::_aboutPage(const QHttpServerRequest&)
{
    return DemoReply::html(200, DemoPages::aboutPage(baseUrl()));
}

DemoReply DemoServices::_index(const QHttpServerRequest&)
{
    const QString b = baseUrl();
    return DemoReply::json(
        200, QJsonObject{{"service", "veldo-demo-services"},
                         {"catalogue", b + "/3/movie/popular?api_key=" + apiKeys().first() + "&include_adult=false"},
                         {"playlist", b + "/live/dralven.json"},
                         {"guide", b + "/live/guide.xml.gz"},
                         {"servers", b + "/streaming/servers.json"},
                         {"control", b + "/control/state"}});
}

// ---------------------------------------------------------------------------------------------
// Settings file

QList<QPair<QString, QString>> DemoServices::_streamingServers(const QString& base, QStringList* names)
{
    // Templates in the three forms real embed sites use: whole path segments, inside path
    // segments, and query values.
    *names = {"Alpha", "Beacon", "Cobalt", "Drift"};
    // Entry i belongs to name i; _serverList() joins the two lists by index. drift repeats the
    // form of alpha with a query added. Routes match the path alone, so the same handlers answer
    // it and leave autoplay unread.
    return {{base + "/embed/alpha/movie/{id}", base + "/embed/alpha/tv/{id}/{s}/{e}"},
            {base + "/embed/beacon/?tmdb={id}", base + "/embed/beacon/?tmdb={id}&season={s}&episode={e}"},
            {base + "/embed/cobalt/movie-{id}.html", base + "/embed/cobalt/tv-{id}-s{s}e{e}.html"},
            {base + "/embed/drift/movie/{id}?autoplay=1", base + "/embed/drift/tv/{id}/{s}/{e}?autoplay=1"}};
}

QString DemoServices::_embedTemplate(const QString& server, bool tv) const
{
    const QString s = server.toLower();
    // The position in the list picks the form: Harbor at 0 gets path segments, Lumen at 1 query
    // values, Meridian at 2 values inside segments, and Nimbus at 3 starts again with the first
    // form. The lower-case name has to fit the pattern in embed().
    const int form = int(kFallbackNames.indexOf(server) % 3);
    if (form == 0)
        return baseUrl() + "/embed/" + s + (tv ? "/tv/{id}/{s}/{e}" : "/movie/{id}");
    if (form == 1)
        return baseUrl() + "/embed/" + s + (tv ? "/?tmdb={id}&season={s}&episode={e}" : "/?tmdb={id}");
    return baseUrl() + "/embed/" + s + (tv ? "/tv-{id}-s{s}e{e}.html" : "/movie-{id}.html");
}

bool DemoServices::writeSettingsFile(const QString& path)
{
    // The addresses below carry the bound port, so listen() must have succeeded first, and a
    // restart on another port needs the file written again.
    const QString base = baseUrl();
    // Starts from nothing, because QSettings would otherwise keep keys of an earlier file that are
    // not set again here.
    QFile::remove(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup("catalogue");
    ini.setValue("api_base", base);
    ini.setValue("image_base", base);
    ini.setValue("api_keys", apiKeys());
    ini.setValue("probe_host", "127.0.0.1");
    ini.setValue("logo_url", base + "/logo/tmdb.png");
    ini.setValue("blocked_names", DemoCatalogue::blockedNames());
    ini.endGroup();
    ini.beginGroup("live");
    ini.setValue("playlist_url", base + "/live/dralven.json");
    // the JSON playlist has no header to name its guide
    ini.setValue("guide_url", base + "/live/guide.xml.gz");
    ini.endGroup();
    ini.beginGroup("streaming");
    ini.setValue("server_list_url", base + "/streaming/servers.json");
    ini.setValue("cloud_drive_base", base + "/drive");
    ini.endGroup();
    ini.beginWriteArray("fallback_servers", kFallbackNames.size());
    for (int i = 0; i < kFallbackNames.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue("name", kFallbackNames[i]);
        ini.setValue("movie", _embedTemplate(kFallbackNames[i], false));
        ini.setValue("tv", _embedTemplate(kFallbackNames[i], true));
    }
    ini.endArray();
    ini.beginGroup("native_player");
    ini.setValue("user_agent", playerUserAgent());
    ini.setValue("referer", playerReferer());
    ini.setValue("requested_with", playerRequestedWith());
    ini.endGroup();
    ini.beginGroup("update");
    ini.setValue("server_base", base + "/");
    ini.setValue("store_app_id", "27");
    // Has to be the key that fits what _installer() serves: the publisher's when an installer file
    // is set, otherwise that of the demo signer, which this call creates if need be.
    ini.setValue("public_key", m_installerFile.isEmpty() ? signer().publicKeyBase64() : m_installerPublicKey);
    ini.endGroup();
    ini.beginGroup("about");
    ini.setValue("version_text", "Version 1.0.1+1");
    ini.setValue("copyright", QString::fromUtf8("© 2026 Quellmark. All rights reserved."));
    ini.setValue("contact_email", "support@veldo.example");
    ini.setValue("web_page", base + "/about");
    ini.endGroup();
    // QSettings writes at a time of its own choosing; sync() forces it now, so that status() can
    // report a file that could not be written.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// ---------------------------------------------------------------------------------------------
// Live channels and test media

void DemoServices::_buildChannels()
{
    struct Def {
        const char* name;
        const char* group;
        char kind;
    }; // kind: h = HLS, d = DASH, p = protected DASH
    // The order carries meaning: it decides which test variant a channel gets, and the position
    // modulo 4 picks the key names of its playlist entry. _playlist() also singles out some
    // channels by slug, so renaming one here can switch a special case off.
    static const Def defs[] = {
        {"Harborline News 24", "News", 'h'},
        {"Meridian World", "News", 'd'},
        {"Northwave Headlines", "News", 'h'},
        {"Capital Desk", "News", 'h'},
        {"Orbit Business", "News", 'd'},
        {"Kestrel Sports 1", "Sports", 'h'},
        {"Kestrel Sports 2", "Sports", 'h'},
        {"Summit Racing", "Sports", 'd'},
        {"Goal Line HD", "Sports", 'p'},
        {"Dashcam Highway", "Sports", 'h'},
        {"Lantern Kids", "Kids", 'h'},
        {"Paper Planes", "Kids", 'd'},
        {"Tiny Orbit", "Kids", 'h'},
        {"Cinema Vault", "Movies", 'h'},
        {"Midnight Classics", "Movies", 'd'},
        {"Velvet Screen", "Movies", 'h'},
        {"Premiere One", "Movies", 'p'},
        {"Cinema Vault Plus", "Movies", 'p'},
        {"Echo Hits", "Music", 'h'},
        {"Chorus Live", "Music", 'd'},
        {"Amber Jazz", "Music", 'h'},
        {"Deep Tide", "Documentary", 'h'},
        {"Wild Frontier", "Documentary", 'p'},
        {"Archive Channel", "Documentary", 'd'},
        {"Orchard Kitchen", "Lifestyle", 'h'},
        {"Saltmarsh Travel", "Lifestyle", 'd'},
        {"Golden Hour Home", "Lifestyle", 'h'},
        {"Sunrise Regional", "", 'h'},
        {"Backup Feed", "News", 'h'},
        {"Studio Seven", "Movies", 'd'},
    };
    const QStringList hls = {"hls-a", "hls-b", "hls-c", "hls-d"};
    const QStringList dash = {"dash-a", "dash-b", "dash-c"};
    int h = 0, d = 0;
    for (const Def& def : defs) {
        LiveChannel c;
        c.name = QString::fromUtf8(def.name);
        // A run of other characters becomes one hyphen: Harborline News 24 turns into
        // harborline-news-24. The slug identifies the channel in stream and logo addresses and in
        // the guide, and its licence is derived from it, so two channels must not share one.
        c.slug = c.name.toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
        c.group = QString::fromUtf8(def.group);
        c.dash = def.kind != 'h';
        c.drm = def.kind == 'p';
        // The counters go round the variants separately: the first four HLS channels get hls-a to
        // hls-d, and the fifth, Kestrel Sports 2, gets hls-a again. Protected channels share
        // dash-drm, whose files are encrypted for each channel on the way out, and leave both
        // counters alone.
        c.variant = c.drm ? QStringLiteral("dash-drm") : c.dash ? dash[d++ % dash.size()] : hls[h++ % hls.size()];
        if (c.drm)
            c.license = hexDigest(c.slug + "/kid") + ':' + hexDigest(c.slug + "/key");
        m_channels.append(c);
    }
}

void DemoServices::setChannelCount(int count)
{
    // A count outside the range is pulled to its nearer end. The list is rebuilt from the
    // hand-made channels on each call, so 5 after 1000 leaves the first five, and made-up channels
    // of an earlier call do not pile up.
    count = std::clamp(count, 0, maxChannelCount);
    // a playlist of a chosen size holds exactly that many channels: no test streams
    m_testStreamsListed = false;
    m_channels.clear();
    _buildChannels();
    if (count <= m_channels.size()) {
        m_channels.resize(count);
    } else {
        // Made-up channels after the hand-made ones: each borrows the stream, group and kind
        // of a hand-made one in turn, under a name of its own.
        const QList<LiveChannel> made = m_channels;
        m_channels.reserve(count);
        for (int n = int(made.size()); n < count; ++n) {
            // With 30 hand-made channels, n = 30 copies the first and becomes Channel 31 News with
            // the slug channel-31. n = 57 copies Sunrise Regional, which has no group, and becomes
            // Channel 58 Local.
            LiveChannel c = made[n % made.size()];
            const QString number = QString::number(n + 1);
            c.name = QStringLiteral("Channel %1 %2").arg(number, c.group.isEmpty() ? QStringLiteral("Local") : c.group);
            c.slug = QStringLiteral("channel-") + number;
            // The copied licence was derived from the original's slug. The copy gets a pair of its
            // own, which the playlists announce and protectedDashFile() encrypts with.
            if (c.drm)
                c.license = hexDigest(c.slug + "/kid") + ':' + hexDigest(c.slug + "/key");
            m_channels.append(c);
        }
    }
    // Both caches describe the old list. An empty text and a time of 0 make the next requests
    // build them again.
    m_playlistText.clear();
    m_guideMadeAt = 0;
}

void DemoServices::setGuideProgrammeCount(qint64 count)
{
    // A negative count stands for the ordinary schedule, limited in channels and renewed hourly.
    // From 0 upwards the guide covers the whole channel list and stays as made until a setter
    // voids it.
    m_guideProgrammes = count;
    m_guideMadeAt = 0;
}

QList<DemoGuide::Channel> DemoServices::guideChannels() const
{
    QList<DemoGuide::Channel> list;
    // Without a chosen programme count the guide stops at guideChannelLimit channels, however long
    // the playlist is. The slug serves as the channel's id and equals the tvg-id in the M3U
    // playlist.
    const qsizetype count = m_guideProgrammes >= 0 ? m_channels.size() : std::min<qsizetype>(m_channels.size(), guideChannelLimit);
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const LiveChannel& c = m_channels.at(i);
        list.append({c.slug, c.name, c.group, baseUrl() + "/live/logos/" + c.slug + ".png"});
    }
    return list;
}

QString DemoServices::_guideFile(bool gzip)
{
    // the schedule runs around the current time: made again when it is an hour old
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // 0 means not made yet, or voided by a setter. Plain and packed guide come from one write, so
    // both show the same schedule whichever is asked for first.
    if (m_guideMadeAt == 0 || (m_guideProgrammes < 0 && now - m_guideMadeAt >= 3600)) {
        if (!m_guideDir)
            m_guideDir = std::make_unique<QTemporaryDir>();
        QFile plain(m_guideDir->filePath("guide.xml"));
        QFile packed(m_guideDir->filePath("guide.xml.gz"));
        if (!m_guideDir->isValid() || !plain.open(QIODevice::WriteOnly) || !packed.open(QIODevice::WriteOnly)
            || !DemoGuide::write(guideChannels(), now, m_guideProgrammes, &plain, &packed))
            return QString();
        // Set after a complete write alone: a failure above returns with the old value, so the
        // next request tries again. The two files close at the end of this block, which flushes
        // them before the caller gets a path to read.
        m_guideMadeAt = now;
    }
    return m_guideDir->filePath(gzip ? "guide.xml.gz" : "guide.xml");
}

DemoReply DemoServices::_guide(const QHttpServerRequest&)
{
    const QString path = _guideFile(false);
    if (path.isEmpty())
        return DemoReply::plain(500, "the guide could not be made\n");
    // Handed over as a path and sent in pieces, so a guide with a huge programme count does not
    // have to fit in memory.
    return DemoReply::file(200, path, "application/xml; charset=utf-8");
}

DemoReply DemoServices::_guideGzip(const QHttpServerRequest&)
{
    const QString path = _guideFile(true);
    if (path.isEmpty())
        return DemoReply::plain(500, "the guide could not be made\n");
    return DemoReply::file(200, path, "application/gzip");
}

DemoReply DemoServices::_playlist(const QHttpServerRequest&)
{
    // Built on the first request and then kept, until setChannelCount() empties it.
    if (!m_playlistText.isEmpty())
        return DemoReply::data(200, m_playlistText, "application/json");
    // Two categories; entries use the different key forms the app accepts. Written entry by
    // entry: the playlist may hold hundreds of thousands.
    const QString base = baseUrl();
    QByteArray featured, more;
    // Puts a comma in front of each entry but the first, which keeps the list valid JSON without
    // knowing its length beforehand.
    auto append = [](QByteArray& list, const QJsonObject& entry) {
        if (!list.isEmpty())
            list += ',';
        list += QJsonDocument(entry).toJson(QJsonDocument::Compact);
    };
    int i = 0;
    for (const LiveChannel& c : m_channels) {
        const QString url = c.dash ? base + "/live/dash/" + c.slug + "/manifest.mpd"
                                   : base + "/live/hls/" + c.slug + "/index.m3u8";
        const QString logo = base + "/live/logos/" + c.slug + ".png";
        QJsonObject entry;
        QJsonArray servers;
        // Positions 3, 7, 11 and so on use the lower-case names, with is_drm and key for
        // protection. cinema-vault-plus stands at position 17, and 17 % 4 is 1, so it takes the
        // test on its slug to bring this protected channel into that form.
        const bool lower = i % 4 == 3 || c.slug == "cinema-vault-plus";
        if (lower) {
            entry.insert("title", c.name);
            entry.insert("logo", logo);
            if (!c.group.isEmpty())
                entry.insert("subcategory", c.group);
            QJsonObject server{{"url", url}, {"is_drm", c.drm}};
            if (c.drm)
                server.insert("key", c.license);
            servers.append(server);
            entry.insert("servers", servers);
        } else {
            entry.insert("Title", c.name);
            // Position 1 modulo 4 gives Thumbnail, 0 and 2 give Poster; 3 has gone to the branch
            // above.
            entry.insert(i % 4 == 1 ? "Thumbnail" : "Poster", logo);
            if (!c.group.isEmpty())
                entry.insert("SubCategory", c.group);
            if (c.slug == "backup-feed")
                servers.append(QJsonObject{{"url", "   "}, {"drm", false}}); // an empty first server is skipped
            QJsonObject server{{"url", url}};
            if (c.drm) {
                // One protected channel says so only through "is_drm".
                if (c.slug == "wild-frontier") {
                    // The two flags disagree here, so a reader that looks at drm alone would take
                    // this channel for a clear one.
                    server.insert("drm", false);
                    server.insert("is_drm", true);
                } else {
                    server.insert("drm", true);
                }
                server.insert("license", c.license);
            }
            servers.append(server);
            if (c.slug == "velvet-screen") // a second server is ignored by the app
                servers.append(QJsonObject{{"url", base + "/live/hls/velvet-screen-backup/index.m3u8"}});
            entry.insert("Servers", servers);
        }
        // Of 30 channels, positions 0 to 14 go to the first category and 15 to 29 to the second.
        // With a single channel 1 / 2 is 0, so it lands in the second and Featured stays empty.
        append(i < m_channels.size() / 2 ? featured : more, entry);
        ++i;
    }
    // An entry without usable servers gives no channel.
    append(more, QJsonObject{{"Title", "Off Air"}, {"SubCategory", "News"}, {"Servers", QJsonArray{}}});
    // the test streams of the native player: silent, missing, unreadable, subtitled
    QByteArray tests;
    if (m_testStreamsListed)
        for (const QJsonValue& entry : DemoTestStreams::playlistEntries(base))
            append(tests, entry.toObject());
    // Joined by hand from entries that are already serialised, so just fixed text is added here.
    // The first two categories differ in letter case as well: Name and Entries against name and
    // entries.
    m_playlistText = "{\"Categories\":[{\"Name\":\"Featured\",\"Entries\":[" + featured
                     + "]},{\"name\":\"More Channels\",\"entries\":[" + more + "]}"
                     + (tests.isEmpty() ? QByteArray() : ",{\"Name\":\"Test\",\"Entries\":[" + tests + "]}") + "]}";
    return DemoReply::data(200, m_playlistText, "application/json");
}

DemoReply DemoServices::_playlistM3u(const QHttpServerRequest&)
{
    // The same channels as an M3U playlist: attributes on the EXTINF line, clear keys as
    // KODIPROP lines, and a few channels that ask for the native player's request headers.
    const QString base = baseUrl();
    // Built anew for each request, unlike the JSON playlist. The header names the guide through
    // url-tvg.
    QByteArray out = "#EXTM3U url-tvg=\"" + (base + "/live/guide.xml.gz").toUtf8() + "\"\n";
    for (const LiveChannel& c : m_channels) {
        const QString url = c.dash ? base + "/live/dash/" + c.slug + "/manifest.mpd"
                                   : base + "/live/hls/" + c.slug + "/index.m3u8";
        // What belongs to a channel has to come before its address, which closes the entry. The
        // licence is the same kid:key pair that the JSON playlist gives.
        if (c.drm) {
            out += "#KODIPROP:inputstream.adaptive.license_type=clearkey\n";
            out += "#KODIPROP:inputstream.adaptive.license_key=" + c.license.toUtf8() + '\n';
        }
        out += "#EXTINF:-1 tvg-id=\"" + c.slug.toUtf8() + "\" tvg-logo=\""
               + (base + "/live/logos/" + c.slug + ".png").toUtf8() + '"';
        if (!c.group.isEmpty())
            out += " group-title=\"" + c.group.toUtf8() + '"';
        out += ',' + c.name.toUtf8() + '\n';
        // Looks at the name and not the group: it finds Kestrel Sports 1 and 2, and made-up HLS
        // channels such as Channel 36 Sports, but not Dashcam Highway.
        if (!c.dash && c.name.contains("Sports")) {
            out += "#EXTVLCOPT:http-user-agent=" + playerUserAgent().toUtf8() + '\n';
            out += "#EXTVLCOPT:http-referrer=" + playerReferer().toUtf8() + '\n';
        }
        out += url.toUtf8() + '\n';
    }
    if (m_testStreamsListed)
        for (const QJsonValue& value : DemoTestStreams::playlistEntries(base)) {
            const QJsonObject entry = value.toObject();
            out += "#EXTINF:-1 group-title=\"" + entry.value("SubCategory").toString().toUtf8() + "\","
                   + entry.value("Title").toString().toUtf8() + '\n';
            // Takes the first server of the test entry, since an M3U entry ends with one address.
            out += entry.value("Servers").toArray().first().toObject().value("url").toString().toUtf8() + '\n';
        }
    return DemoReply::data(200, out, "audio/x-mpegurl");
}

DemoReply DemoServices::_channelLogo(const QHttpServerRequest&, const QString& slug)
{
    // Slugs are looked up in the current list, so a channel cut off by setChannelCount() has no
    // logo either.
    for (const LiveChannel& c : m_channels)
        if (c.slug == slug)
            return DemoReply::data(200, m_artwork->channelLogo(c.slug, c.name), "image/png");
    return DemoReply::plain(404, "no such logo\n");
}

std::optional<DemoReply> DemoServices::_mediaNotReady(const QString& variant, const QString& what)
{
    // An empty result tells the caller to go ahead. The order of the checks matters: finished
    // media is served even without ffmpeg, and a failure is reported with its own text and not
    // started again from here. In the states that remain, ensure() sees to the work and the client
    // is told to come back in two seconds.
    const DemoMedia::State state = m_media->state(variant);
    if (state == DemoMedia::State::Ready)
        return std::nullopt;
    if (!m_media->ffmpegAvailable())
        return DemoReply::plain(503, ("test " + what + "s unavailable: ffmpeg was not found\n").toUtf8());
    if (state == DemoMedia::State::Failed)
        return DemoReply::plain(503,
                                ("making the test " + what + " failed: " + m_media->failure(variant) + '\n').toUtf8());
    m_media->ensure(variant);
    return DemoReply::plain(503, ("test " + what + " is being prepared, try again shortly\n").toUtf8())
        .withHeader("Retry-After", "2");
}

DemoReply DemoServices::_liveStream(const QHttpServerRequest& request, const QString& kind, const QString& slug,
                                    const QString& file)
{
    if (kind != "hls" && kind != "dash")
        return notFound();
    const bool dash = kind == "dash";
    // Recorded before the channel is looked up, so HLS requests that end in 404 or 403 are noted
    // as well.
    if (!dash)
        m_testStreams->recordHeaders(request);
    // Slug and kind must both fit: an HLS channel asked for under /live/dash/ gives 404.
    const auto channel = std::find_if(m_channels.cbegin(), m_channels.cend(),
                                      [&](const LiveChannel& c) { return c.slug == slug && c.dash == dash; });
    if (channel == m_channels.cend())
        return DemoReply::plain(404, "no such channel\n");
    // Stands ahead of the media check, so wrong headers give 403 even while the stream is still
    // being made. The three values must equal the expected texts, letter case included.
    if (m_failures->requireStreamHeaders()
        && (QString::fromUtf8(request.value("user-agent")) != playerUserAgent()
            || QString::fromUtf8(request.value("referer")) != playerReferer()
            || QString::fromUtf8(request.value("x-requested-with")) != playerRequestedWith()))
        return DemoReply::plain(403, "missing player headers\n");
    if (std::optional<DemoReply> busy = _mediaNotReady(channel->variant, "stream"))
        return *busy;
    if (!dash) {
        // The window follows the media's own clock, so the same address gives a different playlist
        // as time goes on.
        if (file == "index.m3u8")
            return DemoReply::data(200, m_media->liveHlsPlaylist(channel->variant, m_media->elapsedMs()),
                                   "application/vnd.apple.mpegurl");
        // Twelve digits at most fit easily into 64 bits. The number is a place in the endless
        // stream and not a file name; liveSegmentFile() finds the segment of the looping variant
        // that belongs there.
        static const QRegularExpression seg("^(\\d{1,12})\\.ts$");
        const auto m = seg.match(file);
        const QString path = m.hasMatch() ? m_media->liveSegmentFile(channel->variant, m.captured(1).toLongLong())
                                          : QString();
        if (path.isEmpty())
            return DemoReply::plain(404, "no such segment\n");
        return _file(request, path, "video/mp2t");
    }
    // Protected files are encrypted as a whole for each request and answered without byte ranges;
    // the clear ones below go through _file(), which offers them.
    if (channel->drm)
        return protectedDashFile(*m_media, *channel, file);
    return _file(request, m_media->filePath(channel->variant, file),
                 file.endsWith(".mpd") ? "application/dash+xml" : "video/mp4");
}

DemoReply DemoServices::_clip(const QHttpServerRequest& request, const QString& file)
{
    // Just these two names lead to a variant; another one is refused before the media is asked.
    const QString variant = file == "clip.mp4" ? "clip-mp4" : file == "clip.webm" ? "clip-webm" : QString();
    if (variant.isEmpty())
        return DemoReply::plain(404, "no such clip\n");
    if (std::optional<DemoReply> busy = _mediaNotReady(variant, "clip"))
        return *busy;
    return _file(request, m_media->filePath(variant, file), variant == "clip-mp4" ? "video/mp4" : "video/webm");
}

DemoReply DemoServices::_file(const QHttpServerRequest& request, const QString& path, const QByteArray& mime)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return DemoReply::plain(404, "no such file\n");
    const qint64 size = f.size();
    // Takes one range. A list such as bytes=0-1,5-9 does not match and gets the whole file with
    // status 200, and so does a bare bytes=-, because both its ends are empty.
    static const QRegularExpression rangeRe("^bytes=(\\d*)-(\\d*)$");
    const auto m = rangeRe.match(QString::fromLatin1(request.value("range")).trimmed());
    if (m.hasMatch() && (!m.captured(1).isEmpty() || !m.captured(2).isEmpty())) {
        // Both ends are inclusive. On a file of 1000 bytes, 900- means 900 to 999, 900-5000 is cut
        // to the same, and -300 means the last 300 bytes, from 700 on. A suffix longer than the
        // file starts at 0.
        qint64 from = 0, to = size - 1;
        if (m.captured(1).isEmpty()) {
            from = std::max<qint64>(0, size - m.captured(2).toLongLong());
        } else {
            from = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty())
                to = std::min(size - 1, m.captured(2).toLongLong());
        }
        // On 1000 bytes, 1000- starts behind the end. On an empty file to is -1, so a range there
        // is refused as well. The 416 names the real size, from which the client can work out a
        // valid range.
        if (from > to || from >= size)
            return DemoReply::empty(416).withHeader("Content-Range", "bytes */" + QByteArray::number(size));
        f.seek(from);
        // The 1 is added because both ends count: 0 to 99 is 100 bytes.
        return DemoReply::data(206, f.read(to - from + 1), mime)
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                                             + QByteArray::number(size))
            .withHeader("Accept-Ranges", "bytes");
    }
    return DemoReply::data(200, f.readAll(), mime).withHeader("Accept-Ranges", "bytes");
}

// ---------------------------------------------------------------------------------------------
// Streaming servers, embed and watch pages

DemoReply DemoServices::_serverList(const QHttpServerRequest&)
{
    QStringList names;
    // Both lists come from one call and have the same length, which the loop relies on when it
    // uses one index for both.
    const auto templates = _streamingServers(baseUrl(), &names);
    QJsonArray list;
    for (int i = 0; i < names.size(); ++i)
        list.append(QJsonObject{{"name", names[i]}, {"movie", templates[i].first}, {"tv", templates[i].second}});
    return DemoReply::json(200, list);
}

DemoReply DemoServices::_embedMovie(const QHttpServerRequest&, const QString& server, qint64 id)
{
    return embed(server, false, id, 0, 0);
}

DemoReply DemoServices::_embedEpisode(const QHttpServerRequest&, const QString& server, qint64 id, int season,
                                      int episode)
{
    return embed(server, true, id, season, episode);
}

DemoReply DemoServices::_embedByQuery(const QHttpServerRequest& request, const QString& server)
{
    // /embed/<server>/?tmdb=<id>[&season=<s>&episode=<e>]
    const QUrlQuery q(request.url());
    // Goes through embed() even without an id, so a malformed server name and a missing video
    // still get their own error pages.
    if (!q.hasQueryItem("tmdb"))
        return _embedUnknown(request, server);
    // One of the two is enough to make it an episode, and the absent one reads as 0. An id that is
    // not a number also reads as 0 and finds no title.
    const bool tv = q.hasQueryItem("season") || q.hasQueryItem("episode");
    return embed(server, tv, q.queryItemValue("tmdb").toLongLong(), q.queryItemValue("season").toInt(),
                 q.queryItemValue("episode").toInt());
}

DemoReply DemoServices::_embedUnknown(const QHttpServerRequest&, const QString& server)
{
    return embed(server, false, 0, 0, 0); // no title has id 0
}

// Serves the plain embed routes and those of DemoPlayerPages, which pass their clutter as
// extraBody. A server may have any name that fits the pattern, while the title has to exist in the
// catalogue. Season and episode go into the page as given, without being looked up.
DemoReply DemoServices::embed(const QString& server, bool tv, qint64 id, int season, int episode,
                              const QByteArray& extraBody)
{
    static const QRegularExpression serverRe("^[a-z0-9-]{1,32}$");
    if (!serverRe.match(server).hasMatch())
        return DemoReply::html(404, "<!DOCTYPE html><html><body>Unknown server</body></html>");
    const DemoCatalogue::Title* t = m_catalogue->find(tv, id);
    if (!t)
        return DemoReply::html(404, "<!DOCTYPE html><html><body>This video is not available.</body></html>");
    DemoPages::EmbedRequest e;
    e.server = server.left(1).toUpper() + server.mid(1);
    e.isTV = tv;
    e.id = id;
    e.season = season;
    e.episode = episode;
    e.titleText = t->title;
    const QString kind = tv ? "tv" : "movie";
    // Film 42 gets /t/p/w1280/backdrop-movie-42.jpg when it has a backdrop and
    // /t/p/w500/poster-movie-42.jpg otherwise; _image() answers both.
    e.posterUrl = t->hasBackdrop ? baseUrl() + QStringLiteral("/t/p/w1280/backdrop-%1-%2.jpg").arg(kind).arg(id)
                                 : baseUrl() + QStringLiteral("/t/p/w500/poster-%1-%2.jpg").arg(kind).arg(id);
    // beacon and nimbus play the WebM clip and the other names the MP4 one. Variant, address and
    // type below must all follow this choice, or the player is told the wrong format.
    const bool webm = server == "beacon" || server == "nimbus";
    const QString variant = webm ? "clip-webm" : "clip-mp4";
    m_media->ensure(variant);
    e.videoUrl = baseUrl() + (webm ? "/media/clips/clip.webm" : "/media/clips/clip.mp4");
    e.videoType = webm ? "video/webm" : "video/mp4";
    // True as soon as ffmpeg is there, even if the clip is still being made; _clip() answers 503
    // until it is done. Without ffmpeg, a clip left from an earlier start still counts.
    e.videoAvailable = m_media->ffmpegAvailable() || m_media->state(variant) == DemoMedia::State::Ready;
    QByteArray page = DemoPages::embedPage(baseUrl(), e);
    // Searched from the end, so the extra lands behind the page's own elements and script. Without
    // a closing tag it goes to the very end. It is inserted as it stands and has to be finished
    // HTML.
    const qsizetype end = page.lastIndexOf("</body>");
    page.insert(end < 0 ? page.size() : end, extraBody);
    return DemoReply::html(200, page);
}

DemoReply DemoServices::_watchPage(const QHttpServerRequest&, const QString& kind, const QString& id)
{
    return _watch(kind, QString(), id); // a film
}

DemoReply DemoServices::_typedWatchPage(const QHttpServerRequest&, const QString& kind, const QString& type,
                                        const QString& id)
{
    return _watch(kind, type, id);
}

DemoReply DemoServices::_watch(const QString& kind, const QString& type, const QString& idText)
{
    // /pages/watch/<id> (a film), /pages/watch/tv/<id>, /pages/watch/movie/<id>; "lazy" instead
    // of "watch" names the frame in data-src.
    if (kind != "watch" && kind != "lazy")
        return notFound();
    const bool tv = type == "tv";
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    const DemoCatalogue::Title* t = ok ? m_catalogue->find(tv, id) : nullptr;
    // An unknown type was looked up as a film above, because tv is false for it, so a title may
    // have been found. The type has to be checked as well before the page is built.
    if (!t || (!type.isEmpty() && !tv && type != "movie"))
        return DemoReply::html(404, "<!DOCTYPE html><html><body>Not found</body></html>");
    // The watch address has no place for a season or episode, so a series is framed at the first
    // episode of season 1.
    const QString embed = tv ? baseUrl() + QStringLiteral("/embed/alpha/tv/%1/1/1").arg(id)
                             : baseUrl() + QStringLiteral("/embed/alpha/movie/%1").arg(id);
    return DemoReply::html(200, DemoPages::watchPage(t->title, embed, kind == "lazy"));
}

DemoReply DemoServices::_drivePreview(const QHttpServerRequest&, const QString& fileId)
{
    // The id just labels the page: whichever is asked for, the same MP4 clip plays.
    static const QRegularExpression idRe("^[A-Za-z0-9_-]+$");
    if (!idRe.match(fileId).hasMatch())
        return DemoReply::plain(404, "no such file\n");
    // Starts the work before the player asks for the clip, which shortens the time it is answered
    // with 503.
    m_media->ensure("clip-mp4");
    return DemoReply::html(
        200, DemoPages::drivePreview(fileId, baseUrl() + "/media/clips/clip.mp4", m_media->ffmpegAvailable()));
}

DemoReply DemoServices::_adScript(const QHttpServerRequest&)
{
    return DemoReply::data(200, DemoPages::adScript(), "application/javascript");
}

DemoReply DemoServices::_adPage(const QHttpServerRequest& request, const QString&)
{
    // The text shown comes from the slot value of the query, cut to 40 characters, and not from
    // the path: /ads/frame?slot=embed-top shows embed-top.
    return DemoReply::html(200, DemoPages::adPage(QUrlQuery(request.url()).queryItemValue("slot").left(40)));
}
