#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

// A made-up film and series catalogue that answers in the shapes of the TMDB v3 web API.
// Everything is generated from fixed seeds, so two instances (and two runs) hold the very
// same titles, ids, people and seasons.
class DemoCatalogue {
public:
    // One answer of the catalogue: an HTTP status and a JSON body.
    struct Reply {
        int status = 200;
        QJsonObject body;
    };

    struct Person {
        qint64 id = 0;
        QString name;
        QString profilePath;         // empty: the catalogue has no portrait (sent as null)
        bool omitProfileKey = false; // a few entries leave the key out altogether
        double popularity = 0;
        QString department;
    };

    struct CastEntry {
        int personIndex = 0;
        QString character;
    };

    struct Episode {
        int number = 0;
        QString name;
        QString overview;
        QString airDate;
        int runtime = 0;
        double voteAverage = 0;
    };

    struct Season {
        int number = 0;
        QString name;
        QString overview;
        QString airDate;
        QList<Episode> episodes;
    };

    struct Title {
        qint64 id = 0;
        bool isTV = false;
        QString title;
        QString originalTitle;
        QString overview;
        QString tagline;
        QString date; // release date of a film, first air date of a series
        QString language;
        QStringList originCountry;
        QList<int> genreIds;
        QList<int> providers; // watch-provider ids (US region)
        QList<int> companies; // production company ids
        double voteAverage = 0;
        int voteCount = 0;
        double popularity = 0;
        bool adult = false;
        bool hasBackdrop = true;
        int runtime = 0;
        QList<CastEntry> cast;
        QList<Season> seasons; // series only, season 0 (specials) first when present
        // True for the few titles placed here on purpose for the app's content filter to drop.
        bool meantToBeFiltered = false;
    };

    DemoCatalogue();

    // Answers one GET below "/3" (path without the "/3", e.g. "/movie/popular").
    // Key checks are the caller's business; this only looks at the catalogue parameters.
    Reply answer(const QString& path, const QUrlQuery& query) const;
    // The answer to a request whose API key is refused with this status: 401 (not a valid
    // key), 429 (over the request limit) or any other status (an internal error).
    static Reply keyRefused(int status);

    const QList<Title>& titles() const { return m_titles; }
    const QList<Person>& people() const { return m_people; }
    const Title* find(bool isTV, qint64 id) const;

    // The five performer names the app's settings list as blocked (lower case).
    static QStringList blockedNames();
    // Words the app's content filter refuses; used to keep generated texts clean.
    static QStringList filteredWords();
    // Genre name of a film or series genre id.
    static QString genreName(int id, bool isTV);
    // The production company name of an id (a few made-up studios).
    static QString companyName(int id);

    static constexpr int pageSize = 20;

private:
    void _generate();
    void _addSpecialTitles();
    QJsonObject _listEntry(const Title& t, bool withMediaType) const;
    QJsonObject _personEntry(const Person& p, bool withMediaType) const;
    QJsonObject _detailsStart(const Title& t) const; // the list entry with its genres spelled out
    QJsonObject _movieDetails(const Title& t) const;
    QJsonObject _tvDetails(const Title& t) const;
    QJsonObject _seasonSummary(const Title& t, const Season& s) const;
    QJsonObject _seasonDetails(const Title& t, const Season& s) const;
    QJsonObject _credits(const Title& t) const;
    Reply _page(const QList<QJsonObject>& entries, const QUrlQuery& query) const;
    Reply _discover(bool isTV, const QUrlQuery& query) const;
    Reply _search(const QUrlQuery& query) const;
    Reply _trending(const QString& kind, const QUrlQuery& query) const;
    Reply _similar(const Title& t, const QUrlQuery& query) const;
    QList<const Title*> _sortedByPopularity(bool isTV) const;

    QList<Title> m_titles;
    QList<Person> m_people;
    QHash<QString, int> m_index; // "m<id>" / "t<id>" -> position in m_titles
};
