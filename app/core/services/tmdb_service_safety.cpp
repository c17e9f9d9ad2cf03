#include "models/json_fields.h"
#include "base/error.h"
#include "services/content_filter.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringMatcher>
#include <algorithm>
#include <vector>

namespace {

// Prepared searches for the fixed word lists (built once; the lists never change).
struct WordSearch {
    std::vector<QStringMatcher> always; // always-blocked words, then the suggestive words
    std::vector<QStringMatcher> brand;  // the brand's own name
    std::vector<QStringMatcher> last;   // the final entry of the main list
    std::vector<QStringMatcher> regional;

    static const WordSearch& get()
    {
        static const WordSearch search = [] {
            WordSearch s;
            const tmdb::FilterWords& words = tmdb::filterWords();
            for (const QString& w : words.always)
                s.always.emplace_back(w);
            for (const QString& w : words.brand)
                s.brand.emplace_back(w);
            for (const QString& w : words.last)
                s.last.emplace_back(w);
            for (const QString& w : words.regional)
                s.regional.emplace_back(w);
            return s;
        }();
        return search;
    }
};

bool found(const std::vector<QStringMatcher>& words, const QString& text)
{
    return std::any_of(words.begin(), words.end(), [&](const QStringMatcher& m) { return m.indexIn(text) >= 0; });
}

// The first of the two keys that is present (not missing, not null), lower-cased.
QString lowered(const QJsonObject& item, QLatin1String key, QLatin1String otherKey = QLatin1String())
{
    QJsonValue v = item.value(key);
    if (!JsonFields::isPresent(v) && otherKey.size())
        v = item.value(otherKey);
    return JsonFields::textForm(v).toLower();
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

bool TMDBService::_isSafe(const State& state, const QJsonValue& itemValue, bool allowBrandMatureTitles)
{
    const QJsonObject item = itemValue.toObject();
    if (item.value(QLatin1String("adult")) == QJsonValue(true))
        return false;

    const QString title = lowered(item, QLatin1String("title"), QLatin1String("name"));
    const QString originalTitle = lowered(item, QLatin1String("original_title"), QLatin1String("original_name"));
    const QString overview = lowered(item, QLatin1String("overview"));
    // One text to search instead of three: no keyword holds a line break, so none can
    // match across the joins, and a word found here is found in one of the three texts.
    const QChar join(u'\n');
    const QString texts = title + join + originalTitle + join + overview;

    // Order of the main list: always-blocked words, the brand's words (unless allowed), the
    // suggestive words, the performer names, "sexy drama". The first match decides, and
    // every match means "not safe", so the order does not change the answer.
    const WordSearch& words = WordSearch::get();
    if (found(words.always, texts))
        return false;
    if (!allowBrandMatureTitles && found(words.brand, texts))
        return false;
    for (const QString& name : state.settings.blockedNames) {
        const QString word = name.trimmed().toLower();
        // an empty name is contained in every text: it must never block everything
        if (!word.isEmpty() && !word.contains(join) && texts.contains(word))
            return false;
    }
    if (found(words.last, texts))
        return false;

    if (!isRegional(item))
        return true;
    if (allowBrandMatureTitles)
        return true;
    const QString regionalTexts = title + join + overview; // the original title is not searched here
    return !found(words.regional, regionalTexts);
}
