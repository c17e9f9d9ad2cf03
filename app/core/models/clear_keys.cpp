/*
 * Reads Clear Key pairs out of free text and brings both halves to lower-case hex. The text is cut
 * at separators, each piece is split at its single colon, and each half is tried as hex first and
 * as base64url second. Because ids are compared only after this conversion, the same id in two
 * spellings counts as one.
 */
#include "models/clear_keys.h"

#include <QByteArray>

#include <optional>

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool isBase64UrlDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

// One 16-byte value in lower-case hex, or nothing when `text` is neither form.
std::optional<QString> sixteenBytes(QStringView text)
{
    // hex: 32 digits, dashes anywhere (the UUID form)
    QString hex;
    hex.reserve(32);
    // Turns false at the first character that cannot belong to the hex form, a 33rd digit
    // included. 22 hex digits pass the loop but fail the length test below, and so go on to the
    // base64url form.
    bool allHex = true;
    for (QChar c : text) {
        if (c == u'-')
            continue;
        if (!isHexDigit(c) || hex.size() == 32) {
            allHex = false;
            break;
        }
        hex += c.toLower();
    }
    if (allHex && hex.size() == 32)
        return hex;

    // base64url: 22 characters for 16 bytes, then at most the two padding characters
    QStringView digits = text;
    // Stops at 22 characters, so only surplus padding is cut; the length test on the whole text
    // then allows two at most.
    while (digits.endsWith(u'=') && digits.size() > 22)
        digits.chop(1);
    if (digits.size() != 22 || text.size() > 24)
        return std::nullopt;
    for (QChar c : digits)
        if (!isBase64UrlDigit(c))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromBase64(digits.toLatin1(), QByteArray::Base64UrlEncoding
                                                                           | QByteArray::AbortOnBase64DecodingErrors);
    if (bytes.size() != 16)
        return std::nullopt;
    return QString::fromLatin1(bytes.toHex());
}

bool isSeparator(QChar c)
{
    return c == u',' || c == u';' || c.isSpace();
}

} // namespace

namespace ClearKeys {

QList<Pair> parse(QStringView text)
{
    QList<Pair> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && isSeparator(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !isSeparator(text[i]))
            ++i;
        const QStringView piece = text.sliced(start, i - start);
        // Happens when the text ends in separators: both loops above have run to its end.
        if (piece.isEmpty())
            continue;
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0 || piece.indexOf(u':', colon + 1) >= 0)
            continue; // not one pair
        const std::optional<QString> kid = sixteenBytes(piece.first(colon));
        const std::optional<QString> key = sixteenBytes(piece.sliced(colon + 1));
        if (!kid || !key)
            continue;
        bool known = false;
        for (Pair& pair : pairs) {
            // A repeated id takes the later key but keeps its first position.
            if (pair.kid == *kid) {
                pair.key = *key;
                known = true;
                break;
            }
        }
        if (!known)
            pairs.append(Pair{*kid, *key});
    }
    return pairs;
}

QString normalised(QStringView text)
{
    QString out;
    // The output uses only the comma and colon that parse understands, so normalising it again
    // gives the same text.
    for (const Pair& pair : parse(text)) {
        if (!out.isEmpty())
            out += u',';
        out += pair.kid + u':' + pair.key;
    }
    return out;
}

} // namespace ClearKeys
