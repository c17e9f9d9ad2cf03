/*
 * Holds the two lists in memory and mirrors each to its preferences file. Reads and changes first
 * make sure the lists belong to the current store folder; a change then builds a new list with the
 * static helpers, hands it to store() and emits its signal without waiting for the disk. store()
 * only marks the list dirty and starts a write coroutine if none is running for it, and that
 * coroutine loops until the list is clean. The flags are plain fields without a lock, so calls
 * must stay on one thread.
 */
#include "services/watch_lists.h"

#include "base/error.h"
#include "models/json_text_writer.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace {
// A whole number in JSON (1, not 1.5 or "1").
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The round trip through qint64 drops a fraction: 7.0 comes back equal and passes, 1.5 comes
    // back as 1 and is refused.
    if (d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

// One stored entry, or nothing when it cannot be used.
std::optional<WatchEntry> entryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const std::optional<qint64> id = wholeNumber(o.value(QLatin1String("id")));
    const QString kind = o.value(QLatin1String("media_type")).toString();
    // Id, kind and title are what an entry cannot do without, since id and kind together identify
    // it. The fields after these fall back to defaults instead of costing the whole entry.
    if (!id || *id <= 0 || (kind != QLatin1String("movie") && kind != QLatin1String("tv")))
        return std::nullopt;
    if (!o.value(QLatin1String("title")).isString())
        return std::nullopt;
    WatchEntry entry;
    Movie& m = entry.movie;
    m.id = *id;
    m.isTV = kind == QLatin1String("tv");
    m.title = o.value(QLatin1String("title")).toString();
    // toString() gives an empty string for a missing or non-text value, so a damaged optional
    // field only blanks itself.
    m.posterPath = o.value(QLatin1String("poster_path")).toString();
    m.backdropPath = o.value(QLatin1String("backdrop_path")).toString();
    m.overview = o.value(QLatin1String("overview")).toString();
    m.releaseDate = o.value(QLatin1String("release_date")).toString();
    const QJsonValue vote = o.value(QLatin1String("vote_average"));
    m.voteAverage = vote.isDouble() && std::isfinite(vote.toDouble()) ? vote.toDouble() : 0.0;
    if (o.value(QLatin1String("web_url")).isString())
        m.webUrl = o.value(QLatin1String("web_url")).toString();
    if (m.isTV) {
        // Read for series only; numbers stored with a film are ignored.
        const std::optional<qint64> season = wholeNumber(o.value(QLatin1String("season")));
        const std::optional<qint64> episode = wholeNumber(o.value(QLatin1String("episode")));
        // an episode is only kept whole: both numbers, each from 1 on
        if (season && episode && *season >= 1 && *episode >= 1 && *season <= 100000 && *episode <= 100000) {
            entry.season = int(*season);
            entry.episode = int(*episode);
        }
    }
    return entry;
}
} // namespace

QList<WatchEntry> WatchLists::decode(const QByteArray& text, int limit)
{
    QList<WatchEntry> entries;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return entries;
    for (const QJsonValue& value : doc.array()) {
        // The limit counts entries kept, not entries read, so bad or repeated ones use up no
        // place. With limit 2, film 5, film 5, film 9 yields films 5 and 9.
        if (entries.size() >= limit)
            break;
        const std::optional<WatchEntry> entry = entryFrom(value);
        if (!entry)
            continue;
        // the first entry of a title stands (the list is kept newest first)
        const bool seen = std::any_of(entries.cbegin(), entries.cend(),
                                      [&](const WatchEntry& e) { return sameTitle(e.movie, entry->movie); });
        if (!seen)
            entries.append(*entry);
    }
    return entries;
}

QByteArray WatchLists::encode(const QList<WatchEntry>& entries)
{
    JsonTextWriter w;
    w.beginArray();
    for (const WatchEntry& e : entries) {
        const Movie& m = e.movie;
        w.beginObject()
            .key("id")
            .integer(m.id)
            .key("media_type")
            .text(m.isTV ? QStringLiteral("tv") : QStringLiteral("movie"))
            .key("title")
            .text(m.title)
            .key("poster_path")
            .text(m.posterPath)
            .key("backdrop_path")
            .text(m.backdropPath)
            .key("overview")
            .text(m.overview)
            .key("release_date")
            .text(m.releaseDate)
            .key("vote_average")
            .floating(m.voteAverage)
            .key("web_url")
            .optionalText(m.webUrl);
        // Written as a pair or not at all, matching the reader, which drops a lone season or
        // episode.
        if (e.season && e.episode)
            w.key("season").integer(*e.season).key("episode").integer(*e.episode);
        w.endObject();
    }
    w.endArray();
    return w.take();
}

QList<WatchEntry> WatchLists::withRecent(QList<WatchEntry> entries, const WatchEntry& entry, int limit)
{
    // Removing comes first, so a repeated title moves instead of appearing twice, and the cut
    // comes last, so it hits the oldest. With limit 3, [A, B, C] plus B gives [B, A, C]; plus D it
    // gives [D, A, B].
    entries = without(std::move(entries), entry.movie);
    entries.prepend(entry);
    if (entries.size() > limit)
        entries.resize(limit);
    return entries;
}

QList<WatchEntry> WatchLists::without(QList<WatchEntry> entries, const Movie& movie)
{
    entries.removeIf([&](const WatchEntry& e) { return sameTitle(e.movie, movie); });
    return entries;
}

WatchLists::WatchLists() = default;

WatchLists* WatchLists::instance()
{
    // lives as long as the process: the screens of every page share it
    static WatchLists* lists = new WatchLists;
    lists->ensureLoaded();
    return lists;
}

void WatchLists::reload()
{
    m_loaded = false;
    ensureLoaded();
    emit myListChanged();
    emit continueWatchingChanged();
}

void WatchLists::ensureLoaded()
{
    const QString folder = Preferences::folderPath();
    if (m_loaded && folder == m_folder)
        return;
    // An empty m_folder means the first load, where there are no earlier contents to replace and
    // so nothing to announce.
    const bool reloading = !m_folder.isEmpty() && folder != m_folder;
    // Both fields are set before the signals below: a slot that calls myList() comes back into
    // this method and must find the work done, or it would load again.
    m_loaded = true;
    m_folder = folder;
    for (Stored* list : {&m_myList, &m_continue}) {
        list->entries.clear();
        // The entries are about to come from the file, so nothing is left to save. `writing` is
        // not reset, because a running write still owns that flag and clears it itself.
        list->dirty = false;
        // the files are small (a few kilobytes): read where they are needed
        const QString path = Preferences::filePathIn(folder, list->key);
        if (const std::optional<QByteArray> text = Preferences::readFile(path))
            list->entries = decode(*text, list->limit);
    }
    if (reloading) {
        emit myListChanged();
        emit continueWatchingChanged();
    }
}

const QList<WatchEntry>& WatchLists::myList()
{
    // The caller gets a reference to the live list, so its contents change with the next edit or
    // reload; copy it to keep a snapshot.
    ensureLoaded();
    return m_myList.entries;
}

const QList<WatchEntry>& WatchLists::continueWatching()
{
    ensureLoaded();
    return m_continue.entries;
}

bool WatchLists::inMyList(const Movie& movie)
{
    ensureLoaded();
    return std::any_of(m_myList.entries.cbegin(), m_myList.entries.cend(),
                       [&](const WatchEntry& e) { return sameTitle(e.movie, movie); });
}

std::optional<WatchEntry> WatchLists::continueEntry(const Movie& movie)
{
    ensureLoaded();
    for (const WatchEntry& e : std::as_const(m_continue.entries))
        if (sameTitle(e.movie, movie))
            return e;
    return std::nullopt;
}

bool WatchLists::setInMyList(const Movie& movie, bool in, std::optional<Movie>* dropped)
{
    ensureLoaded();
    // Already as asked: no write, no signal, and the title keeps its place.
    if (in == inMyList(movie))
        return in;
    // Must be read before the list is rebuilt, because withRecent() cuts this entry off: 500
    // titles plus one make 501, and the last goes.
    if (in && dropped && m_myList.entries.size() >= m_myList.limit)
        *dropped = m_myList.entries.last().movie; // the oldest gives way
    if (in)
        m_myList.entries = withRecent(m_myList.entries, WatchEntry{movie, std::nullopt, std::nullopt}, m_myList.limit);
    else
        m_myList.entries = without(m_myList.entries, movie);
    store(m_myList);
    emit myListChanged();
    return in;
}

QString WatchLists::myListFullText(const Movie& dropped)
{
    return QStringLiteral("My List holds up to %1 titles: \u201C%2\u201D, the oldest, was removed.")
        .arg(kMyListLimit)
        .arg(dropped.title);
}

void WatchLists::recordWatched(const Movie& movie, std::optional<int> season, std::optional<int> episode)
{
    ensureLoaded();
    WatchEntry entry{movie, std::nullopt, std::nullopt};
    if (movie.isTV && season && episode) {
        entry.season = season;
        entry.episode = episode;
    }
    m_continue.entries = withRecent(m_continue.entries, entry, m_continue.limit);
    store(m_continue);
    emit continueWatchingChanged();
}

void WatchLists::removeFromContinueWatching(const Movie& movie)
{
    ensureLoaded();
    const qsizetype before = m_continue.entries.size();
    m_continue.entries = without(m_continue.entries, movie);
    // An unchanged size means the title was not there, so neither a write nor a signal is due.
    if (m_continue.entries.size() == before)
        return;
    store(m_continue);
    emit continueWatchingChanged();
}

bool WatchLists::writesPending() const
{
    return m_myList.writing || m_continue.writing;
}

void WatchLists::store(Stored& list)
{
    // one write per list at a time, each of the latest state: writes on the background
    // pool could otherwise land out of order and leave an older list on disk
    list.dirty = true;
    // The running write checks the dirty flag after each save, so it picks this change up.
    if (list.writing)
        return;
    // Not awaited: a QCoro task starts at once and goes on after its handle is dropped. `writing`
    // is thus already true when this call returns, which keeps a second write from starting.
    auto writing = write(QPointer<WatchLists>(this), &list);
    Q_UNUSED(writing);
}

// `list` points into the object behind `self`, so it may be used only after `self` has been
// checked following a suspension.
QCoro::Task<void> WatchLists::write(QPointer<WatchLists> self, Stored* list)
{
    list->writing = true;
    while (self && list->dirty) {
        // Cleared before the save, so a change made while it is suspended sets the flag again and
        // causes another round. Several changes during one save share that round, which writes the
        // latest state.
        list->dirty = false;
        // Key and bytes are taken before the first suspension, so the save does not depend on the
        // list staying alive or unchanged.
        const QString key = list->key;
        const QByteArray bytes = encode(list->entries);
        try {
            QCoro::Task<Preferences*> opening = Preferences::getInstance();
            Preferences* prefs = co_await opening;
            QCoro::Task<void> saving = prefs->setUtf8(key, bytes);
            co_await saving;
        } catch (const std::exception& e) {
            const QString text = errorText(e);
            logLine(QStringLiteral("Error saving list: ") + text);
            if (self)
                emit self->writeFailed(text);
        }
    }
    if (!self)
        co_return;
    // Cleared before asking writesPending(), which would otherwise count this list. With both
    // lists writing, the first to finish stays quiet and the second emits writesDone(), even if a
    // save failed.
    list->writing = false;
    if (!self->writesPending())
        emit self->writesDone();
}
