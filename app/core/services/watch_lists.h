#pragma once

#include "models/movie.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// One title of the viewer's own lists: the fields needed to draw its card and open its
// page without the catalogue, and for "Continue Watching" the episode last opened.
struct WatchEntry {
    Movie movie;
    std::optional<int> season;  // series only
    std::optional<int> episode; // series only

    bool operator==(const WatchEntry&) const = default;
};

// The viewer's two lists, kept in the preferences store:
//
// - "My List" (key "my_list"): titles the viewer marked, the newest first; marking a title
//   again does not move it.
// - "Continue Watching" (key "continue_watching"): titles last opened in a player, the
//   most recent first, at most kContinueLimit; opening a title again moves it to the front
//   with the episode just opened.
//
// A title is one entry per list, told apart by its id and kind (a film and a series may
// share an id). Each list is one JSON array in its own preferences file, replaced
// atomically; unreadable text or bad entries are skipped, never fatal, and entries keep
// their own copy of what the card shows, so a title that left the catalogue still shows.
class WatchLists : public QObject {
    Q_OBJECT
public:
    static constexpr int kContinueLimit = 20;
    static constexpr int kMyListLimit = 500;
    static inline const QString kMyListKey = QStringLiteral("my_list");
    static inline const QString kContinueKey = QStringLiteral("continue_watching");

    // The application's lists, read from the preferences store on first use (and again
    // when the store's folder has moved, as tests do).
    static WatchLists* instance();
    // Reads both lists again from the store, as a new start of the app does.
    void reload();

    const QList<WatchEntry>& myList();
    const QList<WatchEntry>& continueWatching();
    bool inMyList(const Movie& movie);
    // The "Continue Watching" entry of `movie`, if any.
    std::optional<WatchEntry> continueEntry(const Movie& movie);

    // Adds `movie` to the front of "My List" or takes it out; returns whether it is in.
    // Added to a full list, it takes the place of the oldest title, which `dropped` (when
    // given) receives.
    bool setInMyList(const Movie& movie, bool in, std::optional<Movie>* dropped = nullptr);
    // The viewer's notice when adding a title to "My List" took the place of `dropped`.
    static QString myListFullText(const Movie& dropped);
    bool toggleMyList(const Movie& movie) { return setInMyList(movie, !inMyList(movie)); }
    // `movie` was opened in a player (a series at that season and episode).
    void recordWatched(const Movie& movie, std::optional<int> season, std::optional<int> episode);
    void removeFromContinueWatching(const Movie& movie);

    // True while a change is not yet on disk (writesDone() follows).
    bool writesPending() const;

    // The list logic, without the store.
    static QList<WatchEntry> decode(const QByteArray& text, int limit);
    static QByteArray encode(const QList<WatchEntry>& entries);
    // `entry` in front, any earlier entry of the same title dropped, at most `limit` kept.
    static QList<WatchEntry> withRecent(QList<WatchEntry> entries, const WatchEntry& entry, int limit);
    static QList<WatchEntry> without(QList<WatchEntry> entries, const Movie& movie);
    static bool sameTitle(const Movie& a, const Movie& b) { return a.id == b.id && a.isTV == b.isTV; }

signals:
    void myListChanged();
    void continueWatchingChanged();
    // A list could not be written (its text; the list in memory stands).
    void writeFailed(const QString& text);
    // Every pending write has been done.
    void writesDone();

private:
    struct Stored {
        QString key;
        int limit;
        QList<WatchEntry> entries;
        bool writing = false;
        bool dirty = false;
    };

    WatchLists();
    void ensureLoaded();
    void store(Stored& list);
    static QCoro::Task<void> write(QPointer<WatchLists> self, Stored* list);

    QString m_folder;
    bool m_loaded = false;
    Stored m_myList{kMyListKey, kMyListLimit, {}};
    Stored m_continue{kContinueKey, kContinueLimit, {}};
};
