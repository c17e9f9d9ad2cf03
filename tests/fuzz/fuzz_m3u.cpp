// M3U playlists: decoding never crashes, every address line gives exactly one channel (a
// malformed line never loses or shifts a channel), every channel is complete, the service
// reads the text the same, and the channels survive the stored form.
#include "models/live_playlist.h"
#include "models/m3u_playlist.h"
#include "services/tmdb_service.h"
#include "services/stored_lists.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

namespace {

// Lines that are neither empty nor comments, however they end (white space and byte order
// marks around them do not count).
qsizetype addressLines(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    qsizetype count = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        QByteArray line = text.sliced(i, end - i).toByteArray().trimmed();
        while (line.startsWith("\xEF\xBB\xBF"))
            line = line.sliced(3).trimmed();
        count += !line.isEmpty() && line[0] != '#';
        i = end + 1;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<IPTVChannel> channels = M3uPlaylist::decode(text);
    if (channels.size() != addressLines(text))
        std::abort();
    for (const IPTVChannel& c : channels) {
        // lines are trimmed of ASCII white space
        const QByteArray url = c.url.toUtf8();
        if (url.isEmpty() || url != url.trimmed() || url.contains('\n') || url.contains('\r') || url.startsWith('#'))
            std::abort();
        if (c.name.isEmpty() || c.group.isEmpty())
            std::abort();
        if (c.license && (!c.isDrm || c.license->isEmpty()))
            std::abort();
    }
    if (M3uPlaylist::isM3u(text)) {
        const TMDBService::PlaylistParse parsed = LivePlaylist::decode(text);
        if (!parsed.complete || !(parsed.channels == channels))
            std::abort();
    }
    const QJsonArray stored = QJsonDocument::fromJson(tmdb::channelsJsonText(channels)).array();
    if (stored.size() != channels.size())
        std::abort();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!(IPTVChannel::fromJson(stored.at(i).toObject()) == channels.at(i)))
            std::abort();
    }
    return 0;
}
