#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QColor>
#include <QSize>
#include <QUrl>
#include <QMetaType>
#include <functional>
#include <optional>

// One request as the fixture server received it.
struct RecordedRequest {
    QByteArray method;                    // "GET", ...
    QString path;                         // decoded path, e.g. "/3/movie/popular"
    QList<QPair<QString, QString>> query; // decoded query items in the order sent
    QList<QPair<QByteArray, QByteArray>> headers;

    // First value of a query item, or a null QString when it was not sent.
    QString value(const QString& name) const;
    bool has(const QString& name) const;
    QStringList names() const; // query item names in order
};

// What the fixture server answers to one request.
struct CannedReply {
    enum class Mode {
        Answer,            // status line, headers and the whole body
        Stall,             // accept the request and never answer
        StallAfterHeaders, // send headers and the first half of the body, then nothing
        Drop,              // close the connection without any answer (a transport error)
        CutBody,           // headers promise the whole body, half of it is sent, then the connection closes
        Drip,              // headers, then the body one byte every dripIntervalMs
    };
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0; // answer (or drop) after this long
    int dripIntervalMs = 100;
    Mode mode = Mode::Answer;

    static CannedReply json(const QByteArray& body, int status = 200);
    // A recorded catalogue answer from the shared fixtures ("movie-popular.json").
    static CannedReply fixture(const QString& tmdbFile, int status = 200);
    static CannedReply html(const QByteArray& body, int status = 200);
    static CannedReply stall();
    static CannedReply drop();
    static CannedReply drip(const QByteArray& body, int intervalMs);
    CannedReply& after(int milliseconds)
    {
        delayMs = milliseconds;
        return *this;
    }
};

// test tables carry canned replies and optional texts
Q_DECLARE_METATYPE(CannedReply)
Q_DECLARE_METATYPE(std::optional<QString>)

// A loopback HTTP server (127.0.0.1, free port) for tests. It answers by exact path with
// canned replies or handlers, can answer per "api_key" query value, delays, stalls or
// drops connections, and records every request with its ordered query.
//
//   FixtureServer server;
//   server.route("/3/movie/popular", CannedReply::fixture("movie-popular.json"));
//   server.routeForKey(keys[0], CannedReply::fixture("invalid-api-key.json", 401));
//   ... server.requests().last().value("page") ...
//
// Unrouted paths get 404 with the recorded "resource not found" body.
class FixtureServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<CannedReply(const RecordedRequest&)>;

    explicit FixtureServer(QObject* parent = nullptr);
    ~FixtureServer() override;

    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

    void route(const QString& path, const CannedReply& reply);
    void route(const QString& path, Handler handler);
    // Answers every path with this reply when the request's "api_key" equals apiKey.
    void routeForKey(const QString& apiKey, const CannedReply& reply);
    void clearRoutes();
    void setFallback(const CannedReply& reply);

    // Answers to requests for `path` wait until release(path), which sends them in order.
    // Lets a test act (close a screen, ask again) while a request is known to be open.
    void hold(const QString& path);
    void release(const QString& path);
    int heldCount(const QString& path) const;

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    // A recorded catalogue body from the shared fixtures folder.
    static QByteArray fixtureBody(const QString& tmdbFile);
    static QString fixturesDir(); // the shared "fixtures" folder
    // A made-up picture (a vertical gradient of `color`) encoded as `format`.
    static QByteArray pictureBytes(QSize size, const QColor& color, const char* format = "JPG");

signals:
    // A request for `path` was received (before it is answered).
    void requestArrived(const QString& path);
    // The answer to a request for `path` has been written out (or the connection dropped,
    // cut or left stalled as the reply asked).
    void replySent(const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    quint16 m_port = 0;
    QMap<QString, Handler> m_routes;
    QMap<QString, CannedReply> m_keyReplies;
    CannedReply m_fallback;
    QList<RecordedRequest> m_requests;
    struct Held;
    QList<Held*> m_held;
    QSet<QString> m_holding;
    void sendLater(QTcpSocket* socket, const QString& path, const CannedReply& reply);
};
