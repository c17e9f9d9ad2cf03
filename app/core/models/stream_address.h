#pragma once

#include <QString>

#include <optional>

// The addresses the native stream player opens: network streams it reads as a client, and
// nothing else. Playlist addresses come from strangers, and the video player behind it
// opens far more than streams (local files, its own edit lists and filter graphs, servers
// that listen for connections), so every address is checked here before the player sees it.
//
//   if (const auto refusal = StreamAddress::refusal(url))
//       showError(refusal->text());                 // "This address cannot be played: file"
//   else
//       play(StreamAddress::normalized(url));
//
// An address is played when all of these hold:
//   - it starts with a scheme and "://", the scheme (any case) one of http, https, rtmp,
//     rtmps, rtmpt, rtmpts, rtmpe, rtmpte, rtsp, rtsps, rtp, srt or udp;
//   - it names a host;
//   - no query item asks for a listening socket ("listen", "listen_timeout", an srt "mode"
//     other than "caller");
//   - udp and rtp name a multicast group (224.0.0.0/4, ff00::/8): receiving from any other
//     address means a server socket on that port, open to every sender; of their query
//     items only those that shape the reception are taken (buffer_size, fifo_size,
//     overrun_nonfatal, pkt_size, timeout, sources, block, localaddr, reuse).
namespace StreamAddress {

struct Refusal {
    QString scheme; // lower case; empty when the address names none (a path)
    QString reason; // why an allowed scheme is refused in this form; empty otherwise
    // "This address cannot be played: <scheme>", and the reason in parentheses
    QString text() const;
};

// Why `address` (as given, not trimmed) is not played; nullopt when it is played.
std::optional<Refusal> refusal(const QString& address);

// The address with its scheme in lower case (the stream libraries only know lower-case
// names); anything else unchanged.
QString normalized(const QString& address);

// The scheme of an address in lower case ("" when it has no "scheme://").
QString schemeOf(const QString& address);

// True for a scheme the native player opens.
bool isStreamScheme(const QString& lowerCaseScheme);

} // namespace StreamAddress
