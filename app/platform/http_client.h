#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <memory>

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

// Makes a client through the installed factory (the default one when none is installed).
QNetworkAccessManager* newHttpClient(QObject* parent = nullptr);
std::shared_ptr<QNetworkAccessManager> newSharedHttpClient();

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

struct HttpOptions {
    // A request that receives no data for this long fails as a transport error.
    int stallTimeoutMs = 30000;
    QList<HttpHeader> headers;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// GET the address and await the whole answer. Any HTTP status is a result; only
// transport failures (and a stall) raise NetworkError. The client must outlive the call.
QCoro::Task<HttpResponse> httpGet(QNetworkAccessManager* client, QUrl url, HttpOptions options = {});

// The address (or any text holding one) with the values of key-like query parameters
// (api_key, key, token, ...) replaced by "***", for log lines and error texts.
QString redactSecrets(const QString& text);
