// Live playlists: decoding never crashes, decoding entry by entry gives exactly what
// decoding the whole document gives, and the channels decoded survive the stored form.
#include "models/json_playlist.h"
#include "services/tmdb_service.h"
#include "services/stored_lists.h"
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
    const TMDBService::PlaylistParse whole = JsonPlaylist::decodeDocument(body);
    if (whole.complete != parsed.complete || whole.error != parsed.error || !(whole.channels == parsed.channels))
        std::abort();
    const QJsonArray stored = QJsonDocument::fromJson(tmdb::channelsJsonText(parsed.channels)).array();
    if (stored.size() != parsed.channels.size())
        std::abort();
    // texts are stored as UTF-8: a lone surrogate (possible through a JSON escape) is kept
    // as U+FFFD, everything else exactly
    auto asStored = [](const QString& text) { return QString::fromUtf8(text.toUtf8()); };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        IPTVChannel expected = parsed.channels.at(i);
        expected.name = asStored(expected.name);
        expected.url = asStored(expected.url);
        expected.logo = asStored(expected.logo);
        expected.group = asStored(expected.group);
        if (expected.license)
            expected.license = asStored(*expected.license);
        if (!(IPTVChannel::fromJson(stored.at(i).toObject()) == expected))
            std::abort();
    }
    return 0;
}
