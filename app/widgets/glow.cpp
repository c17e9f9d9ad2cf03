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
QPixmap makeGlow(QSizeF box, qreal radius, const QColor& color, qreal blur, qreal spread, qreal dpr, int margin)
{
    const QSize px = (QSizeF(box.width() + 2 * margin, box.height() + 2 * margin) * dpr).toSize();
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin - spread, margin - spread, box.width() + 2 * spread,
                                 box.height() + 2 * spread),
                          radius + spread, radius + spread);
    }
    // a blur radius b corresponds to a Gaussian of sigma b/2; three box passes of
    // radius sigma come close to it
    Glow::blurAlpha(mask, int(std::lround(blur / 2.0 * dpr)));
    // the colour, premultiplied, through the blurred coverage
    QImage out(px, QImage::Format_ARGB32_Premultiplied);
    const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    QRgb shade[256];
    for (int cover = 0; cover < 256; ++cover)
        shade[cover] = qPremultiply(qRgba(r, g, b, (cover * a + 127) / 255));
    for (int y = 0; y < px.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < px.width(); ++x)
            row[x] = shade[in[x]];
    }
    QPixmap pm = QPixmap::fromImage(std::move(out));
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
    const int margin = int(std::ceil(blur + spread)) + 2;
    const QString key = pictureKey(QLatin1String("glow"), box, radius, color, dpr, {blur, spread});
    const QPixmap* pm =
        cachedPicture(key, [&] { return makeGlow(box.size(), radius, color, blur, spread, dpr, margin); });
    if (pm)
        drawPixmapInBands(painter, QPointF(box.x() - margin + offset.x(), box.y() - margin + offset.y()), *pm);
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
