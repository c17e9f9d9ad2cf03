#pragma once

#include "models/iptv_channel.h"

#include <QString>

// Which player plays a live channel: the web-based DASH player (DASH manifests, protected
// streams, and whatever is not known to be plain HLS) or the native stream player (plain
// HLS playlists, and stream addresses that no web page can ever open).
namespace LivePlayerChoice {

enum class Player { Web, Native };

// The decision for a channel, first rule that applies, on the address trimmed and
// lower-cased:
//   1. protected (isDrm)                                  -> web
//   2. a non-empty license                                -> web
//   3. ".mpd" in the address                              -> web
//   4. "mediatype=dash" in the address                    -> web
//   5. "type=dash" in the address                         -> web
//   6. ".m3u8" in the address                             -> native
//   7. a stream a web page cannot open (the rtmp, rtsp, rtp,
//      udp and srt schemes, or a path ending in ".ts")   -> native
//   8. anything else                                      -> web
// Rule 7 only ever applies to channels without protection and key, since rules 1 and 2
// come first. The native player plays network streams only: whatever reaches it that is
// not one (a local file named "….m3u8", say) it refuses itself (StreamAddress).
Player choose(const IPTVChannel& channel);

// True for an address (trimmed, lower-cased) that only a native player can open: a
// streaming protocol a browser does not speak, or a plain MPEG transport stream file.
bool isNativeOnlyAddress(const QString& lowered);

} // namespace LivePlayerChoice
