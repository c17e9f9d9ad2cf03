/*
 * Builds a made-up film and series catalogue in memory and answers film-database requests with
 * JSON. The constructor fills m_people, then m_titles, then adds the special titles and last the
 * index, because casts refer to m_people by position and the index to m_titles. After that the
 * const methods only read. answer checks a request and routes it by path; list queries collect
 * titles, order them, turn them into _listEntry objects and let _page cut out one page. Random
 * values come from Rng with constant seeds, so a draw added or removed changes what the same
 * generator yields afterwards.
 */
#include "demo_catalogue.h"

#include "services/content_filter.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    // The seed is the whole state: equal seeds give equal sequences, which is what hexId and
    // _similar build on.
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uses the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // stays below 1.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    // hi must not be below lo, as hi = lo - 1 would divide by zero. range(0, 4) takes next() % 5
    // and so gives 0 to 4.
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); } // inclusive
    template <typename T>
    const T& pick(const QList<T>& list)
    {
        // The list must not be empty, or the remainder divides by zero.
        return list.at(int(next() % quint64(list.size())));
    }

private:
    quint64 m_state;
};

// pick chooses by next() % size, so adding, removing or moving a word in these lists changes the
// generated titles, names and texts. The lists must also offer enough combinations for the loops
// that redraw until a name or title is unused.
const QStringList kAdjectives = {
    "Silent",   "Crimson",   "Hollow", "Golden",  "Distant", "Broken",  "Frozen", "Hidden", "Restless",
    "Electric", "Velvet",    "Iron",   "Paper",   "Burning", "Quiet",   "Last",   "Second", "Northern",
    "Midnight", "Wandering", "Glass",  "Painted", "Fading",  "Endless", "Secret", "Savage", "Gentle",
    "Lucky",    "Stolen",    "Rising", "Copper",  "Salt",    "Amber",   "Winter", "Lonely", "Brave"};
const QStringList kNouns = {
    "Harbor",  "Orbit",   "Signal",  "Garden",     "Horizon", "Lantern",   "River",   "Kingdom",  "Echo",
    "Compass", "Station", "Archive", "Frontier",   "Tide",    "Meridian",  "Circuit", "Valley",   "Mirror",
    "Empire",  "Voyage",  "Summit",  "Canyon",     "Tower",   "Letter",    "Island",  "Chorus",   "Engine",
    "Forest",  "Outpost", "Parade",  "Lighthouse", "Orchard", "Satellite", "Bridge",  "Carnival", "Glacier"};
const QStringList kPlaces = {"Ashford",      "Marrowick",    "Lunenport",     "Tessaly Bay",
                             "Old Quarry",   "Dunmere",      "Vellmora",      "Halcyon Ridge",
                             "Brightwater",  "Cold Harbour", "Kestrel Point", "Saltmarsh",
                             "Orvieto Lane", "New Calder",   "the Outer Rim", "Pellham Cross"};
const QStringList kRoles = {"retired cartographer", "young engineer",           "night-shift nurse", "ferry captain",
                            "former detective",     "street musician",          "museum archivist",  "rookie pilot",
                            "small-town baker",     "disgraced chess champion", "radio host",        "marine biologist",
                            "stage magician",       "court stenographer",       "lighthouse keeper", "data analyst"};
const QStringList kPlots = {"uncovers a signal that should not exist",
                            "must reunite a scattered family before the winter storms arrive",
                            "takes one last job that goes wrong in every possible way",
                            "races the clock to save the only bridge out of town",
                            "inherits a crumbling hotel and the secrets sealed inside its walls",
                            "stumbles onto a map that leads far beyond the edge of the known world",
                            "is drawn into a decades-old mystery after a stranger knocks at midnight",
                            "trains an unlikely team for a championship nobody expects them to survive",
                            "wakes up with no memory and a ticket for a train that left years ago",
                            "tries to keep a promise made to an old friend on the far side of the sea",
                            "leads a small crew on a salvage run through a frozen shipping lane",
                            "discovers that the quiet neighbours are running a very unusual business"};
const QStringList kTwists = {"What begins as a favour soon becomes the journey of a lifetime.",
                             "Old rivals become allies as the stakes keep rising.",
                             "Nothing is quite what it seems, and time is running out.",
                             "A story of courage, loyalty and second chances.",
                             "Every answer only opens a larger question.",
                             "Friendship is tested when the truth finally comes out.",
                             "The whole town is watching, and failure is not an option.",
                             "Hope arrives from the most unexpected place."};
const QStringList kTaglines = {"Some doors should stay closed.",   "Every journey has a price.",
                               "The tide always returns.",         "Hold on to what matters.",
                               "One night can change everything.", "Follow the signal.",
                               "Home is further than it looks.",   "No map for this road."};
const QStringList kFirstNames = {"Ada",   "Bruno", "Celia", "Dario",   "Elena",   "Felix", "Greta", "Hugo",  "Ines",
                                 "Jonas", "Kira",  "Leon",  "Mira",    "Nico",    "Olga",  "Pavel", "Quinn", "Rosa",
                                 "Silas", "Tara",  "Uma",   "Viktor",  "Wren",    "Yara",  "Zane",  "Aiko",  "Minjun",
                                 "Wei",   "Lian",  "Tala",  "Marisol", "Joaquin", "Soren", "Priya", "Emeka"};
const QStringList kLastNames = {"Marlow",   "Okafor",    "Lindqvist", "Ferreira", "Haddad",   "Kowalczyk", "Brennan",
                                "Takeda",   "Ivanova",   "Castell",   "Moreau",   "Adeyemi",  "Novak",     "Sorensen",
                                "Quist",    "Delacroix", "Varga",     "Ahn",      "Chen",     "Reyes",     "Bautista",
                                "Halloran", "Petrov",    "Nakamura",  "Oyelaran", "Whitcombe"};
// Halves of original titles: makeOriginal joins two of them for zh, ko and ja, whereas kTlTitles
// holds whole titles.
const QStringList kZhWords = {"长夜", "星河", "归途", "山海", "青城", "风起",
                              "云间", "旧梦", "江湖", "明月", "南方", "灯火"};
const QStringList kKoWords = {"바람", "별빛", "우리", "여름", "기억", "서울",
                              "하늘", "약속", "바다", "겨울", "편지", "골목"};
const QStringList kJaWords = {"夜明け", "海辺", "約束", "風の", "記憶", "星空", "坂道", "灯台"};
const QStringList kTlTitles = {"Ang Huling Liham", "Bituin sa Dilim",    "Sa Gitna ng Ulan", "Lihim ng Baryo",
                               "Tahanan",          "Daluyong",           "Alon at Buhangin", "Pangako sa Dapithapon",
                               "Lakbay Pauwi",     "Himig ng Probinsya", "Ilaw sa Parola",   "Mga Anak ng Dagat",
                               "Tulay ng Pag-asa", "Kapitbahay",         "Hiraya",           "Bagyo"};
const QStringList kFrArticles = {"Le", "La", "Les"};
const QStringList kFrNouns = {"Phare", "Rivière", "Horizon", "Jardin", "Voyage", "Silence", "Archive", "Marée"};
const QStringList kEsNouns = {"El Faro", "La Frontera", "El Viaje", "La Marea", "El Jardín", "La Torre", "El Eco"};

// _addSpecialTitles indexes this list with 0 to 5, so it needs at least six entries.
const QList<int> kProviders = {8, 9, 337, 350, 1899, 531};
// Each id here needs a name in genreName, which otherwise reports Drama; the same goes for
// kTvGenres and its own table.
const QList<int> kMovieGenres = {28, 12, 16, 35, 80, 99, 18, 10751, 14, 36, 27, 10402, 9648, 10749, 878, 53, 10752, 37};
const QList<int> kTvGenres = {10759, 16, 35, 80, 99, 18, 10751, 10762, 9648, 10765, 10766, 10768, 37};
// companyName holds the names for these. The id 149142 is not in the list, as _generate gives it
// to the tl films directly.
const QList<int> kStudios = {7101, 7102, 7103, 7104, 7105, 7106, 7107, 7108};

// Films run from 900011 in steps of 13 to 901948, series from 800017 in steps of 11 to 800886, and
// the special titles start at 990001, so the ranges do not touch.
constexpr qint64 kFirstMovieId = 900011;
constexpr qint64 kFirstTvId = 800017;

// en has no branch of its own: it ends up as US, like a language not listed here.
QString countryOfLanguage(const QString& lang)
{
    if (lang == "zh")
        return "CN";
    if (lang == "ko")
        return "KR";
    if (lang == "tl")
        return "PH";
    if (lang == "ja")
        return "JP";
    if (lang == "fr")
        return "FR";
    if (lang == "es")
        return "ES";
    return "US";
}

QString languageName(const QString& lang)
{
    static const QHash<QString, QString> names = {{"en", "English"}, {"zh", "Mandarin"}, {"ko", "Korean"},
                                                  {"tl", "Tagalog"}, {"ja", "Japanese"}, {"fr", "French"},
                                                  {"es", "Spanish"}};
    return names.value(lang, "English");
}

QString countryName(const QString& code)
{
    static const QHash<QString, QString> names = {{"US", "United States of America"},
                                                  {"CN", "China"},
                                                  {"KR", "South Korea"},
                                                  {"PH", "Philippines"},
                                                  {"JP", "Japan"},
                                                  {"FR", "France"},
                                                  {"ES", "Spain"}};
    return names.value(code, code);
}

// Finds a word inside a longer word too. Only the text is lowered, by the caller, so the words
// themselves have to be in lower case to match.
bool containsAny(const QString& lowerText, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return lowerText.contains(w); });
}

// True when the app's content filter would drop a text: any of its words, and with
// regionalToo also the words it looks for in regional titles.
bool containsFiltered(const QString& text, bool regionalToo)
{
    // Built once, on the first call. The regional words are looked up separately, because the
    // names of people are tested without them.
    static const QStringList words = DemoCatalogue::filteredWords();
    const QString lower = text.toLower();
    return containsAny(lower, words) || (regionalToo && containsAny(lower, tmdb::filterWords().regional));
}

// Zero padding gives 2024-03-07, so comparing two dates as text orders them by time, which
// _discover relies on, and year, month and day sit at fixed positions for left and mid.
QString dateText(int year, int month, int day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QChar('0'))
        .arg(month, 2, 10, QChar('0'))
        .arg(day, 2, 10, QChar('0'));
}

double round3(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

// Joins two 48-bit draws into 24 hex digits, each padded to 12 because number() drops leading
// zeros. Callers keep b apart by use: 1 for the creator, 100 and up for seasons, 1000 and up for
// cast, 2000 and up for crew. As long as b stays below 1000003, different pairs get different
// seeds.
QString hexId(quint64 a, quint64 b)
{
    Rng r(a * 1000003ull + b);
    return QString::number(r.next() & 0xFFFFFFFFFFFFull, 16).rightJustified(12, '0')
           + QString::number(r.next() & 0xFFFFFFFFFFFFull, 16).rightJustified(12, '0');
}

QJsonValue pathOrNull(const QString& p)
{
    return p.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(p);
}

// status_code is the number inside the body and differs from the HTTP status: 34 goes with 404,
// and 22 with 422.
QJsonObject errorBody(int code, const QString& message)
{
    return QJsonObject{{"success", false}, {"status_code", code}, {"status_message", message}};
}

DemoCatalogue::Reply notFound()
{
    return {404, errorBody(34, "The resource you requested could not be found.")};
}

// A missing page means 1. An empty, non-numeric or out-of-range value returns false with *page
// left at 1, and _page turns that into a 422.
bool parsePage(const QUrlQuery& q, int* page)
{
    *page = 1;
    if (!q.hasQueryItem("page"))
        return true;
    bool ok = false;
    const int p = q.queryItemValue("page").toInt(&ok);
    if (!ok || p < 1 || p > 500)
        return false;
    *page = p;
    return true;
}

// A single comma anywhere switches the whole text to all-of, so 1|2,3 asks for all three. Text
// that is no number becomes 0, an id no title carries.
QList<int> idList(const QString& text, bool* all)
{
    // "a|b" means any of them, "a,b" all of them.
    *all = text.contains(',');
    QList<int> out;
    for (const QString& part : text.split(QRegularExpression("[|,]"), Qt::SkipEmptyParts))
        out.append(part.trimmed().toInt());
    return out;
}

// Stops at the first id that settles the matter. With have = {18, 35}, the filter 18|80 is true at
// 18 and 18,80 is false at 80. A filter without ids lets everything through.
bool matchesIds(const QList<int>& have, const QString& filter)
{
    bool all = false;
    const QList<int> want = idList(filter, &all);
    if (want.isEmpty())
        return true;
    for (int id : want) {
        const bool found = have.contains(id);
        if (all && !found)
            return false;
        if (!all && found)
            return true;
    }
    // Reached when nothing was missing in all-of mode or nothing was found in any-of mode, so the
    // flag itself is the answer.
    return all;
}

} // namespace

// Kept in lower case, because containsFiltered compares with lowered text. One of these names
// stands in the overview of a special title.
QStringList DemoCatalogue::blockedNames()
{
    return {"lorna vilasenor", "dax montreal", "celine arroyo-quinto", "mika ferraldo", "jessa luansing"};
}

// Leaves out words.regional, which containsFiltered adds only for titles, overviews and episode
// names.
QStringList DemoCatalogue::filteredWords()
{
    const tmdb::FilterWords& words = tmdb::filterWords();
    return words.always + words.brand + words.last + blockedNames();
}

// Films and series have separate tables, so an id such as 10759 has a name only with isTV; an
// unknown id gives Drama.
QString DemoCatalogue::genreName(int id, bool isTV)
{
    static const QHash<int, QString> movie = {
        {28, "Action"},      {12, "Adventure"}, {16, "Animation"}, {35, "Comedy"},     {80, "Crime"},
        {99, "Documentary"}, {18, "Drama"},     {10751, "Family"}, {14, "Fantasy"},    {36, "History"},
        {27, "Horror"},      {10402, "Music"},  {9648, "Mystery"}, {10749, "Romance"}, {878, "Science Fiction"},
        {53, "Thriller"},    {10752, "War"},    {37, "Western"}};
    static const QHash<int, QString> tv = {{10759, "Action & Adventure"},
                                           {16, "Animation"},
                                           {35, "Comedy"},
                                           {80, "Crime"},
                                           {99, "Documentary"},
                                           {18, "Drama"},
                                           {10751, "Family"},
                                           {10762, "Kids"},
                                           {9648, "Mystery"},
                                           {10765, "Sci-Fi & Fantasy"},
                                           {10766, "Soap"},
                                           {10768, "War & Politics"},
                                           {37, "Western"}};
    return (isTV ? tv : movie).value(id, "Drama");
}

QString DemoCatalogue::companyName(int id)
{
    static const QHash<int, QString> names = {
        {149142, "Viva Luzon Pictures"}, {7101, "Northlight Studios"},      {7102, "Harbor & Pine"},
        {7103, "Red Meridian Films"},    {7104, "Copperline Pictures"},     {7105, "Bluewater Media"},
        {7106, "Kestrel Entertainment"}, {7107, "Lanternfish Productions"}, {7108, "Outpost Nine"}};
    return names.value(id, "Independent");
}

DemoCatalogue::DemoCatalogue()
{
    _generate();
    _addSpecialTitles();
    // Built last, when m_titles no longer grows. The index stores positions, and its prefix
    // separates films from series, as in m900011 and t800017.
    for (int i = 0; i < m_titles.size(); ++i)
        m_index.insert(QString(m_titles[i].isTV ? 't' : 'm') + QString::number(m_titles[i].id), i);
}

// The pointer leads into m_titles and stays valid while the catalogue exists, since the list is
// not changed after construction. An unknown id gives a null pointer, which callers must test for.
const DemoCatalogue::Title* DemoCatalogue::find(bool isTV, qint64 id) const
{
    const auto it = m_index.find(QString(isTV ? 't' : 'm') + QString::number(id));
    return it == m_index.end() ? nullptr : &m_titles[*it];
}

void DemoCatalogue::_generate()
{
    // Serves the people only; films and series have generators of their own, so a new draw here
    // does not shift theirs.
    Rng rng(0x5EED0D3A0ull);

    // People first: cast lists refer to them.
    QSet<QString> usedNames;
    // Gives ids from 3000101 to 3001074 in steps of 7.
    for (int i = 0; i < 140; ++i) {
        Person p;
        p.id = 3000101 + i * 7;
        // Redraws until the name is new and passes the filter. 35 first and 26 last names give 910
        // pairs for 140 people; with far shorter lists the loop would not end.
        do {
            p.name = rng.pick(kFirstNames) + ' ' + rng.pick(kLastNames);
        } while (usedNames.contains(p.name) || containsFiltered(p.name, false));
        usedNames.insert(p.name);
        // One roll decides both traits: 0 to 74 gives a portrait, 75 to 94 a null path, and 95 to
        // 99 also leaves the key out of cast entries. So whoever lacks the key has no portrait
        // either.
        const int roll = rng.range(0, 99);
        if (roll >= 75)
            p.profilePath.clear(); // no portrait
        else
            p.profilePath = QStringLiteral("/profile-%1.jpg").arg(p.id);
        p.omitProfileKey = roll >= 95;
        // The product of two draws leans towards small values, so few people come near the upper
        // end of 62.
        p.popularity = round3(2.0 + 60.0 * rng.unit() * rng.unit());
        // Makes i = 10, 21, 32 and so on directors, twelve people in all.
        p.department = i % 11 == 10 ? "Directing" : "Acting";
        m_people.append(p);
    }

    // Shared by films and series, so a generated series does not repeat the title of a generated
    // film.
    QSet<QString> usedTitles;
    // Draws from one of five patterns until the title is unused and free of filtered words. A
    // change to the app's word lists can therefore cause extra draws and alter later titles as
    // well.
    auto makeTitle = [&](Rng& r) {
        QString t;
        for (;;) {
            switch (r.range(0, 4)) {
            case 0: t = "The " + r.pick(kAdjectives) + ' ' + r.pick(kNouns); break;
            case 1: t = r.pick(kNouns) + " of " + r.pick(kPlaces); break;
            case 2: t = r.pick(kAdjectives) + ' ' + r.pick(kNouns); break;
            case 3: t = r.pick(kNouns) + ": " + r.pick(kAdjectives) + ' ' + r.pick(kNouns); break;
            default: t = "The " + r.pick(kNouns) + " at " + r.pick(kPlaces); break;
            }
            if (!usedTitles.contains(t) && !containsFiltered(t, true))
                break;
        }
        usedTitles.insert(t);
        return t;
    };
    auto makeOverview = [&](Rng& r) {
        QString o;
        do {
            o = r.pick(kFirstNames) + ' ' + r.pick(kLastNames) + ", a " + r.pick(kRoles) + " from " + r.pick(kPlaces)
                + ", " + r.pick(kPlots) + ". " + r.pick(kTwists);
        } while (containsFiltered(o, true));
        return o;
    };
    // en returns the title itself without a draw. Original titles may repeat: 22 generated tl
    // titles share the 16 texts of kTlTitles.
    auto makeOriginal = [&](Rng& r, const QString& lang, const QString& title) {
        if (lang == "zh")
            return r.pick(kZhWords) + r.pick(kZhWords);
        if (lang == "ko")
            return r.pick(kKoWords) + ' ' + r.pick(kKoWords);
        if (lang == "ja")
            return r.pick(kJaWords) + r.pick(kJaWords);
        if (lang == "tl")
            return r.pick(kTlTitles);
        if (lang == "fr")
            return r.pick(kFrArticles) + ' ' + r.pick(kFrNouns);
        if (lang == "es")
            return r.pick(kEsNouns);
        return title;
    };
    // Gives each language an exact number of titles instead of leaving it to chance. The rest is
    // filled with en: 82 of 150 films and 38 of 80 series.
    auto languages = [&](Rng& r, int count, int zh, int ko, int tl, int ja, int fr, int es) {
        QStringList langs;
        for (int i = 0; i < zh; ++i)
            langs << "zh";
        for (int i = 0; i < ko; ++i)
            langs << "ko";
        for (int i = 0; i < tl; ++i)
            langs << "tl";
        for (int i = 0; i < ja; ++i)
            langs << "ja";
        for (int i = 0; i < fr; ++i)
            langs << "fr";
        for (int i = 0; i < es; ++i)
            langs << "es";
        while (langs.size() < count)
            langs << "en";
        // A Fisher-Yates shuffle. Without it the zh titles would take the first ranks and with
        // them the highest popularity.
        for (int i = langs.size() - 1; i > 0; --i)
            langs.swapItemsAt(i, int(r.next() % quint64(i + 1)));
        return langs;
    };
    // A title with the fields films and series share; rank: its place in popularity.
    auto makeCommon = [&](Rng& r, bool isTV, qint64 id, const QString& language, int rank, int minRuntime,
                          int maxRuntime) {
        // The order of the draws below is part of the data: an extra draw changes the rest of this
        // title and those that follow from the same generator.
        Title t;
        t.id = id;
        t.isTV = isTV;
        t.language = language;
        t.title = makeTitle(r);
        t.originalTitle = makeOriginal(r, t.language, t.title);
        t.overview = makeOverview(r);
        t.tagline = r.pick(kTaglines);
        t.originCountry = {countryOfLanguage(t.language)};
        // The product favours recent years and yields 1999 to 2025. Two draws of 0.5 give 27 *
        // 0.25 = 6.75, cut to 6, so 2019.
        const int year = 2025 - int(27.0 * r.unit() * r.unit());
        // Days stop at 28 so that the date exists in every month.
        t.date = dateText(year, r.range(1, 12), r.range(1, 28));
        const QList<int>& genres = t.isTV ? kTvGenres : kMovieGenres;
        const int ng = r.range(1, 3);
        // Repeated genres are drawn again, so the list must hold at least three different ids for
        // the loop to end.
        while (t.genreIds.size() < ng) {
            const int g = r.pick(genres);
            if (!t.genreIds.contains(g))
                t.genreIds.append(g);
        }
        // tl titles get no provider, so a discover request that names provider ids does not return
        // them.
        if (t.language != "tl") {
            const int np = r.range(1, 2);
            while (t.providers.size() < np) {
                const int p = r.pick(kProviders);
                if (!t.providers.contains(p))
                    t.providers.append(p);
            }
        }
        // About 14 in 100 titles land between 8.0 and 9.1 with at least 300 votes; the others stay
        // below 8, so the two groups do not overlap.
        if (r.range(0, 99) < 14) { // acclaimed
            t.voteAverage = round3(8.0 + 1.1 * r.unit());
            t.voteCount = r.range(300, 24000);
        } else {
            t.voteAverage = round3(4.6 + 3.35 * r.unit());
            // The exponent spreads the votes evenly by magnitude, from 12 to about 22,000, with
            // about half of them expected below 518.
            t.voteCount = int(std::exp(2.5 + 7.5 * r.unit()));
        }
        // Falls with rank: 3200 at rank 0 and about 1177 at 45, plus up to 40 of noise. At the top
        // the steps between ranks are larger than the noise; further down they are not, so
        // neighbours there can swap places.
        t.popularity = round3(3200.0 * std::exp(-rank / 45.0) + 40.0 * r.unit());
        t.hasBackdrop = r.range(0, 99) >= 4;
        // The first film and the first series get 25 people, more than the 22 the others can
        // reach.
        const int castSize = rank == 0 ? 25 : r.range(6, 22);
        QSet<int> used;
        while (t.cast.size() < castSize) {
            // cast stores an index into m_people, so the people must exist before the titles and
            // keep their positions. used stops a person from appearing twice in one cast, and the
            // loop needs at least 25 people to end.
            const int pi = r.range(0, m_people.size() - 1);
            if (used.contains(pi))
                continue;
            used.insert(pi);
            t.cast.append({pi, r.pick(kFirstNames) + ' ' + r.pick(kLastNames)});
        }
        t.runtime = r.range(minRuntime, maxRuntime);
        return t;
    };

    // Films.
    {
        // Films and series have separate seeds: a draw added to the films leaves the series alone,
        // apart from titles that usedTitles forces them to draw again.
        Rng r(0xF11A5ull);
        const QStringList langs = languages(r, 150, 16, 16, 12, 8, 8, 8);
        for (int i = 0; i < 150; ++i) {
            Title t = makeCommon(r, false, kFirstMovieId + qint64(i) * 13, langs[i], i, 82, 158);
            // Company 149142 makes the generated tl films, and _movieDetails gives it PH as its
            // country.
            t.companies = {t.language == "tl" ? 149142 : r.pick(kStudios)};
            m_titles.append(t);
        }
    }

    // Series.
    {
        Rng r(0x5E41E5ull);
        const QStringList langs = languages(r, 80, 10, 12, 10, 4, 3, 3);
        for (int i = 0; i < 80; ++i) {
            Title t = makeCommon(r, true, kFirstTvId + qint64(i) * 11, langs[i], i, 24, 58);
            t.companies = {r.pick(kStudios)};
            const int firstYear = t.date.left(4).toInt();
            const int roll = r.range(0, 99);
            // 35 of 100 rolls give one season, 25 two, 18 three and 12 four; the last 10 draw
            // again for 5 to 7.
            const int seasonCount = roll < 35 ? 1 : roll < 60 ? 2 : roll < 78 ? 3 : roll < 90 ? 4 : r.range(5, 7);
            // Picks two of every five series, those whose i ends in 0, 2, 5 or 7.
            const bool specials = i % 5 == 0 || i % 5 == 2;
            // This series, id 800094, also has specials, so its season numbers are 0, 2 and up: a
            // season number is not a position in the list.
            const int firstSeason = i == 7 ? 2 : 1; // one series whose numbering starts above 1
            if (specials) {
                Season s;
                s.number = 0;
                s.name = "Specials";
                s.airDate = dateText(firstYear, 12, 20);
                const int n = r.range(1, 3);
                // Dates run from 20 December, one day apart; min would keep the day valid if more
                // than nine episodes were ever drawn.
                for (int e = 1; e <= n; ++e)
                    s.episodes.append({e, "Behind the " + r.pick(kNouns), "A look behind the scenes of the season.",
                                       dateText(firstYear, 12, std::min(28, 19 + e)), r.range(12, 30),
                                       round3(6.0 + 3.0 * r.unit())});
                t.seasons.append(s);
            }
            for (int sn = firstSeason; sn < firstSeason + seasonCount; ++sn) {
                Season s;
                s.number = sn;
                s.name = QStringLiteral("Season %1").arg(sn);
                // One season a year, capped at 2025: a series from 2024 with three seasons gets
                // 2024, 2025 and 2025.
                const int year = std::min(2025, firstYear + (sn - firstSeason));
                s.airDate = dateText(year, t.date.mid(5, 2).toInt(), t.date.mid(8, 2).toInt());
                s.overview = sn == firstSeason ? t.overview : QString();
                const int n = r.range(6, 13);
                for (int e = 1; e <= n; ++e) {
                    QString name;
                    // Episode names are filtered but may repeat, as usedTitles is not consulted
                    // here.
                    do {
                        name = r.range(0, 1) ? "The " + r.pick(kAdjectives) + ' ' + r.pick(kNouns)
                                             : r.pick(kNouns) + " of " + r.pick(kPlaces);
                    } while (containsFiltered(name, true));
                    // Episodes fall on days 1, 8, 15 and 22, and the month moves on after every
                    // fourth. For a series that starts in March, episode 6 falls on 8 April.
                    // Months stop at 12, so a late start uses the same December days again.
                    const int day = 1 + ((e - 1) * 7) % 28;
                    const int month = std::min(12, t.date.mid(5, 2).toInt() + (e - 1) / 4);
                    s.episodes.append({e, name, makeOverview(r), dateText(year, month, day), t.runtime + r.range(-4, 6),
                                       round3(6.0 + 3.4 * r.unit())});
                }
                t.seasons.append(s);
            }
            m_titles.append(t);
        }
    }
}

// Runs after _generate, as the casts below index m_people. The popularity figures put these titles
// high in the lists: 3050.5 lies between the generated films of rank 2 (above 3060) and rank 3
// (below 3034), so that film comes fourth.
void DemoCatalogue::_addSpecialTitles()
{
    // Titles placed on purpose so that the app's content filter has something to drop.
    Rng r(0xF17E5ull);
    // Fills a complete title with en and US as defaults; a different language, company or adult
    // flag is set on the returned copy afterwards.
    auto base = [&](bool isTV, qint64 id, const QString& title, const QString& overview, double popularity) {
        Title t;
        t.id = id;
        t.isTV = isTV;
        t.title = title;
        t.originalTitle = title;
        t.overview = overview;
        t.tagline = "";
        t.language = "en";
        t.originCountry = {"US"};
        t.date = dateText(2024, r.range(1, 12), r.range(1, 28));
        t.genreIds = {isTV ? 18 : 10749};
        t.providers = {kProviders[r.range(0, 5)]};
        t.companies = {7103};
        t.voteAverage = round3(5.5 + 2.0 * r.unit());
        t.voteCount = r.range(40, 900);
        t.popularity = popularity;
        t.runtime = isTV ? 45 : 104;
        for (int i = 0; i < 8; ++i)
            t.cast.append({r.range(0, m_people.size() - 1), r.pick(kFirstNames) + ' ' + r.pick(kLastNames)});
        // _personEntry skips titles with this mark, so they do not show up in known_for.
        t.meantToBeFiltered = true;
        if (isTV) {
            Season s;
            s.number = 1;
            s.name = "Season 1";
            s.airDate = t.date;
            for (int e = 1; e <= 6; ++e)
                s.episodes.append({e, QStringLiteral("Chapter %1").arg(e), "", t.date, 45, 6.5});
            t.seasons.append(s);
        }
        return t;
    };

    m_titles.append(base(false, 990001, "Erotic Letters from Marrowick",
                         "A slow-burning romance told through letters found in an attic.", 3050.5));
    Title adultFilm = base(false, 990015, "Harbor Lights After Hours",
                           "A late-night story set in the bars of an old port town.", 2900.25);
    // base does not touch this flag, which _listEntry passes on in the adult field.
    adultFilm.adult = true;
    m_titles.append(adultFilm);
    // The overview holds one of blockedNames with normal capitals, so the name is found only when
    // the text is lowered first.
    m_titles.append(base(false, 990029, "The Velvet Understudy",
                         "A theatre drama starring Lorna Vilasenor as a stand-in who takes the stage.", 2500.75));
    m_titles.append(
        base(false, 990043, "Static Bloom", "The uncensored director's cut of the festival favourite.", 1900.0));
    Title brandFilm = base(false, 990057, "Init ng Tag-araw", "A Vivamax original: summer romance on a quiet island.",
                           2200.0);
    // Replaces the defaults from base. The providers are cleared to match the generated tl titles,
    // which have none.
    brandFilm.language = "tl";
    brandFilm.originalTitle = "Init ng Tag-araw";
    brandFilm.originCountry = {"PH"};
    brandFilm.companies = {149142};
    brandFilm.providers.clear();
    m_titles.append(brandFilm);

    Title regional = base(true, 990071, "Tukso sa Lungsod",
                          "Temptation follows a young couple who move to the capital.", 1700.0);
    regional.language = "tl";
    regional.originCountry = {"PH"};
    regional.providers.clear();
    m_titles.append(regional);
    Title adultSeries = base(true, 990085, "Midnight Casting Calls",
                             "An anthology of auditions that run late into the night.", 2600.0);
    adultSeries.adult = true;
    m_titles.append(adultSeries);
    m_titles.append(
        base(true, 990099, "Daring Hearts", "Two rival chefs open restaurants on the same street.", 2350.0));
}

// ---------------------------------------------------------------------------------------------
// JSON shapes

QJsonObject DemoCatalogue::_listEntry(const Title& t, bool withMediaType) const
{
    QJsonArray genres;
    for (int g : t.genreIds)
        genres.append(g);
    // The picture paths follow the file names that DemoArtwork::catalogueImage parses, for example
    // /poster-movie-900011.jpg, so both sides have to change together. A title without a backdrop
    // sends null, not an empty string.
    QJsonObject o{{"adult", t.adult},
                  {"backdrop_path", t.hasBackdrop ? QJsonValue(
                                        QStringLiteral("/backdrop-%1-%2.jpg").arg(t.isTV ? "tv" : "movie").arg(t.id))
                                                  : QJsonValue(QJsonValue::Null)},
                  {"genre_ids", genres},
                  {"id", t.id},
                  {"original_language", t.language},
                  {"overview", t.overview},
                  {"popularity", t.popularity},
                  {"poster_path", QStringLiteral("/poster-%1-%2.jpg").arg(t.isTV ? "tv" : "movie").arg(t.id)},
                  {"vote_average", t.voteAverage},
                  {"vote_count", t.voteCount}};
    // The same data goes under different keys: name and first_air_date for series, title and
    // release_date for films.
    if (t.isTV) {
        o.insert("name", t.title);
        o.insert("original_name", t.originalTitle);
        o.insert("first_air_date", t.date);
        o.insert("origin_country", QJsonArray::fromStringList(t.originCountry));
    } else {
        o.insert("title", t.title);
        o.insert("original_title", t.originalTitle);
        o.insert("release_date", t.date);
        o.insert("video", false);
    }
    // Search, trending and known_for ask for this key, since different kinds of entry can stand
    // side by side there.
    if (withMediaType)
        o.insert("media_type", t.isTV ? "tv" : "movie");
    return o;
}

QJsonObject DemoCatalogue::_personEntry(const Person& p, bool withMediaType) const
{
    QJsonArray knownFor;
    // Scans the titles in catalogue order, films before series, and stops after three, so
    // known_for favours the films of low rank number. _search pays for such a scan with each
    // person it finds.
    for (const Title& t : m_titles) {
        if (t.meantToBeFiltered)
            continue;
        for (const CastEntry& c : t.cast)
            if (m_people[c.personIndex].id == p.id) {
                knownFor.append(_listEntry(t, true));
                // Ends the walk over this cast, so a title is added once at most.
                break;
            }
        if (knownFor.size() == 3)
            break;
    }
    // gender is id % 3, the same formula as in the credits and in created_by, so a person has one
    // value everywhere: 3000101 gives 2.
    QJsonObject o{{"adult", false},
                  {"gender", int(p.id % 3)},
                  {"id", p.id},
                  {"known_for", knownFor},
                  {"known_for_department", p.department},
                  {"name", p.name},
                  {"original_name", p.name},
                  {"popularity", p.popularity},
                  {"profile_path", pathOrNull(p.profilePath)}};
    if (withMediaType)
        o.insert("media_type", "person");
    return o;
}

QJsonObject DemoCatalogue::_detailsStart(const Title& t) const
{
    // Starting from the list form keeps the shared fields equal in lists and details; only
    // genre_ids gives way to objects with names.
    QJsonObject o = _listEntry(t, false);
    o.remove("genre_ids");
    QJsonArray genres;
    for (int g : t.genreIds)
        genres.append(QJsonObject{{"id", g}, {"name", genreName(g, t.isTV)}});
    o.insert("genres", genres);
    return o;
}

QJsonObject DemoCatalogue::_movieDetails(const Title& t) const
{
    QJsonObject o = _detailsStart(t);
    QJsonArray companies;
    for (int c : t.companies)
        companies.append(QJsonObject{{"id", c},
                                     {"logo_path", QJsonValue::Null},
                                     {"name", companyName(c)},
                                     {"origin_country", c == 149142 ? "PH" : "US"}});
    const QString country = t.originCountry.value(0, "US");
    o.insert("belongs_to_collection", QJsonValue::Null);
    // budget and revenue are derived from the id, so they stay fixed without being stored: 900011
    // % 97 = 45 gives 45,000,000, and 900011 % 89 = 43 gives 133,300,000.
    o.insert("budget", qint64(t.id % 97) * 1000000);
    o.insert("homepage", "");
    // 900011 * 7 gives tt6300077. Smaller results are padded to seven digits, and the remainder
    // keeps them from growing longer.
    o.insert("imdb_id", QStringLiteral("tt%1").arg(t.id * 7 % 9999999, 7, 10, QChar('0')));
    o.insert("production_companies", companies);
    o.insert("production_countries", QJsonArray{QJsonObject{{"iso_3166_1", country}, {"name", countryName(country)}}});
    o.insert("revenue", qint64(t.id % 89) * 3100000);
    o.insert("runtime", t.runtime);
    o.insert("spoken_languages", QJsonArray{QJsonObject{{"english_name", languageName(t.language)},
                                                        {"iso_639_1", t.language},
                                                        {"name", languageName(t.language)}}});
    o.insert("status", "Released");
    o.insert("tagline", t.tagline);
    return o;
}

// The season id is the title id times 100 plus the number, 80001702 for season 2 of 800017, and
// stays unique with season numbers below 100. The vote for that season is 7.0 + (1 + 2) / 5 = 7.6;
// it is not taken from the episodes.
QJsonObject DemoCatalogue::_seasonSummary(const Title& t, const Season& s) const
{
    return QJsonObject{
        {"air_date", s.airDate},       {"episode_count", s.episodes.size()},
        {"id", t.id * 100 + s.number}, {"name", s.name},
        {"overview", s.overview},      {"poster_path", QStringLiteral("/season-%1-%2.jpg").arg(t.id).arg(s.number)},
        {"season_number", s.number},   {"vote_average", round3(7.0 + (t.id % 7 + s.number) / 5.0)}};
}

QJsonObject DemoCatalogue::_tvDetails(const Title& t) const
{
    QJsonObject o = _detailsStart(t);
    QJsonArray seasons;
    int episodes = 0;
    int regularSeasons = 0;
    const Season* last = nullptr;
    // Specials are listed, but with number 0 they stay out of both counts and never become last.
    // Seasons are stored in rising order, so the last one kept here is the newest.
    for (const Season& s : t.seasons) {
        seasons.append(_seasonSummary(t, s));
        if (s.number > 0) {
            episodes += s.episodes.size();
            ++regularSeasons;
            last = &s;
        }
    }
    QJsonValue lastEpisode = QJsonValue::Null;
    // Remains the first air date when there is no regular season with an episode.
    QString lastAir = t.date;
    if (last && !last->episodes.isEmpty()) {
        const Episode& e = last->episodes.last();
        lastAir = e.airDate;
        // The id packs title, season and episode: 8000170105 is season 1 episode 5 of 800017, too
        // large for 32 bits. _seasonDetails uses the same formula, so both answers give an episode
        // the same id.
        lastEpisode = QJsonObject{
            {"air_date", e.airDate},
            {"episode_number", e.number},
            {"episode_type", "finale"},
            {"id", t.id * 10000 + last->number * 100 + e.number},
            {"name", e.name},
            {"overview", e.overview},
            {"production_code", ""},
            {"runtime", e.runtime},
            {"season_number", last->number},
            {"show_id", t.id},
            {"still_path", QStringLiteral("/still-%1-%2-%3.jpg").arg(t.id).arg(last->number).arg(e.number)},
            {"vote_average", e.voteAverage},
            {"vote_count", int(t.id % 40)}};
    }
    QJsonArray companies;
    for (int c : t.companies)
        companies.append(QJsonObject{
            {"id", c}, {"logo_path", QJsonValue::Null}, {"name", companyName(c)}, {"origin_country", "US"}});
    const QString country = t.originCountry.value(0, "US");
    QJsonArray createdBy;
    // The last cast member doubles as the creator, so the same person also appears in the credits.
    if (!t.cast.isEmpty()) {
        const Person& p = m_people[t.cast.last().personIndex];
        createdBy.append(QJsonObject{{"credit_id", hexId(t.id, 1)},
                                     {"gender", int(p.id % 3)},
                                     {"id", p.id},
                                     {"name", p.name},
                                     {"profile_path", pathOrNull(p.profilePath)}});
    }
    o.insert("created_by", createdBy);
    o.insert("episode_run_time", QJsonArray{t.runtime});
    o.insert("homepage", "");
    // status further down uses the same test. The two years must change together, or a series
    // could be ended and in production at once.
    o.insert("in_production", lastAir.left(4).toInt() >= 2024);
    o.insert("languages", QJsonArray{t.language});
    o.insert("last_air_date", lastAir);
    o.insert("last_episode_to_air", lastEpisode);
    // id % 5 picks the network number and its name together: 800017 gives 2, so 6102 and
    // Harborline TV. The name list must keep at least five entries.
    o.insert("networks", QJsonArray{QJsonObject{{"id", 6100 + int(t.id % 5)},
                                                {"logo_path", QJsonValue::Null},
                                                {"name", QStringList{"Northwave", "Channel Kestrel", "Harborline TV",
                                                                     "Orbit One", "Lumen+"}[int(t.id % 5)]},
                                                {"origin_country", country}}});
    o.insert("next_episode_to_air", QJsonValue::Null);
    o.insert("number_of_episodes", episodes);
    o.insert("number_of_seasons", regularSeasons);
    o.insert("production_companies", companies);
    o.insert("production_countries", QJsonArray{QJsonObject{{"iso_3166_1", country}, {"name", countryName(country)}}});
    o.insert("seasons", seasons);
    o.insert("spoken_languages", QJsonArray{QJsonObject{{"english_name", languageName(t.language)},
                                                        {"iso_639_1", t.language},
                                                        {"name", languageName(t.language)}}});
    o.insert("status", lastAir.left(4).toInt() >= 2024 ? "Returning Series" : "Ended");
    o.insert("tagline", t.tagline);
    o.insert("type", "Scripted");
    return o;
}

QJsonObject DemoCatalogue::_seasonDetails(const Title& t, const Season& s) const
{
    QJsonArray episodes;
    // Has to loop by reference: the finale is recognised by comparing the address of e with that
    // of the last episode, and a copy would never match. Specials have no finale, since their
    // season number is 0.
    for (const Episode& e : s.episodes)
        episodes.append(
            QJsonObject{{"air_date", e.airDate},
                        {"crew", QJsonArray{}},
                        {"episode_number", e.number},
                        {"episode_type", &e == &s.episodes.last() && s.number > 0 ? "finale" : "standard"},
                        {"guest_stars", QJsonArray{}},
                        {"id", t.id * 10000 + s.number * 100 + e.number},
                        {"name", e.name},
                        {"overview", e.overview},
                        {"production_code", ""},
                        {"runtime", e.runtime},
                        {"season_number", s.number},
                        {"show_id", t.id},
                        {"still_path", QStringLiteral("/still-%1-%2-%3.jpg").arg(t.id).arg(s.number).arg(e.number)},
                        {"vote_average", e.voteAverage},
                        {"vote_count", int((t.id + e.number) % 40)}});
    // Reuses the summary, so id, poster and vote match the season list in the series details.
    // episode_count is dropped, as the episodes themselves follow.
    QJsonObject o = _seasonSummary(t, s);
    o.remove("episode_count");
    o.insert("_id", hexId(t.id, quint64(s.number) + 100));
    o.insert("episodes", episodes);
    return o;
}

QJsonObject DemoCatalogue::_credits(const Title& t) const
{
    QJsonArray cast;
    // Runs along with the cast and feeds order, credit_id and, for films, cast_id, so moving a
    // cast entry changes all of them.
    int order = 0;
    for (const CastEntry& c : t.cast) {
        const Person& p = m_people[c.personIndex];
        QJsonObject o{{"adult", false},
                      {"character", c.character},
                      {"credit_id", hexId(t.id, quint64(order) + 1000)},
                      {"gender", int(p.id % 3)},
                      {"id", p.id},
                      {"known_for_department", "Acting"},
                      {"name", p.name},
                      {"order", order},
                      {"original_name", p.name},
                      {"popularity", p.popularity}};
        // A cast entry can take three forms here: a path, a null, or no key at all.
        if (!p.omitProfileKey)
            o.insert("profile_path", pathOrNull(p.profilePath));
        if (!t.isTV)
            o.insert("cast_id", order + 2);
        cast.append(o);
        ++order;
    }
    QJsonArray crew;
    const QStringList jobs = t.isTV ? QStringList{"Executive Producer", "Writer"}
                                    : QStringList{"Director", "Screenplay", "Producer"};
    for (int i = 0; i < jobs.size(); ++i) {
        // Picks the crew by arithmetic instead of a draw. For 900011 that is 128573 % 140 = 53,
        // then 84 and 115; the steps of 31 give each job of a title a different person.
        const Person& p = m_people[int((t.id / 7 + i * 31) % m_people.size())];
        crew.append(QJsonObject{{"adult", false},
                                {"credit_id", hexId(t.id, quint64(i) + 2000)},
                                {"department", i == 0 && !t.isTV ? "Directing"
                                               : i == 1          ? "Writing"
                                                                 : "Production"},
                                {"gender", int(p.id % 3)},
                                {"id", p.id},
                                {"job", jobs[i]},
                                {"known_for_department", p.department},
                                {"name", p.name},
                                {"original_name", p.name},
                                {"popularity", p.popularity},
                                {"profile_path", pathOrNull(p.profilePath)}});
    }
    return QJsonObject{{"id", t.id}, {"cast", cast}, {"crew", crew}};
}

// ---------------------------------------------------------------------------------------------
// Queries

DemoCatalogue::Reply DemoCatalogue::_page(const QList<QJsonObject>& entries, const QUrlQuery& query) const
{
    int page = 1;
    // Checked in one place, so the lists that end here reject a bad page in the same way.
    if (!parsePage(query, &page))
        return {422,
                errorBody(22, "Invalid page: Pages start at 1 and max at 500. They are expected to be an integer.")};
    QJsonArray results;
    const int from = (page - 1) * pageSize;
    // A page past the end yields no results but still status 200 and the true totals.
    for (int i = from; i < entries.size() && i < from + pageSize; ++i)
        results.append(entries[i]);
    const int total = int(entries.size());
    // The division rounds up, so pageSize + 1 entries make two pages; max reports one page for an
    // empty list.
    return {200, QJsonObject{{"page", page},
                             {"results", results},
                             {"total_pages", std::max(1, (total + pageSize - 1) / pageSize)},
                             {"total_results", total}}};
}

QList<const DemoCatalogue::Title*> DemoCatalogue::_sortedByPopularity(bool isTV) const
{
    QList<const Title*> out;
    for (const Title& t : m_titles)
        if (t.isTV == isTV)
            out.append(&t);
    // Stable, so titles of equal popularity keep their catalogue order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Title* a, const Title* b) { return a->popularity > b->popularity; });
    return out;
}

DemoCatalogue::Reply DemoCatalogue::_discover(bool isTV, const QUrlQuery& q) const
{
    const QString yearKey = isTV ? "first_air_date_year" : "primary_release_year";
    const QString region = q.queryItemValue("watch_region");
    const QString providers = q.queryItemValue("with_watch_providers");
    // For films the plain year counts only when primary_release_year is absent; for series it is
    // ignored.
    const QString year = q.hasQueryItem(yearKey) ? q.queryItemValue(yearKey)
                                                 : (!isTV ? q.queryItemValue("year") : QString());
    const QString language = q.queryItemValue("with_original_language");
    const QString companies = q.queryItemValue("with_companies");
    const QString genres = q.queryItemValue("with_genres");
    // -1 and 11 lie outside the votes in the catalogue, so a missing bound excludes nothing. Text
    // that is no number becomes 0.
    const double voteMin = q.hasQueryItem("vote_average.gte") ? q.queryItemValue("vote_average.gte").toDouble() : -1;
    const double voteMax = q.hasQueryItem("vote_average.lte") ? q.queryItemValue("vote_average.lte").toDouble() : 11;
    // A missing or unreadable count becomes 0, which lets all titles pass.
    const int countMin = q.queryItemValue("vote_count.gte").toInt();

    QList<const Title*> matches;
    for (const Title* t : _sortedByPopularity(isTV)) {
        // Providers are known for US only: with another watch_region the provider filter matches
        // no title. The region alone, without providers, has no effect.
        if (!providers.isEmpty() && ((!region.isEmpty() && region != "US") || !matchesIds(t->providers, providers)))
            continue;
        if (!year.isEmpty() && t->date.left(4) != year)
            continue;
        if (!language.isEmpty() && t->language != language)
            continue;
        if (!companies.isEmpty() && !matchesIds(t->companies, companies))
            continue;
        if (!genres.isEmpty() && !matchesIds(t->genreIds, genres))
            continue;
        if (t->voteAverage < voteMin || t->voteAverage > voteMax)
            continue;
        if (t->voteCount < countMin)
            continue;
        matches.append(t);
    }
    const QString sort = q.queryItemValue("sort_by");
    // Sorts on top of the popularity order that matches already has; being stable, it leaves
    // titles with equal keys most popular first.
    auto by = [&](auto key, bool desc) {
        std::stable_sort(matches.begin(), matches.end(),
                         [&](const Title* a, const Title* b) { return desc ? key(a) > key(b) : key(a) < key(b); });
    };
    // popularity.desc and unknown values match no branch and keep the popularity order. The date
    // tests look at the ending only, so primary_release_date.desc and first_air_date.desc both
    // work, and the padded dates sort correctly as text.
    if (sort == "popularity.asc")
        by([](const Title* t) { return t->popularity; }, false);
    else if (sort == "vote_average.desc")
        by([](const Title* t) { return t->voteAverage; }, true);
    else if (sort == "vote_average.asc")
        by([](const Title* t) { return t->voteAverage; }, false);
    else if (sort.endsWith("date.desc"))
        by([](const Title* t) { return t->date; }, true);
    else if (sort.endsWith("date.asc"))
        by([](const Title* t) { return t->date; }, false);
    else if (sort == "vote_count.desc")
        by([](const Title* t) { return t->voteCount; }, true);

    QList<QJsonObject> entries;
    // Converts all matches, not just one page, because _page takes its totals from the size of the
    // list.
    for (const Title* t : matches)
        entries.append(_listEntry(*t, false));
    return _page(entries, q);
}

DemoCatalogue::Reply DemoCatalogue::_search(const QUrlQuery& q) const
{
    const QString text = q.queryItemValue("query", QUrl::FullyDecoded).trimmed().toLower();
    // Answered here because contains with an empty text is true for every title and person.
    if (text.isEmpty())
        return {200, QJsonObject{{"page", 1}, {"results", QJsonArray{}}, {"total_pages", 1}, {"total_results", 0}}};
    struct Hit {
        double popularity;
        QJsonObject entry;
    };
    QList<Hit> hits;
    for (const Title& t : m_titles)
        if (t.title.toLower().contains(text) || t.originalTitle.toLower().contains(text))
            hits.append({t.popularity, _listEntry(t, true)});
    for (const Person& p : m_people)
        if (p.name.toLower().contains(text))
            hits.append({p.popularity, _personEntry(p, true)});
    // Titles and people are ranked on one scale. People reach 62 at most and titles start above
    // 116, so the people follow the titles.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.popularity > b.popularity; });
    QList<QJsonObject> entries;
    for (const Hit& h : hits)
        entries.append(h.entry);
    return _page(entries, q);
}

DemoCatalogue::Reply DemoCatalogue::_trending(const QString& kind, const QUrlQuery& q) const
{
    QList<const Title*> all;
    // all takes everything and tv the series; any other kind would yield films, but answer lets
    // only all, movie and tv through.
    for (const Title& t : m_titles)
        if (kind == "all" || (kind == "tv") == t.isTV)
            all.append(&t);
    std::stable_sort(all.begin(), all.end(),
                     [](const Title* a, const Title* b) { return a->popularity > b->popularity; });
    QList<QJsonObject> entries;
    for (const Title* t : all)
        entries.append(_listEntry(*t, true));
    if (kind == "all") {
        // Like the real list, a few people show up among the titles; they sit on the last page.
        // Like the real list, a few people show up among the titles, here near the end (never
        // on page 1, which the app would fail as a whole).
        const qsizetype start = std::max<qsizetype>(pageSize, entries.size() - 18);
        // min keeps the position within a short list. The highest index used in m_people is 27.
        for (int i = 0; i < 4; ++i)
            entries.insert(std::min<qsizetype>(entries.size(), start + i * 4), _personEntry(m_people[i * 9], true));
    }
    return _page(entries, q);
}

DemoCatalogue::Reply DemoCatalogue::_similar(const Title& t, const QUrlQuery& q) const
{
    struct Scored {
        quint64 score;
        const Title* title;
    };
    QList<Scored> scored;
    for (const Title& other : m_titles) {
        if (other.isTV != t.isTV || other.id == t.id)
            continue;
        bool shared = false;
        for (int g : other.genreIds)
            shared = shared || t.genreIds.contains(g);
        if (!shared)
            continue;
        // The score is a hash of both ids, so the order looks random but is the same for each
        // request. Scores cannot tie, because the mixing gives every seed its own value, so the
        // plain std::sort has just one possible result.
        scored.append({Rng(quint64(t.id) * 31 + quint64(other.id)).next(), &other});
    }
    // Titles sharing a genre first, then others of the same kind, so every list has two pages.
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
    // The top-up uses factor 37 instead of 31 for an order of its own. It is sorted separately and
    // then appended, because sorting both together would mix it with the titles that share a
    // genre.
    if (scored.size() < 2 * pageSize) {
        QList<Scored> more;
        for (const Title& other : m_titles) {
            if (other.isTV != t.isTV || other.id == t.id)
                continue;
            if (std::any_of(scored.begin(), scored.end(), [&](const Scored& s) { return s.title == &other; }))
                continue;
            more.append({Rng(quint64(t.id) * 37 + quint64(other.id)).next(), &other});
        }
        std::sort(more.begin(), more.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
        scored += more;
    }
    QList<QJsonObject> entries;
    // Caps the list at two pages, however many titles share a genre.
    for (int i = 0; i < scored.size() && i < 2 * pageSize; ++i)
        entries.append(_listEntry(*scored[i].title, false));
    return _page(entries, q);
}

// The status is passed on unchanged; anything other than 401 and 429 gets the body of an internal
// error.
DemoCatalogue::Reply DemoCatalogue::keyRefused(int status)
{
    if (status == 401)
        return {401, errorBody(7, "Invalid API key: You must be granted a valid key.")};
    if (status == 429)
        return {429, errorBody(25, "Your request count (41) is over the allowed limit of 40.")};
    return {status, errorBody(11, "Internal error: Something went wrong, contact TMDB.")};
}

DemoCatalogue::Reply DemoCatalogue::answer(const QString& path, const QUrlQuery& query) const
{
    // Every request of the app says whether it wants adult titles.
    const QString adult = query.queryItemValue("include_adult");
    // Runs before the path is looked at, so an unknown path without include_adult gives 422, not
    // 404. The value is only checked: titles with the adult flag stay in the lists either way.
    if (adult != "false" && adult != "true")
        return {422, errorBody(5, "Invalid parameters: Your request parameters are incorrect.")};

    // Skipping empty parts makes /movie/900011 and movie/900011/ equal.
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return notFound();

    // what the app's key check asks for
    if (parts.size() == 1 && parts[0] == "configuration")
        return {200, QJsonObject{{"images", QJsonObject{{"secure_base_url", "/t/p/"}}}}};

    // Has to come before the branch for ids, where popular would fail as a number and give a 404.
    if (parts.size() == 2 && parts[1] == "popular" && (parts[0] == "movie" || parts[0] == "tv")) {
        QList<QJsonObject> entries;
        for (const Title* t : _sortedByPopularity(parts[0] == "tv"))
            entries.append(_listEntry(*t, false));
        return _page(entries, query);
    }
    if (parts.size() == 2 && parts[0] == "discover" && (parts[1] == "movie" || parts[1] == "tv"))
        return _discover(parts[1] == "tv", query);
    if (parts.size() == 3 && parts[0] == "trending" && (parts[2] == "day" || parts[2] == "week")
        && (parts[1] == "all" || parts[1] == "movie" || parts[1] == "tv"))
        return _trending(parts[1], query);
    if (parts.size() == 2 && parts[0] == "search" && parts[1] == "multi")
        return _search(query);

    if (parts.size() >= 2 && (parts[0] == "movie" || parts[0] == "tv")) {
        const bool isTV = parts[0] == "tv";
        bool ok = false;
        // Text that is no number leaves ok false; find is then not called and the answer is a 404.
        const qint64 id = parts[1].toLongLong(&ok);
        const Title* t = ok ? find(isTV, id) : nullptr;
        if (!t)
            return notFound();
        if (parts.size() == 2)
            return {200, isTV ? _tvDetails(*t) : _movieDetails(*t)};
        if (parts.size() == 3 && parts[2] == "similar")
            return _similar(*t, query);
        if (parts.size() == 3 && parts[2] == "credits")
            return {200, _credits(*t)};
        // Looks for the season by number, not by position: for 800094 a request for season 1 falls
        // through to the 404 below, while season 2 is found.
        if (isTV && parts.size() == 4 && parts[2] == "season") {
            const int n = parts[3].toInt(&ok);
            if (ok)
                for (const Season& s : t->seasons)
                    if (s.number == n)
                        return {200, _seasonDetails(*t, s)};
        }
    }
    return notFound();
}
