// The update check: the request to the update server, reading its answer and comparing
// versions. The download and install steps are in app_update_service_download.cpp.
#include "services/app_update_service.h"

#include "base/error.h"
#include "platform/app_version.h"
#include "platform/log.h"
#include "platform/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

#ifndef VELDO_DEFAULT_UPDATE_BASE
// Applies when the build defines no base; a non-blank updateServerBase setting goes before either.
#define VELDO_DEFAULT_UPDATE_BASE ""
#endif

namespace {

const QString kLog = QStringLiteral("[AppUpdate] ");

// A double as the answer's readers print it: the shortest text that reads back as the same
// number, in decimal form from 1e-6 up to 1e21 (with ".0" when it is whole), otherwise as
// "1e+21" or "1.5e-7".
QString doubleText(double d)
{
    // Minus zero compares equal to zero, so only the sign bit tells the two apart.
    if (d == 0)
        return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    if (!std::isfinite(d))
        return std::isnan(d) ? QStringLiteral("NaN") : d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // "-d.ddde+XX": the digits and the decimal exponent of the shortest form
    const QString e = QString::number(d, 'e', QLocale::FloatingPointShortest);
    const bool negative = e.startsWith(QLatin1Char('-'));
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    // For 1234.5 the shortest form is "1.2345e+03": the digits are "12345", the exponent 3, k is 5
    // and n is 4.
    const int k = int(digits.size());
    const int n = exponent + 1; // the value is 0.<digits> x 10^n
    QString out;
    if (k <= n && n <= 21) {
        // All digits stand before the point: 1500 has digits "15" and n = 4, so two zeros are
        // added, giving "1500.0".
        out = digits + QString(n - k, QLatin1Char('0')) + QStringLiteral(".0");
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: "12345" with n = 4 gives "1234.5".
        out = digits.left(n) + QLatin1Char('.') + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        // The value is below 1: 0.00015 has digits "15" and n = -3, so three zeros follow the
        // point.
        out = QStringLiteral("0.") + QString(-n, QLatin1Char('0')) + digits;
    } else {
        // Scientific form has one digit before the point, so its exponent is one less than n.
        const int shown = n - 1;
        out = digits.left(1) + (k > 1 ? QLatin1Char('.') + digits.mid(1) : QString()) + QLatin1Char('e')
              + (shown < 0 ? QLatin1Char('-') : QLatin1Char('+')) + QString::number(std::abs(shown));
    }
    return negative ? QLatin1Char('-') + out : out;
}

// The text form of a JSON value: texts without quotes, null for an absent value, whole
// numbers without a fraction, lists as [a, b] and objects as {key: value}.
QString textForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Integers held as 64-bit values are printed from the integer, since a double cannot hold
        // every whole number above 2^53 exactly.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        return doubleText(value.toDouble());
    }
    case QJsonValue::String: return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& item : value.toArray())
            parts << textForm(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject o = value.toObject();
        // QJsonObject walks its keys in sorted order, not in the order received; ReadableJson
        // below reads the raw text to keep that order.
        for (auto it = o.begin(); it != o.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + textForm(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return QString();
}

// The readable form of a JSON document that has already been checked, with the keys of
// each object in the order the document gives them (a repeated key keeps its first place
// and its last value).
class ReadableJson {
public:
    explicit ReadableJson(const QByteArray& utf8) : m_s(utf8) {}
    // Good for one call per reader, as the position is not put back to the start.
    QString text()
    {
        _space();
        return _value();
    }

private:
    // A reference, not a copy: the bytes must outlive the reader, as the local `text` in
    // checkForUpdate() does.
    const QByteArray& m_s;
    // The next unread byte. Each value reader starts on the first byte of its item and leaves this
    // just past the last one, which lets them call one another.
    qsizetype m_i = 0;

    // Past the end this gives a zero byte, which matches no bracket, quote or comma, so the
    // callers need no bounds check of their own.
    char _peek() const { return m_i < m_s.size() ? m_s.at(m_i) : '\0'; }
    void _space()
    {
        while (m_i < m_s.size()
               && (m_s.at(m_i) == ' ' || m_s.at(m_i) == '\t' || m_s.at(m_i) == '\n' || m_s.at(m_i) == '\r'))
            ++m_i;
    }
    QString _value()
    {
        switch (_peek()) {
        case '{': return _object();
        case '[': return _array();
        case '"': return _string();
        // The words are skipped by length without being compared. That relies on the text having
        // passed QJsonDocument::fromJson() first.
        case 't': m_i += 4; return QStringLiteral("true");
        case 'f': m_i += 5; return QStringLiteral("false");
        case 'n': m_i += 4; return QStringLiteral("null");
        default: return _number();
        }
    }
    QString _object()
    {
        ++m_i; // {
        QList<std::pair<QString, QString>> entries;
        _space();
        while (m_i < m_s.size() && _peek() != '}') {
            const QString key = _string();
            _space();
            ++m_i; // :
            _space();
            const QString value = _value();
            // A linear search, so that {"a":1,"b":2,"a":3} comes out as {a: 3, b: 2}: the repeated
            // key updates its entry in place.
            auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
            if (same != entries.end())
                same->second = value;
            else
                entries.append({key, value});
            _space();
            if (_peek() == ',') {
                ++m_i;
                _space();
            }
        }
        ++m_i; // }
        QStringList parts;
        for (const auto& [key, value] : entries)
            parts << key + QStringLiteral(": ") + value;
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    QString _array()
    {
        ++m_i; // [
        QStringList parts;
        _space();
        while (m_i < m_s.size() && _peek() != ']') {
            parts << _value();
            _space();
            if (_peek() == ',') {
                ++m_i;
                _space();
            }
        }
        ++m_i; // ]
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    QString _string()
    {
        ++m_i; // "
        QString out;
        qsizetype runStart = m_i;
        // Scanning single bytes is enough to find a quote or backslash: in UTF-8 every byte of a
        // multi-byte character is 0x80 or above.
        while (m_i < m_s.size() && m_s.at(m_i) != '"') {
            if (m_s.at(m_i) != '\\') {
                ++m_i;
                continue;
            }
            // The stretch before the escape is decoded in one piece, so no multi-byte character is
            // split between two calls.
            out += QString::fromUtf8(m_s.mid(runStart, m_i - runStart));
            const char c = m_i + 1 < m_s.size() ? m_s.at(m_i + 1) : '\0';
            // Steps over the backslash and the character after it together, so an escaped quote
            // does not end the loop.
            m_i += 2;
            switch (c) {
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u':
                // Each escape is one UTF-16 unit. A character beyond the 16-bit range comes as two
                // escapes in a row, and the two appended units form its surrogate pair.
                out += QChar(char16_t(m_s.mid(m_i, 4).toUShort(nullptr, 16)));
                m_i += 4;
                break;
            default: out += QLatin1Char(c); break; // " \ /
            }
            runStart = m_i;
        }
        out += QString::fromUtf8(m_s.mid(runStart, m_i - runStart));
        ++m_i; // "
        return out;
    }
    QString _number()
    {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && QByteArrayView("+-0123456789.eE").contains(m_s.at(m_i)))
            ++m_i;
        const QByteArray literal = m_s.mid(start, m_i - start);
        bool whole = false;
        if (!literal.contains('.') && !literal.contains('e') && !literal.contains('E')) {
            // Fails for a whole number outside 64 bits, which then goes through double:
            // 9223372036854775808 is printed as "9223372036854776000.0". A literal such as 1e3
            // skips this step and gives "1000.0".
            const qint64 n = literal.toLongLong(&whole);
            if (whole)
                return QString::number(n);
        }
        return doubleText(literal.toDouble());
    }
};

// The media type (lower case) and charset (empty when none) of a Content-Type value.
std::pair<QString, QString> contentType(const QByteArray& header)
{
    // For `Text/HTML; Charset="UTF-8"` the result is "text/html" and "UTF-8": parameter names
    // match in any case, surrounding quotes are removed, and the charset keeps its case for error
    // messages. If the parameter is repeated, the last one counts.
    const QList<QByteArray> parts = header.split(';');
    const QString media = QString::fromLatin1(parts.value(0).trimmed()).toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().toLower() == "charset") {
            QByteArray value = part.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            charset = QString::fromLatin1(value).trimmed();
        }
    }
    return {media, charset};
}

} // namespace

// Returns the one shared object by mutable reference, so a change made through it applies to later
// checks in the same process; checkForUpdate() reads its limit anew each time.
AppUpdateService::Limits& AppUpdateService::_limits()
{
    static Limits limits;
    return limits;
}

QString AppUpdateService::localVersion()
{
    return QString::fromLatin1(kAppVersion);
}

QString AppUpdateService::storeAppId()
{
    const QString id = Settings::get().storeAppId.trimmed();
    return id.isEmpty() ? QStringLiteral("19") : id;
}

QString AppUpdateService::storeBaseUrl()
{
    QString base = Settings::get().updateServerBase.trimmed();
    if (base.isEmpty())
        base = QStringLiteral(VELDO_DEFAULT_UPDATE_BASE).trimmed();
    // The ending slash marks the last path segment as a folder to be extended; _requestUrl()
    // checks again after dropping the query, since the slash added here may have landed in that
    // query or fragment.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QList<HttpHeader> AppUpdateService::_requestHeaders(const QString& localVersion)
{
    return {{"Accept", "application/json"},
            {"X-App-Platform", platformName().toUtf8()},
            {"X-App-Package", packageName().toUtf8()},
            {"X-App-Version", localVersion.toUtf8()}};
}

QUrl AppUpdateService::_requestUrl()
{
    // the base's own query and fragment are dropped; its path goes on with "api/app-update"
    QUrl url(storeBaseUrl());
    url.setQuery(QString());
    url.setFragment(QString());
    // The path is read in encoded form and set back in TolerantMode, which understands percent
    // escapes. The default mode of setPath() would take "%20" as plain text and encode its percent
    // sign again.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/app-update"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platformName());
    query.addQueryItem(QStringLiteral("id"), storeAppId());
    query.addQueryItem(QStringLiteral("package_name"), packageName());
    url.setQuery(query);
    return url;
}

QString AppUpdateService::_bodyText(const HttpResponse& response)
{
    // The charset named by the server decides. Without one, JSON is read as UTF-8 and other text
    // as Latin-1, which gives every byte a character and so cannot fail.
    const auto [media, charset] = contentType(response.header("Content-Type"));
    const bool json = media == QLatin1String("application/json") || media.endsWith(QLatin1String("+json"));
    const QString name = charset.toLower();
    if (name.isEmpty() && !json)
        return QString::fromLatin1(response.body);
    // ASCII is a subset of Latin-1, so this needs no decoder; a stray byte above 127 becomes a
    // character instead of an error.
    if (name == QLatin1String("us-ascii") || name == QLatin1String("ascii"))
        return QString::fromLatin1(response.body);
    QStringDecoder decoder(name.isEmpty() ? "utf-8" : name.toLatin1().constData());
    if (!decoder.isValid())
        throw FormatError(QStringLiteral("Unsupported encoding \"%1\"").arg(charset));
    const QString text = decoder.decode(response.body);
    // The decoder replaces bad bytes and goes on, so its error flag must be tested after decoding
    // to refuse a damaged answer.
    if (decoder.hasError())
        throw FormatError(
            QStringLiteral("The answer is not valid %1 text").arg(name.isEmpty() ? QStringLiteral("utf-8") : charset));
    return text;
}

// An up-to-date program, a refused answer and an exception caught here all come back as nothing;
// only the log tells them apart. The locals live in the coroutine's frame, so `local` and `url`
// remain usable after the wait.
QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkForUpdate()
{
    try {
        const QString local = localVersion();
        const QUrl url = _requestUrl();
        logLine(kLog
                + QStringLiteral("Checking update for %1 (ID: %2) at: %3")
                      .arg(platformName(), storeAppId(), url.toString()));
        logLine(kLog + QStringLiteral("Local version: ") + local);
        logLine(kLog + QStringLiteral("Expected Package: ") + packageName());

        HttpOptions options;
        options.headers = _requestHeaders(local);
        options.totalTimeoutMs = _limits().checkMs;
        options.stallTimeoutMs = 0; // the whole-request limit covers it
        // At most 1 MiB of answer is accepted, as the body is held in memory and then decoded and
        // parsed whole.
        options.maxBodyBytes = 1024 * 1024;
        QCoro::Task<HttpResponse> request = httpGet(url, options);
        const HttpResponse response = co_await request;

        logLine(kLog + QStringLiteral("Status: ") + QString::number(response.status));
        if (response.status != 200) {
            // Decoding the error body can throw as well; the catch below then logs that and
            // returns the same empty result.
            logLine(kLog + QStringLiteral("Error Body: ") + _bodyText(response));
            co_return std::nullopt;
        }
        // The JSON parser expects UTF-8, so an answer in another charset is decoded first and
        // encoded again. Error offsets therefore count bytes of this text, not of the body
        // received.
        const QByteArray text = _bodyText(response).toUtf8();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError) {
            // a lone value (a number, a text) is JSON too, only not an object
            QJsonParseError wrappedError{};
            // The body 42 becomes [42], a list of one, and is reported as not an object. An empty
            // body gives no item and "1,2" gives two, so both count as malformed. The exception
            // carries the first error, because the added bracket shifts positions by one.
            const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &wrappedError);
            if (wrappedError.error != QJsonParseError::NoError || wrapped.array().size() != 1)
                throw FormatError(QStringLiteral("%1 (at character %2)").arg(error.errorString()).arg(error.offset));
            logLine(kLog + QStringLiteral("Received JSON: ") + ReadableJson(text).text());
            logLine(kLog + QStringLiteral("JSON root is not an object"));
            co_return std::nullopt;
        }
        logLine(kLog + QStringLiteral("Received JSON: ") + ReadableJson(text).text());
        if (!document.isObject()) {
            logLine(kLog + QStringLiteral("JSON root is not an object"));
            co_return std::nullopt;
        }
        // Flattening must come first: _parseUpdate() looks only at top-level keys and would miss a
        // version or address nested under "data".
        co_return _parseUpdate(_flattenResponseMap(document.object()), local);
    } catch (const std::exception& e) {
        logLine(kLog + QStringLiteral("Failed with error: ") + errorText(e));
        logLine(errorStackTrace(e));
        co_return std::nullopt;
    }
}

// Lifts the fields of a "data" object to the top level. The outer fields are inserted second and
// so win: {"version":"1.0","data":{"version":"2.0","url":"u"}} gives version "1.0" and url "u".
// The "data" entry itself stays in the result.
QJsonObject AppUpdateService::_flattenResponseMap(const QJsonObject& map)
{
    QJsonObject merged;
    const QJsonValue data = map.value(QStringLiteral("data"));
    if (data.isObject()) {
        const QJsonObject inner = data.toObject();
        for (auto it = inner.begin(); it != inner.end(); ++it)
            merged.insert(it.key(), it.value());
    }
    for (auto it = map.begin(); it != map.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// Accepts true, the number 1, and the texts "true", "1" and "yes" in any case with spaces around
// them. Other values, such as 2, null or an absent key, are false.
bool AppUpdateService::_jsonTruthyOk(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1.0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
    }
    return false;
}

bool AppUpdateService::_isAllowedDownloadUrl(const QString& text)
{
    // StrictMode rejects a malformed address where the default mode would try to repair it. Only
    // the form is checked here; nothing is contacted.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // The host is tested separately, because having a scheme and a path does not imply having one.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<QString> AppUpdateService::_downloadUrlFromJson(const QJsonObject& map)
{
    // The order is the precedence. A null, blank or refused entry does not end the search: with an
    // ftp address in "download_url" and an https one in "url", the latter is returned.
    for (const char* key : {"download_url", "apk_url", "exe_url", "installer_url", "msix_url", "url"}) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        const QString text = textForm(value).trimmed();
        if (!text.isEmpty() && _isAllowedDownloadUrl(text))
            return text;
    }
    return std::nullopt;
}

// "latest_version" is read only when "version" is absent or null; a blank "version" does not fall
// back to it. A numeric version is accepted through its text form, so 3 becomes "3".
QString AppUpdateService::_offeredVersion(const QJsonObject& map)
{
    QJsonValue value = map.value(QStringLiteral("version"));
    if (value.isUndefined() || value.isNull())
        value = map.value(QStringLiteral("latest_version"));
    if (value.isUndefined() || value.isNull())
        return QString();
    return textForm(value).trimmed();
}

// One of three signs is enough: a true "ok", a true "success", or a version together with a usable
// address. An answer with both of those therefore passes whatever its flags say.
bool AppUpdateService::_responseIndicatesSuccess(const QJsonObject& map)
{
    return _jsonTruthyOk(map.value(QStringLiteral("ok"))) || _jsonTruthyOk(map.value(QStringLiteral("success")))
           || (!_offeredVersion(map).isEmpty() && _downloadUrlFromJson(map).has_value());
}

std::optional<AppUpdateInfo> AppUpdateService::_parseUpdate(const QJsonObject& map, const QString& localVersion)
{
    if (!_responseIndicatesSuccess(map)) {
        logLine(kLog
                + QStringLiteral("not successful (ok=%1 success=%2): %3")
                      .arg(textForm(map.value(QStringLiteral("ok"))), textForm(map.value(QStringLiteral("success"))),
                           textForm(map.value(QStringLiteral("message")))));
        return std::nullopt;
    }
    // A success flag alone promises neither a version nor an address, so both are still checked
    // below.
    const QString offered = _offeredVersion(map);
    if (offered.isEmpty()) {
        logLine(kLog + QStringLiteral("missing version in JSON"));
        return std::nullopt;
    }
    logLine(kLog + QStringLiteral("Comparing Server Version: %1 with Local Version: %2").arg(offered, localVersion));
    // An equal or older version is no update. This comes before the address check, so an
    // up-to-date answer without an address is logged as up to date.
    if (compareSemver(offered, localVersion) <= 0) {
        logLine(kLog + QStringLiteral("up to date (server=%1 local=%2)").arg(offered, localVersion));
        return std::nullopt;
    }
    const std::optional<QString> address = _downloadUrlFromJson(map);
    if (!address) {
        logLine(kLog + QStringLiteral("no valid http(s) download URL in JSON"));
        return std::nullopt;
    }
    AppUpdateInfo info;
    info.version = offered;
    info.downloadUrl = *address;
    QJsonValue notes = map.value(QStringLiteral("release_notes"));
    if (notes.isUndefined() || notes.isNull())
        notes = map.value(QStringLiteral("changelog"));
    // Notes may be any JSON value: a list of "a" and "b" becomes "[a, b]". Blank notes leave the
    // field as it was constructed, and missing notes never hold back the update.
    if (!notes.isUndefined() && !notes.isNull()) {
        const QString text = textForm(notes).trimmed();
        if (!text.isEmpty())
            info.releaseNotes = text;
    }
    return info;
}

QStringList AppUpdateService::_semverNumericParts(const QString& version)
{
    QString text = version.trimmed().replace(QLatin1Char('+'), QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text = text.mid(1).trimmed();
    // Everything from the first hyphen is dropped, so "1.0.0-beta" ranks equal to "1.0.0". In
    // "1.0.0-beta+5" the 5 goes with it.
    text = text.section(QLatin1Char('-'), 0, 0).trimmed();
    if (text.isEmpty())
        return {QStringLiteral("0")};
    QStringList parts;
    for (const QString& piece : text.split(QLatin1Char('.'))) {
        const QString digits = piece.trimmed();
        // Tests for ASCII digits only: QChar::isDigit() would also accept digits of other scripts,
        // which compareSemver() could not order against these.
        const bool number = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        qsizetype first = 0;
        // Stops before the last digit, so "007" becomes "7" and "000" keeps one "0".
        while (number && first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
            ++first;
        // A piece that is not a plain number counts as zero in its place: "1.x.3" gives 1, 0, 3.
        // Parts stay text, so a very long number cannot overflow.
        parts << (number ? digits.mid(first) : QStringLiteral("0"));
    }
    return parts;
}

int AppUpdateService::compareSemver(const QString& a, const QString& b)
{
    const QStringList pa = _semverNumericParts(a);
    const QStringList pb = _semverNumericParts(b);
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const QString& x = i < pa.size() ? pa.at(i) : zero;
        const QString& y = i < pb.size() ? pb.at(i) : zero;
        // numbers without leading zeros: the longer is the larger, else the text decides
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        // Both texts have the same length here, so character order is numeric order. Without the
        // length test above, "9" would rank over "10".
        const int order = QString::compare(x, y);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}
