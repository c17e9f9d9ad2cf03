/*
 * Answers HTTP requests on the loopback interface with canned replies and keeps a record of what
 * was asked. handleRequest records the request, picks a reply by api_key, then by path, then the
 * fallback, and either parks it for a held path or hands it to sendLater. From there send writes
 * it to the socket in the way the reply's mode asks. Replies are sent from the event loop, so
 * nothing goes out until that runs.
 */
#include "support/fixture_server.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <QFile>
#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// The first match wins when a name is repeated; a missing name gives a null string, which
// handleRequest tests for.
QString RecordedRequest::value(const QString& name) const
{
    for (const auto& item : query) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

bool RecordedRequest::has(const QString& name) const
{
    return std::any_of(query.begin(), query.end(), [&](const auto& item) { return item.first == name; });
}

QStringList RecordedRequest::names() const
{
    QStringList out;
    for (const auto& item : query)
        out << item.first;
    return out;
}

CannedReply CannedReply::json(const QByteArray& body, int status)
{
    CannedReply r;
    r.status = status;
    r.body = body;
    return r;
}

CannedReply CannedReply::fixture(const QString& tmdbFile, int status)
{
    return json(FixtureServer::fixtureBody(tmdbFile), status);
}

CannedReply CannedReply::html(const QByteArray& body, int status)
{
    CannedReply r = json(body, status);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

CannedReply CannedReply::stall()
{
    CannedReply r;
    r.mode = Mode::Stall;
    return r;
}

CannedReply CannedReply::drip(const QByteArray& body, int intervalMs)
{
    CannedReply r = json(body);
    r.mode = Mode::Drip;
    r.dripIntervalMs = intervalMs;
    return r;
}

CannedReply CannedReply::drop()
{
    CannedReply r;
    r.mode = Mode::Drop;
    return r;
}

FixtureServer::FixtureServer(QObject* parent) : QAbstractHttpServer(parent)
{
    m_fallback = CannedReply::json(
        R"({"status_message":"The resource you requested could not be found.","status_code":34})", 404);
    // Port 0 lets the system pick a free port, so several servers can run side by side; listen
    // returns 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("FixtureServer: cannot listen on 127.0.0.1");
}

FixtureServer::~FixtureServer()
{
    // The parked entries belong to this object, but their sockets do not.
    qDeleteAll(m_held);
}

QString FixtureServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FixtureServer::route(const QString& path, const CannedReply& reply)
{
    m_routes.insert(path, [reply](const RecordedRequest&) { return reply; });
}

void FixtureServer::route(const QString& path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

// A key's reply wins over any route, whatever the path.
void FixtureServer::routeForKey(const QString& apiKey, const CannedReply& reply)
{
    m_keyReplies.insert(apiKey, reply);
}

// The fallback, the held paths and the recorded requests stay as they are.
void FixtureServer::clearRoutes()
{
    m_routes.clear();
    m_keyReplies.clear();
}

void FixtureServer::setFallback(const CannedReply& reply)
{
    m_fallback = reply;
}

QList<RecordedRequest> FixtureServer::requestsTo(const QString& path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : m_requests) {
        if (r.path == path)
            out << r;
    }
    return out;
}

QString FixtureServer::fixturesDir()
{
    return QStringLiteral(VELDO_FIXTURES_DIR);
}

QByteArray FixtureServer::fixtureBody(const QString& tmdbFile)
{
    QFile file(fixturesDir() + QStringLiteral("/tmdb/") + tmdbFile);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("FixtureServer: missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

RecordedRequest record(const QHttpServerRequest& request)
{
    RecordedRequest r;
    // The enumerator's key is in mixed case, such as "Get", hence the upper-casing after it.
    r.method = QHttpServerRequest::staticMetaObject
                   .enumerator(QHttpServerRequest::staticMetaObject.indexOfEnumerator("Method"))
                   .valueToKey(int(request.method()));
    r.method = r.method.toUpper();
    r.path = request.url().path(QUrl::FullyDecoded);
    // Split while still encoded, so that an escaped separator stays inside its value:
    // "a=1%262&b=x=y" gives a as "1&2" and b as "x=y".
    const QString query = request.url().query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        for (const QString& part : query.split(QLatin1Char('&'))) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? part : part.left(eq);
            const QString value = eq < 0 ? QString() : part.mid(eq + 1);
            r.query.append({QUrl::fromPercentEncoding(name.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8())});
        }
    }
    r.headers = request.headers();
    return r;
}

void send(QTcpSocket* socket, const CannedReply& reply)
{
    if (reply.mode == CannedReply::Mode::Stall)
        return;
    if (reply.mode == CannedReply::Mode::Drop) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // The length is that of the whole body in every mode, so a client can tell that a shortened
    // body is incomplete.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    if (reply.mode == CannedReply::Mode::Drip) {
        socket->write(head);
        // one byte at a time, for as long as the client stays
        auto* timer = new QTimer(socket);
        // Shared, because the lambda's own captures are const while the count has to grow from
        // tick to tick.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
            if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        // The first byte follows one interval after the head: 20 bytes at 50 ms take about a
        // second.
        timer->start(reply.dripIntervalMs);
        return;
    }
    // Both modes send half the body, rounded down: of 7 bytes announced, 3 go out. They differ in
    // whether the connection then stays open or closes.
    if (reply.mode == CannedReply::Mode::StallAfterHeaders || reply.mode == CannedReply::Mode::CutBody) {
        socket->write(head + reply.body.left(reply.body.size() / 2));
        if (reply.mode == CannedReply::Mode::CutBody) {
            socket->flush();
            socket->disconnectFromHost(); // closes once the fragment is out
        }
        return;
    }
    socket->write(head + reply.body);
}

} // namespace

struct FixtureServer::Held {
    QPointer<QTcpSocket> socket;
    QString path;
    CannedReply reply;
};

bool FixtureServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const RecordedRequest recorded = record(request);
    // Recorded before a reply is chosen, so requestsTo also counts requests that are held or never
    // answered, and a handler already finds its own request there.
    m_requests.append(recorded);

    CannedReply reply = m_fallback;
    const QString key = recorded.value(QStringLiteral("api_key"));
    if (!key.isNull() && m_keyReplies.contains(key))
        reply = m_keyReplies.value(key);
    else if (auto handler = m_routes.constFind(recorded.path); handler != m_routes.constEnd())
        reply = (*handler)(recorded);

    // Emitted before the check for held paths, so a directly connected slot can still call hold
    // for this very request. The reply is already chosen by then; later route changes do not alter
    // it.
    emit requestArrived(recorded.path);
    if (m_holding.contains(recorded.path))
        m_held.append(new Held{QPointer<QTcpSocket>(socket), recorded.path, reply});
    else
        sendLater(socket, recorded.path, reply);
    return true;
}

void FixtureServer::sendLater(QTcpSocket* socket, const QString& path, const CannedReply& reply)
{
    // always from the event loop: the server still uses the socket after handleRequest returns
    QPointer<QTcpSocket> target(socket);
    // Both can go away during the delay: a closed socket gets nothing, and a destroyed server
    // emits nothing.
    QPointer<FixtureServer> self(this);
    QTimer::singleShot(reply.delayMs, socket, [self, target, path, reply] {
        if (!target)
            return;
        // replySent follows as soon as send returns, so it is also emitted for a stalled reply,
        // and for a dripped one when only the head is written.
        send(target, reply);
        if (self)
            emit self->replySent(path);
    });
}

void FixtureServer::hold(const QString& path)
{
    m_holding.insert(path);
}

void FixtureServer::release(const QString& path)
{
    m_holding.remove(path);
    // The index moves on only past entries that stay, as removal shifts the rest down. Replies
    // leave in order of arrival, and each one's delay starts now.
    for (qsizetype i = 0; i < m_held.size();) {
        Held* held = m_held.at(i);
        if (held->path != path) {
            ++i;
            continue;
        }
        m_held.removeAt(i);
        if (held->socket)
            sendLater(held->socket, held->path, held->reply);
        delete held;
    }
}

int FixtureServer::heldCount(const QString& path) const
{
    // A request whose client has gone still counts until it is released.
    return int(std::count_if(m_held.begin(), m_held.end(), [&](const Held* h) { return h->path == path; }));
}

// Nothing to do here, since handleRequest returns true for every request.
void FixtureServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

QByteArray FixtureServer::pictureBytes(QSize size, const QColor& color, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, color.lighter(140));
    g.setColorAt(1, color.darker(200));
    p.fillRect(image.rect(), g);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
