#include "widgets/glow.h"

#include "widgets/banded_blit.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {
// The blur's radius in device pixels for a blur radius as design tools give it: a Gaussian
// of sigma blur / 2, made of three box passes of that radius.
int blurPixels(qreal blur, qreal dpr)
{
    return int(std::lround(blur / 2.0 * dpr));
}

// The glow's rounded rectangle, antialiased, in an 8-bit plane of `px` device pixels,
// `dx` and `dy` device pixels narrower and lower than the glow's own.
QImage shapeCoverage(QSize px, QSizeF box, qreal radius, qreal spread, qreal dpr, int margin, int dx, int dy)
{
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // in device pixels, so a narrower box loses whole pixels and its far edges keep
    // their place within a pixel
    const qreal corner = (radius + spread) * dpr;
    p.drawRoundedRect(QRectF((margin - spread) * dpr, (margin - spread) * dpr, (box.width() + 2 * spread) * dpr - dx,
                             (box.height() + 2 * spread) * dpr - dy),
                      corner, corner);
    return mask;
}

// The blurred coverage of a glow, computed for a box just large enough to keep the
// corners and the blur's reach apart (see Glow::coverage), and the glow's full size.
struct SmallGlow {
    QImage image;
    QSize px;
    int reach = 0; // device pixels at each side that are the corners' own
};

SmallGlow smallCoverage(QSizeF box, qreal radius, qreal blur, qreal spread, qreal dpr)
{
    const int edge = Glow::margin(blur, spread);
    SmallGlow glow;
    glow.px = (QSizeF(box.width() + 2 * edge, box.height() + 2 * edge) * dpr).toSize();
    const int blurPx = blurPixels(blur, dpr);
    glow.reach = int(std::ceil((edge + radius + spread) * dpr)) + 3 * blurPx + 2;
    const int smallW = std::min(glow.px.width(), 2 * glow.reach + 1);
    const int smallH = std::min(glow.px.height(), 2 * glow.reach + 1);
    glow.image = shapeCoverage(QSize(smallW, smallH), box, radius, spread, dpr, edge, glow.px.width() - smallW,
                               glow.px.height() - smallH);
    Glow::blurAlpha(glow.image, blurPx);
    return glow;
}

// `small` grown to `px` by repeating its middle column and row (`reach` pixels from its
// sides), for a picture of pixels of type Pixel.
template <typename Pixel>
QImage stretched(const QImage& small, QSize px, int reach)
{
    const int dx = px.width() - small.width(), dy = px.height() - small.height();
    if (dx == 0 && dy == 0)
        return small;
    QImage big(px, small.format());
    for (int y = 0; y < px.height(); ++y) {
        const int sy = y < reach ? y : (y >= px.height() - reach ? y - dy : reach);
        const auto* in = reinterpret_cast<const Pixel*>(small.constScanLine(sy));
        auto* row = reinterpret_cast<Pixel*>(big.scanLine(y));
        if (dx == 0) {
            std::copy(in, in + small.width(), row);
            continue;
        }
        std::copy(in, in + reach, row);
        std::fill(row + reach, row + px.width() - reach, in[reach]);
        std::copy(in + reach + 1, in + small.width(), row + px.width() - reach);
    }
    return big;
}

QPixmap makeGlow(QSizeF box, qreal radius, const QColor& color, qreal blur, qreal spread, qreal dpr)
{
    const SmallGlow cover = smallCoverage(box, radius, blur, spread, dpr);
    // the colour, premultiplied, through the blurred coverage; then stretched
    QImage coloured(cover.image.size(), QImage::Format_ARGB32_Premultiplied);
    const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    QRgb shade[256];
    for (int c = 0; c < 256; ++c)
        shade[c] = qPremultiply(qRgba(r, g, b, (c * a + 127) / 255));
    for (int y = 0; y < coloured.height(); ++y) {
        const uchar* in = cover.image.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(coloured.scanLine(y));
        for (int x = 0; x < coloured.width(); ++x)
            row[x] = shade[in[x]];
    }
    QPixmap pm = QPixmap::fromImage(stretched<QRgb>(coloured, cover.px, cover.reach));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

// Glows and frames are kept in one cache of pictures, keyed by everything that shapes
// them; the cost of a picture is its size in KiB.
const QPixmap* cachedPicture(const QString& key, const std::function<QPixmap()>& make)
{
    static QCache<QString, QPixmap> cache(24 * 1024);
    if (const QPixmap* hit = cache.object(key))
        return hit;
    auto* made = new QPixmap(make());
    const int cost = qMax(1, int(made->width() * made->height() * 4 / 1024));
    if (!cache.insert(key, made, cost))
        return nullptr; // larger than the whole cache: not drawn
    return cache.object(key);
}

qreal devicePixelRatio(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// The cache key of a picture of `kind` for a box of this size and corner, in this
// colour at this pixel ratio, with the kind's own figures.
QString pictureKey(QLatin1String kind, const QRectF& box, qreal radius, const QColor& color, qreal dpr,
                   std::initializer_list<qreal> figures)
{
    QString key = QStringLiteral("%1|%2x%3|%4|%5|%6")
                      .arg(kind)
                      .arg(box.width(), 0, 'f', 1)
                      .arg(box.height(), 0, 'f', 1)
                      .arg(radius)
                      .arg(color.rgba())
                      .arg(dpr);
    for (qreal figure : figures)
        key += QLatin1Char('|') + QString::number(figure);
    return key;
}
} // namespace

namespace Glow {
int margin(qreal blur, qreal spread)
{
    return int(std::ceil(blur + spread)) + 2;
}

QImage coverage(QSizeF box, qreal radius, qreal blur, qreal spread, qreal dpr)
{
    // Away from its corners a rounded rectangle is the same all along each side, and so is
    // its blur. So the blur is computed for a box just large enough to keep the corners and
    // the blur's reach (three passes) apart, and stretched to the glow's size by repeating
    // its middle column and row: the same picture for a fraction of the work.
    const SmallGlow glow = smallCoverage(box, radius, blur, spread, dpr);
    return stretched<uchar>(glow.image, glow.px, glow.reach);
}

void blurAlpha(QImage& image, int radius)
{
    if (radius < 1 || image.format() != QImage::Format_Alpha8 || image.isNull())
        return;
    radius = std::min(radius, 2000);
    const int w = image.width();
    const int h = image.height();
    const int div = 2 * radius + 1;
    // sum / div as a multiplication: exact for every sum of 8-bit samples while
    // 255 * div * div < 2^32 (any radius below two thousand)
    const quint64 reciprocal = (quint64(1) << 32) / quint64(div) + 1;
    auto mean = [reciprocal](int sum) { return uchar((quint64(sum) * reciprocal) >> 32); };
    std::vector<uchar> line(size_t(std::max(w, h)));
    std::vector<uchar> rows(size_t(w) * size_t(h)); // the plane before a vertical pass
    std::vector<int> sums(static_cast<size_t>(w), 0);
    for (int pass = 0; pass < 3; ++pass) {
        // along each row, a window of 2r + 1 samples, the edge sample repeated outside
        for (int y = 0; y < h; ++y) {
            uchar* row = image.scanLine(y);
            std::copy(row, row + w, line.begin());
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[size_t(std::clamp(k, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = mean(sum);
                sum += line[size_t(std::min(x + radius + 1, w - 1))] - line[size_t(std::max(x - radius, 0))];
            }
        }
        // down the columns, all of them at once, row by row
        for (int y = 0; y < h; ++y)
            std::copy(image.constScanLine(y), image.constScanLine(y) + w, rows.begin() + ptrdiff_t(y) * w);
        auto at = [&](int y) { return rows.data() + ptrdiff_t(std::clamp(y, 0, h - 1)) * w; };
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = -radius; k <= radius; ++k) {
            const uchar* src = at(k);
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] += src[x];
        }
        for (int y = 0; y < h; ++y) {
            uchar* out = image.scanLine(y);
            const uchar* enter = at(y + radius + 1);
            const uchar* leave = at(y - radius);
            for (int x = 0; x < w; ++x) {
                out[x] = mean(sums[size_t(x)]);
                sums[size_t(x)] += enter[x] - leave[x];
            }
        }
    }
}

void paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal blur, qreal spread,
           QPointF offset)
{
    const qreal dpr = devicePixelRatio(painter);
    const int edge = margin(blur, spread);
    const QString key = pictureKey(QLatin1String("glow"), box, radius, color, dpr, {blur, spread});
    const QPixmap* pm = cachedPicture(key, [&] { return makeGlow(box.size(), radius, color, blur, spread, dpr); });
    if (pm)
        drawPixmapInBands(painter, QPointF(box.x() - edge + offset.x(), box.y() - edge + offset.y()), *pm);
}

void paintFrame(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal width)
{
    const qreal dpr = devicePixelRatio(painter);
    const QString key = pictureKey(QLatin1String("frame"), box, radius, color, dpr, {width});
    const QPixmap* pm = cachedPicture(key, [&] {
        QImage img((box.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(QPen(color, width));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(QPointF(), box.size()).adjusted(width / 2, width / 2, -width / 2, -width / 2),
                              radius, radius);
        }
        QPixmap frame = QPixmap::fromImage(img);
        frame.setDevicePixelRatio(dpr);
        return frame;
    });
    if (pm)
        drawPixmapInBands(painter, box.topLeft(), *pm);
}
} // namespace Glow
