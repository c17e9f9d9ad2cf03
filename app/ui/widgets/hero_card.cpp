/*
 * Paints one title as a large poster card with a caption laid over its foot. paint() works from
 * back to front: shadow, picture or placeholder, shade, then text. The caption is measured before
 * it is drawn, because it is anchored to the poster's bottom edge and its top depends on how many
 * lines the title wraps to. The picture is requested anew on each paint, so a later repaint picks
 * up whatever the loader has by then.
 */
#include "widgets/hero_card.h"

#include "platform/image_loader.h"
#include "widgets/glow.h"
#include "widgets/movie_card.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr qreal kMarginX = 10;
constexpr qreal kMarginY = 20;
constexpr qreal kRadius = 30;
constexpr qreal kCaptionPadding = 20;
const QColor kLightGrey(0xE0, 0xE0, 0xE0);
} // namespace

QString HeroCard::yearText(const QString& releaseDate)
{
    // "2021-05-03" gives "2021"; text without a dash is returned whole, and an empty date stays
    // empty, which paint() takes as no year to show.
    const int dash = releaseDate.indexOf(QLatin1Char('-'));
    return dash < 0 ? releaseDate : releaseDate.left(dash);
}

QString HeroCard::kindText(bool isTV)
{
    return isTV ? QStringLiteral("TV Series") : QStringLiteral("Movie");
}

QRectF HeroCard::posterRect(const QRectF& pageRect)
{
    return pageRect.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
}

void HeroCard::paint(QPainter& p, const QRectF& pageRect, QWidget* owner) const
{
    const QRectF poster = posterRect(pageRect);
    // The poster must exceed 60 each way, so a page needs more than 80 by 100. Leaving before
    // save() keeps the painter's state stack balanced.
    if (poster.width() <= 2 * kRadius || poster.height() <= 2 * kRadius)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    Glow::paint(p, poster, kRadius, QColor(0, 0, 0, 128), 15, 0, QPointF(0, 10));

    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // pages are drawn scaled; the picture is asked for at the full page size, so the
    // centre page (and every page once it gets there) shows it crisp
    const ImageLoader::Result image = ImageLoader::instance()->request(posterAddress(m_movie), poster.size().toSize(),
                                                                       ImageLoader::Fit::Cover, kRadius, dpr);
    // A pixmap that comes with a state other than Ready is drawn too, so the placeholder appears
    // only when there is no picture at all.
    if (image.state == ImageLoader::State::Ready || !image.pixmap.isNull()) {
        p.drawPixmap(poster, image.pixmap, QRectF(image.pixmap.rect()));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 13));
        p.drawRoundedRect(poster, kRadius, kRadius);
        // In other states without a picture the plain panel stays, with no spinner suggesting that
        // something is on its way.
        if (image.state == ImageLoader::State::Loading)
            Spinner::paint(p, poster.center(), 36, 4, Theme::accent, owner);
    }

    // caption: title, then the line with the rating badge, the year and the kind
    const qreal innerW = poster.width() - 2 * kCaptionPadding;
    const QFont titleFont = Theme::font(22, QFont::Bold);
    const QFont badgeFont = Theme::font(14, QFont::Bold);
    const QFont infoFont = Theme::font(14);
    const QFontMetricsF tfm(titleFont), bfm(badgeFont), ifm(infoFont);
    // The height of 10000 is just ample room, so the title wraps at innerW and reports its full
    // height. The drawing below must use the same font, width and wrap flag, or the lines will not
    // fit the space reserved.
    const QRectF titleBounds = tfm.boundingRect(QRectF(0, 0, innerW, 10000), Qt::TextWordWrap, m_movie.title);
    const QString rating = MovieCard::ratingText(m_movie.voteAverage);
    const QSizeF badge(bfm.horizontalAdvance(rating) + 12, bfm.height() + 4);
    const qreal infoH = qMax(badge.height(), ifm.height());
    const qreal captionH = qMin(poster.height(), kCaptionPadding * 2 + titleBounds.height() + 5 + infoH);
    const QRectF caption(poster.left(), poster.bottom() - captionH, poster.width(), captionH);

    // the shade: the poster's rounded bottom corners, a straight top edge (the rounded box
    // reaches above the caption and is clipped there)
    QLinearGradient gradient(caption.bottomLeft(), caption.topLeft());
    // The gradient runs upwards: position 0 is the bottom, nearly black behind the text, and
    // position 1 the top, fully transparent.
    gradient.setColorAt(0, QColor(0, 0, 0, 230));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    // The clip lasts until restore(), so it bounds the caption's text as well as the shade.
    p.setClipRect(caption);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(caption.adjusted(0, -kRadius, 0, 0), kRadius, kRadius);

    const qreal x = caption.left() + kCaptionPadding;
    qreal y = caption.top() + kCaptionPadding;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, y, innerW, titleBounds.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               m_movie.title);
    y += titleBounds.height() + 5;

    // Centred in the info line, whose height is the taller of the badge and the plain text.
    const QRectF badgeRect(x, y + (infoH - badge.height()) / 2, badge.width(), badge.height());
    p.setBrush(Theme::accent);
    p.drawRoundedRect(badgeRect, 5, 5);
    p.setFont(badgeFont);
    p.setPen(Qt::black);
    p.drawText(badgeRect, Qt::AlignCenter, rating);
    qreal ix = badgeRect.right() + 10;
    p.setFont(infoFont);
    p.setPen(kLightGrey);
    const QString year = yearText(m_movie.releaseDate);
    if (!year.isEmpty()) {
        const qreal w = ifm.horizontalAdvance(year);
        p.drawText(QRectF(ix, y, w + 1, infoH), Qt::AlignLeft | Qt::AlignVCenter, year);
        ix += w;
    }
    // With no year, the kind simply starts 20 after the badge instead of leaving a hole where the
    // year would be.
    ix += 10;
    p.drawText(QRectF(ix, y, caption.right() - ix, infoH), Qt::AlignLeft | Qt::AlignVCenter, kindText(m_movie.isTV));
    p.restore();
}
