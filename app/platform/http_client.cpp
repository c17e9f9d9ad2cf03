#include "platform/http_client.h"

#include "base/error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {
std::unique_ptr<HttpOverrides>& installed()
{
    static std::unique_ptr<HttpOverrides> o;
    return o;
}
} // namespace

QNetworkAccessManager* HttpOverrides::createHttpClient(QObject* parent) const
{
    auto* client = new QNetworkAccessManager(parent);
    // no disk cache and no cookie sharing between clients; redirects are followed
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return client;
}

void HttpOverrides::install(std::unique_ptr<HttpOverrides> overrides)
{
    installed() = std::move(overrides);
}

const HttpOverrides* HttpOverrides::current()
{
    return installed().get();
}

QNetworkAccessManager* newHttpClient(QObject* parent)
{
    if (auto* o = HttpOverrides::current())
        return o->createHttpClient(parent);
    return HttpOverrides().createHttpClient(parent);
}

std::shared_ptr<QNetworkAccessManager> newSharedHttpClient()
{
    // deleteLater: a client may be released from inside one of its own reply's slots
    return std::shared_ptr<QNetworkAccessManager>(newHttpClient(), [](QNetworkAccessManager* c) {
        c->deleteLater();
    });
}

QString redactSecrets(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(((?:[A-Za-z0-9_\-]*(?:api[_-]?key|apikey|access[_-]?token|token|secret|password|key))=)[^&\s"'#]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1***"));
    return out;
}

QCoro::Task<HttpResponse> httpGet(QNetworkAccessManager* client, QUrl url, HttpOptions options)
{
    QNetworkRequest request(url);
    for (const HttpHeader& h : options.headers)
        request.setRawHeader(h.name, h.value);
    // The reply is owned here; a stalled transfer is aborted by the watchdog below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(client->get(request), [](QNetworkReply* r) {
        r->deleteLater();
    });
    bool stalled = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(options.stallTimeoutMs);
    QNetworkReply* raw = reply.get();
    QObject::connect(&watchdog, &QTimer::timeout, raw, [raw, &stalled] {
        stalled = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &watchdog, [&watchdog] { watchdog.start(); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &watchdog, [&watchdog] { watchdog.start(); });
    if (options.stallTimeoutMs > 0)
        watchdog.start();

    if (!raw->isFinished())
        co_await raw;
    watchdog.stop();

    if (stalled)
        throw NetworkError(QStringLiteral("No data received for %1 seconds, uri=%2")
                               .arg(options.stallTimeoutMs / 1000)
                               .arg(redactSecrets(url.toString())));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw NetworkError(QStringLiteral("%1, uri=%2")
                               .arg(redactSecrets(raw->errorString()), redactSecrets(url.toString())));
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = raw->readAll();
    co_return response;
}
