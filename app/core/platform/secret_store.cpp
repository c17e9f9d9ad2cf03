/*
 * Loads and saves a list of keys in the system credential store, with an owner-only file as
 * fallback. Each store operation goes through runJob(), which turns a signal-based job into an
 * awaitable answer with a time limit. loadKeys() and saveKeys() choose between store and file from
 * that answer and record the choice for lastWhere(). At startup beginStartupLoad() runs a load in
 * the background, hands the keys to Settings, then clears the pending flag and emits
 * startupLoadEnded, which waitForStartupLoad() awaits.
 */
#include "platform/secret_store.h"

#include "platform/log.h"
#include "platform/settings.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFutureInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QSaveFile>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

namespace {

const QString kService = QStringLiteral("VELDO+");
const QString kEntry = QStringLiteral("catalogue/api_keys");

SecretStore::Where g_lastWhere = SecretStore::Where::Nowhere;
bool g_startupPending = false;
int g_timeoutMs = 3000;

struct JobAnswer {
    bool answered = false; // false: no store answered in time
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

// Runs `job` (which deletes itself once done) and waits for its answer.
// Runs `job` (which deletes itself once done) and waits for its answer, or for the time
// limit.
QCoro::Task<JobAnswer> runJob(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // a plain file of our own is the fallback, with its mode set
    QFutureInterface<JobAnswer> promise;
    promise.reportStarted();
    // Shared by both callbacks below: whichever runs first sets it and reports. Without it, a
    // store answering after the time limit would report a second result to a finished future.
    auto settled = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, settled](QKeychain::Job* done) mutable {
        if (*settled)
            return;
        *settled = true;
        JobAnswer answer;
        answer.answered = true;
        answer.error = done->error();
        // Only read jobs carry text; for write and delete jobs it stays empty and the error code
        // alone tells the outcome.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            answer.text = read->textData();
        promise.reportResult(answer);
        promise.reportFinished();
    });
    // The timer is tied to the long-lived events object and not to the job, which deletes itself.
    // The limit is read here, so setTimeoutMs() affects only jobs started later.
    QTimer::singleShot(g_timeoutMs, SecretStoreEvents::instance(), [promise, settled]() mutable {
        if (*settled)
            return;
        *settled = true; // no store answered in time
        promise.reportResult(JobAnswer());
        promise.reportFinished();
    });
    job->start();
    QFuture<JobAnswer> answered = promise.future();
    const JobAnswer answer = co_await answered;
    co_return answer;
}

QStringList splitKeys(const QString& text)
{
    QStringList keys;
    // Blank lines vanish and keys are trimmed: " a \n\nb\n" gives "a" and "b". The newline
    // writeFallbackFile() adds at the end therefore never comes back as an empty key.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString key = line.trimmed();
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

QStringList readFallbackFile()
{
    QFile file(SecretStore::fallbackFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return splitKeys(QString::fromUtf8(file.readAll()));
}

bool writeFallbackFile(const QStringList& keys, QString* error)
{
    const QString path = SecretStore::fallbackFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    // With direct writing off, open() fails when no temporary file can be made beside the target,
    // instead of overwriting the target in place.
    out.setDirectWriteFallback(false);
    const QByteArray bytes = keys.join(QLatin1Char('\n')).toUtf8() + '\n';
    // the new file is private before anything is written into it
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    // The limit is set again on the final path after the swap; if that fails, the file is deleted
    // rather than left with wider access.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        *error = QStringLiteral("its access cannot be limited to you");
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace

SecretStore::Where SecretStore::lastWhere()
{
    return g_lastWhere;
}

QString SecretStore::fallbackFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("VELDO+/catalogue-keys"));
}

void SecretStore::setTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

QString SecretStore::masked(const QString& key)
{
    if (key.isEmpty())
        return QString();
    return QStringLiteral("••••") + key.right(4);
}

QString SecretStore::whereText(Where where)
{
    switch (where) {
    case Where::System: return QStringLiteral("Keys are kept in the system's credential store.");
    case Where::File:
        return QStringLiteral("No credential store answered: keys are kept in %1, readable by you only.")
            .arg(QDir::toNativeSeparators(fallbackFilePath()));
    case Where::Nowhere: break;
    }
    return QString();
}

QCoro::Task<SecretStore::Result> SecretStore::loadKeys()
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(kEntry);
    QCoro::Task<JobAnswer> running = runJob(job);
    const JobAnswer answer = co_await running;
    Result result;
    if (answer.answered && answer.error == QKeychain::NoError) {
        result.keys = splitKeys(answer.text);
        result.where = Where::System;
    } else {
        // no store, or no entry in it: keys kept in the file while no store answered
        const bool storeAnswered = answer.answered && answer.error == QKeychain::EntryNotFound;
        // storeAnswered is true only when the store replied that it has no entry. Keys found in
        // the file always give File. With no keys there, "no entry" gives System, while a timeout
        // or another error gives File.
        result.keys = readFallbackFile();
        if (!result.keys.isEmpty() || !storeAnswered)
            result.where = storeAnswered && result.keys.isEmpty() ? Where::System : Where::File;
        else
            result.where = Where::System;
    }
    result.message = whereText(result.where);
    g_lastWhere = result.where;
    co_return result;
}

QCoro::Task<SecretStore::Result> SecretStore::saveKeys(QStringList keys)
{
    Result result;
    result.keys = keys;
    JobAnswer answer;
    // An empty list deletes the entry instead of storing an empty text, and an entry that was not
    // there counts as deleted.
    if (keys.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(kEntry);
        QCoro::Task<JobAnswer> running = runJob(job);
        answer = co_await running;
        if (answer.answered && answer.error == QKeychain::EntryNotFound)
            answer.error = QKeychain::NoError;
    } else {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(kEntry);
        job->setTextData(keys.join(QLatin1Char('\n')));
        QCoro::Task<JobAnswer> running = runJob(job);
        answer = co_await running;
    }
    if (answer.answered && answer.error == QKeychain::NoError) {
        // the store holds them now: no copy stays in a file
        QFile::remove(fallbackFilePath());
        result.where = Where::System;
    } else if (keys.isEmpty()) {
        QFile::remove(fallbackFilePath());
        result.where = Where::File;
    } else {
        QString error;
        // Both places failed: the early return skips g_lastWhere, so lastWhere() keeps telling
        // where the previous load or save ended up.
        if (!writeFallbackFile(keys, &error)) {
            result.ok = false;
            result.message =
                QStringLiteral(
                    "The keys could not be saved: no credential store answered and %1 cannot be written (%2).")
                    .arg(QDir::toNativeSeparators(fallbackFilePath()), error);
            logLine(QStringLiteral("Error saving catalogue keys: ") + error);
            co_return result;
        }
        result.where = Where::File;
    }
    result.message = whereText(result.where);
    g_lastWhere = result.where;
    co_return result;
}

SecretStoreEvents* SecretStoreEvents::instance()
{
    // Created on first use and never deleted, so it can serve as signal sender and timer context
    // for the rest of the process.
    static SecretStoreEvents* events = new SecretStoreEvents;
    return events;
}

namespace {
QCoro::Task<void> runStartupLoad()
{
    try {
        QCoro::Task<SecretStore::Result> loading = SecretStore::loadKeys();
        const SecretStore::Result loaded = co_await loading;
        // An empty result leaves the keys already in Settings untouched.
        if (!loaded.keys.isEmpty())
            Settings::setStoredApiKeys(loaded.keys);
    } catch (const std::exception&) {
        logLine(QStringLiteral("Error reading catalogue keys from the credential store"));
    }
    // Order matters: keys are in Settings and the flag is down before the signal, so a listener
    // sees the finished state. A caught failure ends the same way, and waiters are released.
    g_startupPending = false;
    emit SecretStoreEvents::instance()->startupLoadEnded();
}
} // namespace

void SecretStore::beginStartupLoad()
{
    if (g_startupPending)
        return;
    // Set before the call because the coroutine runs at once up to its first suspension. A call
    // during a pending load does nothing; one after it ended loads again.
    g_startupPending = true;
    runStartupLoad(); // ends on its own and catches its errors
}

bool SecretStore::startupLoadPending()
{
    return g_startupPending;
}

QCoro::Task<void> SecretStore::waitForStartupLoad(int timeoutMs)
{
    // Checked first because a signal already emitted would not come again and the wait would last
    // the whole timeout. Running out of time is not an error here; startupLoadPending() tells
    // whether the load is still going.
    if (!g_startupPending)
        co_return;
    auto ended = qCoro(SecretStoreEvents::instance(), &SecretStoreEvents::startupLoadEnded,
                       std::chrono::milliseconds(timeoutMs));
    co_await ended;
}
