#pragma once

#include "services/tmdb_service.h"
#include "services/tmdb_service_state.h"
#include "services/tmdb_test_counters.h"

#include <QTest>

// Reaches the private operations of TMDBService for tests: the ones the service itself
// runs (request client, filter, disk save, playlist decoder) and its shared state (limits
// can be shortened).
struct TMDBServiceTestAccess {
    static TMDBService::State& state(TMDBService& s) { return *s.m_state; }
    static std::weak_ptr<TMDBService::State> weakState(TMDBService& s) { return s.m_state; }

    static QCoro::Task<QJsonValue> get(TMDBService& s, QString path, QueryParams params = {})
    {
        return TMDBService::_get(s.m_state, std::move(path), std::move(params));
    }
    static bool isSafe(const TMDBService& s, const QJsonValue& item, bool allowBrandMatureTitles = false)
    {
        return TMDBService::_isSafe(*s.m_state, item, allowBrandMatureTitles);
    }
    static QCoro::Task<void> saveToDisk(TMDBService& s, QString key, QList<Movie> movies)
    {
        return TMDBService::_saveToDisk(s.m_state, std::move(key), std::move(movies));
    }
    using ResultKind = TMDBService::ResultKind;
    static QList<Movie> mapResults(const TMDBService& s, const QJsonValue& answer, ResultKind kind)
    {
        return TMDBService::_mapResults(*s.m_state, answer, false, kind);
    }
    static TMDBService::PlaylistParse parsePlaylist(const QByteArray& body)
    {
        return TMDBService::_parseJSONPlaylist(body);
    }
    // Waits (running the event loop) until every catalogue request of every instance has
    // been answered and taken in.
    static bool waitForRequests(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([] { return tmdb::pendingRequests() == 0; }, timeoutMs);
    }
    // Waits (running the event loop) until the background disk saves (of every instance)
    // have ended.
    static bool waitForSaves(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([] { return tmdb::pendingDiskSaves() == 0; }, timeoutMs);
    }
};
