#pragma once

#include "models/iptv_channel.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <functional>

// A live playlist in the M3U / M3U8 form: "#EXTM3U" first (after an optional UTF-8 byte
// order mark and white space), then for each channel an "#EXTINF:<duration> key="value"
// ...,<name>" line, optional "#EXTVLCOPT:", "#KODIPROP:" and "#EXTGRP:" lines, and the
// stream's address on the next line that is neither empty nor a comment. Decoding never
// fails: a malformed line only loses what it cannot say, never the channels around it.
class M3uPlaylist {
public:
    // The text is an M3U playlist (judged by its content alone).
    static bool isM3u(QByteArrayView text);

    // The channels, in order. Per channel:
    // - name: the text after the EXTINF line's first comma outside quotes; else its
    //   "tvg-name"; else the stream's address (as players show an unnamed entry);
    // - tvgId, tvgName: "tvg-id", "tvg-name";
    // - logo: "tvg-logo"; group: "group-title", else the last "#EXTGRP:", else "Live TV";
    // - userAgent, referrer: "#EXTVLCOPT:http-user-agent=", "#EXTVLCOPT:http-referrer="
    //   (or "http-referer=");
    // - isDrm: a "#KODIPROP:inputstream.adaptive.license_type=" or "license_key=" line
    //   came; license: the license_key's Clear Key pairs in their normal form (read by
    //   ClearKeys: hex or base64url, separated by commas, semicolons or white space,
    //   malformed pairs skipped) when it holds one and the license type is Clear Key or
    //   not given. A key with no such pair (a license server's address) marks the
    //   channel protected without a key.
    // The option lines that come between two addresses belong to the second, whether they
    // stand before or after its EXTINF line. An address without EXTINF is a channel of its
    // own; an EXTINF without address is dropped. `progress` (when given) sees positions in
    // the text as the decoder passes them.
    static QList<IPTVChannel> decode(QByteArrayView text, const std::function<void(const char*)>* progress = nullptr);

    // The programme guide addresses of the "#EXTM3U" header line: its "url-tvg",
    // "x-tvg-url" and "tvg-url" values, each a comma-separated list; http(s) addresses
    // only, trimmed, in order, each once.
    static QStringList guideUrls(QByteArrayView text);

    // The "key=value" attributes and the name of one EXTINF line (the part after
    // "#EXTINF:"), for tests: keys in lower case, in order.
    struct Info {
        QList<std::pair<QByteArray, QString>> attributes;
        QString name;
    };
    static Info parseInfo(QByteArrayView afterColon);
};
