#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// A streaming server record: a string-keyed map with the display name "name" and the
// address templates "movie" (films) and "tv" (series episodes). Templates hold the
// placeholders "{id}", "{s}" and "{e}".
class StreamingServer {
public:
    static QString name(const QVariantMap& server);
    // The "tv" template for a series, else the "movie" one; an absent value is empty.
    static QString addressTemplate(const QVariantMap& server, bool isTV);
    // Every "{id}", then every "{s}", then every "{e}" replaced, in decimal without padding.
    static QString fill(const QString& addressTemplate, qint64 id, int season, int episode);
    // The streaming server list's text decoded: a JSON list of objects (FormatError otherwise).
    static QList<QVariantMap> decodeList(const QByteArray& body);
    // The first record named `name`, or nullptr.
    static const QVariantMap* find(const QList<QVariantMap>& servers, const QString& name);
};
