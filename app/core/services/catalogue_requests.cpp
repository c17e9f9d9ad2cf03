#include "services/catalogue_requests.h"

#include "base/error.h"
#include "models/json_fields.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace tmdb {

QUrl requestUrl(const TMDBService::State& state, const QString& path, const QueryParams& params)
{
    QueryParams items = {
        {QStringLiteral("api_key"), state.apiKeyAt(state.keyIndex)},
        {QStringLiteral("include_adult"), QStringLiteral("false")},
    };
    for (const auto& param : params) {
        auto same = std::find_if(items.begin(), items.end(),
                                 [&](const auto& item) { return item.first == param.first; });
        if (same != items.end())
            same->second = param.second;
        else
            items.append(param);
    }
    // every name and value fully percent-encoded: "+", "&" or "=" in a search text stay data
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty())
            query.append('&');
        query.append(QUrl::toPercentEncoding(item.first));
        query.append('=');
        query.append(QUrl::toPercentEncoding(item.second));
    }
    QString base = state.settings.apiBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/3") + path);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

DecodedAnswer decodeAnswer(const QByteArray& body)
{
    DecodedAnswer decoded;
    try {
        decoded.value = JsonFields::decode(body);
    } catch (const FormatError& e) {
        decoded.error = e.message();
        return decoded;
    }
    if (!decoded.value.isObject())
        return decoded;
    QJsonObject object = decoded.value.toObject();
    const QJsonValue results = object.value(QLatin1String("results"));
    if (!results.isArray() || results.toArray().size() <= maxResults)
        return decoded;
    QJsonArray all = results.toArray();
    decoded.dropped = all.size() - maxResults;
    while (all.size() > maxResults)
        all.removeLast();
    object.insert(QLatin1String("results"), all);
    decoded.value = object;
    return decoded;
}

QString listKey(bool tv, int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return QStringLiteral("%1%2_%3_%4")
        .arg(tv ? QStringLiteral("tv_") : QStringLiteral("movies_"),
             year ? QString::number(*year) : QStringLiteral("all"),
             providerId ? QString::number(*providerId) : QStringLiteral("all"), QString::number(page));
}

int totalPagesOf(const QJsonValue& answer)
{
    const QJsonValue pages = answer.toObject().value(QLatin1String("total_pages"));
    return pages.isDouble() ? int(qBound(0.0, pages.toDouble(), 1e9)) : 0;
}

} // namespace tmdb
