#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

// One catalogue title, film or TV series. An immutable value, shared freely.
struct Movie {
    qint64 id = 0;
    QString title;
    QString overview;
    QString posterPath;
    QString backdropPath;
    double voteAverage = 0.0;
    QString releaseDate;
    bool isTV = false;
    std::optional<QString> webUrl;

    // Builds a title from a catalogue result object; isTV is never read from the object.
    // Throws FormatError when "id" is not an integer or "vote_average" is not a number.
    static Movie fromJson(const QJsonObject& json, bool isTV = false);
    // The cached form. QJsonObject sorts keys; toJsonText() writes them in their fixed order.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // Picture addresses on the catalogue image service at `imageBase` (a full address
    // in the path is used as it stands).
    QString posterUrl(const QString& imageBase) const;
    QString backdropUrl(const QString& imageBase) const;

    bool operator==(const Movie&) const = default;
};

Q_DECLARE_METATYPE(Movie)
