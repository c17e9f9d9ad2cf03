#include "models/streaming_server.h"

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
    address.replace(QStringLiteral("{id}"), QString::number(id));
    address.replace(QStringLiteral("{s}"), QString::number(season));
    address.replace(QStringLiteral("{e}"), QString::number(episode));
    return address;
}

const QVariantMap* StreamingServer::find(const QList<QVariantMap>& servers, const QString& name)
{
    for (const QVariantMap& server : servers) {
        if (StreamingServer::name(server) == name)
            return &server;
    }
    return nullptr;
}
