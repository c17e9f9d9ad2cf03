/*
 * Turns an XMLTV document into calls on a ProgrammeGuideBuilder, holding only one element's texts
 * at a time. Bytes flow from the source, through an inflater when the source is gzip, then through
 * a filter that shortens overlong text, into a pull parser whose start elements pick the handler.
 * A handler must read its element through to the matching end tag, since the loops that called it
 * count on that position. Errors do not throw: the first stage that failed supplies the message,
 * and whatever reached the builder before it stays there.
 */
#include "guide/xmltv_reader.h"

#include "guide/inflating_device.h"

#include <QXmlStreamReader>

#include <cstring>
#include <optional>

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // The year is counted from March, so the leap day falls at its end and January and February
    // belong to the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Division truncates toward zero, so 399 is taken off a negative year first to round down; yoe
    // then stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int digit(QChar c)
{
    // Only ASCII digits count; QChar::isDigit would also accept the digits of other scripts, for
    // which subtracting '0' gives no usable value.
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? int(u - u'0') : -1;
}

// The value of `count` digits at `at`, or -1.
int number(QStringView text, qsizetype at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        // Reading past the end counts as a non-digit, so a text that is too short gives -1 rather
        // than an access out of range.
        const int d = at + i < text.size() ? digit(text[at + i]) : -1;
        if (d < 0)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

// Passes a document through, except the part of a run of text (bytes without '<' or '>')
// beyond kMaxRunBytes: the XML reader holds one text in memory whole, so a hostile element
// of gigabytes would otherwise be held whole before it could be cut. Text between
// elements is cut up to the next '<', from a character boundary outside any entity
// reference, so the document stays well formed. A run inside markup (an attribute value,
// a comment) that long cannot be cut without changing the markup: the document ends
// there, and overflowed() says so.
class TextRunLimiter : public QIODevice {
public:
    // A UTF-8 character takes at most four bytes, so plain text without entity references still
    // reaches the reader's own limit of kMaxTextChars before this one cuts it.
    static constexpr qint64 kMaxRunBytes = 4 * XmltvReader::kMaxTextChars;
    static constexpr qint64 kMaxMarkupRunBytes = 4 * kMaxRunBytes;

    explicit TextRunLimiter(QIODevice* source) : m_source(source) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended; }
    bool overflowed() const { return m_overflowed; }

protected:
    qint64 writeData(const char*, qint64) override { return -1; }

    qint64 readData(char* data, qint64 maxSize) override
    {
        // chunks no longer than the run limit: a run over it then always crosses a chunk's edge
        const qint64 chunk = std::min<qint64>(maxSize, kChunkBytes);
        while (!m_ended) {
            // Bytes are read straight into the caller's buffer and filtered there, so no second
            // buffer is needed. A source error (-1) is passed on as it is.
            const qint64 n = m_source->read(data, chunk);
            if (n <= 0) {
                m_ended = true;
                return n;
            }
            // A chunk that lies wholly in a cut run leaves nothing to return. The loop then reads
            // on, because a result of 0 would look like the end of the document.
            const qint64 kept = filter(data, n);
            if (kept > 0)
                return kept;
        }
        return 0;
    }

private:
    static constexpr qint64 kChunkBytes = 16 * 1024;
    static constexpr int kTailBytes = 16; // longer than any entity reference worth keeping

    static bool isMarker(char c) { return c == '<' || c == '>'; }

    // Filters n bytes in place and returns how many remain at the front of data. The run length,
    // the markup state and the cutting state carry over, so a run may span many chunks.
    qint64 filter(char* data, qint64 n)
    {
        if (!m_cutting) {
            // the usual case: markup within reach at both ends of the chunk
            qint64 first = 0;
            while (first < n && !isMarker(data[first]))
                ++first;
            // Only the run that began in earlier chunks can be too long here: one lying inside
            // this chunk is under 16 KiB, far below the limit. With that run checked, the whole
            // chunk passes untouched and only the state after its last marker is kept.
            if (first < n && m_run + first <= kMaxRunBytes) {
                qint64 last = n - 1;
                while (!isMarker(data[last]))
                    --last;
                m_run = n - 1 - last;
                m_inMarkup = data[last] == '<';
                remember(data, n);
                return n;
            }
        }
        // byte by byte, in place
        qint64 out = 0;
        for (qint64 i = 0; i < n; ++i) {
            const char c = data[i];
            if (isMarker(c)) {
                // A marker ends the run whether or not it was being cut, and is itself kept, so
                // the tag after a shortened text arrives whole.
                m_cutting = false;
                m_run = 0;
                m_inMarkup = c == '<';
                data[out++] = c;
                continue;
            }
            // Bytes dropped by cutting are counted too; the count goes back to zero only at a
            // marker.
            ++m_run;
            if (m_inMarkup) {
                if (m_run > kMaxMarkupRunBytes) {
                    m_ended = true;
                    m_overflowed = true;
                    break;
                }
            } else if (!m_cutting && m_run > kMaxRunBytes && (uchar(c) & 0xC0) != 0x80 && !inEntity(data, out)) {
                // Cutting may start late: a UTF-8 continuation byte or an open entity reference
                // passes first. If the limit falls after "&am", then "p;" is still kept and
                // cutting starts at the byte after the semicolon.
                m_cutting = true;
            }
            if (!m_cutting)
                data[out++] = c;
        }
        remember(data, out);
        return out;
    }

    // The bytes passed last end inside an entity reference ("&amp" without its ';').
    bool inEntity(const char* data, qint64 passed) const
    {
        for (int back = 1; back <= kTailBytes; ++back) {
            const char c = passed - back >= 0            ? data[passed - back]
                           : back - passed <= m_tailSize ? m_tail[m_tailSize - (back - passed)]
                                                         : ';';
            if (c == ';')
                return false;
            if (c == '&')
                return true;
        }
        return false;
    }

    // Keeps the last kTailBytes bytes passed on, for references that straddle two chunks. It must
    // be given the kept bytes, not those read, as inEntity() asks what the parser has received.
    void remember(const char* data, qint64 passed)
    {
        if (passed >= kTailBytes) {
            std::memcpy(m_tail, data + passed - kTailBytes, kTailBytes);
            m_tailSize = kTailBytes;
            return;
        }
        // A short piece pushes out only the oldest bytes: with 16 held and 5 new, the last 11 move
        // to the front and the 5 follow them.
        const int keep = std::min<int>(m_tailSize, kTailBytes - int(passed));
        std::memmove(m_tail, m_tail + m_tailSize - keep, size_t(keep));
        std::memcpy(m_tail + keep, data, size_t(passed));
        m_tailSize = keep + int(passed);
    }

    QIODevice* m_source;
    qint64 m_run = 0;
    bool m_inMarkup = false;
    bool m_cutting = false;
    bool m_ended = false;
    bool m_overflowed = false;
    char m_tail[kTailBytes] = {};
    int m_tailSize = 0;
};

// One XMLTV document into a builder.
class Reader {
public:
    Reader(QIODevice* device, ProgrammeGuideBuilder& builder, const std::atomic<bool>* cancel)
        : m_xml(device), m_builder(builder), m_cancel(cancel)
    {
        // Prefixes are left unresolved, so an undeclared one does not end the document in error.
        m_xml.setNamespaceProcessing(false);
        m_xml.setEntityExpansionLimit(XmltvReader::kMaxEntityChars);
    }

    // false: stopped early (cancelled, or the document ended in error)
    bool run(XmltvReadResult& result)
    {
        // atEnd() also turns true on a parse error, so this loop and those in the handlers stop
        // there; hasError() then tells the two apart.
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = m_xml.name();
            if (name == u"programme") {
                // Polled once per programme element. Relaxed order is enough, as the flag
                // announces no other data.
                if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                    m_cancelled = true;
                    return false;
                }
                if (readProgramme())
                    ++result.programmes;
            } else if (name == u"channel") {
                if (readChannel())
                    ++result.channels;
            }
        }
        return !m_xml.hasError();
    }

    bool cancelled() const { return m_cancelled; }
    const QXmlStreamReader& xml() const { return m_xml; }

private:
    // The text inside the current element (and inside elements within it), its first
    // kMaxTextChars characters only; the element is read to its end.
    void readText(QString& out)
    {
        // Truncating keeps the allocated buffer, so later texts can reuse it.
        out.truncate(0);
        int depth = 1;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters: {
                // Once the room is used up the tokens are still consumed, so the parser ends on
                // the matching end tag. Text of nested elements is joined: "a<b>c</b>d" gives
                // "acd".
                const qsizetype room = XmltvReader::kMaxTextChars - out.size();
                if (room > 0) {
                    const QStringView text = m_xml.text();
                    out.append(text.first(std::min(room, text.size())));
                }
                break;
            }
            case QXmlStreamReader::StartElement: ++depth; break;
            case QXmlStreamReader::EndElement:
                if (--depth == 0)
                    return;
                break;
            default: break;
            }
        }
    }

    static QStringView trimmed(const QString& text) { return QStringView(text).trimmed(); }

    bool readProgramme()
    {
        // Taken before the next readNext(), as the attributes belong to the current start element
        // only.
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const qint64 start = XmltvReader::parseTime(attributes.value(QLatin1String("start")));
        const qint64 stop = XmltvReader::parseTime(attributes.value(QLatin1String("stop")));
        m_channel.truncate(0);
        m_channel.append(attributes.value(QLatin1String("channel")).trimmed());
        bool title = false, subTitle = false, description = false, category = false, episode = false,
             episodeOnScreen = false, icon = false;
        m_title.truncate(0);
        m_subTitle.truncate(0);
        m_description.truncate(0);
        m_category.truncate(0);
        m_episode.truncate(0);
        m_icon.truncate(0);
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            // Each branch below consumes its child through the end tag, so an end element seen
            // here is the programme's own.
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = m_xml.name();
            if (name == u"title" && !title) {
                readText(m_title);
                title = true;
            } else if (name == u"sub-title" && !subTitle) {
                readText(m_subTitle);
                subTitle = true;
            } else if (name == u"desc" && !description) {
                readText(m_description);
                description = true;
            } else if (name == u"category" && !category) {
                readText(m_category);
                category = true;
            } else if (name == u"episode-num" && !episodeOnScreen) {
                const bool onScreen = m_xml.attributes().value(QLatin1String("system")) == u"onscreen";
                // The first number is held until an "onscreen" one replaces it; readText() empties
                // the buffer first. After "0.1." and then an onscreen "S01E02", the latter stays
                // and further ones are skipped.
                if (!episode || onScreen) {
                    readText(m_episode);
                    episode = true;
                    episodeOnScreen = onScreen;
                } else {
                    m_xml.skipCurrentElement();
                }
            } else if (name == u"icon" && !icon) {
                m_icon.append(m_xml.attributes().value(QLatin1String("src")).trimmed());
                icon = true;
                m_xml.skipCurrentElement();
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_xml.hasError())
            return false; // cut inside: not a programme
        if (start >= 0 && !m_channel.isEmpty())
            m_builder.addProgramme(m_channel, start, stop,
                                   ProgrammeGuideBuilder::ProgrammeText{trimmed(m_title), trimmed(m_subTitle),
                                                                        trimmed(m_description), trimmed(m_category),
                                                                        trimmed(m_episode), trimmed(m_icon)});
        // True means the element was read whole, so it is counted even when a bad start time or an
        // empty channel id kept it from the builder.
        return true;
    }

    bool readChannel()
    {
        const QString id = m_xml.attributes().value(QLatin1String("id")).trimmed().toString();
        QStringList names;
        QString icon;
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = m_xml.name();
            if (name == u"display-name") {
                // m_title serves as scratch space here; readProgramme() empties it before its own
                // use.
                readText(m_title);
                const QStringView text = trimmed(m_title);
                if (!text.isEmpty() && names.size() < 64)
                    names.append(text.toString());
            } else if (name == u"icon" && icon.isEmpty()) {
                icon = m_xml.attributes().value(QLatin1String("src")).trimmed().toString();
                m_xml.skipCurrentElement();
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_xml.hasError())
            return false;
        if (!id.isEmpty())
            m_builder.addChannel(id, names, icon);
        return true;
    }

    QXmlStreamReader m_xml;
    ProgrammeGuideBuilder& m_builder;
    const std::atomic<bool>* m_cancel;
    bool m_cancelled = false;
    // buffers kept from one programme to the next
    QString m_channel, m_title, m_subTitle, m_description, m_category, m_episode, m_icon;
};

} // namespace

XmltvReadResult XmltvReader::read(QIODevice* source, ProgrammeGuideBuilder& builder, const std::atomic<bool>* cancel)
{
    XmltvReadResult result;
    if (!source || !source->isReadable()) {
        result.error = QStringLiteral("line 0, column 0: the guide cannot be read");
        return result;
    }
    // Declared before the limiter and the reader, which hold plain pointers down the chain, so it
    // is destroyed after them.
    std::optional<InflatingDevice> inflater;
    QIODevice* device = source;
    if (InflatingDevice::isGzip(source)) {
        inflater.emplace(source);
        if (!inflater->open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("line 0, column 0: ") + inflater->errorString();
            return result;
        }
        device = &*inflater;
    }
    TextRunLimiter limited(device);
    Reader reader(&limited, builder, cancel);
    const bool ended = reader.run(result);
    if (reader.cancelled()) {
        result.error = QStringLiteral("cancelled");
        return result;
    }
    const QXmlStreamReader& xml = reader.xml();
    const auto at = [&xml](const QString& what) {
        return QStringLiteral("line %1, column %2: %3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(what);
    };
    // The order matters: a failed inflater or an overflow also cuts the document short, and the
    // parser's complaint about that would hide the cause.
    if (inflater && inflater->hasFailed())
        result.error = at(inflater->errorString());
    else if (limited.overflowed())
        result.error = at(QStringLiteral("markup longer than %1 bytes").arg(TextRunLimiter::kMaxMarkupRunBytes));
    else if (!ended)
        result.error = at(xml.errorString());
    result.complete = result.error.isEmpty();
    return result;
}

qint64 XmltvReader::parseTime(QStringView text)
{
    text = text.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && digit(text[digits]) >= 0)
        ++digits;
    // Digits are counted before the fields are read, so number() cannot fail on them. Either
    // minutes or seconds must end the run; a date alone is refused.
    if (digits != 12 && digits != 14)
        return -1;
    const int year = number(text, 0, 4);
    const int month = number(text, 4, 2);
    const int day = number(text, 6, 2);
    const int hour = number(text, 8, 2);
    const int minute = number(text, 10, 2);
    const int second = digits == 14 ? number(text, 12, 2) : 0;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60)
        return -1;
    if (day > monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0))
        return -1;
    qint64 offset = 0;
    QStringView rest = text.sliced(digits).trimmed();
    if (rest == u"Z" || rest == u"UTC" || rest == u"GMT") {
        rest = {};
    } else if (!rest.isEmpty()) {
        const QChar sign = rest[0];
        if (sign != u'+' && sign != u'-')
            return -1;
        rest = rest.sliced(1);
        int hours = -1, minutes = -1;
        if (rest.size() == 4) {
            hours = number(rest, 0, 2);
            minutes = number(rest, 2, 2);
        } else if (rest.size() == 5 && rest[2] == u':') {
            hours = number(rest, 0, 2);
            minutes = number(rest, 3, 2);
        }
        // An offset of another shape, such as "+02", leaves both at -1 and the whole time is
        // refused rather than taken as UTC.
        if (hours < 0 || minutes < 0 || hours > 14 || minutes > 59)
            return -1;
        offset = (hours * 3600 + minutes * 60) * (sign == u'-' ? -1 : 1);
    }
    // The offset is subtracted because local time runs ahead of UTC when it is positive: 18:30 at
    // +0200 is 18:30 - 7200 s = 16:30 UTC.
    const qint64 utc = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second
                       - offset;
    // Times before 1970 give -1 too, since callers take a negative value as no time.
    return utc < 0 ? -1 : utc;
}
