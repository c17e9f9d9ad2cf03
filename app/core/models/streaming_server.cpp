/*
 * Turns the server list's JSON text into map records, looks a record up by display name, and
 * builds an address by filling the film or series template chosen from it.
 */
#include "models/streaming_server.h"

#include "base/error.h"
#include "models/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>

QString StreamingServer::name(const QVariantMap& server)
{
    return server.value(QStringLiteral("name")).toString();
}

QString StreamingServer::addressTemplate(const QVariantMap& server, bool isTV)
{
    return server.value(isTV ? QStringLiteral("tv") : QStringLiteral("movie")).toString();
}

QString StreamingServer::fill(const QString& addressTemplate, qint64 id, int season, int episode)
{
    QString address = addressTemplate;
    // Inserted numbers contain no braces, so no replacement can create a new placeholder:
    // "{id}/{s}/{e}" with 42, 1, 5 gives "42/1/5".
    address.replace(QStringLiteral("{id}"), QString::number(id));
    address.replace(QStringLiteral("{s}"), QString::number(season));
    address.replace(QStringLiteral("{e}"), QString::number(episode));
    return address;
}

// The result points into the caller's list, so it is valid only while that list lives unmodified.
const QVariantMap* StreamingServer::find(const QList<QVariantMap>& servers, const QString& name)
{
    for (const QVariantMap& server : servers) {
        // Qualified because the parameter hides the method; the match is case-sensitive.
        if (StreamingServer::name(server) == name)
            return &server;
    }
    return nullptr;
}

QList<QVariantMap> StreamingServer::decodeList(const QByteArray& body)
{
    const QJsonValue value = JsonFields::decode(body);
    if (!value.isArray())
        throw FormatError(
            QStringLiteral("The server list must be a JSON list, got %1").arg(JsonFields::kindName(value)));
    QList<QVariantMap> servers;
    for (const QJsonValue& element : value.toArray()) {
        // One non-object element rejects the whole list; missing fields pass and later read as
        // empty strings.
        if (!element.isObject())
            throw FormatError(QStringLiteral("A server must be an object, got %1").arg(JsonFields::kindName(element)));
        servers.append(element.toObject().toVariantMap());
    }
    return servers;
}
