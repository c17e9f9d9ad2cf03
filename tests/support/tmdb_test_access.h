#pragma once

#include "services/tmdb_service.h"
#include "services/tmdb_service_state.h"

#include <QTest>

// Reaches the private parts of TMDBService for tests: the request client, the filter,
// the disk save, the playlist parser and the shared state (limits can be shortened).
struct TMDBServiceTestAccess {
    static tmdb::ServiceState& state(TMDBService& s) { return *s._state; }
    static std::weak_ptr<tmdb::ServiceState> weakState(TMDBService& s) { return s._state; }

    static QCoro::Task<QJsonValue> get(TMDBService& s, QString path, QueryParams params = {})
    {
        return s._get(std::move(path), std::move(params));
    }
    static bool isSafe(const TMDBService& s, const QJsonValue& item, bool allowBrandMatureTitles = false)
    {
        return s._isSafe(item, allowBrandMatureTitles);
    }
    static QCoro::Task<void> saveToDisk(TMDBService& s, QString key, QList<Movie> movies)
    {
        return s._saveToDisk(std::move(key), std::move(movies));
    }
    // The playlist parser as the service runs it: channels, and whether it ran to the end.
    static std::pair<QList<IPTVChannel>, bool> parsePlaylist(const QByteArray& body)
    {
        auto parsed = TMDBService::_parseJSONPlaylist(body);
        return {parsed.channels, parsed.complete};
    }
    // Waits (running the event loop) until the background disk saves (of every instance)
    // have ended.
    static bool waitForSaves(TMDBService&, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([] { return tmdb::pendingDiskSaves() == 0; }, timeoutMs);
    }
};
