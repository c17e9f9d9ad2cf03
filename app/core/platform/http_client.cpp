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
        QStringLiteral(
            R"(((?:[A-Za-z0-9_\-]*(?:api[_-]?key|apikey|access[_-]?token|token|secret|password|key))=)[^&\s"'#]*)"),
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
            QMetaObject::invokeMethod(
                context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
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

QList<HttpHeader> headersOf(const QNetworkReply* reply)
{
    QList<HttpHeader> out;
    for (const auto& [name, value] : reply->rawHeaderPairs())
        out.append({name, value});
    return out;
}

// The limits of one request (no data, whole request, response start, size, low speed, the
// owner's end) around its reply. It lives in the requesting frame; its timers and
// connections go with it.
class RequestLimits {
public:
    enum class Cut { None, Stalled, TooLate, StartTooLate, TooLarge, TooSlow, SinkFailed };

    RequestLimits(QNetworkReply* reply, const HttpOptions& options, QString address)
        : m_reply(reply), m_options(options), m_address(std::move(address))
    {
        m_stall.setSingleShot(true);
        QObject::connect(&m_stall, &QTimer::timeout, [this] { abortFor(Cut::Stalled); });
        m_total.setSingleShot(true);
        // precise: a limit never fires before its time (a coarse timer may fire 5% early,
        // before a deadline measured by the caller has passed)
        m_total.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_total, &QTimer::timeout, [this] { abortFor(Cut::TooLate); });
        m_start.setSingleShot(true);
        m_start.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_start, &QTimer::timeout, [this] { abortFor(Cut::StartTooLate); });
        if (options.stallTimeoutMs > 0) {
            m_stall.setInterval(options.stallTimeoutMs);
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_stall, qOverload<>(&QTimer::start));
            // with a response-start limit, the no-data limit waits for the headers
            if (options.responseStartTimeoutMs <= 0)
                m_stall.start();
        }
        if (options.totalTimeoutMs > 0)
            m_total.start(options.totalTimeoutMs);
        if (options.responseStartTimeoutMs > 0) {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_start, [this] {
                if (responseStarted(m_reply))
                    m_start.stop();
            });
            m_start.start(options.responseStartTimeoutMs);
        }
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_stall,
                         [this, max = options.maxBodyBytes](qint64 bytes, qint64) {
                             m_received = bytes;
                             if (m_stall.interval() > 0)
                                 m_stall.start();
                             if (max > 0 && bytes > max)
                                 abortFor(Cut::TooLarge);
                         });
        // a trickle keeps the no-data limit at bay: the low-speed check looks at what each
        // window brought (with a response-start limit, from the headers on, like the no-data limit)
        if (options.lowSpeedBytesPerSecond > 0 && options.lowSpeedWindowMs > 0) {
            const qint64 perWindow = options.lowSpeedBytesPerSecond * options.lowSpeedWindowMs / 1000;
            QObject::connect(&m_speed, &QTimer::timeout, [this, perWindow] {
                if (m_received - m_receivedAtWindowStart < perWindow)
                    abortFor(Cut::TooSlow);
                m_receivedAtWindowStart = m_received;
            });
            m_speed.setInterval(options.lowSpeedWindowMs);
            if (options.responseStartTimeoutMs > 0) {
                QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_speed, [this] {
                    if (!m_speed.isActive() && responseStarted(m_reply)) {
                        m_receivedAtWindowStart = m_received;
                        m_speed.start();
                    }
                });
            } else {
                m_speed.start();
            }
        }
        if (options.owner) {
            // queued: the owner is mid-destruction when this fires
            QObject::connect(options.owner, &QObject::destroyed, reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    }

    // The final answer's status line is there (not a redirect the client goes on to follow;
    // a redirect that is not followed ends the request anyway).
    static bool responseStarted(const QNetworkReply* reply)
    {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        const int code = status.toInt();
        return !(code >= 300 && code < 400 && reply->hasRawHeader("Location"));
    }

    void abortFor(Cut why)
    {
        if (m_cut == Cut::None)
            m_cut = why;
        if (m_reply)
            m_reply->abort();
    }

    // The reply has ended: the limits stop, and a limit that cut it, its disappearance or a
    // failed transfer is raised. Gives the status otherwise.
    void stop()
    {
        m_stall.stop();
        m_total.stop();
        m_start.stop();
        m_speed.stop();
    }

    int end(const QString& sinkError = QString())
    {
        stop();
        switch (m_cut) {
        case Cut::None: break;
        case Cut::Stalled:
            throw NetworkError(QStringLiteral("No data received for %1 seconds, uri=%2")
                                   .arg(m_options.stallTimeoutMs / 1000)
                                   .arg(m_address));
        case Cut::TooLate: throw TimeoutError(m_options.totalTimeoutMs);
        case Cut::StartTooLate: throw TimeoutError(m_options.responseStartTimeoutMs);
        case Cut::TooSlow:
            throw NetworkError(QStringLiteral("Fewer than %1 bytes per second for %2 seconds, uri=%3")
                                   .arg(m_options.lowSpeedBytesPerSecond)
                                   .arg(QString::number(m_options.lowSpeedWindowMs / 1000.0))
                                   .arg(m_address));
        case Cut::TooLarge:
            throw NetworkError(QStringLiteral("The answer is larger than %1 bytes, uri=%2")
                                   .arg(m_options.maxBodyBytes)
                                   .arg(m_address));
        case Cut::SinkFailed:
            throw Exception(QStringLiteral("Cannot write the download: %1, uri=%2").arg(sinkError, m_address));
        }
        if (!m_reply)
            throw NetworkError(QStringLiteral("The request was cancelled, uri=%1").arg(m_address));
        const QNetworkReply::NetworkError error = m_reply->error();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A transfer that failed after the headers (a body cut short, a reset) is an error,
        // whatever status the headers carried.
        if (!status.isValid() || (error != QNetworkReply::NoError && !isStatusError(error)))
            throw NetworkError(QStringLiteral("%1, uri=%2").arg(redactSecrets(m_reply->errorString()), m_address));
        return status.toInt();
    }

    Cut cut() const { return m_cut; }

private:
    QPointer<QNetworkReply> m_reply;
    HttpOptions m_options;
    QString m_address;
    Cut m_cut = Cut::None;
    QTimer m_stall;
    QTimer m_total;
    QTimer m_start;
    QTimer m_speed;
    qint64 m_received = 0;
    qint64 m_receivedAtWindowStart = 0;
};

// Releases the reply of a request (later, never under its own signal) when the request ends.
struct ReleaseReply {
    QPointer<QNetworkReply>& reply;
    ~ReleaseReply()
    {
        if (reply)
            reply->deleteLater();
    }
};

QNetworkRequest requestFor(const QUrl& url, const HttpOptions& options)
{
    QNetworkRequest request(url);
    for (const HttpHeader& h : options.headers)
        request.setRawHeader(h.name, h.value);
    return request;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const HttpHeader& h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return QByteArray();
}

QCoro::Task<HttpResponse> httpGet(QUrl url, HttpOptions options)
{
    const QNetworkRequest request = requestFor(url, options);
    const QString address = redactSecrets(url.toString());

    // The reply belongs to this frame: released when the request ends, and aborted by the
    // limits or by the owner's end.
    QPointer<QNetworkReply> reply = httpClient()->get(request);
    ReleaseReply release{reply};
    RequestLimits limits(reply, options, address);

    ReplyEnd end(reply);
    co_await end;

    HttpResponse response;
    response.status = limits.end();
    response.headers = headersOf(reply);
    response.url = reply->url();
    response.body = reply->readAll();
    // Qt may end a reply whose connection closed early without an error: a body shorter
    // than its announced length is cut short all the same (a decoded body has its own length)
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (length.isValid() && response.body.size() != length.toLongLong()
        && (encoding.isEmpty() || encoding == "identity"))
        throw NetworkError(QStringLiteral("The answer ended after %1 of its %2 bytes, uri=%3")
                               .arg(response.body.size())
                               .arg(length.toLongLong())
                               .arg(address));
    co_return response;
}

QCoro::Task<HttpResponse> httpDownload(QUrl url, QIODevice* sink, HttpOptions options, HttpProgress progress)
{
    const QNetworkRequest request = requestFor(url, options);
    const QString address = redactSecrets(url.toString());

    QPointer<QNetworkReply> reply = httpClient()->get(request);
    ReleaseReply release{reply};
    // what Qt keeps unread is bounded: each arrival is written out at once
    reply->setReadBufferSize(1024 * 1024);
    RequestLimits limits(reply, options, address);

    enum class Answer { Waiting, Streaming, StatusOnly };
    Answer answer = Answer::Waiting;
    int status = 0;
    qint64 total = -1;
    qint64 received = 0;
    QString sinkError;
    // receives the reply's signals; goes with this frame
    QObject context;

    auto drain = [&] {
        while (reply && answer == Answer::Streaming && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(64 * 1024);
            if (chunk.isEmpty())
                break;
            if (sink->write(chunk) != chunk.size()) {
                sinkError = sink->errorString();
                limits.abortFor(RequestLimits::Cut::SinkFailed);
                return;
            }
            received += chunk.size();
            if (progress)
                progress(received, total);
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&] {
        if (answer != Answer::Waiting || !RequestLimits::responseStarted(reply))
            return;
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            // the status is the answer: no body is wanted (aborted from the event loop: the
            // network layer still reports the status it is handing over)
            answer = Answer::StatusOnly;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        total = length.isValid() ? length.toLongLong() : -1;
        answer = Answer::Streaming;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &context, drain);

    ReplyEnd end(reply);
    co_await end;
    drain();

    HttpResponse response;
    if (answer == Answer::StatusOnly && limits.cut() == RequestLimits::Cut::None) {
        // the abort asked for above is no failure: the status is the answer
        limits.stop();
        if (!reply)
            throw NetworkError(QStringLiteral("The request was cancelled, uri=%1").arg(address));
        response.status = status;
    } else {
        response.status = limits.end(sinkError);
        // Qt may end a reply whose connection closed early without an error: a body shorter
        // than its announced length is cut short all the same (a decoded body has its own length)
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (answer == Answer::Streaming && total >= 0 && received != total
            && (encoding.isEmpty() || encoding == "identity"))
            throw NetworkError(QStringLiteral("The answer ended after %1 of its %2 bytes, uri=%3")
                                   .arg(received)
                                   .arg(total)
                                   .arg(address));
    }
    response.headers = headersOf(reply);
    if (reply)
        response.url = reply->url();
    co_return response;
}
