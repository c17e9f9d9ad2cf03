#include "services/content_filter.h"

namespace tmdb {

const FilterWords& filterWords()
{
    static const FilterWords words{
        // always blocked: the fixed words, then the suggestive words (the performer names from
        // the settings follow these)
        {QStringLiteral("sex"),        QStringLiteral("bold"),       QStringLiteral("erotic"),
         QStringLiteral("naked"),      QStringLiteral("nude"),       QStringLiteral("porn"),
         QStringLiteral("sensual"),    QStringLiteral("xxx"),        QStringLiteral("x-rated"),
         QStringLiteral("hardcore"),   QStringLiteral("softcore"),   QStringLiteral("kamashutra"),
         QStringLiteral("lust"),       QStringLiteral("orgasm"),     QStringLiteral("intercourse"),
         QStringLiteral("hentai"),     QStringLiteral("uncensored"), QStringLiteral("topless"),
         QStringLiteral("playboy"),    QStringLiteral("penthouse"),  QStringLiteral("adult movie"),
         QStringLiteral("adult film"), QStringLiteral("erotica"),    QStringLiteral("sexy movie"),
         QStringLiteral("pinoy sexy"), QStringLiteral("daring"),     QStringLiteral("racy"),
         QStringLiteral("scantily"),   QStringLiteral("suggestive")},
        // the brand's own name, allowed in the brand's own lists
        {QStringLiteral("vivamax"), QStringLiteral("viva max"), QStringLiteral("viva-max")},
        // the last entry of the main list
        {QStringLiteral("sexy drama")},
        // searched in the title and overview of Philippine / Tagalog titles only
        {QStringLiteral("sexy"), QStringLiteral("daring"), QStringLiteral("temptation"), QStringLiteral("desire"),
         QStringLiteral("forbidden"), QStringLiteral("affair")},
    };
    return words;
}

} // namespace tmdb
