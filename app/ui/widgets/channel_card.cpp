#include "widgets/channel_card.h"

#include "platform/image_loader.h"
#include "widgets/banded_blit.h"
#include "widgets/glow.h"
#include "widgets/theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <cmath>

namespace {
const QColor kTile(0x1A, 0x1D, 0x2B);
const QColor kDashBlue(0x21, 0x96, 0xF3);

const QFont& nameFont()
{
    static const QFont f = Theme::font(12, QFont::Medium);
    return f;
}
const QFont& nowFont()
{
    static const QFont f = Theme::font(11);
    return f;
}
constexpr qreal kNowGap = 2;    // between the name and the programme on
constexpr qreal kBarGap = 6;    // between the programme on and its bar
constexpr qreal kBarBottom = 8; // below the bar
constexpr qreal kBarInset = 12; // left and right of the bar

const QFont& badgeFont()
{
    static const QFont f = Theme::font(8, QFont::Bold);
    return f;
}

// The tile of a card of this size, with the shade along its bottom for the name, painted
// once per size and pixel ratio (every card of the grid has the same size).
const QPixmap& tilePicture(QSizeF size, qreal bandHeight, qreal dpr)
{
    static QCache<QString, QPixmap> cache(8);
    const QString key = QStringLiteral("%1x%2|%3|%4").arg(size.width()).arg(size.height()).arg(bandHeight).arg(dpr);
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(QPointF(), size), ChannelCard::kRadius, ChannelCard::kRadius);
        p.fillPath(tile, kTile);
        const QRectF band(0, size.height() - bandHeight, size.width(), bandHeight);
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 204));
        p.setClipPath(tile);
        p.fillRect(band, shade);
    }
    auto* picture = new QPixmap(QPixmap::fromImage(image));
    picture->setDevicePixelRatio(dpr);
    cache.insert(key, picture);
    return *cache.object(key);
}

// The name (or the programme on, in its font) cut to one line of `width`, kept for the
// cards painted again and again.
QString elidedName(const QString& name, qreal width, const QFont& font = nameFont())
{
    static QCache<QString, QString> cache(4000);
    const QString key = QString::number(int(width)) + QLatin1Char(&font == &nameFont() ? 'n' : 'p') + name;
    if (const QString* hit = cache.object(key))
        return *hit;
    const QString elided = QFontMetricsF(font).elidedText(name, Qt::ElideRight, width);
    cache.insert(key, new QString(elided));
    return elided;
}

// The programme on, cut to one line of `width` and laid out, kept for the cards painted
// again and again (laying the line out at each frame is most of what the guide adds to one).
const QStaticText& nowLine(const QString& title, qreal width)
{
    static QCache<QString, QStaticText> cache(4000);
    const QString key = QString::number(int(width)) + QLatin1Char(':') + title;
    if (const QStaticText* hit = cache.object(key))
        return *hit;
    auto* text = new QStaticText(QFontMetricsF(nowFont()).elidedText(title, Qt::ElideRight, width));
    text->setTextFormat(Qt::PlainText);
    text->prepare(QTransform(), nowFont());
    cache.insert(key, text);
    return *cache.object(key);
}

// Paints a badge pill whose right edge is at `right`; returns its left edge.
qreal paintBadge(QPainter& p, qreal right, qreal top, const QString& text, const QColor& fill)
{
    const QFontMetricsF fm(badgeFont());
    const qreal w = std::ceil(fm.horizontalAdvance(text)) + 12;
    const qreal h = std::ceil(fm.height()) + 4;
    const QRectF pill(right - w, top, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setPen(Qt::white);
    p.setFont(badgeFont());
    p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, text);
    return pill.left();
}
} // namespace

bool ChannelCard::showsDashBadge(const IPTVChannel& channel)
{
    const QString lowered = channel.url.toLower();
    return lowered.contains(QLatin1String(".mpd")) || lowered.contains(QLatin1String("dash"));
}

QRectF ChannelCard::starRect(const QRectF& rect)
{
    return QRectF(rect.left() + 6, rect.top() + 6, 20, 20);
}

QRectF ChannelCard::progressRect(const QRectF& rect)
{
    return QRectF(rect.left() + kBarInset, rect.bottom() - kBarBottom - kProgressHeight, rect.width() - 2 * kBarInset,
                  kProgressHeight);
}

bool ChannelCard::paint(QPainter& p, const QRectF& rect, const IPTVChannel& channel, bool favourite, bool highlighted,
                        const OnNow* onNow)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // the glow around the tile, then the tile with the shade for the name
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QFontMetricsF fm(nameFont());
    const qreal nameHeight = std::ceil(fm.height());
    const qreal nowHeight = std::ceil(QFontMetricsF(nowFont()).height());
    // with the programme on, the band holds its line and bar under the name
    const qreal bandHeight = onNow ? 6 + nameHeight + kNowGap + nowHeight + kBarGap + kProgressHeight + kBarBottom
                                   : nameHeight + 16;
    Glow::paint(p, rect, kRadius, Theme::withAlpha(Theme::accent, 0.4), 8, 1);
    drawPixmapInBands(p, rect.topLeft(), tilePicture(rect.size(), bandHeight, dpr));

    // the logo, fitted inside a box 60 high (less on a very small card), or the TV icon
    bool asked = false;
    const qreal logoHeight = onNow ? qMax<qreal>(8, qMin(kLogoHeight, rect.height() - bandHeight - 28))
                                   : qMax<qreal>(8, qMin(kLogoHeight, rect.height() - 48));
    const qreal logoCentre = onNow ? rect.top() + (rect.height() - bandHeight) / 2 + 6 : rect.center().y() - 6;
    const QRectF logoBox(rect.x() + 12, logoCentre - logoHeight / 2, rect.width() - 24, logoHeight);
    bool drawn = false;
    if (!channel.logo.isEmpty() && logoBox.width() > 0) {
        asked = true;
        const ImageLoader::Result logo = ImageLoader::instance()->request(channel.logo, logoBox.size().toSize(),
                                                                          ImageLoader::Fit::Contain, 0, dpr);
        if (logo.state == ImageLoader::State::Ready) {
            const QSizeF s = logo.pixmap.deviceIndependentSize();
            p.drawPixmap(QPointF(logoBox.center().x() - s.width() / 2, logoBox.center().y() - s.height() / 2),
                         logo.pixmap);
            drawn = true;
        }
    }
    if (!drawn) {
        const qreal side = qMin(kIconSize, logoBox.height());
        Theme::drawIcon(p, QRectF(logoBox.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                        QStringLiteral("live_tv"), Theme::withAlpha(Qt::white, 0.3));
    }

    // the badges at the top-right corner, "DRM" first
    const bool dash = showsDashBadge(channel);
    qreal right = rect.right() - kBadgeInset;
    const qreal top = rect.top() + kBadgeInset;
    if (dash)
        right = paintBadge(p, right, top, QStringLiteral("DASH"), kDashBlue) - kBadgeGap;
    if (channel.isDrm)
        paintBadge(p, right, top, QStringLiteral("DRM"), Theme::accent);

    // the favourite star at the top-left corner: always on a favourite, else while the card
    // is under the mouse or focused (a hint that it can be tapped)
    const QRectF star = starRect(rect);
    if (favourite)
        Theme::drawIcon(p, star, QStringLiteral("star"), Theme::amber);
    else if (highlighted)
        Theme::drawIcon(p, star, QStringLiteral("star_border"), Theme::withAlpha(Qt::white, 0.7));

    // the name along the bottom, over the shade
    const QRectF band(rect.left(), rect.bottom() - bandHeight, rect.width(), bandHeight);
    if (!onNow) {
        const QRectF textBox = band.adjusted(8, 8, -8, -8);
        p.setFont(nameFont());
        p.setPen(Qt::white);
        p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, elidedName(channel.name, textBox.width()));
    } else {
        // the name, the programme on under it, and how far it has run
        const QRectF nameBox(band.left() + 8, band.top() + 6, band.width() - 16, nameHeight);
        p.setFont(nameFont());
        p.setPen(Qt::white);
        p.drawText(nameBox, Qt::AlignCenter | Qt::TextSingleLine, elidedName(channel.name, nameBox.width()));
        const QRectF nowBox(nameBox.left(), nameBox.bottom() + kNowGap, nameBox.width(), nowHeight);
        p.setFont(nowFont());
        p.setPen(Theme::withAlpha(Qt::white, 0.7));
        const QStaticText& line = nowLine(onNow->title, nowBox.width());
        const QSizeF size = line.size();
        p.drawStaticText(QPointF(nowBox.center().x() - size.width() / 2, nowBox.center().y() - size.height() / 2),
                         line);
        const QRectF bar = progressRect(rect);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(Qt::white, 0.18));
        p.drawRoundedRect(bar, kProgressHeight / 2, kProgressHeight / 2);
        const qreal run = bar.width() * qBound(0.0, onNow->progress, 1.0);
        if (run > 0) {
            p.setBrush(Theme::accent);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), qMax(run, kProgressHeight), bar.height()),
                              kProgressHeight / 2, kProgressHeight / 2);
        }
    }

    Glow::paintFrame(p, rect, kRadius, Theme::withAlpha(Theme::accent, 0.8), kBorder);
    p.restore();
    return asked;
}
