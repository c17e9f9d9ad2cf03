/*
 * Keeps one programme guide current by fetching XMLTV files and merging them. Timers and change
 * signals lead to refresh, which decides whether _fetch runs; that downloads each address to a
 * temporary file, has readSpooled parse them into one guide on a background thread, and hands the
 * result to _finishFetch, which publishes it and saves the state. m_fetching allows one fetch at a
 * time, and a forced request that comes meanwhile is remembered in m_fetchAgain. The constructor
 * loads the saved state before it takes in header addresses or starts reading the disk copy, since
 * both are compared with that state.
 */
#include "services/guide_service.h"

#include "base/error.h"
#include "guide/xmltv_reader.h"
#include "platform/background.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/settings_writer.h"
#include "services/playlist_sources.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// How often the running app looks whether the copy has grown old.
constexpr int kAgeCheckMs = 10 * 60 * 1000;
// A fetch that failed whole is not tried again by the age check for this long.
constexpr qint64 kRetryAfterFailureSecs = 3600;
// Address changes that come together (several playlists decoded one after the other) give
// one fetch.
constexpr int kChangeSettleMs = 300;

std::function<QDateTime()>& testClock()
{
    static std::function<QDateTime()> c;
    return c;
}

GuideService*& shared()
{
    static GuideService* s = nullptr;
    return s;
}

// Header addresses noted before the service started.
QMap<QString, QStringList>& pendingHeaders()
{
    static QMap<QString, QStringList> pending;
    return pending;
}

// Trims each entry and keeps those with an http or https scheme and a host, in their first order
// and without repeats. Five entries, of which one is an ftp address, one is blank and two are
// equal, give two.
QStringList webAddresses(const QStringList& list)
{
    QStringList out;
    for (const QString& raw : list) {
        const QString address = raw.trimmed();
        const QUrl url(address);
        if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && !url.host().isEmpty()
            && !out.contains(address))
            out << address;
    }
    return out;
}

// One fetched address waiting to be read.
struct Spooled {
    QString address;
    QString path;
};

// What the background read hands back. A guide can come together with failures, when some files
// were read and others were not.
struct ReadOutcome {
    std::shared_ptr<const ProgrammeGuide> guide; // nullptr: nothing was read
    QStringList logLines;
    QStringList failures; // "<address>: <reason>"
    bool cancelled = false;
    QString copyError;
};

qint64 programmeTotal(const ProgrammeGuide& guide)
{
    qint64 n = 0;
    for (int c = 0; c < guide.channelCount(); ++c)
        n += guide.programmeCount(c);
    return n;
}

// Reads the fetched files into one guide and writes its disk copy; runs in the background.
ReadOutcome readSpooled(const QList<Spooled>& files, qint64 readAt, const std::shared_ptr<std::atomic<bool>>& cancel,
                        const QString& copyPath)
{
    ReadOutcome out;
    ProgrammeGuideBuilder builder(readAt);
    bool anyRead = false;
    for (const Spooled& file : files) {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly)) {
            out.failures << file.address + QStringLiteral(": the fetched guide cannot be read back: ") + in.errorString();
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        // Every file feeds the same builder, so the guides merge into one.
        const XmltvReadResult read = XmltvReader::read(&in, builder, cancel.get());
        in.close();
        QFile::remove(file.path);
        if (cancel->load()) {
            out.cancelled = true;
            break;
        }
        const QString address = redactSecrets(file.address);
        // Only a file that broke off with nothing read counts as no guide. One cut short after,
        // say, 40 channels still sets anyRead and stays in the guide, but is listed in failures
        // too.
        if (!read.complete && read.channels == 0 && read.programmes == 0) {
            out.failures << address + QStringLiteral(": not an XMLTV guide (") + read.error + QLatin1Char(')');
            out.logLines << QStringLiteral("Guide: %1 is not an XMLTV guide: %2").arg(address, read.error);
            continue;
        }
        anyRead = true;
        out.logLines << QStringLiteral("Guide: read %1 channels, %2 programmes from %3 in %4 ms")
                            .arg(read.channels)
                            .arg(read.programmes)
                            .arg(address)
                            .arg(timer.elapsed());
        if (!read.complete) {
            out.failures << address + QStringLiteral(": cut short at ") + read.error;
            out.logLines << QStringLiteral("Guide: %1 stopped at %2; what came before is kept").arg(address, read.error);
        }
    }
    for (const Spooled& file : files) // those not reached after a cancel
        QFile::remove(file.path);
    // Leaves guide null and the disk copy untouched, so a failed or cancelled run does not replace
    // the earlier copy.
    if (out.cancelled || !anyRead)
        return out;
    out.guide = builder.build();

    // the disk copy, replaced whole: a crash mid-write leaves the one before
    QDir().mkpath(QFileInfo(copyPath).absolutePath());
    QSaveFile copy(copyPath);
    const QByteArray bytes = out.guide->serialise();
    // Without the commit QSaveFile drops what was written. An error here is only reported; the
    // guide in memory is still handed back.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        out.copyError = copy.errorString();
    return out;
}

std::shared_ptr<const ProgrammeGuide> readCopy(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = file.size();
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        // The guide must own its data once deserialise returns, because the mapping it was read
        // from ends on the next line.
        auto guide = ProgrammeGuide::deserialise(QByteArrayView(reinterpret_cast<const char*>(mapped), size));
        file.unmap(mapped);
        return guide;
    }
    return ProgrammeGuide::deserialise(file.readAll());
}

struct FetchResult {
    QList<Spooled> files;
    QStringList failures;
};

// Fetches each address into a temporary file; failures are noted and skipped.
QCoro::Task<FetchResult> fetchAll(QStringList addresses, QPointer<QObject> owner)
{
    // The parameters are taken by value because this is a coroutine: references could dangle once
    // it is suspended.
    FetchResult result;
    HttpOptions options;
    options.maxBodyBytes = GuideService::kMaxBodyBytes;
    options.responseStartTimeoutMs = 60000;
    options.stallTimeoutMs = 60000;
    options.lowSpeedBytesPerSecond = 4096;
    options.lowSpeedWindowMs = 60000;
    options.owner = owner;
    for (const QString& address : addresses) {
        if (!owner)
            break;
        const QString shown = redactSecrets(address);
        // Until setAutoRemove(false) below, leaving the round by any path deletes the file.
        auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/veldo-guide-XXXXXX"));
        if (!spool->open()) {
            result.failures << shown + QStringLiteral(": no temporary file: ") + spool->errorString();
            logLine(QStringLiteral("Guide: cannot fetch %1: no temporary file: %2").arg(shown, spool->errorString()));
            continue;
        }
        try {
            QCoro::Task<HttpResponse> request = httpDownload(QUrl(address), spool.get(), options);
            const HttpResponse response = co_await request;
            if (response.status < 200 || response.status >= 300) {
                const QString why = QStringLiteral("the server answered %1").arg(response.status);
                result.failures << shown + QStringLiteral(": ") + why;
                logLine(QStringLiteral("Guide: cannot fetch %1: %2").arg(shown, why));
                continue;
            }
            // The reader opens the file anew by its path, so buffered bytes must reach it first. A
            // failed flush is handled like a failed download.
            if (!spool->flush())
                throw Exception(QStringLiteral("cannot write the guide to ") + spool->fileName() + QStringLiteral(": ")
                                + spool->errorString());
        } catch (const std::exception& e) {
            const QString why = redactSecrets(errorText(e));
            result.failures << shown + QStringLiteral(": ") + why;
            logLine(QStringLiteral("Guide: cannot fetch %1: %2").arg(shown, why));
            continue;
        }
        // the reading job removes the file
        spool->setAutoRemove(false);
        result.files << Spooled{address, spool->fileName()};
    }
    co_return result;
}

} // namespace

GuideService* GuideService::instance()
{
    if (!shared())
        shared() = new GuideService(QCoreApplication::instance());
    return shared();
}

void GuideService::resetForTesting()
{
    // The destructor raises the old cancel flag, which a background read may still hold; the next
    // instance makes its own flag.
    delete shared();
    shared() = nullptr;
}

void GuideService::setClockForTesting(std::function<QDateTime()> c)
{
    testClock() = std::move(c);
}

QDateTime GuideService::_now()
{
    return testClock() ? testClock()().toUTC() : QDateTime::currentDateTimeUtc();
}

QString GuideService::copyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/guide/guide.bin");
}

QString GuideService::_stateFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/guide/state.json");
}

GuideService::GuideService(QObject* parent) : QObject(parent), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    _loadState();
    const QMap<QString, QStringList> pending = std::exchange(pendingHeaders(), {});
    m_timer = new QTimer(this);
    m_timer->setInterval(kAgeCheckMs);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(false); });
    m_timer->start();
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(kChangeSettleMs);
    connect(m_changeTimer, &QTimer::timeout, this, &GuideService::_addressesMaybeChanged);
    // Starting a running single-shot timer begins its wait anew, so a burst of signals leads to
    // one check 300 ms after the last.
    auto changed = [this] { m_changeTimer->start(); };
    connect(PlaylistSources::instance(), &PlaylistSources::sourcesChanged, this, changed);
    connect(PlaylistSources::instance(), &PlaylistSources::listReplaced, this, changed);
    connect(SettingsWriter::notifier(), &SettingsWriter::changed, this, changed);
    // Must come after the timers are made and the state is loaded: setPlaylistGuides compares with
    // the loaded lists and starts m_changeTimer.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        setPlaylistGuides(it.key(), it.value());
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [cancel = m_cancel] { cancel->store(true); });
    _loadCopy();
}

GuideService::~GuideService()
{
    m_cancel->store(true);
}

// Reads the copy on a background thread and carries on in this object's thread. Until then
// m_loadingCopy holds back unforced refreshes and address checks, which would otherwise act as if
// there were no guide.
void GuideService::_loadCopy()
{
    m_loadingCopy = true;
    const QString path = copyFilePath();
    QFuture<std::shared_ptr<const ProgrammeGuide>> reading =
        QtConcurrent::run(backgroundPool(), [path] { return readCopy(path); });
    reading.then(this, [this](std::shared_ptr<const ProgrammeGuide> guide) {
        m_loadingCopy = false;
        // A forced refresh may have finished before this read; its newer guide is kept.
        if (guide && !m_guide) {
            // Set before _publish, whose status line shows this time. The age counts from the
            // original fetch, not from this start.
            m_fetchedAt = QDateTime::fromSecsSinceEpoch(guide->readAt(), Qt::UTC);
            _publish(std::move(guide));
            logLine(QStringLiteral("Guide: the disk copy holds %1 channels, %2 programmes")
                        .arg(m_guide->channelCount())
                        .arg(programmeTotal(*m_guide)));
        }
        emit fetchFinished();
        // the addresses may have changed while the app was closed
        if (addresses() != m_attemptAddresses)
            refresh(true);
        else
            refresh(false);
    });
}

void GuideService::notePlaylistGuides(const QString& sourceId, const QStringList& urls)
{
    if (shared())
        shared()->setPlaylistGuides(sourceId, urls);
    else
        pendingHeaders().insert(sourceId, urls);
}

// Stores the filtered list, or drops the entry when nothing is left, and saves at once, so the
// next start knows the addresses before the playlist is decoded again. An unchanged list returns
// early, without a write or a check.
void GuideService::setPlaylistGuides(const QString& sourceId, const QStringList& urls)
{
    const QStringList list = webAddresses(urls);
    if (m_headerGuides.value(sourceId) == list && (m_headerGuides.contains(sourceId) || list.isEmpty()))
        return;
    if (list.isEmpty())
        m_headerGuides.remove(sourceId);
    else
        m_headerGuides.insert(sourceId, list);
    _saveState();
    m_changeTimer->start();
}

// A source's own addresses displace its header's list entirely. If the first source has none and
// its header names A and B, the second has its own B, and guide_url is C, the result is A, B, C.
// Header lists kept for sources no longer in PlaylistSources are not used.
QStringList GuideService::addresses() const
{
    QStringList list;
    for (const PlaylistSources::Source& source : PlaylistSources::instance()->sources()) {
        const QStringList own = webAddresses(source.guideAddress.split(QLatin1Char(','), Qt::SkipEmptyParts));
        for (const QString& address : own.isEmpty() ? m_headerGuides.value(source.id) : own)
            if (!list.contains(address))
                list << address;
    }
    for (const QString& address : webAddresses(Settings::get().guideUrl.split(QLatin1Char(','), Qt::SkipEmptyParts)))
        if (!list.contains(address))
            list << address;
    return list;
}

void GuideService::_addressesMaybeChanged()
{
    if (m_loadingCopy)
        return; // looked at once the copy is read
    // Compared with the last attempt, not the last success, so a list that failed is not fetched
    // again on every settings change. The order of the addresses counts too.
    if (addresses() == m_attemptAddresses)
        return;
    if (m_fetching) {
        m_fetchAgain = true;
        return;
    }
    refresh(true);
}

// Without force, a fetch needs an old or absent guide and no whole failure within the last hour.
// With a guide fetched 13 hours ago and a failure 20 minutes ago, 46800 passes the limit of 43200
// but 1200 is below 3600, so it waits.
void GuideService::refresh(bool force)
{
    if (m_fetching) {
        // Only a forced request is remembered; an age check can be dropped, as a fetch is already
        // under way.
        m_fetchAgain = m_fetchAgain || force;
        return;
    }
    if (m_loadingCopy && !force)
        return;
    const QStringList list = addresses();
    if (list.isEmpty()) {
        // Noting the empty list makes the same addresses count as a change when they come back. A
        // guide already shown stays.
        m_attemptAddresses = list;
        if (!m_guide)
            _setStatus(QStringLiteral("No guide: no playlist names one and none is set"));
        return;
    }
    const QDateTime now = _now();
    if (!force) {
        const bool old = !m_guide || !m_fetchedAt.isValid() || m_fetchedAt.secsTo(now) >= kMaxAgeSecs;
        const bool failedLately = m_failedAt.isValid() && m_failedAt.secsTo(now) < kRetryAfterFailureSecs;
        if (!old || failedLately)
            return;
    }
    _fetch(list);
}

void GuideService::_fetch(QStringList list)
{
    m_fetching = true;
    m_fetchAgain = false;
    m_attemptAddresses = list;
    _saveState();
    // One time, taken at the start, serves as the guide's readAt and as m_fetchedAt, so a restart
    // does not make the guide look newer.
    const QDateTime now = _now();
    // runs on by itself; it frees itself when it ends
    [](QPointer<GuideService> self, QStringList list, QDateTime now, std::shared_ptr<std::atomic<bool>> cancel,
       QString copyPath) -> QCoro::Task<void> {
        // The lambda captures nothing, since captures would die with the temporary closure; its
        // parameters are copied into the coroutine's frame. The service can be destroyed during a
        // wait, so self is checked again before it is used.
        QCoro::Task<FetchResult> fetching = fetchAll(list, QPointer<QObject>(self.data()));
        FetchResult fetched = co_await fetching;
        ReadOutcome read;
        if (!fetched.files.isEmpty() && self) {
            QFuture<ReadOutcome> reading =
                QtConcurrent::run(backgroundPool(), [files = fetched.files, at = now.toSecsSinceEpoch(), cancel,
                                                     copyPath] { return readSpooled(files, at, cancel, copyPath); });
            read = co_await reading;
        } else {
            for (const Spooled& file : fetched.files)
                QFile::remove(file.path);
        }
        // A cancelled read leaves m_fetching set. That is enough, as the flag is raised only at
        // quit or in the destructor.
        if (!self || read.cancelled)
            co_return;
        for (const QString& line : read.logLines)
            logLine(line);
        const QStringList failures = fetched.failures + read.failures;
        self->_finishFetch(std::move(read.guide), failures, read.copyError, list.size(), now);
    }(QPointer<GuideService>(this), list, now, m_cancel, copyFilePath());
}

void GuideService::_finishFetch(std::shared_ptr<const ProgrammeGuide> guide, const QStringList& failures,
                                const QString& copyError, int addressCount, const QDateTime& at)
{
    // Cleared first, because the refresh at the end would otherwise only set m_fetchAgain and
    // return.
    m_fetching = false;
    if (!copyError.isEmpty())
        logLine(QStringLiteral("Guide: the disk copy cannot be written: ") + copyError);
    // One readable address is enough for success: m_failedAt is cleared, and the failed ones wait
    // for the next fetch. With 3 addresses and one failure, "1 of 3 guide addresses failed" and
    // the reason are added to the line _publish has just set.
    if (guide) {
        m_fetchedAt = at;
        m_failedAt = QDateTime();
        m_copyAddresses = m_attemptAddresses;
        _publish(std::move(guide));
        if (!failures.isEmpty())
            _setStatus(m_status + QStringLiteral("; %1 of %2 guide addresses failed: %3")
                                      .arg(failures.size())
                                      .arg(addressCount)
                                      .arg(failures.first()));
    } else {
        // The guide from before stays in use. This time holds back the age check for an hour, also
        // after a restart, as it is saved below.
        m_failedAt = at;
        QString line = failures.isEmpty() ? QStringLiteral("The guide could not be read")
                                          : QStringLiteral("Guide not read: ") + failures.join(QStringLiteral("; "));
        if (m_guide)
            line += QStringLiteral(" (showing the guide read %1)").arg(_timeText(m_fetchedAt));
        _setStatus(line);
    }
    _saveState();
    emit fetchFinished();
    // The comparison catches a change whose settle timer has not fired yet. It comes to rest
    // because the next attempt takes the current list as m_attemptAddresses.
    if (m_fetchAgain || addresses() != m_attemptAddresses) {
        m_fetchAgain = false;
        refresh(true);
    }
}

QString GuideService::_timeText(const QDateTime& utc)
{
    const QDateTime local = utc.toLocalTime();
    return QLocale().toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + local.time().toString(QStringLiteral("HH:mm"));
}

// The guide must not be null, and m_fetchedAt must already belong to it, as the status line is
// made from both. The status is set before guideChanged goes out, so its listeners find both up to
// date.
void GuideService::_publish(std::shared_ptr<const ProgrammeGuide> guide)
{
    m_guide = std::move(guide);
    m_programmeCount = programmeTotal(*m_guide);
    _setStatus(QStringLiteral("%L1 channels, %L2 programmes, read %3")
                   .arg(m_guide->channelCount())
                   .arg(m_programmeCount)
                   .arg(_timeText(m_fetchedAt)));
    emit guideChanged();
}

void GuideService::_setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

// Written through QSaveFile, so a later start finds either the old state or the new one whole.
// failed_at is left out when no failure stands, and _loadState then leaves the time invalid.
void GuideService::_saveState() const
{
    QJsonObject headers;
    for (auto it = m_headerGuides.cbegin(); it != m_headerGuides.cend(); ++it)
        headers.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QJsonObject state{{QStringLiteral("headers"), headers},
                      {QStringLiteral("copy_addresses"), QJsonArray::fromStringList(m_copyAddresses)},
                      {QStringLiteral("attempt_addresses"), QJsonArray::fromStringList(m_attemptAddresses)}};
    if (m_failedAt.isValid())
        state.insert(QStringLiteral("failed_at"), m_failedAt.toSecsSinceEpoch());
    const QString path = _stateFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

// A missing file, or one that is not valid JSON, leaves the lists empty. Any addresses in use then
// differ from m_attemptAddresses, and _loadCopy forces a fetch.
void GuideService::_loadState()
{
    QFile file(_stateFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject headers = state.value(QLatin1String("headers")).toObject();
    auto strings = [](const QJsonValue& value) {
        QStringList list;
        for (const QJsonValue& v : value.toArray())
            list << v.toString();
        return list;
    };
    for (auto it = headers.begin(); it != headers.end(); ++it)
        m_headerGuides.insert(it.key(), strings(it.value()));
    m_copyAddresses = strings(state.value(QLatin1String("copy_addresses")));
    m_attemptAddresses = strings(state.value(QLatin1String("attempt_addresses")));
    if (state.contains(QLatin1String("failed_at")))
        m_failedAt = QDateTime::fromSecsSinceEpoch(state.value(QLatin1String("failed_at")).toInteger(), Qt::UTC);
}
