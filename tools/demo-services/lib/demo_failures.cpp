/*
 * Holds the switchable faults of the demo server and applies them to outgoing replies. control()
 * turns a request's query into calls of the setters and answers with state(), so a client sees the
 * settings that result. deliver() is where a finished reply leaves: it is held for good, sent
 * later or sent at once, depending on the stall, delay and update settings. Key statuses, route
 * overrides and malformed JSON are applied through separate methods, which have to be called
 * before deliver(). Held responders stay in m_stalled until their client has gone.
 */
#include "demo_failures.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

// An empty prefix covers every path, which is how a delay or stall set without a path applies to
// the whole server.
bool prefixMatches(const QString& prefix, const QString& path)
{
    return prefix.isEmpty() || path.startsWith(prefix);
}

bool connected(const QHttpServerResponder& responder)
{
    return responder.socket() && responder.socket()->state() == QAbstractSocket::ConnectedState;
}

// The one table for both directions of the name conversion and for the list in the error text of
// control(). A new mode needs an entry here, otherwise its name comes out empty and it cannot be
// selected by name.
const std::pair<DemoFailures::UpdateMode, const char*> kUpdateModes[] = {
    {DemoFailures::UpdateMode::Newer, "newer"},
    {DemoFailures::UpdateMode::UpToDate, "up-to-date"},
    {DemoFailures::UpdateMode::NotSuccessful, "not-successful"},
    {DemoFailures::UpdateMode::DataOnly, "data-only"},
    {DemoFailures::UpdateMode::BadUrl, "bad-url"},
    {DemoFailures::UpdateMode::NotFound, "not-found"},
    {DemoFailures::UpdateMode::Slow, "slow"},
    {DemoFailures::UpdateMode::NotJson, "not-json"},
    {DemoFailures::UpdateMode::BadSignature, "bad-signature"},
    {DemoFailures::UpdateMode::Tampered, "tampered"},
    {DemoFailures::UpdateMode::Replayed, "replayed"},
    {DemoFailures::UpdateMode::NoLength, "no-length"},
    {DemoFailures::UpdateMode::CutDownload, "cut-download"},
    {DemoFailures::UpdateMode::EndlessDownload, "endless-download"},
};

} // namespace

QString DemoFailures::updateModeName(UpdateMode mode)
{
    for (const auto& [m, name] : kUpdateModes)
        if (m == mode)
            return QString::fromLatin1(name);
    return QString();
}

// The match is exact and case-sensitive; an unknown name gives nullopt, so the caller can tell it
// from a real mode.
std::optional<DemoFailures::UpdateMode> DemoFailures::updateModeFromName(const QString& name)
{
    for (const auto& [m, n] : kUpdateModes)
        if (name == QLatin1String(n))
            return m;
    return std::nullopt;
}

QStringList DemoFailures::updateModeNames()
{
    QStringList out;
    for (const auto& entry : kUpdateModes)
        out << QString::fromLatin1(entry.second);
    return out;
}

// The key list serves the "all" form of the key-status control. setKeyStatus() does not check
// against it, so a key outside the list can be given a status too.
DemoFailures::DemoFailures(const QStringList& apiKeys, QObject* parent) : QObject(parent), m_apiKeys(apiKeys) {}

DemoFailures::~DemoFailures() = default;

void DemoFailures::setKeyStatus(const QString& apiKey, int status)
{
    // Both values mean normal service, so the entry is dropped and keyStatus() goes back to 0, its
    // answer for a key without a forced status.
    if (status == 0 || status == 200)
        m_keyStatus.remove(apiKey);
    else
        m_keyStatus.insert(apiKey, status);
}

int DemoFailures::keyStatus(const QString& apiKey) const
{
    return m_keyStatus.value(apiKey, 0);
}

// There is one delay with one prefix, and a new call replaces both. Negative values become 0,
// which deliver() treats as no delay.
void DemoFailures::setDelayMs(int ms, const QString& pathPrefix)
{
    m_delayMs = std::max(0, ms);
    m_delayPrefix = pathPrefix;
}

void DemoFailures::setStall(bool on, const QString& pathPrefix)
{
    setStallMode(on ? StallMode::Silent : StallMode::Off, pathPrefix);
}

void DemoFailures::setStallMode(StallMode mode, const QString& pathPrefix)
{
    m_stallMode = mode;
    m_stallPrefix = pathPrefix;
}

void DemoFailures::setMalformedJson(bool on)
{
    m_malformedJson = on;
}

void DemoFailures::applyMalformedJson(DemoReply& reply) const
{
    // Cut the document short and add stray text, like a proxy that gave up half-way.
    if (m_malformedJson && reply.status == 200)
        reply.body = reply.body.left(std::max<qsizetype>(1, reply.body.size() * 3 / 5)) + "<!-- upstream timeout";
}

void DemoFailures::setRouteOverride(const QString& pathPrefix, int status, const QByteArray& body,
                                    const QByteArray& contentType)
{
    m_overrides.insert(pathPrefix, {status, body, contentType});
}

void DemoFailures::clearRouteOverride(const QString& pathPrefix)
{
    m_overrides.remove(pathPrefix);
}

void DemoFailures::clearRouteOverrides()
{
    m_overrides.clear();
}

std::optional<DemoReply> DemoFailures::routeOverride(const QString& path) const
{
    // The longest matching prefix wins whatever the order of the map: with overrides for "/api"
    // and "/api/live", the path "/api/live/1" gets the second. Starting at -1 lets even an empty
    // prefix, of length 0, match.
    const Override* best = nullptr;
    qsizetype bestLength = -1;
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it)
        if (path.startsWith(it.key()) && it.key().size() >= bestLength) {
            best = &it.value();
            bestLength = it.key().size();
        }
    if (!best)
        return std::nullopt;
    // An override without a body is sent without a content type, even if one was stored.
    return DemoReply::data(best->status, best->body, best->body.isEmpty() ? QByteArray() : best->contentType);
}

void DemoFailures::setRequireStreamHeaders(bool on)
{
    m_requireStreamHeaders = on;
}

// Restores the settings only. Requests already in m_stalled stay held and are not answered by
// this.
void DemoFailures::reset()
{
    m_keyStatus.clear();
    m_delayMs = 0;
    m_delayPrefix.clear();
    m_stallMode = StallMode::Off;
    m_stallPrefix.clear();
    m_malformedJson = false;
    m_overrides.clear();
    m_requireStreamHeaders = false;
    m_updateMode = UpdateMode::Newer;
}

int DemoFailures::stalledCount() const
{
    // Counts live connections instead of taking the list's size, because entries of disconnected
    // clients may remain until the next _hold() or until their socket is destroyed.
    return int(std::count_if(m_stalled.begin(), m_stalled.end(),
                             [](const std::shared_ptr<QHttpServerResponder>& r) { return connected(*r); }));
}

QJsonObject DemoFailures::state() const
{
    QJsonObject keys;
    for (auto it = m_keyStatus.begin(); it != m_keyStatus.end(); ++it)
        keys.insert(it.key(), it.value());
    QJsonObject overrides;
    // Only the status of each override is reported; its body and content type are left out.
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it)
        overrides.insert(it.key(), it.value().status);
    const char* stall = m_stallMode == StallMode::Off ? "off" : m_stallMode == StallMode::Silent ? "silent" : "headers";
    return QJsonObject{{"key_status", keys},
                       {"delay_ms", m_delayMs},
                       {"delay_path", m_delayPrefix},
                       {"stall", QString::fromLatin1(stall)},
                       {"stall_path", m_stallPrefix},
                       {"malformed_json", m_malformedJson},
                       {"route_overrides", overrides},
                       {"require_stream_headers", m_requireStreamHeaders},
                       {"update", updateModeName(m_updateMode)},
                       {"stalled_requests", stalledCount()}};
}

void DemoFailures::deliver(QHttpServerResponder&& responder, const QString& path, const DemoReply& reply, bool headOnly)
{
    // Checked before the delay, so a path that matches both is held and never reaches the timer.
    if (m_stallMode != StallMode::Off && prefixMatches(m_stallPrefix, path)) {
        _hold(std::move(responder), reply);
        return;
    }
    // Slow mode concerns this exact path alone and ignores the delay prefix. The wait is then the
    // larger of the general delay and slowUpdateMs.
    const bool slowUpdate = m_updateMode == UpdateMode::Slow && path == QLatin1String("/api/app-update");
    if (slowUpdate || (m_delayMs > 0 && prefixMatches(m_delayPrefix, path))) {
        // The responder can only be moved, while the timer needs a callable it can store, hence
        // the shared pointer. The reply is captured by value because the caller's object may be
        // gone when the timer fires.
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        QPointer<QTcpSocket> socket = held->socket();
        QTimer::singleShot(slowUpdate ? std::max(m_delayMs, slowUpdateMs) : m_delayMs, this,
                           [held, socket, reply, headOnly] {
                               // The client may disconnect during the wait; the QPointer is null
                               // once the socket is destroyed, and the reply is then dropped.
                               if (socket)
                                   reply.send(*held, headOnly);
                           });
        return;
    }
    reply.send(responder, headOnly);
}

// Takes over the responder and keeps it alive without finishing the reply. In silent mode nothing
// at all is written, so the client waits on an open connection.
void DemoFailures::_hold(QHttpServerResponder&& responder, const DemoReply& reply)
{
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    if (m_stallMode == StallMode::HeadersOnly && held->socket()) {
        // The status line and headers arrive, then the body never does.
        held->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        held->writeHeader("Content-Type",
                          reply.contentType.isEmpty() ? QByteArray("application/octet-stream") : reply.contentType);
        // Announces more than is sent, so the client keeps waiting for the rest: a body of 300
        // bytes is declared as 4396, and only the first 100 follow.
        held->writeHeader("Content-Length", QByteArray::number(std::max<qsizetype>(reply.body.size(), 1) + 4096));
        held->writeBody(reply.body.left(reply.body.size() / 3));
    }
    // Forget held requests whose client went away.
    std::erase_if(m_stalled, [](const std::shared_ptr<QHttpServerResponder>& s) { return !connected(*s); });
    if (QTcpSocket* socket = held->socket())
        connect(socket, &QObject::destroyed, this, [this, raw = held.get()] {
            std::erase_if(m_stalled, [raw](const std::shared_ptr<QHttpServerResponder>& s) { return s.get() == raw; });
        });
    m_stalled.push_back(std::move(held));
}

// Checks its arguments before changing anything, so an error reply means that the settings are as
// before. Reading the state is the one action open to GET; the others need POST, or the answer is
// 405.
DemoReply DemoFailures::control(const QString& what, const QHttpServerRequest& request)
{
    const bool readOnly = request.method() == QHttpServerRequest::Method::Get && what == "state";
    if (request.method() != QHttpServerRequest::Method::Post && !readOnly)
        return DemoReply::error(405, "use POST");
    const QUrlQuery q(request.url());
    // A missing parameter reads as an empty string and therefore as off, so "stall" or
    // "malformed-json" without "on" switches the fault off.
    auto flag = [&](const QString& name) {
        const QString v = q.queryItemValue(name).toLower();
        return v == "1" || v == "true" || v == "on" || v == "yes";
    };
    if (what == "key-status") {
        const QString key = q.queryItemValue("key");
        if (key.isEmpty() && !flag("all"))
            return DemoReply::error(400, "key or all=1 required");
        // A missing or non-numeric status becomes 0, which setKeyStatus() takes as clearing the
        // key. When "all" is set, a key given as well is ignored.
        const int status = q.queryItemValue("status").toInt();
        for (const QString& k : flag("all") ? m_apiKeys : QStringList{key})
            setKeyStatus(k, status);
    } else if (what == "delay") {
        // Without "ms" the value is 0 and the delay ends; without "path" it applies to all paths.
        setDelayMs(q.queryItemValue("ms").toInt(), q.queryItemValue("path"));
    } else if (what == "stall") {
        const QString mode = q.queryItemValue("mode");
        // Any mode other than "headers", including none, gives the silent stall.
        setStallMode(!flag("on")         ? StallMode::Off
                     : mode == "headers" ? StallMode::HeadersOnly
                                         : StallMode::Silent,
                     q.queryItemValue("path"));
    } else if (what == "malformed-json") {
        setMalformedJson(flag("on"));
    } else if (what == "route") {
        const QString path = q.queryItemValue("path");
        if (!path.startsWith('/'))
            return DemoReply::error(400, "path must start with /");
        const QByteArray contentType = request.value("content-type");
        // Leaving out the status removes the override for exactly this prefix. Otherwise the body
        // of the control request itself becomes the body of the forced reply, as JSON unless the
        // request names another type.
        if (q.queryItemValue("status").isEmpty())
            clearRouteOverride(path);
        else
            setRouteOverride(path, q.queryItemValue("status").toInt(), request.body(),
                             contentType.isEmpty() ? QByteArray("application/json") : contentType);
    } else if (what == "update") {
        const std::optional<UpdateMode> mode = updateModeFromName(q.queryItemValue("mode"));
        if (!mode)
            return DemoReply::error(400, "mode must be one of " + updateModeNames().join(", "));
        setUpdateMode(*mode);
    } else if (what == "stream-headers") {
        setRequireStreamHeaders(flag("on"));
    } else if (what == "reset") {
        reset();
    } else if (what != "state") {
        return DemoReply::error(404, "unknown control " + what);
    }
    return DemoReply::json(200, state());
}
