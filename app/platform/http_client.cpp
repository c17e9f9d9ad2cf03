#include "platform/http_client.h"

#include "base/error.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <coroutine>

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

QNetworkAccessManager* httpClient()
{
    // Reachable from the thread for its whole life; the main thread's client is never
    // destroyed, so a reply still open at exit cannot be deleted under a waiting request.
    static thread_local QNetworkAccessManager* client = nullptr;
    if (!client) {
        const HttpOverrides* factory = HttpOverrides::current();
        client = factory ? factory->createHttpClient() : HttpOverrides().createHttpClient();
        QThread* thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread != QCoreApplication::instance()->thread()) {
            QObject::connect(thread, &QThread::finished, client, &QObject::deleteLater);
        }
    }
    return client;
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

namespace {

// Awaits the end of a reply: its finished signal, or its destruction. The waiting
// coroutine is resumed from the event loop, never from inside the reply's own signal.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto once = std::make_shared<bool>(false);
        QObject* context = m_context.get();
        auto resume = [once, context, waiting] {
            if (*once)
                return;
            *once = true;
            QMetaObject::invokeMethod(context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_reply, &QNetworkReply::finished, context, resume);
        QObject::connect(m_reply, &QObject::destroyed, context, resume);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
    // receives the queued resume; goes with the awaiting frame (the awaiter may be copied)
    std::shared_ptr<QObject> m_context = std::make_shared<QObject>();
};

// Errors Qt reports for an HTTP status (4xx, 5xx) rather than for the transfer itself.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

} // namespace

QCoro::Task<HttpResponse> httpGet(QUrl url, HttpOptions options)
{
    QNetworkRequest request(url);
    for (const HttpHeader& h : options.headers)
        request.setRawHeader(h.name, h.value);
    const QString address = redactSecrets(url.toString());

    // The reply belongs to this frame: released (later, never under its own signal) when
    // the request ends, and aborted by the limits below or by the owner's end.
    QPointer<QNetworkReply> reply = httpClient()->get(request);
    struct Release {
        QPointer<QNetworkReply>& r;
        ~Release()
        {
            if (r)
                r->deleteLater();
        }
    } release{reply};

    enum class Cut { None, Stalled, TooLate, TooLarge, TooSlow };
    Cut cut = Cut::None;
    auto abortFor = [&reply, &cut](Cut why) {
        if (cut == Cut::None)
            cut = why;
        if (reply)
            reply->abort();
    };

    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, [&abortFor] { abortFor(Cut::Stalled); });
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, [&abortFor] { abortFor(Cut::TooLate); });
    if (options.stallTimeoutMs > 0) {
        stall.setInterval(options.stallTimeoutMs);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &stall, qOverload<>(&QTimer::start));
        stall.start();
    }
    if (options.totalTimeoutMs > 0)
        total.start(options.totalTimeoutMs);
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::downloadProgress, &stall,
                     [&stall, &abortFor, &received, max = options.maxBodyBytes](qint64 bytes, qint64) {
                         received = bytes;
                         if (stall.interval() > 0)
                             stall.start();
                         if (max > 0 && bytes > max)
                             abortFor(Cut::TooLarge);
                     });
    // a trickle keeps the no-data limit at bay: the low-speed check looks at what each
    // window brought
    QTimer speed;
    qint64 receivedAtWindowStart = 0;
    if (options.lowSpeedBytesPerSecond > 0 && options.lowSpeedWindowMs > 0) {
        const qint64 perWindow = options.lowSpeedBytesPerSecond * options.lowSpeedWindowMs / 1000;
        QObject::connect(&speed, &QTimer::timeout, [&received, &receivedAtWindowStart, &abortFor, perWindow] {
            if (received - receivedAtWindowStart < perWindow)
                abortFor(Cut::TooSlow);
            receivedAtWindowStart = received;
        });
        speed.start(options.lowSpeedWindowMs);
    }
    if (options.owner) {
        // queued: the owner is mid-destruction when this fires
        QObject::connect(options.owner, &QObject::destroyed, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    ReplyEnd end(reply);
    co_await end;
    stall.stop();
    total.stop();
    speed.stop();

    switch (cut) {
    case Cut::None: break;
    case Cut::Stalled:
        throw NetworkError(QStringLiteral("No data received for %1 seconds, uri=%2")
                               .arg(options.stallTimeoutMs / 1000)
                               .arg(address));
    case Cut::TooLate: throw TimeoutError(options.totalTimeoutMs);
    case Cut::TooSlow:
        throw NetworkError(QStringLiteral("Fewer than %1 bytes per second for %2 seconds, uri=%3")
                               .arg(options.lowSpeedBytesPerSecond)
                               .arg(QString::number(options.lowSpeedWindowMs / 1000.0))
                               .arg(address));
    case Cut::TooLarge:
        throw NetworkError(QStringLiteral("The answer is larger than %1 bytes, uri=%2").arg(options.maxBodyBytes).arg(address));
    }
    if (!reply)
        throw NetworkError(QStringLiteral("The request was cancelled, uri=%1").arg(address));
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A transfer that failed after the headers (a body cut short, a reset) is an error,
    // whatever status the headers carried.
    if (!status.isValid() || (error != QNetworkReply::NoError && !isStatusError(error)))
        throw NetworkError(QStringLiteral("%1, uri=%2").arg(redactSecrets(reply->errorString()), address));
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    co_return response;
}
