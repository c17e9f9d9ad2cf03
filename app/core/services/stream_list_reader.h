#pragma once

#include "models/hls_master.h"
#include "platform/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// What the first read of a stream's address found.
struct StreamListRead {
    enum class Kind {
        NotAList,  // the answer does not begin like an HLS list (a stream of media, a page)
        MediaList, // an HLS list of segments
        Master,    // an HLS master list of variants (master holds it)
        TooLarge,  // an HLS list larger than the limit
        Failed,    // no answer to read (refused, an error status, too slow)
    };
    Kind kind = Kind::Failed;
    std::optional<HlsMaster> master;
    // TooLarge: the size the answer announced, else the bytes read before it was cut
    qint64 bytes = 0;
    bool sizeAnnounced = false;
    QString error; // Failed: what went wrong
    bool timedOut = false;

    // "This stream's list is too large (52 MB)" / "(more than 4 MB)"
    QString tooLargeText(qint64 limit) const;
};

// Reads the beginning of `url` with the request layer, sending `headers` as the player
// would: an answer that does not begin like an HLS list is dropped after its first bytes,
// an HLS list is read whole up to `maxBytes` (past that the read stops and it is
// TooLarge), all within `timeoutMs`. Never throws.
QCoro::Task<StreamListRead> readStreamList(QUrl url, QList<HttpHeader> headers, qint64 maxBytes, int timeoutMs);
