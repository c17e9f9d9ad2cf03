#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

// One live channel. An immutable value.
struct IPTVChannel {
    QString name;
    QString url;
    QString logo;
    QString group;
    bool isDrm = false;
    std::optional<QString> license;
    // Request headers the stream wants (from an M3U playlist's options); empty: none. (Given
    // defaults, so a brace list naming only the fields before them stays complete.)
    QString userAgent = {};
    QString referrer = {};
    // The programme guide's names of the channel (M3U "tvg-id", "tvg-name"); empty: none.
    QString tvgId = {};
    QString tvgName = {};

    // The cached form; throws FormatError on values of the wrong type. "user_agent",
    // "referrer", "tvg_id" and "tvg_name" are written only when set, so a reader that does not know them reads the
    // rest as before.
    static IPTVChannel fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const; // keys in their fixed order

    bool operator==(const IPTVChannel&) const = default;
};

Q_DECLARE_METATYPE(IPTVChannel)
