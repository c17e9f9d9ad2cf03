/*
 * Two coroutines that fetch data over HTTP and turn what goes wrong into an empty answer. A status
 * other than 200 ends quietly, while a caught exception is logged with its text passed through the
 * state's redaction first. Callers therefore see an empty list or no value and cannot tell a
 * failure from a real lack of results.
 */
#include "base/error.h"
#include "models/streaming_server.h"
#include "platform/background.h"
#include "platform/log.h"
#include "services/embed_page_scanner.h"
#include "services/tmdb_service_state.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<QList<QVariantMap>> TMDBService::_streamingServers(StatePtr state)
{
    try {
        HttpOptions options = state->requestOptions;
        // Set on a copy: the shared options keep their own 30 s total for other requests, while
        // this one gets 10 s.
        options.totalTimeoutMs = state->serverListTimeoutMs;
        QCoro::Task<HttpResponse> request = httpGet(QUrl(state->settings.serverListUrl), options);
        const HttpResponse response = co_await request;
        if (response.status != 200)
            co_return QList<QVariantMap>();
        co_return StreamingServer::decodeList(response.body);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error fetching streaming servers: ") + state->redact(errorText(e)));
    }
    co_return QList<QVariantMap>();
}

QCoro::Task<std::optional<QString>> TMDBService::_embedUrl(StatePtr state, QString pageUrl)
{
    try {
        HttpOptions options = state->requestOptions;
        // Past this size httpGet aborts the transfer and throws, so an oversized page ends in the
        // catch below.
        options.maxBodyBytes = tmdb::embedPageMaxBytes;
        QCoro::Task<HttpResponse> request = httpGet(QUrl(pageUrl), options);
        const HttpResponse response = co_await request;
        if (response.status != 200)
            co_return std::nullopt;
        // parsed off the UI thread: a page is outside input of any shape
        struct Search {
            std::optional<QString> url;
            QString error;
        };
        // The worker gets its own copy of the body and touches neither the frame nor the state.
        // Its exceptions come back as text in the result, so the logging happens after the await.
        QFuture<Search> searching = QtConcurrent::run(backgroundPool(), [body = response.body]() -> Search {
            try {
                return {tmdb::findEmbedUrl(body), QString()};
            } catch (const std::exception& e) {
                return {std::nullopt, errorText(e)};
            }
        });
        const Search found = co_await searching;
        if (!found.error.isEmpty()) {
            logLine(QStringLiteral("Error getting embed URL: ") + state->redact(found.error));
            co_return std::nullopt;
        }
        if (!found.url)
            co_return std::nullopt;
        // the player gets an address it can load: relative ones are taken from the page's
        co_return QUrl(pageUrl).resolved(QUrl(*found.url)).toString();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error getting embed URL: ") + state->redact(errorText(e)));
    }
    co_return std::nullopt;
}
