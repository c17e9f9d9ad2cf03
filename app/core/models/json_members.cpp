/*
 * Works on raw slices of JSON text, so that only the members asked for need decoding. Collected
 * values stay views into the caller's bytes, which must therefore outlive them. A slice is turned
 * into a QString or a QJsonValue only when its content or its kind is needed.
 */
#include "models/json_members.h"

#include "models/json_fields.h"
#include "models/json_scan.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JsonMembers {

QJsonValue documentValue(QByteArrayView value)
{
    // Wrapped in brackets so that a bare text or number also forms a document with a list at its
    // top.
    QByteArray list;
    list.reserve(value.size() + 2);
    list.append('[').append(value.data(), value.size()).append(']');
    return QJsonDocument::fromJson(list).array().at(0);
}

bool collectMembers(QByteArrayView object, std::span<const QLatin1String> keys,
                    std::span<std::optional<QByteArrayView>> values)
{
    bool twice = false;
    JsonScan scan(object);
    scan.forEachRawMember([&](QByteArrayView key, QByteArrayView value) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (JsonScan::keyIs(key, keys[i])) {
                // A filled slot means the key came before, so the slots must be empty on entry and
                // at least as many as the keys.
                twice = twice || values[i].has_value();
                values[i] = value;
                break;
            }
        }
        return !twice;
    });
    return !twice;
}

std::optional<QByteArrayView> firstPresentOf(std::span<const QLatin1String> keys,
                                             std::span<const std::optional<QByteArrayView>> values,
                                             std::initializer_list<size_t> order, QLatin1String* which)
{
    for (size_t i : order) {
        // A null counts as absent, so the next key in the order gets its turn.
        if (values[i] && JsonScan::kind(*values[i]) != 'n') {
            *which = keys[i];
            return values[i];
        }
    }
    return std::nullopt;
}

QString textValue(std::optional<QByteArrayView> value, QLatin1String key, const QString& fallback)
{
    if (!value)
        return fallback;
    if (JsonScan::kind(*value) != '"')
        JsonFields::wrongKind(key, QStringLiteral("a text"), documentValue(*value));
    return JsonScan::decodeString(*value);
}

} // namespace JsonMembers
