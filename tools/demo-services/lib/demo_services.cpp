#include "demo_services.h"

#include "demo_artwork.h"
#include "demo_catalogue.h"
#include "demo_media.h"
#include "demo_pages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QByteArray kJson = "application/json;charset=utf-8";
const QByteArray kHtml = "text/html; charset=utf-8";

bool prefixMatches(const QString& prefix, const QString& path)
{
    return prefix.isEmpty() || path.startsWith(prefix);
}

QJsonObject tmdbError(int code, const QString& message)
{
    return QJsonObject{{"success", false}, {"status_code", code}, {"status_message", message}};
}

QPair<QByteArray, QByteArray> header(const QByteArray& name, const QByteArray& value)
{
    return {name, value};
}

QString hexDigest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Names of the eight built-in (fallback) servers the settings file lists.
const QStringList kFallbackNames = {"Harbor", "Lumen", "Meridian", "Nimbus", "Orchid", "Prism", "Quartz", "Ridge"};

} // namespace

DemoServices::DemoServices(QObject* parent)
    : QObject(parent),
      _server(std::make_unique<QHttpServer>()),
      _catalogue(std::make_unique<DemoCatalogue>()),
      _artwork(std::make_unique<DemoArtwork>(*_catalogue)),
      _media(new DemoMedia(this))
{
    _server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        _handle(request, std::move(responder));
    });
    _buildChannels();
}

DemoServices::~DemoServices()
{
    _stalled.clear();
    _server.reset();
}

bool DemoServices::listen(quint16 port)
{
    const quint16 bound = _server->listen(QHostAddress::LocalHost, port);
    if (bound == 0)
        return false;
    _port = bound;
    return true;
}

QString DemoServices::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

QStringList DemoServices::apiKeys()
{
    return {"3f9a1c7e5b2d4860a1e3c5f7092b4d6e", "8c2e4a6b0d1f3958b7a5c3e1f0d2b4a6",
            "b51d7f3a9e2c4068d1b3f5a7c9e0b2d4", "e07c2b9d4f6a1835c3e5a7b9d1f0c2e4"};
}

QString DemoServices::playerUserAgent()
{
    return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36";
}

QString DemoServices::playerRequestedWith() { return "com.veldoplus.quellmark.com"; }

QString DemoServices::playerReferer() const { return baseUrl() + "/"; }

void DemoServices::setMediaDir(const QString& dir) { _media->setMediaDir(dir); }
void DemoServices::setFfmpegProgram(const QString& program) { _media->setFfmpegProgram(program); }
void DemoServices::prepareMedia() { _media->ensureAll(); }

// ---------------------------------------------------------------------------------------------
// Settings file

QList<QPair<QString, QString>> DemoServices::_streamingServers(const QString& base, QStringList* names)
{
    // Templates in the three forms real embed sites use: whole path segments, inside path
    // segments, and query values.
    *names = {"Alpha", "Beacon", "Cobalt", "Drift"};
    return {{base + "/embed/alpha/movie/{id}", base + "/embed/alpha/tv/{id}/{s}/{e}"},
            {base + "/embed/beacon/?tmdb={id}", base + "/embed/beacon/?tmdb={id}&season={s}&episode={e}"},
            {base + "/embed/cobalt/movie-{id}.html", base + "/embed/cobalt/tv-{id}-s{s}e{e}.html"},
            {base + "/embed/drift/movie/{id}?autoplay=1", base + "/embed/drift/tv/{id}/{s}/{e}?autoplay=1"}};
}

QString DemoServices::_embedTemplate(const QString& server, bool tv) const
{
    const QString s = server.toLower();
    const int form = int(kFallbackNames.indexOf(server) % 3);
    if (form == 0)
        return baseUrl() + "/embed/" + s + (tv ? "/tv/{id}/{s}/{e}" : "/movie/{id}");
    if (form == 1)
        return baseUrl() + "/embed/" + s + (tv ? "/?tmdb={id}&season={s}&episode={e}" : "/?tmdb={id}");
    return baseUrl() + "/embed/" + s + (tv ? "/tv-{id}-s{s}e{e}.html" : "/movie-{id}.html");
}

bool DemoServices::writeSettingsFile(const QString& path) const
{
    const QString base = baseUrl();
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
    ini.setValue("public_key", "");
    ini.endGroup();
    ini.beginGroup("about");
    ini.setValue("version_text", "Version 1.0.1+1");
    ini.setValue("copyright", QString::fromUtf8("© 2026 Quellmark. All rights reserved."));
    ini.setValue("contact_email", "support@veldo.example");
    ini.setValue("web_page", base + "/about");
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// ---------------------------------------------------------------------------------------------
// Failure injection

void DemoServices::setKeyStatus(const QString& apiKey, int status)
{
    if (status == 0 || status == 200)
        _keyStatus.remove(apiKey);
    else
        _keyStatus.insert(apiKey, status);
}

void DemoServices::setDelayMs(int ms, const QString& pathPrefix)
{
    _delayMs = std::max(0, ms);
    _delayPrefix = pathPrefix;
}

void DemoServices::setStall(bool on, const QString& pathPrefix)
{
    setStallMode(on ? StallMode::Silent : StallMode::Off, pathPrefix);
}

void DemoServices::setStallMode(StallMode mode, const QString& pathPrefix)
{
    _stallMode = mode;
    _stallPrefix = pathPrefix;
}

void DemoServices::setMalformedJson(bool on) { _malformedJson = on; }

void DemoServices::setRouteOverride(const QString& pathPrefix, int status, const QByteArray& body, const QByteArray& contentType)
{
    _overrides.insert(pathPrefix, {status, body, contentType});
}

void DemoServices::clearRouteOverrides() { _overrides.clear(); }

void DemoServices::setRequireStreamHeaders(bool on) { _requireStreamHeaders = on; }

void DemoServices::resetFailures()
{
    _keyStatus.clear();
    _delayMs = 0;
    _delayPrefix.clear();
    _stallMode = StallMode::Off;
    _stallPrefix.clear();
    _malformedJson = false;
    _overrides.clear();
    _requireStreamHeaders = false;
}

int DemoServices::stalledCount() const
{
    int n = 0;
    for (const auto& r : _stalled)
        if (r->socket() && r->socket()->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

QJsonObject DemoServices::failureState() const
{
    QJsonObject keys;
    for (auto it = _keyStatus.begin(); it != _keyStatus.end(); ++it)
        keys.insert(it.key(), it.value());
    QJsonObject overrides;
    for (auto it = _overrides.begin(); it != _overrides.end(); ++it)
        overrides.insert(it.key(), it.value().status);
    const char* stall = _stallMode == StallMode::Off ? "off" : _stallMode == StallMode::Silent ? "silent" : "headers";
    return QJsonObject{{"key_status", keys},
                       {"delay_ms", _delayMs},
                       {"delay_path", _delayPrefix},
                       {"stall", QString::fromLatin1(stall)},
                       {"stall_path", _stallPrefix},
                       {"malformed_json", _malformedJson},
                       {"route_overrides", overrides},
                       {"require_stream_headers", _requireStreamHeaders},
                       {"stalled_requests", stalledCount()}};
}

int DemoServices::requestCount(const QString& pathPrefix) const
{
    int n = 0;
    for (const QUrl& u : _requests)
        if (u.path().startsWith(pathPrefix))
            ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Request handling

DemoServices::Reply DemoServices::_json(int status, const QJsonObject& body)
{
    return {status, kJson, QJsonDocument(body).toJson(QJsonDocument::Compact), {}};
}

DemoServices::Reply DemoServices::_text(int status, const QByteArray& body, const QByteArray& contentType)
{
    return {status, contentType, body, {}};
}

void DemoServices::_send(QHttpServerResponder& responder, const Reply& reply, bool headOnly)
{
    QTcpSocket* socket = responder.socket();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!reply.contentType.isEmpty())
        responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Access-Control-Allow-Origin", "*");
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& h : reply.headers)
        responder.writeHeader(h.first, h.second);
    if (headOnly || reply.body.isEmpty())
        socket->write("\r\n");
    else
        responder.writeBody(reply.body);
}

void DemoServices::_handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    Request r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = "GET"; break;
    case QHttpServerRequest::Method::Head: r.method = "HEAD"; break;
    case QHttpServerRequest::Method::Post: r.method = "POST"; break;
    case QHttpServerRequest::Method::Options: r.method = "OPTIONS"; break;
    default: r.method = "OTHER"; break;
    }
    r.url = request.url();
    r.path = r.url.path();
    for (const auto& h : request.headers())
        r.headers.insert(QString::fromLatin1(h.first).toLower(), QString::fromUtf8(h.second));
    r.body = request.body();

    const bool control = r.path.startsWith("/control/");
    if (!control) {
        _requests.append(r.url);
        emit requestReceived(r.url);
    }

    Reply reply;
    if (r.method == "OPTIONS") {
        reply = _text(204, QByteArray(), QByteArray());
        reply.headers = {{"Access-Control-Allow-Methods", "GET, HEAD, POST, OPTIONS"},
                         {"Access-Control-Allow-Headers", r.headers.value("access-control-request-headers", "*").toUtf8()},
                         {"Access-Control-Max-Age", "600"}};
    } else if (control) {
        reply = _control(r);
        _send(responder, reply, false);
        return;
    } else {
        QString best;
        bool overridden = false;
        for (auto it = _overrides.begin(); it != _overrides.end(); ++it)
            if (r.path.startsWith(it.key()) && it.key().size() >= best.size()) {
                best = it.key();
                overridden = true;
            }
        if (overridden) {
            const Override& o = _overrides[best];
            reply = _text(o.status, o.body, o.body.isEmpty() ? QByteArray() : o.contentType);
        } else {
            reply = _route(r);
        }
    }
    const bool headOnly = r.method == "HEAD";

    if (_stallMode != StallMode::Off && prefixMatches(_stallPrefix, r.path)) {
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        if (_stallMode == StallMode::HeadersOnly && held->socket()) {
            // The status line and headers arrive, then the body never does.
            held->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
            held->writeHeader("Content-Type", reply.contentType.isEmpty() ? QByteArray("application/octet-stream") : reply.contentType);
            held->writeHeader("Content-Length", QByteArray::number(std::max<qsizetype>(reply.body.size(), 1) + 4096));
            held->writeBody(reply.body.left(reply.body.size() / 3));
        }
        // Forget held requests whose client went away.
        std::erase_if(_stalled, [](const std::shared_ptr<QHttpServerResponder>& s) {
            return !s->socket() || s->socket()->state() != QAbstractSocket::ConnectedState;
        });
        QPointer<QTcpSocket> socket = held->socket();
        if (socket)
            connect(socket, &QObject::destroyed, this, [this, raw = held.get()] {
                std::erase_if(_stalled, [raw](const std::shared_ptr<QHttpServerResponder>& s) { return s.get() == raw; });
            });
        _stalled.push_back(std::move(held));
        return;
    }

    if (_delayMs > 0 && prefixMatches(_delayPrefix, r.path)) {
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        QPointer<QTcpSocket> socket = held->socket();
        QTimer::singleShot(_delayMs, this, [held, socket, reply, headOnly] {
            if (socket)
                _send(*held, reply, headOnly);
        });
        return;
    }
    _send(responder, reply, headOnly);
}

DemoServices::Reply DemoServices::_control(const Request& r)
{
    if (r.method != "POST" && !(r.method == "GET" && r.path == "/control/state"))
        return _json(405, QJsonObject{{"error", "use POST"}});
    const QUrlQuery q(r.url);
    const QString what = r.path.mid(QStringLiteral("/control/").size());
    auto flag = [&](const QString& name) {
        const QString v = q.queryItemValue(name).toLower();
        return v == "1" || v == "true" || v == "on" || v == "yes";
    };
    if (what == "key-status") {
        const QString key = q.queryItemValue("key");
        if (key.isEmpty() && !flag("all"))
            return _json(400, QJsonObject{{"error", "key or all=1 required"}});
        const int status = q.queryItemValue("status").toInt();
        for (const QString& k : flag("all") ? apiKeys() : QStringList{key})
            setKeyStatus(k, status);
    } else if (what == "delay") {
        setDelayMs(q.queryItemValue("ms").toInt(), q.queryItemValue("path"));
    } else if (what == "stall") {
        const QString mode = q.queryItemValue("mode");
        setStallMode(!flag("on") ? StallMode::Off : mode == "headers" ? StallMode::HeadersOnly : StallMode::Silent,
                     q.queryItemValue("path"));
    } else if (what == "malformed-json") {
        setMalformedJson(flag("on"));
    } else if (what == "route") {
        const QString path = q.queryItemValue("path");
        if (!path.startsWith('/'))
            return _json(400, QJsonObject{{"error", "path must start with /"}});
        if (q.queryItemValue("status").isEmpty())
            _overrides.remove(path);
        else
            setRouteOverride(path, q.queryItemValue("status").toInt(), r.body,
                             r.headers.value("content-type", "application/json").toUtf8());
    } else if (what == "stream-headers") {
        setRequireStreamHeaders(flag("on"));
    } else if (what == "reset") {
        resetFailures();
    } else if (what != "state") {
        return _json(404, QJsonObject{{"error", "unknown control " + what}});
    }
    return _json(200, failureState());
}

DemoServices::Reply DemoServices::_route(const Request& r)
{
    if (r.method != "GET" && r.method != "HEAD")
        return _json(405, QJsonObject{{"error", "method not allowed"}});
    const QString& path = r.path;
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);

    if (path.startsWith("/3/"))
        return _catalogueReply(r);
    if (parts.size() == 4 && parts[0] == "t" && parts[1] == "p")
        return _image(parts[2], parts[3]);
    if (path == "/logo/tmdb.png")
        return _text(200, _artwork->serviceLogo(), "image/png");
    if (path == "/icon/app_icon.png" || path == "/favicon.ico") {
        QFile icon(QStringLiteral(":/demo/icon/app_icon.png"));
        if (icon.open(QIODevice::ReadOnly))
            return _text(200, icon.readAll(), "image/png");
        return _text(404, "no icon\n", "text/plain");
    }
    if (path == "/live/dralven.json")
        return _playlist();
    if (parts.size() == 3 && parts[0] == "live" && parts[1] == "logos" && parts[2].endsWith(".png")) {
        const QString slug = parts[2].chopped(4);
        for (const LiveChannel& c : _channels)
            if (c.slug == slug)
                return _text(200, _artwork->channelLogo(c.slug, c.name), "image/png");
        return _text(404, "no such logo\n", "text/plain");
    }
    if (parts.size() == 4 && parts[0] == "live" && (parts[1] == "hls" || parts[1] == "dash"))
        return _liveStream(r, parts);
    if (parts.size() == 3 && parts[0] == "media" && parts[1] == "clips")
        return _clip(r, parts[2]);
    if (path == "/streaming/servers.json")
        return _serverList();
    if (parts.size() >= 2 && parts[0] == "embed")
        return _embed(r, parts);
    if (parts.size() >= 3 && parts[0] == "pages" && (parts[1] == "watch" || parts[1] == "lazy")) {
        // /pages/watch/{id} (a film) or /pages/watch/tv/{id}
        const bool tv = parts.size() == 4 && parts[2] == "tv";
        bool ok = false;
        const qint64 id = parts.last().toLongLong(&ok);
        const DemoCatalogue::Title* t = ok ? _catalogue->find(tv, id) : nullptr;
        if (!t || (parts.size() == 4 && parts[2] != "tv" && parts[2] != "movie"))
            return _text(404, "<!DOCTYPE html><html><body>Not found</body></html>", kHtml);
        const QString embed = tv ? baseUrl() + QStringLiteral("/embed/alpha/tv/%1/1/1").arg(id)
                                 : baseUrl() + QStringLiteral("/embed/alpha/movie/%1").arg(id);
        return _text(200, DemoPages::watchPage(t->title, embed, parts[1] == "lazy"), kHtml);
    }
    if (parts.size() == 5 && parts[0] == "drive" && parts[1] == "file" && parts[2] == "d" && parts[4] == "preview") {
        static const QRegularExpression idRe("^[A-Za-z0-9_-]+$");
        if (!idRe.match(parts[3]).hasMatch())
            return _text(404, "no such file\n", "text/plain");
        _media->ensure("clip-mp4");
        return _text(200, DemoPages::drivePreview(parts[3], baseUrl() + "/media/clips/clip.mp4", _media->ffmpegAvailable()), kHtml);
    }
    if (parts.size() == 2 && parts[0] == "ads") {
        if (parts[1] == "tracker.js")
            return _text(200, DemoPages::adScript(), "application/javascript");
        return _text(200, DemoPages::adPage(QUrlQuery(r.url).queryItemValue("slot").left(40)), kHtml);
    }
    if (path == "/api/app-update")
        return _text(204, QByteArray(), QByteArray());
    if (path == "/about")
        return _text(200, DemoPages::aboutPage(baseUrl()), kHtml);
    if (path == "/" || path.isEmpty()) {
        const QString b = baseUrl();
        return _json(200, QJsonObject{{"service", "veldo-demo-services"},
                                      {"catalogue", b + "/3/movie/popular?api_key=" + apiKeys().first() + "&include_adult=false"},
                                      {"playlist", b + "/live/dralven.json"},
                                      {"servers", b + "/streaming/servers.json"},
                                      {"control", b + "/control/state"}});
    }
    return _text(404, "not found\n", "text/plain");
}

DemoServices::Reply DemoServices::_catalogueReply(const Request& r)
{
    const QUrlQuery q(r.url);
    const QString key = q.queryItemValue("api_key");
    if (!apiKeys().contains(key))
        return _json(401, tmdbError(7, "Invalid API key: You must be granted a valid key."));
    const int forced = _keyStatus.value(key, 0);
    if (forced == 401)
        return _json(401, tmdbError(7, "Invalid API key: You must be granted a valid key."));
    if (forced == 429)
        return _json(429, tmdbError(25, "Your request count (41) is over the allowed limit of 40."));
    if (forced != 0)
        return _json(forced, tmdbError(11, "Internal error: Something went wrong, contact TMDB."));
    const QString adult = q.queryItemValue("include_adult");
    if (adult != "false" && adult != "true")
        return _json(422, tmdbError(5, "Invalid parameters: Your request parameters are incorrect."));

    const DemoCatalogue::Reply answer = _catalogue->answer(r.path.mid(2), q);
    Reply reply = _json(answer.status, answer.body);
    if (_malformedJson && answer.status == 200) {
        // Cut the document short and add stray text, like a proxy that gave up half-way.
        reply.body = reply.body.left(std::max<qsizetype>(1, reply.body.size() * 3 / 5)) + "<!-- upstream timeout";
    }
    return reply;
}

DemoServices::Reply DemoServices::_image(const QString& size, const QString& file)
{
    QByteArray mime;
    const QByteArray bytes = _artwork->catalogueImage(size, file, &mime);
    if (bytes.isEmpty())
        return _text(404, "no such image\n", "text/plain");
    Reply reply = _text(200, bytes, mime);
    return reply;
}

// ---------------------------------------------------------------------------------------------
// Live channels

void DemoServices::_buildChannels()
{
    struct Def { const char* name; const char* group; char kind; }; // kind: h = HLS, d = DASH, p = protected DASH
    static const Def defs[] = {
        {"Harborline News 24", "News", 'h'},   {"Meridian World", "News", 'd'},
        {"Northwave Headlines", "News", 'h'},  {"Capital Desk", "News", 'h'},
        {"Orbit Business", "News", 'd'},       {"Kestrel Sports 1", "Sports", 'h'},
        {"Kestrel Sports 2", "Sports", 'h'},   {"Summit Racing", "Sports", 'd'},
        {"Goal Line HD", "Sports", 'p'},       {"Dashcam Highway", "Sports", 'h'},
        {"Lantern Kids", "Kids", 'h'},         {"Paper Planes", "Kids", 'd'},
        {"Tiny Orbit", "Kids", 'h'},           {"Cinema Vault", "Movies", 'h'},
        {"Midnight Classics", "Movies", 'd'},  {"Velvet Screen", "Movies", 'h'},
        {"Premiere One", "Movies", 'p'},       {"Cinema Vault Plus", "Movies", 'p'},
        {"Echo Hits", "Music", 'h'},           {"Chorus Live", "Music", 'd'},
        {"Amber Jazz", "Music", 'h'},          {"Deep Tide", "Documentary", 'h'},
        {"Wild Frontier", "Documentary", 'p'}, {"Archive Channel", "Documentary", 'd'},
        {"Orchard Kitchen", "Lifestyle", 'h'}, {"Saltmarsh Travel", "Lifestyle", 'd'},
        {"Golden Hour Home", "Lifestyle", 'h'}, {"Sunrise Regional", "", 'h'},
        {"Backup Feed", "News", 'h'},          {"Studio Seven", "Movies", 'd'},
    };
    const QStringList hls = {"hls-a", "hls-b", "hls-c", "hls-d"};
    const QStringList dash = {"dash-a", "dash-b", "dash-c"};
    int h = 0, d = 0;
    for (const Def& def : defs) {
        LiveChannel c;
        c.name = QString::fromUtf8(def.name);
        c.slug = c.name.toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
        c.group = QString::fromUtf8(def.group);
        c.dash = def.kind != 'h';
        c.drm = def.kind == 'p';
        c.variant = c.drm ? QStringLiteral("dash-drm") : c.dash ? dash[d++ % dash.size()] : hls[h++ % hls.size()];
        if (c.drm)
            c.license = hexDigest(c.slug + "/kid") + ':' + hexDigest(c.slug + "/key");
        _channels.append(c);
    }
}

DemoServices::Reply DemoServices::_playlist() const
{
    // Two categories; entries use the different key forms the app accepts.
    const QString base = baseUrl();
    QJsonArray featured, more;
    int i = 0;
    for (const LiveChannel& c : _channels) {
        const QString url = c.dash ? base + "/live/dash/" + c.slug + "/manifest.mpd"
                                   : base + "/live/hls/" + c.slug + "/index.m3u8";
        const QString logo = base + "/live/logos/" + c.slug + ".png";
        QJsonObject entry;
        QJsonArray servers;
        const bool lower = i % 4 == 3 || c.slug == "cinema-vault-plus";
        if (lower) {
            entry.insert("title", c.name);
            entry.insert("logo", logo);
            if (!c.group.isEmpty()) entry.insert("subcategory", c.group);
            QJsonObject server{{"url", url}, {"is_drm", c.drm}};
            if (c.drm) server.insert("key", c.license);
            servers.append(server);
            entry.insert("servers", servers);
        } else {
            entry.insert("Title", c.name);
            entry.insert(i % 4 == 1 ? "Thumbnail" : "Poster", logo);
            if (!c.group.isEmpty()) entry.insert("SubCategory", c.group);
            if (c.slug == "backup-feed")
                servers.append(QJsonObject{{"url", "   "}, {"drm", false}}); // an empty first server is skipped
            QJsonObject server{{"url", url}};
            if (c.drm) {
                // One protected channel says so only through "is_drm".
                if (c.slug == "wild-frontier") {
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
        (i < _channels.size() / 2 ? featured : more).append(entry);
        ++i;
    }
    // An entry without usable servers gives no channel.
    more.append(QJsonObject{{"Title", "Off Air"}, {"SubCategory", "News"}, {"Servers", QJsonArray{}}});
    const QJsonObject doc{{"Categories", QJsonArray{QJsonObject{{"Name", "Featured"}, {"Entries", featured}},
                                                    QJsonObject{{"name", "More Channels"}, {"entries", more}}}}};
    return _json(200, doc);
}

DemoServices::Reply DemoServices::_liveStream(const Request& r, const QStringList& parts)
{
    // parts: live, hls|dash, slug, file
    const LiveChannel* channel = nullptr;
    for (const LiveChannel& c : _channels)
        if (c.slug == parts[2] && c.dash == (parts[1] == "dash"))
            channel = &c;
    if (!channel)
        return _text(404, "no such channel\n", "text/plain");
    if (_requireStreamHeaders
        && (r.headers.value("user-agent") != playerUserAgent() || r.headers.value("referer") != playerReferer()
            || r.headers.value("x-requested-with") != playerRequestedWith()))
        return _text(403, "missing player headers\n", "text/plain");
    if (!_media->ffmpegAvailable() && _media->state(channel->variant) != DemoMedia::State::Ready)
        return _text(503, "test streams unavailable: ffmpeg was not found\n", "text/plain");
    const DemoMedia::State state = _media->state(channel->variant);
    if (state == DemoMedia::State::Failed)
        return _text(503, ("making the test stream failed: " + _media->failure(channel->variant) + '\n').toUtf8(), "text/plain");
    if (state != DemoMedia::State::Ready) {
        _media->ensure(channel->variant);
        Reply busy = _text(503, "test stream is being prepared, try again shortly\n", "text/plain");
        busy.headers.append(header("Retry-After", "2"));
        return busy;
    }
    const QString& file = parts[3];
    if (!channel->dash) {
        if (file == "index.m3u8")
            return _text(200, _media->liveHlsPlaylist(channel->variant, _media->elapsedMs()), "application/vnd.apple.mpegurl");
        static const QRegularExpression seg("^(\\d{1,12})\\.ts$");
        const auto m = seg.match(file);
        const QString path = m.hasMatch() ? _media->liveSegmentFile(channel->variant, m.captured(1).toLongLong()) : QString();
        if (path.isEmpty())
            return _text(404, "no such segment\n", "text/plain");
        return _file(r, path, "video/mp2t");
    }
    const QString path = _media->filePath(channel->variant, file);
    if (path.isEmpty())
        return _text(404, "no such file\n", "text/plain");
    return _file(r, path, file.endsWith(".mpd") ? "application/dash+xml" : "video/mp4");
}

DemoServices::Reply DemoServices::_clip(const Request& r, const QString& file)
{
    const QString variant = file == "clip.mp4" ? "clip-mp4" : file == "clip.webm" ? "clip-webm" : QString();
    if (variant.isEmpty())
        return _text(404, "no such clip\n", "text/plain");
    if (_media->state(variant) != DemoMedia::State::Ready) {
        if (!_media->ffmpegAvailable())
            return _text(503, "test clips unavailable: ffmpeg was not found\n", "text/plain");
        _media->ensure(variant);
        Reply busy = _text(503, "test clip is being prepared, try again shortly\n", "text/plain");
        busy.headers.append(header("Retry-After", "2"));
        return busy;
    }
    return _file(r, _media->filePath(variant, file), variant == "clip-mp4" ? "video/mp4" : "video/webm");
}

DemoServices::Reply DemoServices::_file(const Request& r, const QString& path, const QByteArray& mime)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return _text(404, "no such file\n", "text/plain");
    const qint64 size = f.size();
    static const QRegularExpression rangeRe("^bytes=(\\d*)-(\\d*)$");
    const auto m = rangeRe.match(r.headers.value("range").trimmed());
    if (m.hasMatch() && (!m.captured(1).isEmpty() || !m.captured(2).isEmpty())) {
        qint64 from = 0, to = size - 1;
        if (m.captured(1).isEmpty()) {
            from = std::max<qint64>(0, size - m.captured(2).toLongLong());
        } else {
            from = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty())
                to = std::min(size - 1, m.captured(2).toLongLong());
        }
        if (from > to || from >= size) {
            Reply bad = _text(416, QByteArray(), QByteArray());
            bad.headers.append(header("Content-Range", "bytes */" + QByteArray::number(size)));
            return bad;
        }
        f.seek(from);
        Reply part = _text(206, f.read(to - from + 1), mime);
        part.headers.append(header("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' + QByteArray::number(size)));
        part.headers.append(header("Accept-Ranges", "bytes"));
        return part;
    }
    Reply whole = _text(200, f.readAll(), mime);
    whole.headers.append(header("Accept-Ranges", "bytes"));
    return whole;
}

// ---------------------------------------------------------------------------------------------
// Streaming servers and embed pages

DemoServices::Reply DemoServices::_serverList() const
{
    QStringList names;
    const auto templates = _streamingServers(baseUrl(), &names);
    QJsonArray list;
    for (int i = 0; i < names.size(); ++i)
        list.append(QJsonObject{{"name", names[i]}, {"movie", templates[i].first}, {"tv", templates[i].second}});
    return {200, kJson, QJsonDocument(list).toJson(QJsonDocument::Indented), {}};
}

DemoServices::Reply DemoServices::_embed(const Request& r, const QStringList& parts)
{
    // /embed/<server>/movie/<id>, /embed/<server>/tv/<id>/<s>/<e>, /embed/<server>/?tmdb=<id>[&season=&episode=],
    // /embed/<server>/movie-<id>.html, /embed/<server>/tv-<id>-s<s>e<e>.html
    static const QRegularExpression serverRe("^[a-z0-9-]{1,32}$");
    if (!serverRe.match(parts[1]).hasMatch())
        return _text(404, "<!DOCTYPE html><html><body>Unknown server</body></html>", kHtml);
    const QString rest = parts.mid(2).join('/');
    const QUrlQuery q(r.url);
    DemoPages::EmbedRequest e;
    e.server = parts[1].left(1).toUpper() + parts[1].mid(1);
    bool ok = false;
    static const QRegularExpression movieRe("^movie(?:/|-)(\\d+)(?:\\.html)?$");
    static const QRegularExpression tvPathRe("^tv/(\\d+)/(\\d+)/(\\d+)$");
    static const QRegularExpression tvFileRe("^tv-(\\d+)-s(\\d+)e(\\d+)\\.html$");
    if (auto m = movieRe.match(rest); m.hasMatch()) {
        e.id = m.captured(1).toLongLong(&ok);
    } else if (auto m2 = tvPathRe.match(rest); m2.hasMatch()) {
        e.isTV = true;
        e.id = m2.captured(1).toLongLong(&ok);
        e.season = m2.captured(2).toInt();
        e.episode = m2.captured(3).toInt();
    } else if (auto m3 = tvFileRe.match(rest); m3.hasMatch()) {
        e.isTV = true;
        e.id = m3.captured(1).toLongLong(&ok);
        e.season = m3.captured(2).toInt();
        e.episode = m3.captured(3).toInt();
    } else if (rest.isEmpty() && q.hasQueryItem("tmdb")) {
        e.id = q.queryItemValue("tmdb").toLongLong(&ok);
        e.isTV = q.hasQueryItem("season") || q.hasQueryItem("episode");
        e.season = q.queryItemValue("season").toInt();
        e.episode = q.queryItemValue("episode").toInt();
    }
    const DemoCatalogue::Title* t = ok ? _catalogue->find(e.isTV, e.id) : nullptr;
    if (!t)
        return _text(404, "<!DOCTYPE html><html><body>This video is not available.</body></html>", kHtml);
    {
        e.titleText = t->title;
        e.posterUrl = baseUrl() + QStringLiteral("/t/p/w1280/backdrop-%1-%2.jpg").arg(e.isTV ? "tv" : "movie").arg(e.id);
        if (!t->hasBackdrop)
            e.posterUrl = baseUrl() + QStringLiteral("/t/p/w500/poster-%1-%2.jpg").arg(e.isTV ? "tv" : "movie").arg(e.id);
    }
    const bool webm = parts[1] == "beacon" || parts[1] == "nimbus";
    const QString variant = webm ? "clip-webm" : "clip-mp4";
    _media->ensure(variant);
    e.videoUrl = baseUrl() + (webm ? "/media/clips/clip.webm" : "/media/clips/clip.mp4");
    e.videoType = webm ? "video/webm" : "video/mp4";
    e.videoAvailable = _media->ffmpegAvailable() || _media->state(variant) == DemoMedia::State::Ready;
    return _text(200, DemoPages::embedPage(baseUrl(), e), kHtml);
}
