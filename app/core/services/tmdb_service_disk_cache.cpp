#include "models/json_fields.h"
#include "models/json_text_writer.h"
#include "base/error.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/stored_lists.h"
#include "services/tmdb_service_state.h"
#include "services/tmdb_test_counters.h"

#include "platform/background.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>
#include <QJsonObject>

namespace tmdb {

namespace {
// A list of records in their stored form: each record's own ordered text.
template <typename Record>
QByteArray listJsonText(const QList<Record>& records, qsizetype bytesPerRecord)
{
    JsonTextWriter w;
    w.reserve(records.size() * bytesPerRecord);
    w.beginArray();
    for (const Record& r : records)
        w.raw(r.toJsonText());
    w.endArray();
    return w.take();
}
} // namespace

QByteArray moviesJsonText(const QList<Movie>& movies)
{
    return listJsonText(movies, 400);
}

namespace {
int runningSaves = 0;
} // namespace

int pendingDiskSaves()
{
    return runningSaves;
}

} // namespace tmdb

QCoro::Task<void> TMDBService::_saveToDisk(StatePtr state, QString key, QList<Movie> movies)
{
    ++tmdb::runningSaves;
    struct Done {
        ~Done() { --tmdb::runningSaves; }
    } done;
    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        QCoro::Task<void> storing = prefs->setUtf8(key, tmdb::moviesJsonText(movies));
        co_await storing;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving to disk: ") + state->redact(errorText(e)));
    }
}

void TMDBService::_startSaveToDisk(const StatePtr& state, const QString& key, const QList<Movie>& movies)
{
    // Runs on in the background; it catches and prints its own errors. The dropped task
    // frees itself when the save ends.
    _saveToDisk(state, key, movies);
}

namespace {
// above the default (0) of the picture jobs sharing the background pool
constexpr int kListReadPriority = 1;
} // namespace

QCoro::Task<std::optional<QList<Movie>>> TMDBService::_getFromDisk(StatePtr state, QString key)
{
    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        // read, decoded and filtered off the UI thread; the job holds the file's path and
        // the (read-only) settings, not the store. It goes ahead of queued picture jobs:
        // the lists are what a screen shows first.
        struct Read {
            std::optional<QList<Movie>> movies;
            QString error;
        };
        const QString file = prefs->filePath(key);
        QFuture<Read> reading =
            QtConcurrent::task([file, state]() -> Read {
                try {
                    const qint64 size = QFileInfo(file).size();
                    if (size > tmdb::listCacheMaxBytes)
                        throw Exception(
                            QStringLiteral("The cached list is too large (%1 bytes); it is replaced at the next fetch")
                                .arg(size));
                    const std::optional<QByteArray> text = Preferences::readFile(file);
                    if (!text)
                        return {};
                    const QJsonValue value = JsonFields::decode(*text);
                    if (!value.isArray())
                        throw FormatError(QStringLiteral("The cached list must be a JSON list, got %1")
                                              .arg(JsonFields::kindName(value)));
                    QList<Movie> movies;
                    for (const QJsonValue& element : value.toArray()) {
                        // anything but an object is judged as an empty object (which passes) and then fails to decode
                        if (!_isSafe(*state, element, false))
                            continue;
                        if (!element.isObject())
                            throw FormatError(QStringLiteral("A cached title must be an object, got %1")
                                                  .arg(JsonFields::kindName(element)));
                        const QJsonObject object = element.toObject();
                        movies.append(Movie::fromJson(object, object.value(QLatin1String("media_type"))
                                                                  == QJsonValue(QStringLiteral("tv"))));
                    }
                    return {std::move(movies), QString()};
                } catch (const std::exception& e) {
                    return {std::nullopt, errorText(e)};
                }
            })
                .onThreadPool(*backgroundPool())
                .withPriority(kListReadPriority)
                .spawn();
        Read read = co_await reading;
        if (read.error.isEmpty())
            co_return std::move(read.movies);
        logLine(QStringLiteral("Error reading from disk: ") + state->redact(read.error));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading from disk: ") + state->redact(errorText(e)));
    }
    co_return std::nullopt;
}
