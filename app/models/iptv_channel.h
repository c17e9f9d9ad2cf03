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

    // The cached form; throws FormatError on values of the wrong type.
    static IPTVChannel fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const; // keys in their fixed order

    bool operator==(const IPTVChannel&) const = default;
};

Q_DECLARE_METATYPE(IPTVChannel)
