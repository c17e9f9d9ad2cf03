/*
 * Keeps title lists as JSON text in the preferences and reads them back, filtering and decoding
 * each entry again. Saves run in the background and are counted in runningSaves. Standard
 * exceptions in either direction are logged after redaction instead of reaching the caller.
 */
#include "models/json_fields.h"
#include "models/json_text_writer.h"
#include "base/error.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tmdb {

QByteArray moviesJsonText(const QList<Movie>& movies)
{
    JsonTextWriter w;
    w.beginArray();
    for (const Movie& m : movies)
        w.raw(m.toJsonText());
    w.endArray();
    return w.take();
}

namespace {
int runningSaves = 0;
}

int pendingDiskSaves()
{
    return runningSaves;
}

// Takes its arguments by value, since the coroutine outlives the call in startSaveToDisk and
// references could dangle.
QCoro::Task<void> saveToDisk(StatePtr state, QString key, QList<Movie> movies)
{
    // Counted before the first suspension, so the save is already pending when startSaveToDisk
    // returns; the destructor of Done takes it off again on success and on error alike.
    ++runningSaves;
    struct Done {
        ~Done() { --runningSaves; }
    } done;
    try {
        Preferences* prefs = co_await Preferences::getInstance();
        co_await prefs->setString(key, QString::fromUtf8(moviesJsonText(movies)));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving to disk: ") + state->redact(errorText(e)));
    }
}

void startSaveToDisk(const StatePtr& state, const QString& key, const QList<Movie>& movies)
{
    // Runs on in the background; it catches and prints its own errors. The dropped task
    // frees itself when the save ends.
    saveToDisk(state, key, movies);
}

// Gives nullopt for a missing key or an unreadable text, but an empty list for a stored empty
// list. A single entry that fails to decode discards the whole list.
QCoro::Task<std::optional<QList<Movie>>> getFromDisk(StatePtr state, QString key)
{
    try {
        Preferences* prefs = co_await Preferences::getInstance();
        const std::optional<QString> text = prefs->getString(key);
        if (!text)
            co_return std::nullopt;
        const QJsonValue value = decodeJson(text->toUtf8());
        if (!value.isArray())
            throw FormatError(QStringLiteral("The cached list must be a JSON list, got %1").arg(JsonFields::kindName(value)));
        QList<Movie> movies;
        for (const QJsonValue& element : value.toArray()) {
            // anything but an object is judged as an empty object (which passes) and then fails to decode
            if (!isSafe(state->settings.blockedNames, element, false))
                continue;
            if (!element.isObject())
                throw FormatError(QStringLiteral("A cached title must be an object, got %1").arg(JsonFields::kindName(element)));
            const QJsonObject object = element.toObject();
            // An entry whose media_type is missing or anything other than "tv" is decoded as a
            // film.
            movies.append(Movie::fromJson(object, object.value(QLatin1String("media_type")) == QJsonValue(QStringLiteral("tv"))));
        }
        co_return movies;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading from disk: ") + state->redact(errorText(e)));
    }
    co_return std::nullopt;
}

} // namespace tmdb
