#include "models/live_playlist.h"

#include "models/m3u_playlist.h"
#include "models/page_release.h"

#include <QFile>

namespace {

// The playlist's text decoded: an M3U playlist line by line; JSON entry by entry when it
// has the usual shape, else as one document. `release` (when given) sees the decoder's
// progress through the text.
PlaylistParse decodeText(QByteArrayView text, PageRelease* release)
{
    const std::function<void(const char*)>* progress = release ? release->progress() : nullptr;
    if (M3uPlaylist::isM3u(text)) {
        PlaylistParse result;
        result.channels = M3uPlaylist::decode(text, progress);
        result.guideUrls = M3uPlaylist::guideUrls(text);
        result.complete = true; // a malformed line loses only what it cannot say
        return result;
    }
    return JsonPlaylist::decode(text, progress);
}

} // namespace

PlaylistParse LivePlaylist::decode(const QByteArray& text)
{
    return decodeText(text, nullptr);
}

PlaylistParse LivePlaylist::decodeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return decodeText(QByteArrayView(), nullptr); // as an empty answer
    const qint64 size = file.size();
    if (size == 0)
        return decodeText(QByteArrayView(), nullptr);
    if (uchar* mapped = file.map(0, size)) {
        const QByteArrayView text(reinterpret_cast<const char*>(mapped), qsizetype(size));
        PageRelease release(text);
        PlaylistParse result = decodeText(text, &release);
        file.unmap(mapped);
        return result;
    }
    const QByteArray body = file.readAll();
    return decodeText(body, nullptr);
}
