#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <optional>

// Typed reads of decoded JSON. A key counts as present when it exists and its value is
// not null; a present value of the wrong kind raises FormatError with a readable text.
class JsonFields {
public:
    // The JSON text decoded: its top-level list or object (FormatError, with the parser's
    // message and offset, on malformed text).
    static QJsonValue decode(const QByteArray& text);

    // "text", "integer", "number", "boolean", "list", "object", "null", "nothing"
    static QString kindName(const QJsonValue& value);
    static bool isPresent(const QJsonValue& value) { return !value.isUndefined() && !value.isNull(); }
    // A number written without fraction or exponent (550, not 550.0).
    static bool isInteger(const QJsonValue& value);

    // Any value as text: a text as it is, true/false, a number in its shortest form, a list
    // or object as compact JSON, and an empty text for null or nothing.
    static QString textForm(const QJsonValue& value);

    static std::optional<QString> optionalText(const QJsonObject& object, QLatin1String key);
    static QString textOr(const QJsonObject& object, QLatin1String key, const QString& fallback);
    static qint64 requiredInteger(const QJsonObject& object, QLatin1String key);
    static double requiredNumber(const QJsonObject& object, QLatin1String key);
    static std::optional<bool> optionalBoolean(const QJsonObject& object, QLatin1String key);

    // The value as an object; else FormatError "<what> must be an object, got <kind>".
    static QJsonObject objectOf(const QJsonValue& value, const QString& what);

    // The FormatError texts used by the readers above.
    [[noreturn]] static void wrongKind(QLatin1String key, const QString& expected, const QJsonValue& got);
};
