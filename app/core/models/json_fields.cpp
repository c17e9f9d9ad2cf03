/*
 * Reads typed values out of decoded JSON and reports mismatches as FormatError. The optional
 * readers treat a missing key and a null alike, as absent, whereas the required ones reject both.
 * Their mismatches all go through wrongKind, which words the message with the help of kindName.
 */
#include "models/json_fields.h"

#include "base/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QVariant>

QJsonValue JsonFields::decode(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("%1 (at offset %2)").arg(error.errorString()).arg(error.offset));
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

QJsonObject JsonFields::objectOf(const QJsonValue& value, const QString& what)
{
    // Null and missing values fail here too, reported as "null" and "nothing".
    if (!value.isObject())
        throw FormatError(QStringLiteral("%1 must be an object, got %2").arg(what, kindName(value)));
    return value.toObject();
}

QString JsonFields::kindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    // Telling the two apart keeps messages meaningful: 2.5 where an integer is required reads
    // "must be an integer, got number".
    case QJsonValue::Double: return isInteger(value) ? QStringLiteral("integer") : QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("list");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

bool JsonFields::isInteger(const QJsonValue& value)
{
    // the parser keeps integral literals as 64-bit integers and everything else as double
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

void JsonFields::wrongKind(QLatin1String key, const QString& expected, const QJsonValue& got)
{
    // Only a key that does not exist counts as missing here. An explicit null under a required key
    // gets the second message, ending in "got null".
    if (got.isUndefined())
        throw FormatError(QStringLiteral("\"%1\" is missing (expected %2)").arg(key, expected));
    throw FormatError(QStringLiteral("\"%1\" must be %2, got %3").arg(key, expected, kindName(got)));
}

std::optional<QString> JsonFields::optionalText(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    // Tested before the kind, so that a null gives no value instead of an error.
    if (!isPresent(v))
        return std::nullopt;
    if (!v.isString())
        wrongKind(key, QStringLiteral("a text"), v);
    return v.toString();
}

QString JsonFields::textOr(const QJsonObject& object, QLatin1String key, const QString& fallback)
{
    // An empty text is a present value and is returned as it is, without the fallback.
    if (auto t = optionalText(object, key))
        return *t;
    return fallback;
}

qint64 JsonFields::requiredInteger(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    // False for a missing key as well, so this one test covers absence, null and wrong kinds.
    // wrongKind does not return, so the conversion below only sees an integer.
    if (!isInteger(v))
        wrongKind(key, QStringLiteral("an integer"), v);
    return v.toInteger();
}

double JsonFields::requiredNumber(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    // Integers pass too, since Qt reports every JSON number as a double.
    if (!v.isDouble())
        wrongKind(key, QStringLiteral("a number"), v);
    return v.toDouble();
}

std::optional<bool> JsonFields::optionalBoolean(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    // No value lets the caller tell "not given" from false and choose its own default.
    if (!isPresent(v))
        return std::nullopt;
    if (!v.isBool())
        wrongKind(key, QStringLiteral("a boolean"), v);
    return v.toBool();
}

QString JsonFields::textForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers are printed from their 64-bit value; as a double, 123456789 would come out as
        // 1.23457e+08.
        return isInteger(value) ? QString::number(value.toInteger()) : QString::number(value.toDouble());
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString();
}
