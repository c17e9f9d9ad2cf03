#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Common Encryption ('cenc' scheme, AES-128 in counter mode) of a clear fragmented-MP4 DASH
// stream as ffmpeg's dash muxer writes it: one track per initialisation segment, one track
// per media segment, the sample sizes in the track run. The protected streams of the demo
// are the clear ones encrypted on the way out with the key of the channel that asks, so the
// media always matches the "kid:key" the playlist gives for that channel.
//
// Video samples are encrypted by subsamples (each NAL unit's length and header stay clear,
// the protected part of a slice is a whole number of AES blocks); audio samples whole. Each
// sample gets an 8-byte IV made from `ivSeed` and its index, so the same segment encrypts to
// the same bytes every time.
namespace DemoCenc {

// A 16-byte key id or key from 32 hex digits; nullopt when it is not one.
std::optional<QByteArray> fromHex(const QString& hex);
// A "kid:key" licence text (hex) split into its two 16-byte halves.
std::optional<std::pair<QByteArray, QByteArray>> parseLicense(const QString& license);

// True when the initialisation segment describes a video track.
bool isVideoTrack(const QByteArray& init);

// The initialisation segment with its sample entry protected: "avc1"/"mp4a" become
// "encv"/"enca" carrying the original format, the scheme ('cenc') and the default key id
// (8-byte IVs), and the movie carries a common-system "pssh" naming the key id. Empty on
// input it cannot rewrite.
QByteArray protectInit(const QByteArray& init, const QByteArray& kid);

// The media segment with its samples encrypted and each fragment carrying the sample
// encryption ("senc") and its auxiliary information boxes ("saiz", "saio"); the track
// run's data offset and the segment index follow the larger fragment. Empty on input it
// cannot rewrite.
QByteArray encryptSegment(const QByteArray& segment, const QByteArray& key, bool video, const QByteArray& ivSeed);

// The manifest with the protection every adaptation set needs: the 'cenc' scheme with its
// default key id and the W3C Clear Key system.
QByteArray protectManifest(const QByteArray& mpd, const QByteArray& kid);

} // namespace DemoCenc
