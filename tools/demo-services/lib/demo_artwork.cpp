/*
 * Paints the pictures of the demo catalogue with QPainter and returns them as JPEG or PNG bytes. A
 * request for a catalogue image is matched against regular expressions, its title or person is
 * looked up in DemoCatalogue, and a static draw method builds a QImage that encode turns into
 * bytes. The logos go the same way without a lookup. The byte methods share _cached, which serves
 * a repeated request from m_cache while the entry lasts. Colours and shapes come from a numeric
 * seed scrambled by mix, not from a random source, so a picture looks the same in every run.
 */
#include "demo_artwork.h"

#include "demo_catalogue.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

// Scrambles a seed so that neighbours such as 5 and 6 give unrelated colours. The arithmetic is
// unsigned and simply wraps.
quint64 mix(quint64 z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

QColor hueColor(quint64 seed, int saturation, int value)
{
    return QColor::fromHsv(int(seed % 360), saturation, value);
}

// Soft circles and a diagonal band, so pictures of different titles look different at a glance.
void drawTexture(QPainter& p, const QRect& r, quint64 seed)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // One hash supplies all four traits of a circle: x from the value itself, then y, radius
        // and hue after shifts of 10, 20 and 30 bits. Positions count from (0, 0), so r is
        // expected to start there, as img.rect() does.
        const quint64 s = mix(seed + quint64(i) * 7919);
        const double cx = r.width() * double(s % 1000) / 1000.0;
        const double cy = r.height() * double((s >> 10) % 1000) / 1000.0;
        const double radius = std::max(r.width(), r.height()) * (0.12 + double((s >> 20) % 300) / 1000.0);
        QRadialGradient g(QPointF(cx, cy), radius);
        QColor c = hueColor(s >> 30, 120, 255);
        c.setAlpha(70);
        g.setColorAt(0, c);
        c.setAlpha(0);
        g.setColorAt(1, c);
        p.setBrush(g);
        p.drawEllipse(QPointF(cx, cy), radius, radius);
    }
    QColor band(255, 255, 255, 18);
    p.setBrush(band);
    QPainterPath path;
    // The band starts at 0 to 0.599 of the width and leans right by half a width towards the top;
    // what passes the right edge is cut off by the image.
    const double off = r.width() * double(mix(seed) % 600) / 1000.0;
    path.moveTo(off, r.height());
    path.lineTo(off + r.width() * 0.25, r.height());
    path.lineTo(off + r.width() * 0.75, 0);
    path.lineTo(off + r.width() * 0.5, 0);
    path.closeSubpath();
    p.drawPath(path);
}

// Draws text wrapped into rect, shrinking the font until it fits.
void drawFittedText(QPainter& p, const QRectF& rect, const QString& text, int startPixelSize, int flags)
{
    QFont f = p.font();
    f.setBold(true);
    int size = startPixelSize;
    // Width is tested as well as height because a single long word cannot wrap. When nothing fits,
    // an even start ends at 8 and an odd one at 7, and the text is drawn at that size; a start of
    // 8 or less is used as it is.
    for (; size > 8; size -= 2) {
        f.setPixelSize(size);
        const QRect needed = QFontMetrics(f).boundingRect(rect.toRect(), flags | Qt::TextWordWrap, text);
        if (needed.width() <= rect.width() && needed.height() <= rect.height())
            break;
    }
    f.setPixelSize(size);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(rect.translated(2, 2), flags | Qt::TextWordWrap, text);
    p.setPen(Qt::white);
    p.drawText(rect, flags | Qt::TextWordWrap, text);
}

QLinearGradient gradient(QPointF from, QPointF to, const QColor& start, const QColor& end)
{
    QLinearGradient g(from, to);
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    return g;
}

// The ground of a title picture: a colour gradient, the texture, then a shade that keeps the
// lettering readable.
void paintGround(QPainter& p, const QRect& r, const QLinearGradient& colours, quint64 textureSeed,
                 const QLinearGradient& shade)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(r, colours);
    drawTexture(p, r, textureSeed);
    // Comes last because it must darken the circles and the band along with the gradient.
    p.fillRect(r, shade);
}

// A line under the title in a smaller, lighter face (letterSpacing 0: the font's own).
void drawCaption(QPainter& p, const QRectF& rect, int flags, const QString& text, int pixelSize,
                 double letterSpacing = 0)
{
    QFont small = p.font();
    // drawFittedText leaves the painter's font bold, so the weight has to be reset here.
    small.setBold(false);
    small.setPixelSize(pixelSize);
    if (letterSpacing > 0)
        small.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(rect, flags, text);
}

QImage transparentImage(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so what the badge does not cover must be cleared.
    img.fill(Qt::transparent);
    return img;
}

// A rounded badge filled with a gradient; the painter is left set up for lettering.
void drawBadge(QPainter& p, const QRectF& rect, qreal radius, const QLinearGradient& fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Switches the outline off. Callers set their own pen afterwards, since text is drawn with the
    // pen.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
}

QFont boldFont(QFont font, int pixelSize)
{
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 86 applies only to the exact name JPG; -1 leaves the choice to Qt. If saving writes
    // nothing, the result is empty and _cached does not keep it.
    image.save(&buffer, format, qstrcmp(format, "JPG") == 0 ? 86 : -1);
    return bytes;
}

// A seed from a text that is the same in every run (qHash is seeded per process).
quint64 stableSeed(const QString& text)
{
    quint64 h = 1469598103934665603ull; // FNV-1a
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

// Takes the first character of the first two words that begin with a letter or digit: News 24
// gives N2, and (The) Blue-Box gives BB because the bracketed word is skipped. A name without such
// a word gives TV.
QString initials(const QString& name)
{
    QString out;
    for (const QString& w : name.split(QRegularExpression("[\\s\\-]+"), Qt::SkipEmptyParts)) {
        if (w.at(0).isLetterOrNumber())
            out += w.at(0).toUpper();
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("TV") : out;
}

} // namespace

// Keeps a reference to the catalogue, not a copy, so the catalogue must outlive this object.
DemoArtwork::DemoArtwork(const DemoCatalogue& catalogue) : m_catalogue(catalogue)
{
    // The budget counts bytes of encoded images, since _cached passes the size of each array as
    // its cost.
    m_cache.setMaxCost(96 * 1024 * 1024);
}

QByteArray DemoArtwork::_cached(const QString& key, const std::function<QByteArray()>& make)
{
    if (const QByteArray* hit = m_cache.object(key))
        return *hit;
    const QByteArray bytes = make();
    if (!bytes.isEmpty())
        m_cache.insert(key, new QByteArray(bytes), int(bytes.size()));
    // Returns the local copy: the cache owns the inserted array and deletes it at once when it
    // costs more than the whole budget.
    return bytes;
}

// On 500 x 750 the title box runs from y 390 to 630, bottom aligned, so a short title still sits
// just above the green line at 641; the caption box follows from 645 to 720.
QImage DemoArtwork::drawPoster(int width, int height, quint64 seed, const QString& title, const QString& caption)
{
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    // darkened towards the bottom, where the lettering goes
    paintGround(p, img.rect(),
                gradient({0, 0}, {width * 0.3, double(height)}, hueColor(mix(seed), 170, 200),
                         hueColor(mix(seed + 1), 200, 60)),
                seed, gradient({0, height * 0.45}, {0, double(height)}, QColor(0, 0, 0, 0), QColor(0, 0, 0, 170)));
    const double m = width * 0.08;
    drawFittedText(p, QRectF(m, height * 0.52, width - 2 * m, height * 0.32), title, int(width * 0.13),
                   Qt::AlignHCenter | Qt::AlignBottom);
    drawCaption(p, QRectF(m, height * 0.86, width - 2 * m, height * 0.1), Qt::AlignCenter, caption.toUpper(),
                std::max(8, int(width * 0.045)), std::max(1.0, width * 0.006));
    p.setPen(QPen(QColor(0, 255, 136), std::max(1.0, width * 0.008)));
    p.drawLine(QPointF(width * 0.4, height * 0.855), QPointF(width * 0.6, height * 0.855));
    return img;
}

// Uses the two hues of the poster with the same seed in reverse order, while seed + 5 gives the
// texture other circles. On 1280 x 720 the title box spans y 324 to 540 and the caption box starts
// at 554.
QImage DemoArtwork::drawBackdrop(int width, int height, quint64 seed, const QString& title, const QString& caption)
{
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    // darkened towards the left, where the lettering goes
    paintGround(p, img.rect(),
                gradient({0, 0}, {double(width), height * 0.4}, hueColor(mix(seed + 1), 200, 70),
                         hueColor(mix(seed), 160, 190)),
                seed + 5, gradient({0, 0}, {width * 0.7, 0}, QColor(0, 0, 0, 150), QColor(0, 0, 0, 0)));
    const double m = width * 0.05;
    drawFittedText(p, QRectF(m, height * 0.45, width * 0.55, height * 0.3), title, int(height * 0.12),
                   Qt::AlignLeft | Qt::AlignBottom);
    drawCaption(p, QRectF(m, height * 0.77, width * 0.6, height * 0.08), Qt::AlignLeft | Qt::AlignVCenter, caption,
                std::max(8, int(height * 0.04)));
    return img;
}

QImage DemoArtwork::drawPortrait(int width, int height, quint64 seed, const QString& name)
{
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, hueColor(mix(seed), 90, 170));
    g.setColorAt(1, hueColor(mix(seed), 120, 70));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    const double cx = width / 2.0;
    p.drawEllipse(QPointF(cx, height * 0.38), width * 0.22, width * 0.22);
    // The shoulders are centred at 0.98 of the height, so nearly all of the ellipse's lower half
    // falls outside the picture.
    p.drawEllipse(QPointF(cx, height * 0.98), width * 0.42, height * 0.32);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(std::max(8, int(width * 0.2)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, height * 0.28, width, height * 0.2), Qt::AlignCenter, initials(name));
    return img;
}

// A name or size that does not match returns early and leaves *mimeType untouched. mimeType must
// not be null, and it is already set when the later lookup of the title or person finds nothing.
QByteArray DemoArtwork::catalogueImage(const QString& size, const QString& fileName, QByteArray* mimeType)
{
    static const QRegularExpression sizeRe("^(w|h)(\\d{2,4})$");
    // Groups 1 to 4 belong to posters and backdrops, 5 and 6 to seasons, 7 to 9 to stills, 10 to
    // profiles. The branches below tell the kind by these numbers, so a group added in the middle
    // shifts the later ones.
    static const QRegularExpression nameRe("^(poster|backdrop)-(movie|tv)-(\\d+)\\.(jpg|png)$|^season-(\\d+)-(\\d+)\\."
                                           "jpg$|^still-(\\d+)-(\\d+)-(\\d+)\\.jpg$|^profile-(\\d+)\\.jpg$");
    const auto nm = nameRe.match(fileName);
    if (!nm.hasMatch())
        return {};
    int requestedW = 0, requestedH = 0;
    if (size != "original") {
        const auto sm = sizeRe.match(size);
        if (!sm.hasMatch())
            return {};
        const int v = sm.captured(2).toInt();
        if (v < 32 || v > 3840)
            return {};
        (sm.captured(1) == "w" ? requestedW : requestedH) = v;
    }
    *mimeType = fileName.endsWith(".png") ? "image/png" : "image/jpeg";
    const char* format = fileName.endsWith(".png") ? "PNG" : "JPG";
    // The key holds size and full name, so w500 and w780, or jpg and png, are kept apart. The
    // content type is set above because a cache hit skips this function.
    return _cached(size + '/' + fileName, [&]() -> QByteArray {
        // Works from a width: w500 at aspect 1.5 gives 500 x 750. A height is first turned into a
        // width and rounded down, so h100 gives 66 x 99.
        auto dims = [&](int naturalW, double aspect) { // aspect = height / width
            int w = requestedW ? requestedW : requestedH ? int(requestedH / aspect) : naturalW;
            return QSize(w, int(w * aspect + 0.5));
        };
        QImage img;
        if (!nm.captured(1).isEmpty()) {
            const bool isTV = nm.captured(2) == "tv";
            const qint64 id = nm.captured(3).toLongLong();
            const DemoCatalogue::Title* t = m_catalogue.find(isTV, id);
            if (!t)
                return {};
            const QString year = t->date.left(4);
            if (nm.captured(1) == "poster") {
                const QSize s = dims(500, 1.5);
                img = drawPoster(s.width(), s.height(), quint64(id), t->title, (isTV ? "Series · " : "Film · ") + year);
            } else {
                const QSize s = dims(1280, 9.0 / 16.0);
                QStringList genres;
                for (int g : t->genreIds)
                    genres << DemoCatalogue::genreName(g, isTV);
                img = drawBackdrop(s.width(), s.height(), quint64(id), t->title, year + "  ·  " + genres.join(" / "));
            }
        } else if (!nm.captured(5).isEmpty()) {
            const qint64 id = nm.captured(5).toLongLong();
            const int season = nm.captured(6).toInt();
            const DemoCatalogue::Title* t = m_catalogue.find(true, id);
            if (!t)
                return {};
            const QSize s = dims(500, 1.5);
            img = drawPoster(s.width(), s.height(), quint64(id) * 41 + quint64(season), t->title,
                             season == 0 ? QStringLiteral("Specials") : QStringLiteral("Season %1").arg(season));
        } else if (!nm.captured(7).isEmpty()) {
            const qint64 id = nm.captured(7).toLongLong();
            const int season = nm.captured(8).toInt();
            const int episode = nm.captured(9).toInt();
            const DemoCatalogue::Title* t = m_catalogue.find(true, id);
            if (!t)
                return {};
            const QSize s = dims(780, 9.0 / 16.0);
            // Season 1 episode 5 adds 36 and season 2 episode 5 adds 67; with episode numbers
            // below 32 the seeds within a series stay different.
            img = drawBackdrop(s.width(), s.height(), quint64(id) * 977 + quint64(season) * 31 + quint64(episode),
                               t->title, QStringLiteral("S%1 · E%2").arg(season).arg(episode));
        } else {
            const qint64 pid = nm.captured(10).toLongLong();
            const auto& people = m_catalogue.people();
            // People without a portrait count as unknown, in line with the null profile_path the
            // catalogue sends for them.
            const auto it = std::find_if(people.begin(), people.end(), [&](const DemoCatalogue::Person& p) {
                return p.id == pid && !p.profilePath.isEmpty();
            });
            if (it == people.end())
                return {};
            const QSize s = dims(300, 1.5);
            img = drawPortrait(s.width(), s.height(), quint64(pid), it->name);
        }
        return encode(img, format);
    });
}

QByteArray DemoArtwork::serviceLogo()
{
    return _cached(QStringLiteral("logo/service"), [] {
        QImage img = transparentImage(168, 48);
        QPainter p(&img);
        // The gradient spans all 168 pixels, so the badge, from x 108 to 164, shows only its later
        // part.
        drawBadge(p, QRectF(108, 8, 56, 32), 16,
                  gradient({0, 0}, {168, 0}, QColor(0x90, 0xCE, 0xA1), QColor(0x01, 0xB4, 0xE4)));
        p.setFont(boldFont(p.font(), 30));
        p.setPen(QColor(0x5B, 0xC8, 0xE8));
        p.drawText(QRectF(2, 0, 104, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("DEMO"));
        p.setFont(boldFont(p.font(), 18));
        p.setPen(QColor(0x0D, 0x25, 0x3F));
        p.drawText(QRectF(108, 8, 56, 32), Qt::AlignCenter, QStringLiteral("DB"));
        // The painter has to finish before encode reads the image.
        p.end();
        return encode(img, "PNG");
    });
}

// Only key goes into the cache key, so the first channelName drawn for it stays until the entry is
// dropped. The colours depend on key too, not on the name.
QByteArray DemoArtwork::channelLogo(const QString& key, const QString& channelName)
{
    return _cached("channel/" + key, [&] {
        const quint64 seed = stableSeed(key);
        QImage img = transparentImage(256, 256);
        QPainter p(&img);
        drawBadge(p, QRectF(8, 8, 240, 240), 48,
                  gradient({0, 0}, {256, 256}, hueColor(mix(seed), 200, 230), hueColor(mix(seed + 3), 220, 110)));
        QFont f = boldFont(p.font(), 104);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(8, 20, 240, 160), Qt::AlignCenter, initials(channelName));
        f.setPixelSize(26);
        f.setBold(false);
        p.setFont(f);
        p.drawText(QRectF(20, 172, 216, 50), Qt::AlignCenter,
                   QFontMetrics(f).elidedText(channelName, Qt::ElideRight, 216));
        p.end();
        return encode(img, "PNG");
    });
}
