#include "models/json_fields.h"
#include "platform/error.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tmdb {
namespace {

// Always blocked (before the brand's own words).
const QLatin1String alwaysBlocked[] = {
    QLatin1String("sex"),         QLatin1String("bold"),        QLatin1String("erotic"),
    QLatin1String("naked"),       QLatin1String("nude"),        QLatin1String("porn"),
    QLatin1String("sensual"),     QLatin1String("xxx"),         QLatin1String("x-rated"),
    QLatin1String("hardcore"),    QLatin1String("softcore"),    QLatin1String("kamashutra"),
    QLatin1String("lust"),        QLatin1String("orgasm"),      QLatin1String("intercourse"),
    QLatin1String("hentai"),      QLatin1String("uncensored"),  QLatin1String("topless"),
    QLatin1String("playboy"),     QLatin1String("penthouse"),   QLatin1String("adult movie"),
    QLatin1String("adult film"),  QLatin1String("erotica"),
};
// The brand's own name; allowed in the brand's own lists.
const QLatin1String brandWords[] = {
    QLatin1String("vivamax"), QLatin1String("viva max"), QLatin1String("viva-max"),
};
// Always blocked; the performer names (from the settings) follow these.
const QLatin1String suggestiveWords[] = {
    QLatin1String("sexy movie"), QLatin1String("pinoy sexy"), QLatin1String("daring"),
    QLatin1String("racy"),       QLatin1String("scantily"),   QLatin1String("suggestive"),
};
const QLatin1String lastWord("sexy drama");
// Searched in the title and overview of Philippine / Tagalog titles only.
const QLatin1String regionalWords[] = {
    QLatin1String("sexy"),   QLatin1String("daring"),    QLatin1String("temptation"),
    QLatin1String("desire"), QLatin1String("forbidden"), QLatin1String("affair"),
};

QString textForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return JsonFields::isInteger(value) ? QString::number(value.toInteger()) : QString::number(value.toDouble());
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString();
}

// The first of the two keys that is present (not missing, not null), lower-cased.
QString lowered(const QJsonObject& item, QLatin1String key, QLatin1String otherKey = QLatin1String())
{
    QJsonValue v = item.value(key);
    if (!JsonFields::isPresent(v) && otherKey.size())
        v = item.value(otherKey);
    return textForm(v).toLower();
}

template<typename Word>
bool containsAny(const QString& a, const QString& b, const QString& c, const Word& word)
{
    return a.contains(word) || b.contains(word) || c.contains(word);
}

bool isRegional(const QJsonObject& item)
{
    if (item.value(QLatin1String("original_language")) == QJsonValue(QStringLiteral("tl")))
        return true;
    const QJsonValue countries = item.value(QLatin1String("origin_country"));
    if (!JsonFields::isPresent(countries))
        return false;
    if (!countries.isArray())
        JsonFields::wrongKind(QLatin1String("origin_country"), QStringLiteral("a list"), countries);
    return countries.toArray().contains(QJsonValue(QStringLiteral("PH")));
}

} // namespace

bool isSafe(const QStringList& blockedNames, const QJsonValue& itemValue, bool allowBrandMatureTitles)
{
    const QJsonObject item = itemValue.toObject();
    if (item.value(QLatin1String("adult")) == QJsonValue(true))
        return false;

    const QString title = lowered(item, QLatin1String("title"), QLatin1String("name"));
    const QString originalTitle = lowered(item, QLatin1String("original_title"), QLatin1String("original_name"));
    const QString overview = lowered(item, QLatin1String("overview"));

    for (const auto& word : alwaysBlocked) {
        if (containsAny(title, originalTitle, overview, word))
            return false;
    }
    if (!allowBrandMatureTitles) {
        for (const auto& word : brandWords) {
            if (containsAny(title, originalTitle, overview, word))
                return false;
        }
    }
    for (const auto& word : suggestiveWords) {
        if (containsAny(title, originalTitle, overview, word))
            return false;
    }
    for (const QString& name : blockedNames) {
        const QString word = name.trimmed().toLower();
        // an empty name is contained in every text: it must never block everything
        if (!word.isEmpty() && containsAny(title, originalTitle, overview, word))
            return false;
    }
    if (containsAny(title, originalTitle, overview, lastWord))
        return false;

    if (!isRegional(item))
        return true;
    if (allowBrandMatureTitles)
        return true;
    for (const auto& word : regionalWords) {
        if (title.contains(word) || overview.contains(word))
            return false;
    }
    return true;
}

} // namespace tmdb
