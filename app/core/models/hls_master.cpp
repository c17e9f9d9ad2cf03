/*
 * Parses an HLS master list into variants and renditions and picks the variant to start with.
 * Parsing goes line by line: a STREAM-INF tag is held back until the next line that is not a tag
 * supplies its address, while a MEDIA tag is complete in itself. Addresses are resolved against
 * the list's own, and one that does not end up as http or https becomes an empty URL, which later
 * steps test for.
 */
#include "models/hls_master.h"

#include <QHash>

namespace {
// The attributes of a tag's value: NAME=value pairs split at commas outside quotes, with
// the quotes of quoted values taken off.
QHash<QByteArray, QByteArray> attributes(const QByteArray& value)
{
    // Works as a cursor over the value: skip commas and blanks, read up to '=', then read a quoted
    // or a plain value. CODECS="a,b",AUDIO="x" gives CODECS as a,b and AUDIO as x, since the comma
    // inside the quotes is never looked at. Names are upper-cased to match the look-ups in parse,
    // and a repeated name keeps its last value.
    QHash<QByteArray, QByteArray> out;
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n) {
        while (i < n && (value[i] == ',' || value[i] == ' '))
            ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toUpper();
        i = eq + 1;
        QByteArray v;
        if (i < n && value[i] == '"') {
            const qsizetype close = value.indexOf('"', i + 1);
            // Without a closing quote the rest of the text is the value, and the cursor then lies
            // past the end, which finishes the outer loop.
            const qsizetype end = close < 0 ? n : close;
            v = value.mid(i + 1, end - i - 1);
            i = end + 1;
            while (i < n && value[i] != ',')
                ++i;
        } else {
            qsizetype comma = value.indexOf(',', i);
            if (comma < 0)
                comma = n;
            v = value.mid(i, comma - i).trimmed();
            i = comma;
        }
        if (!name.isEmpty())
            out.insert(name, v);
    }
    return out;
}

bool isWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QUrl resolved(const QUrl& base, const QByteArray& reference)
{
    const QUrl ref = QUrl::fromEncoded(reference.trimmed(), QUrl::TolerantMode);
    const QUrl url = base.resolved(ref);
    return isWeb(url) ? url : QUrl();
}

QString rate(qint64 bitsPerSecond)
{
    // From one million up the rate has one decimal in Mbit/s, so 1500000 gives 1.5. Below that,
    // adding 500 before the integer division rounds to the nearest kbit: 435600 gives 436.
    if (bitsPerSecond >= 1000000)
        return QString::number(double(bitsPerSecond) / 1e6, 'f', 1) + QStringLiteral(" Mbit/s");
    return QString::number((bitsPerSecond + 500) / 1000) + QStringLiteral(" kbit/s");
}
} // namespace

QString HlsVariant::label() const
{
    // The average stands in only when no peak rate was given.
    const qint64 bits = bandwidth > 0 ? bandwidth : averageBandwidth;
    QStringList parts;
    if (height > 0)
        parts << QString::number(height) + QLatin1Char('p');
    if (bits > 0)
        parts << rate(bits);
    if (parts.isEmpty())
        return url.fileName().isEmpty() ? QStringLiteral("Variant") : url.fileName();
    return parts.join(QStringLiteral(" · "));
}

bool HlsMaster::looksLikeList(const QByteArray& start)
{
    // The byte order mark is three bytes and can only stand at the very start, before the blanks.
    qsizetype i = start.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < start.size() && (start[i] == ' ' || start[i] == '\t' || start[i] == '\r' || start[i] == '\n'))
        ++i;
    return QByteArrayView(start).sliced(i).startsWith("#EXTM3U");
}

std::optional<HlsMaster> HlsMaster::parse(const QByteArray& text, const QUrl& base)
{
    // Only the first 64 bytes are looked at, so the opening tag has to lie within them, after
    // whatever blanks precede it.
    if (!looksLikeList(text.left(64)))
        return std::nullopt;
    HlsMaster master;
    std::optional<HlsVariant> pending; // a STREAM-INF waiting for its address
    qsizetype at = 0;
    const qsizetype n = text.size();
    while (at < n) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = n;
        // Trimming also removes the carriage return of CRLF line ends.
        const QByteArray line = text.mid(at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith("#EXT-X-STREAM-INF:")) {
            const auto a = attributes(line.mid(18));
            HlsVariant v;
            // A missing or unreadable number converts to 0, which the struct uses for "not given".
            v.bandwidth = a.value("BANDWIDTH").toLongLong();
            v.averageBandwidth = a.value("AVERAGE-BANDWIDTH").toLongLong();
            // Both numbers must be valid and positive before either is stored, so a variant never
            // has a width without a height. A missing attribute does not split in two and leaves
            // both at 0.
            const QList<QByteArray> size = a.value("RESOLUTION").toLower().split('x');
            if (size.size() == 2) {
                bool w = false, h = false;
                const int width = size[0].toInt(&w), height = size[1].toInt(&h);
                if (w && h && width > 0 && height > 0) {
                    v.width = width;
                    v.height = height;
                }
            }
            v.codecs = QString::fromUtf8(a.value("CODECS"));
            v.frameRate = a.value("FRAME-RATE").toDouble();
            v.audioGroup = QString::fromUtf8(a.value("AUDIO"));
            v.subtitleGroup = QString::fromUtf8(a.value("SUBTITLES"));
            // A second STREAM-INF before any address replaces the first, which is thereby left
            // out.
            pending = v;
        } else if (line.startsWith("#EXT-X-MEDIA:")) {
            const auto a = attributes(line.mid(13));
            HlsRendition r;
            const QByteArray type = a.value("TYPE").toUpper();
            r.type = type == "AUDIO"       ? HlsRendition::Type::Audio
                     : type == "SUBTITLES" ? HlsRendition::Type::Subtitles
                                           : HlsRendition::Type::Other;
            r.group = QString::fromUtf8(a.value("GROUP-ID"));
            r.name = QString::fromUtf8(a.value("NAME"));
            r.language = QString::fromUtf8(a.value("LANGUAGE"));
            r.isDefault = a.value("DEFAULT").toUpper() == "YES";
            // The URL stays empty without a URI and also when the URI does not resolve to http(s);
            // separate() skips both.
            if (a.contains("URI"))
                r.url = resolved(base, a.value("URI"));
            master.renditions << r;
        } else if (line.startsWith('#')) {
            // a tag of a media list: this is no master
            if (line.startsWith("#EXTINF") || line.startsWith("#EXT-X-TARGETDURATION"))
                return std::nullopt;
        } else if (pending) {
            pending->url = resolved(base, line);
            if (!pending->url.isEmpty())
                master.variants << *pending;
            // Cleared even when the address was rejected, so that a later stray line is not taken
            // as this variant's address.
            pending.reset();
        }
    }
    if (master.variants.isEmpty())
        return std::nullopt;
    return master;
}

QList<HlsRendition> HlsMaster::separate(HlsRendition::Type type, const QString& group) const
{
    QList<HlsRendition> out;
    for (const HlsRendition& r : renditions)
        if (r.type == type && r.group == group && !r.url.isEmpty())
            out << r;
    return out;
}

int HlsMaster::automaticChoice(int windowHeight, qint64 bandwidth) const
{
    // Index of the highest rate among the variants that pass the enabled tests, or -1. The
    // comparison is strict, so the first of equal rates wins.
    const auto choose = [&](bool byHeight, bool byRate) {
        int best = -1;
        for (int i = 0; i < variants.size(); ++i) {
            const HlsVariant& v = variants[i];
            if (byHeight && v.height > 0 && v.height > windowHeight)
                continue;
            // Four fifths of the bandwidth, written without division: at 3000000 a variant of
            // 2400000 still passes (12000000 on both sides) and one of 2800000 does not. An
            // unknown variant rate is 0 and passes.
            if (byRate && bandwidth > 0 && v.bandwidth * 5 > bandwidth * 4)
                continue;
            if (best < 0 || v.bandwidth > variants[best].bandwidth)
                best = i;
        }
        return best;
    };
    if (const int fits = choose(true, true); fits >= 0)
        return fits;
    // nothing fits both: the lowest rate of all
    int lowest = -1;
    for (int i = 0; i < variants.size(); ++i)
        if (lowest < 0 || variants[i].bandwidth < variants[lowest].bandwidth)
            lowest = i;
    return lowest;
}
