// Live playlists: decoding never crashes, and the channels decoded survive the stored form.
#include "services/tmdb_service.h"
#include "services/tmdb_service_state.h"
#include "support/tmdb_test_access.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const TMDBService::PlaylistParse parsed = TMDBServiceTestAccess::parsePlaylist(body);
    if (parsed.complete != parsed.error.isEmpty())
        std::abort();
    const QJsonArray stored = QJsonDocument::fromJson(tmdb::channelsJsonText(parsed.channels)).array();
    if (stored.size() != parsed.channels.size())
        std::abort();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!(IPTVChannel::fromJson(stored.at(i).toObject()) == parsed.channels.at(i)))
            std::abort();
    }
    return 0;
}
