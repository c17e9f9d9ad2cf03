#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QIODevice;

// The process-wide HTTP client factory. Once installed, every HTTP client of the
// application is made by createHttpClient of the installed factory.
class HttpOverrides {
public:
    virtual ~HttpOverrides() = default;
    // A new client owned by the caller (or by parent). Clients use the platform's
    // ordinary TLS certificate validation.
    virtual QNetworkAccessManager* createHttpClient(QObject* parent = nullptr) const;

    static void install(std::unique_ptr<HttpOverrides> overrides);
    static const HttpOverrides* current();
};

// The calling thread's one HTTP client, made by the installed factory on first use and
// shared by everything on that thread (connection and TLS reuse). It lives as long as
// the thread, so no request of the thread is cut off by the end of whoever issued it.
QNetworkAccessManager* httpClient();

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

struct HttpOptions {
    QList<HttpHeader> headers;
    // A request that receives no data for this long fails as a transport error (0: no limit).
    int stallTimeoutMs = 30000;
    // The whole request (connection, answer and body) must end within this; past it the
    // request is abandoned and TimeoutError is raised (0: no limit).
    int totalTimeoutMs = 0;
    // A body larger than this fails as a transport error (0: no limit).
    qint64 maxBodyBytes = 0;
    // For large downloads instead of a whole-request limit: a request that receives fewer
    // than lowSpeedBytesPerSecond on average over any lowSpeedWindowMs fails as a transport
    // error (0: no limit).
    qint64 lowSpeedBytesPerSecond = 0;
    int lowSpeedWindowMs = 30000;
    // The status line and headers must arrive within this; past it the request is abandoned
    // and TimeoutError is raised (0: no limit). When set, the no-data and low-speed
    // limits only start once the headers are there, so a server may take its time to start
    // its answer.
    int responseStartTimeoutMs = 0;
    // The request is aborted when this object is destroyed (none: it runs to its end).
    QPointer<QObject> owner;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    // The answer's headers as they arrived.
    QList<HttpHeader> headers;
    // The address that answered (after the redirects followed).
    QUrl url;
    // The value of a header (name in any case), empty when the answer has none.
    QByteArray header(const QByteArray& name) const;
};

// GET the address with the calling thread's client and await the whole answer. Any HTTP
// status is a result; a failure to get the whole answer (refused, reset, DNS, TLS, a body
// cut short, a stall, too large, the owner gone) raises NetworkError, and the total limit
// TimeoutError. The reply belongs to this call and is released when it ends.
QCoro::Task<HttpResponse> httpGet(QUrl url, HttpOptions options = {});

// Called for every chunk written: the bytes received so far and the length the answer
// announced (-1 when it announced none). It must not throw.
using HttpProgress = std::function<void(qint64 received, qint64 total)>;

// GET the address like httpGet, but write a 2xx answer's body to `sink` (open for
// writing) chunk by chunk as it arrives, never holding it whole; `progress` follows each
// chunk. Any other status ends the request as soon as its headers are there: the response
// carries the status, and nothing is written. The response's body stays empty. The same
// limits and errors as httpGet; a sink that refuses a write raises Exception.
QCoro::Task<HttpResponse> httpDownload(QUrl url, QIODevice* sink, HttpOptions options = {}, HttpProgress progress = {});

// The address (or any text holding one) with the values of key-like query parameters
// (api_key, key, token, ...) replaced by "***", for log lines and error texts.
QString redactSecrets(const QString& text);
