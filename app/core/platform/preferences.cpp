/*
 * Keeps texts by key, one file per key, behind a single shared object. Reads run directly on the
 * calling thread; the three setters work out the path first, then encode or write on the
 * background pool and await an error text, where empty means success and anything else is thrown
 * as Exception. All writes go through writeAtomically().
 */
#include "platform/preferences.h"
#include "platform/background.h"

#include "base/error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {
std::unique_ptr<Preferences>& shared()
{
    static std::unique_ptr<Preferences> p;
    return p;
}
} // namespace

QString Preferences::folderPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("VELDO+/preferences"));
}

QCoro::Task<Preferences*> Preferences::getInstance()
{
    if (!shared()) {
        const QString folder = folderPath();
        // A failure throws before anything is stored, so the next call tries again. The returned
        // pointer stays owned by shared() and dangles after resetForTesting().
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Cannot create the preferences folder ") + folder);
        shared().reset(new Preferences(folder));
    }
    co_return shared().get();
}

void Preferences::resetForTesting()
{
    shared().reset();
}

QString Preferences::filePath(const QString& key) const
{
    return filePathIn(m_folder, key);
}

QString Preferences::filePathIn(const QString& folder, const QString& key)
{
    // keys are the application's own names; hex-encode so no key can leave the folder
    return QDir(folder).filePath(QString::fromLatin1(key.toUtf8().toHex()) + QStringLiteral(".txt"));
}

// A file that cannot be opened gives no value, while an empty file gives an empty string, so
// callers can tell "never set" from "set to nothing".
std::optional<QString> Preferences::getString(const QString& key) const
{
    const std::optional<QByteArray> bytes = readFile(filePath(key));
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QByteArray> Preferences::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

namespace {
// Replaces the file in one step: a crash mid-write leaves the old value.
QString writeAtomically(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    // The new content goes to a temporary file that replaces the old one only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!write(file)) {
        // The error text is taken before cancelWriting(), so it still describes the failed write.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString writeAtomically(const QString& path, const QByteArray& bytes)
{
    return writeAtomically(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}
} // namespace

// The worker captures the path and the value, not this object, so a write under way does not
// depend on the store staying alive.
QCoro::Task<void> Preferences::setString(const QString& key, const QString& value)
{
    const QString keyCopy = key; // the references may not outlive the first suspension
    const QString path = filePath(key);
    // encode and write off the UI thread: the channel list can be tens of megabytes
    QFuture<QString> write = QtConcurrent::run(backgroundPool(),
                                               [path, value]() { return writeAtomically(path, value.toUtf8()); });
    const QString error = co_await write;
    if (!error.isEmpty())
        throw Exception(QStringLiteral("Cannot write preference \"%1\": %2").arg(keyCopy, error));
}

QCoro::Task<void> Preferences::setUtf8(const QString& key, const QByteArray& utf8)
{
    const QString keyCopy = key;
    const QString path = filePath(key);
    QFuture<QString> write = QtConcurrent::run(backgroundPool(),
                                               [path, bytes = utf8]() { return writeAtomically(path, bytes); });
    const QString error = co_await write;
    if (!error.isEmpty())
        throw Exception(QStringLiteral("Cannot write preference \"%1\": %2").arg(keyCopy, error));
}

// The callback runs on a pool thread, so whatever it captures must be usable there until the
// returned task ends. If it returns false the old value stays and the task throws.
QCoro::Task<void> Preferences::setUtf8InParts(const QString& key, std::function<bool(QIODevice& file)> write)
{
    const QString keyCopy = key;
    const QString path = filePath(key);
    QFuture<QString> writing = QtConcurrent::run(
        backgroundPool(), [path, write = std::move(write)]() { return writeAtomically(path, write); });
    const QString error = co_await writing;
    if (!error.isEmpty())
        throw Exception(QStringLiteral("Cannot write preference \"%1\": %2").arg(keyCopy, error));
}

// Runs on the calling thread and reports nothing, whether or not the file existed.
void Preferences::remove(const QString& key)
{
    QFile::remove(filePath(key));
}
