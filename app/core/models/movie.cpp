#include "models/movie.h"

#include "models/json_fields.h"
#include "models/json_text_writer.h"

#include <QJsonDocument>

Movie Movie::fromJson(const QJsonObject& json, bool isTV)
{
    Movie m;
    m.id = JsonFields::requiredInteger(json, QLatin1String("id"));
    if (auto title = JsonFields::optionalText(json, QLatin1String("title")))
        m.title = *title;
    else
        m.title = JsonFields::textOr(json, QLatin1String("name"), QString());
    m.overview = JsonFields::textOr(json, QLatin1String("overview"), QString());
    m.posterPath = JsonFields::textOr(json, QLatin1String("poster_path"), QString());
    m.backdropPath = JsonFields::textOr(json, QLatin1String("backdrop_path"), QString());
    m.voteAverage = JsonFields::requiredNumber(json, QLatin1String("vote_average"));
    if (auto date = JsonFields::optionalText(json, QLatin1String("release_date")))
        m.releaseDate = *date;
    else
        m.releaseDate = JsonFields::textOr(json, QLatin1String("first_air_date"), QString());
    m.isTV = isTV;
    m.webUrl = JsonFields::optionalText(json, QLatin1String("web_url"));
    return m;
}

QJsonObject Movie::toJson() const
{
    // one list of keys: the object is the ordered text read back
    return QJsonDocument::fromJson(toJsonText()).object();
}

QByteArray Movie::toJsonText() const
{
    JsonTextWriter w;
    w.beginObject()
        .key("id")
        .integer(id)
        .key("title")
        .text(title)
        .key("overview")
        .text(overview)
        .key("poster_path")
        .text(posterPath)
        .key("backdrop_path")
        .text(backdropPath)
        .key("vote_average")
        .floating(voteAverage)
        .key("release_date")
        .text(releaseDate)
        .key("media_type")
        .text(isTV ? QStringLiteral("tv") : QStringLiteral("movie"))
        .key("web_url")
        .optionalText(webUrl)
        .endObject();
    return w.take();
}

QString Movie::posterUrl(const QString& imageBase) const
{
    if (posterPath.startsWith(QLatin1String("http")))
        return posterPath;
    return imageBase + QStringLiteral("/t/p/w500") + posterPath;
}

QString Movie::backdropUrl(const QString& imageBase) const
{
    if (backdropPath.startsWith(QLatin1String("http")))
        return backdropPath;
    if (backdropPath.isEmpty() && posterPath.startsWith(QLatin1String("http")))
        return posterPath;
    return imageBase + QStringLiteral("/t/p/w1280") + backdropPath;
}
