#pragma once

#include "models/iptv_channel.h"
#include "models/movie.h"
#include "platform/http_client.h"
#include "platform/settings.h"
#include "services/tmdb_service.h"

#include <QHash>
#include <QList>

#include <optional>

// The state one TMDBService shares with its operations in flight.
struct TMDBService::State {
    Settings settings; // deployment values, read when the service is made
    int keyIndex = 0;  // key the next request uses, 0..3
    struct CachedPage {
        QList<Movie> movies;
        int totalPages = 0;
    };
    QHash<QString, CachedPage> memoryCache; // list key -> titles of that page
    int lastTotalPages = 0;                 // of the last paged query that finished

    // catalogue and embed page requests: 30 s without data, or 30 s in all, fails
    HttpOptions requestOptions = withLimits(30000, 30000);
    // the playlist may be tens of megabytes: no deadline, but a trickle under 1 KB/s over
    // 30 s fails (and so do 30 s without data)
    HttpOptions playlistOptions = withLowSpeedLimit(30000, 1024, 30000);
    int probeTimeoutMs = 5000;       // connectivity probe
    int serverListTimeoutMs = 10000; // streaming server list, whole request

    static HttpOptions withLimits(int stallMs, int totalMs)
    {
        HttpOptions o;
        o.stallTimeoutMs = stallMs;
        o.totalTimeoutMs = totalMs;
        return o;
    }
    static HttpOptions withLowSpeedLimit(int stallMs, qint64 bytesPerSecond, int windowMs)
    {
        HttpOptions o;
        o.stallTimeoutMs = stallMs;
        o.lowSpeedBytesPerSecond = bytesPerSecond;
        o.lowSpeedWindowMs = windowMs;
        return o;
    }

    QString apiKeyAt(int index) const;
    // Text safe for a log line or an error shown to the viewer: no API key in it.
    QString redact(const QString& text) const;
};
