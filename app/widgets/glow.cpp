#include "widgets/glow.h"

#include "widgets/banded_blit.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {
// Three box blurs of the alpha channel approximate a Gaussian blur.
void boxBlurAlpha(QImage& img, int radius)
{
    if (radius < 1)
        return;
    const int w = img.width();
    const int h = img.height();
    std::vector<int> line(std::max(w, h));
    const int div = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qAlpha(row[x]);
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[std::clamp(k, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / div);
                sum += line[std::min(x + radius + 1, w - 1)] - line[std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]);
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[std::clamp(k, 0, h - 1)];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(0, 0, 0, sum / div);
                sum += line[std::min(y + radius + 1, h - 1)] - line[std::max(y - radius, 0)];
            }
        }
    }
}

QPixmap makeGlow(QSizeF box, qreal radius, const QColor& color, qreal blur, qreal spread, qreal dpr, int margin)
{
    const QSize px = (QSizeF(box.width() + 2 * margin, box.height() + 2 * margin) * dpr).toSize();
    QImage mask(px, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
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
    boxBlurAlpha(mask, int(std::lround(blur / 2.0 * dpr)));
    QImage out(px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(0, 0, mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    QPixmap pm = QPixmap::fromImage(out);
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
