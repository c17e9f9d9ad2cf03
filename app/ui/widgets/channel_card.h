#pragma once

#include "models/iptv_channel.h"

#include <QRectF>

class QPainter;
class QWidget;

// The painted live channel card: a dark rounded tile with an accent frame and glow, the
// channel's logo (or a TV icon), the "DRM" and "DASH" badges and the name along the bottom;
// with a programme guide, under the name the programme on (one line) and a thin bar of how
// far it has run.
namespace ChannelCard {
constexpr qreal kRadius = 12;
constexpr qreal kBorder = 2;
constexpr qreal kLogoHeight = 60;
constexpr qreal kIconSize = 40;
constexpr qreal kBadgeInset = 8;
constexpr qreal kBadgeGap = 4;
constexpr qreal kProgressHeight = 3;

// The programme on, as a card shows it.
struct OnNow {
    QString title;
    double progress = 0; // 0 to 1
};

// Whether the card shows the "DASH" badge: the lower-cased address names a manifest
// (".mpd") or contains "dash".
bool showsDashBadge(const IPTVChannel& channel);

// Where the favourite star of a card in `rect` is drawn: exactly where a tap toggles it.
QRectF starRect(const QRectF& rect);

// Paints the card into `rect`. The star: filled when `favourite`, else an outline while the
// card is `highlighted` (under the mouse or focused), else not drawn. The logo, when the
// channel has one, is asked of the image loader (a miss starts its loading; `owner`
// repaints when it comes). `onNow`: the programme on (nullptr: no line and no bar).
// Returns whether the image loader was asked.
bool paint(QPainter& painter, const QRectF& rect, const IPTVChannel& channel, bool favourite = false,
           bool highlighted = false, const OnNow* onNow = nullptr);
// Where the bar of how far the programme on has run lies on a card in `rect` (its whole
// length; the part run is filled from the left).
QRectF progressRect(const QRectF& rect);
} // namespace ChannelCard
