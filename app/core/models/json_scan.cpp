/*
 * Checks JSON text and hands out its members or elements as views into that text, building only
 * the keys or texts asked for. One position moves forward: the forEach methods find the opening
 * bracket, walkContainer goes over what is inside, and skipValue passes each value, calling
 * walkContainer again, without a visitor, for nested ones. A failure returns false up the chain
 * and leaves the position where it stopped, so a walk cannot be resumed after one. The views are
 * usable only while the text they point into exists.
 */
#include "models/json_scan.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence starting at p (at least 2 bytes: p[0] >= 0x80), or 0.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    int length = 0;
    unsigned int codePoint = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF are continuation bytes, so
    // none of them starts a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        codePoint = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        codePoint = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        codePoint = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign, with length 3.
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    // overlong forms, surrogates and code points past U+10FFFF are not UTF-8
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF
        || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// The code unit of a "\uXXXX" escape at p, or -1.
int escapedUnit(const char* p, const char* end)
{
    // The -1 lies below 0xDC00, so the caller's range test for a low surrogate refuses a failed
    // read as well.
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
        return -1;
    int value = 0;
    for (int i = 2; i < 6; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

} // namespace

void JsonScan::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
        ++m_p;
}

bool JsonScan::atEnd()
{
    skipSpace();
    return m_p == m_end;
}

// With `decoded` null the string is only checked. On success the position is just past the closing
// quote; on failure `decoded` may hold part of the text.
bool JsonScan::skipString(QString* decoded)
{
    if (m_p >= m_end || *m_p != '"')
        return false;
    ++m_p;
    const char* run = m_p; // start of the current run of plain characters
    // A run is copied in one piece when an escape or the closing quote ends it. Multi-byte
    // characters stay inside a run, so fromUtf8 is not given half of one.
    auto flush = [&](const char* upTo) {
        if (decoded && upTo > run)
            decoded->append(QString::fromUtf8(run, upTo - run));
    };
    while (m_p < m_end) {
        // char may be signed, which would make bytes from 0x80 up negative and have them refused
        // as control characters.
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            flush(m_p);
            ++m_p;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c == '\\') {
            flush(m_p);
            if (m_end - m_p < 2)
                return false;
            const char e = m_p[1];
            m_p += 2;
            char16_t unit = 0;
            switch (e) {
            case '"': unit = u'"'; break;
            case '\\': unit = u'\\'; break;
            case '/': unit = u'/'; break;
            case 'b': unit = u'\b'; break;
            case 'f': unit = u'\f'; break;
            case 'n': unit = u'\n'; break;
            case 'r': unit = u'\r'; break;
            case 't': unit = u'\t'; break;
            case 'u': {
                if (m_end - m_p < 4)
                    return false;
                int value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(m_p[i]);
                    if (h < 0)
                        return false;
                    value = value * 16 + h;
                }
                m_p += 4;
                // a surrogate pair written as two escapes (as many writers escape everything
                // outside ASCII) is one character; a lone surrogate is left to a full parser
                // (how it treats one is its own)
                if (value >= 0xDC00 && value <= 0xDFFF)
                    return false;
                if (value >= 0xD800 && value <= 0xDBFF) {
                    const int low = escapedUnit(m_p, m_end);
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    m_p += 6;
                    if (decoded) {
                        decoded->append(QChar(char16_t(value)));
                        decoded->append(QChar(char16_t(low)));
                    }
                    run = m_p;
                    // Both units are already appended, so the single append after the switch must
                    // be passed over.
                    continue;
                }
                unit = char16_t(value);
                break;
            }
            default: return false;
            }
            if (decoded)
                decoded->append(QChar(unit));
            run = m_p;
            continue;
        }
        if (c >= 0x80) {
            const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                                                  reinterpret_cast<const unsigned char*>(m_end));
            if (length == 0)
                return false;
            m_p += length;
            continue;
        }
        ++m_p;
    }
    return false;
}

bool JsonScan::skipNumber()
{
    const char* start = m_p;
    if (m_p < m_end && *m_p == '-')
        ++m_p;
    if (m_p >= m_end)
        return false;
    // A leading zero stands alone: of 01 only the 0 is consumed, and walkContainer then refuses
    // the 1, which is neither a comma nor a closing bracket.
    if (*m_p == '0') {
        ++m_p;
    } else if (isDigit(*m_p)) {
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    } else {
        return false;
    }
    if (m_p < m_end && *m_p == '.') {
        ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            return false;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            return false;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
    }
    // a number a double cannot hold (past its range either way) is left to a full parser
    double value = 0;
    // 1e999 follows the grammar but gives an out of range error here, so it is refused.
    const auto [end, error] = std::from_chars(start, m_p, value);
    return error == std::errc() && end == m_p;
}

bool JsonScan::skipLiteral(const char* word, int length)
{
    // The length is tested first so that memcmp does not read past the end of the text.
    if (m_end - m_p < length || std::memcmp(m_p, word, size_t(length)) != 0)
        return false;
    m_p += length;
    return true;
}

// The position must be at the opening bracket. False covers both invalid text and a visitor that
// stopped the walk; a caller that needs to tell them apart must keep its own flag.
bool JsonScan::walkContainer(int depth, const Visitor* visit)
{
    const bool object = *m_p == '{';
    const char close = object ? '}' : ']';
    ++m_p; // the opening bracket
    skipSpace();
    if (m_p < m_end && *m_p == close) {
        ++m_p;
        return true;
    }
    while (true) {
        QString key;
        const char* keyStart = nullptr;
        const char* keyEnd = nullptr;
        if (object) {
            keyStart = m_p;
            // Keys are decoded only for forEachMember; raw walks and nested containers, which have
            // no visitor, just check them.
            if (!skipString(visit && !m_rawKeys ? &key : nullptr))
                return false;
            keyEnd = m_p;
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
        }
        const char* start = m_p;
        if (!skipValue(depth))
            return false;
        // The key "url" spans 5 bytes with its quotes: starting one byte in and taking 5 - 2
        // leaves url.
        if (visit && object && m_rawKeys)
            *m_rawKeys = QByteArrayView(keyStart + 1, keyEnd - keyStart - 2);
        // The value is checked to its end before the visitor sees it, but the rest of the
        // container is not. Unless the text was checked before, what a visitor collects counts
        // only once the walk returns true.
        if (visit && !(*visit)(object ? &key : nullptr, QByteArrayView(start, m_p - start)))
            return false;
        if (m_progress)
            (*m_progress)(m_p);
        skipSpace();
        if (m_p >= m_end)
            return false;
        if (*m_p == ',') {
            ++m_p;
            // A comma must be followed by another member or element: in [1,] skipValue meets the
            // bracket and skipNumber refuses it.
            skipSpace();
            continue;
        }
        if (*m_p == close) {
            ++m_p;
            return true;
        }
        return false;
    }
}

// `depth` counts the containers open around the value. The limit bounds the recursion between this
// method and walkContainer, and so the stack it uses.
bool JsonScan::skipValue(int depth)
{
    if (m_p >= m_end || depth > maxDepth)
        return false;
    switch (*m_p) {
    case '{':
    case '[': return walkContainer(depth + 1, nullptr);
    case '"': return skipString(nullptr);
    case 't': return skipLiteral("true", 4);
    case 'f': return skipLiteral("false", 5);
    case 'n': return skipLiteral("null", 4);
    default: return skipNumber();
    }
}

bool JsonScan::forEachMember(const std::function<bool(const QString& key, QByteArrayView value)>& visit)
{
    skipSpace();
    if (m_p >= m_end || *m_p != '{')
        return false;
    const Visitor member = [&visit](const QString* key, QByteArrayView value) { return visit(*key, value); };
    return walkContainer(1, &member);
}

bool JsonScan::forEachElement(const std::function<bool(QByteArrayView value)>& visit)
{
    skipSpace();
    if (m_p >= m_end || *m_p != '[')
        return false;
    const Visitor element = [&visit](const QString*, QByteArrayView value) { return visit(value); };
    return walkContainer(1, &element);
}

bool JsonScan::forEachRawMember(const std::function<bool(QByteArrayView key, QByteArrayView value)>& visit)
{
    skipSpace();
    if (m_p >= m_end || *m_p != '{')
        return false;
    QByteArrayView key;
    // walkContainer writes each key here just before the visit, so the visitor reads the current
    // one.
    m_rawKeys = &key;
    const Visitor member = [&visit, &key](const QString*, QByteArrayView value) { return visit(key, value); };
    const bool ok = walkContainer(1, &member);
    // The pointer leads to a local variable, and while it is set forEachMember would get empty
    // keys.
    m_rawKeys = nullptr;
    return ok;
}

bool JsonScan::keyIs(QByteArrayView rawKey, QLatin1String name)
{
    // Without escapes the bytes are compared directly, which suits ASCII names, as these are the
    // same in Latin-1 and UTF-8.
    if (!rawKey.contains('\\'))
        return rawKey == QByteArrayView(name.data(), name.size());
    return decodeString(QByteArrayView(rawKey.data() - 1, rawKey.size() + 2)) == name;
}

QString JsonScan::decodeString(QByteArrayView value)
{
    const QByteArrayView inner = value.sliced(1, value.size() - 2);
    if (!inner.contains('\\')) {
        // one allocation of the exact size
        for (char c : inner) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return QString::fromUtf8(inner);
        }
        return QString::fromLatin1(inner);
    }
    QString decoded;
    JsonScan scan(value);
    scan.skipString(&decoded);
    decoded.squeeze(); // built piece by piece: give back what the growth left over
    return decoded;
}
