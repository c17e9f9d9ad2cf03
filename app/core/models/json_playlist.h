#pragma once

#include "models/iptv_channel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A decoded live playlist: the channels up to where decoding stopped.
struct PlaylistParse {
    QList<IPTVChannel> channels;
    bool complete = false; // false: decoding stopped at `error`
    QString error;
    // The programme guide addresses the playlist names (an M3U header's url-tvg,
    // x-tvg-url or tvg-url): http(s) only, in order, without repeats.
    QStringList guideUrls;
};

// A live playlist in the JSON form: an object whose "Categories" (or "categories") list
// holds objects whose "Entries" (or "entries") list holds the channel entries. Per entry:
// the name from "Title" / "title" (else "Unknown Channel"), the logo from "Poster" /
// "Thumbnail" / "logo", the group from "SubCategory" / "subcategory" (else "Live TV"),
// and the first server of "Servers" / "servers" with an address ("url"; "drm" or
// "is_drm"; "license" or "key"). An entry without such a server gives no channel; a
// value of the wrong kind stops decoding with a FormatError's text.
class JsonPlaylist {
public:
    // The text decoded entry by entry when it has the usual shape (a list of 200,000
    // channels never stands in memory as one document), else as one document: the verdict
    // and error text are the same for every text. `progress` (when given) sees positions
    // in the text as the decoder passes them.
    static PlaylistParse decode(QByteArrayView text, const std::function<void(const char*)>* progress = nullptr);
    // The text decoded as one document (the reference for every text).
    static PlaylistParse decodeDocument(const QByteArray& text);
};
