// Downloading, verifying and opening the installer of an update.
#include "services/app_update_service.h"

#include "base/error.h"
#include "platform/background.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/signature_check.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kLog = QStringLiteral("[AppUpdate] ");
// Each download gets its own folder in the temporary folder, named from this.
const QString kFolderPrefix = QStringLiteral("veldo-update-");

AppUpdateService::FileOpener& opener()
{
    static AppUpdateService::FileOpener current;
    return current;
}

// Folders of downloads still running in this process.
QSet<QString>& activeFolders()
{
    static QSet<QString> folders;
    return folders;
}

// The mark a checked installer gets beside it: off Windows its minisign signature (so the
// viewer can check it again with `minisign -V`), on Windows an empty file.
QString checkedMark(const QString& installerPath)
{
#ifdef Q_OS_WIN
    return installerPath + QStringLiteral(".checked");
#else
    return installerPath + QStringLiteral(".minisig");
#endif
}

// The folders earlier downloads of this user left in the temporary folder (not those of
// downloads still running here).
QFileInfoList earlierDownloads()
{
    const QDir temp(QDir::tempPath());
    QFileInfoList out;
    const QFileInfoList found = temp.entryInfoList({kFolderPrefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : found) {
        if (activeFolders().contains(folder.absoluteFilePath()))
            continue;
#ifdef Q_OS_UNIX
        if (folder.ownerId() != ::getuid())
            continue;
#endif
        out << folder;
    }
    return out;
}

// Removes what earlier downloads left: an installer that was checked (and opened, or left
// for the viewer), or one cut short by the end of the program. Only once a new installer
// has passed its check, so a failed download never takes the last good one with it.
void removeEarlierDownloads()
{
    for (const QFileInfo& folder : earlierDownloads())
        QDir(folder.absoluteFilePath()).removeRecursively();
}

// The folder of one download: private to this user, removed with everything in it unless
// the download is kept.
class DownloadFolder {
public:
    DownloadFolder() : m_dir(QDir::tempPath() + QLatin1Char('/') + kFolderPrefix + QStringLiteral("XXXXXX"))
    {
        if (!m_dir.isValid())
            throw Exception(
                QStringLiteral("Cannot create a folder in %1: %2").arg(QDir::tempPath(), m_dir.errorString()));
        activeFolders().insert(QFileInfo(m_dir.path()).absoluteFilePath());
    }
    ~DownloadFolder() { activeFolders().remove(QFileInfo(m_dir.path()).absoluteFilePath()); }
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    void keep() { m_dir.setAutoRemove(false); }

private:
    QTemporaryDir m_dir; // made with permissions for its owner only
};

} // namespace

AppUpdateService::FileOpener AppUpdateService::setFileOpener(FileOpener replacement)
{
    FileOpener previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}

QString AppUpdateService::_openFile(const QString& filePath)
{
    if (opener())
        return opener()(filePath);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(filePath)))
        return QString();
    return QStringLiteral("no application could open %1").arg(filePath);
}

QString AppUpdateService::keptInstaller()
{
    QString newest;
    QDateTime newestTime;
    for (const QFileInfo& folder : earlierDownloads()) {
        const QDir dir(folder.absoluteFilePath());
        for (const QString& name : dir.entryList({QStringLiteral("VELDO+_Update.*")}, QDir::Files | QDir::NoSymLinks)) {
            const QString path = dir.filePath(name);
            const QFileInfo mark(checkedMark(path));
            if (name.endsWith(QLatin1String(".minisig")) || name.endsWith(QLatin1String(".checked")) || !mark.isFile())
                continue;
            if (newest.isEmpty() || mark.lastModified() > newestTime) {
                newest = path;
                newestTime = mark.lastModified();
            }
        }
    }
    return newest;
}

QString AppUpdateService::_localInstallerPath(const QUrl& address)
{
    const QString path = address.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString candidate = dot < 0 ? QString() : path.mid(dot).toLower();
    const bool known = candidate == QLatin1String(".exe") || candidate == QLatin1String(".msi")
                       || candidate == QLatin1String(".msix");
    return QStringLiteral("VELDO+_Update") + (known ? candidate : QStringLiteral(".exe"));
}

QCoro::Task<AppUpdateService::Verdict> AppUpdateService::_verifyInstaller(QUrl address, QString filePath,
                                                                          QString version, QPointer<QObject> owner)
{
    Verdict verdict;
    SignatureCheck::Result result;
    const bool owned = !owner.isNull();
#ifdef Q_OS_WIN
    Q_UNUSED(address);
    Q_UNUSED(version);
    Q_UNUSED(owner);
    QFuture<SignatureCheck::Result> checking = QtConcurrent::run(backgroundPool(), &SignatureCheck::verifyAuthenticode,
                                                                 filePath);
    result = co_await checking;
#else
    const QString publicKey = Settings::get().publicKey;
    if (publicKey.trimmed().isEmpty()) {
        result.reason = QStringLiteral("no public key is configured");
    } else {
        // the signature lies beside the installer: its address with ".minisig" added to the path
        QUrl signatureUrl = address;
        signatureUrl.setPath(address.path(QUrl::FullyEncoded) + QStringLiteral(".minisig"), QUrl::TolerantMode);
        HttpOptions options;
        options.totalTimeoutMs = 60000;
        options.maxBodyBytes = SignatureCheck::kMaxSignatureFileBytes;
        options.owner = owner;
        HttpResponse signature;
        QString failure;
        try {
            QCoro::Task<HttpResponse> fetching = httpGet(signatureUrl, options);
            signature = co_await fetching;
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!failure.isEmpty()) {
            result.reason = QStringLiteral("no signature (%1)").arg(failure);
        } else if (signature.status != 200) {
            result.reason = QStringLiteral("no signature (HTTP %1 for %2)")
                                .arg(signature.status)
                                .arg(redactSecrets(signatureUrl.toString()));
        } else {
            // the whole file is read to check it: off the UI thread
            QFuture<SignatureCheck::Result> checking = QtConcurrent::run(
                backgroundPool(), [filePath, body = signature.body, publicKey, version] {
                    return SignatureCheck::verifyMinisign(filePath, body, publicKey, version);
                });
            result = co_await checking;
            verdict.signature = signature.body;
        }
    }
#endif
    // (a cancelled download says so itself)
    if (!result.trusted && !(owned && owner.isNull()))
        logLine(kLog + QStringLiteral("installer not opened, signature check failed: ") + result.reason);
    verdict.trusted = result.trusted;
    co_return verdict;
}

QCoro::Task<bool> AppUpdateService::downloadAndInstall(AppUpdateInfo info, std::function<void(double)> onProgress,
                                                       QObject* owner)
{
    if (!_isAllowedDownloadUrl(info.downloadUrl)) {
        logLine(kLog + QStringLiteral("blocked non-http(s) download URL"));
        co_return false;
    }
    auto report = [onProgress](double p) {
        if (onProgress)
            onProgress(p);
    };
    // the owner's end is the viewer's cancel (or the end of the program)
    const QPointer<QObject> watched(owner);
    auto cancelled = [&watched, owner] {
        if (owner && !watched) {
            logLine(kLog + QStringLiteral("download cancelled"));
            return true;
        }
        return false;
    };
    // Only an installer that was checked and handed to the opener stays; whatever else this
    // download wrote goes with its folder. Earlier downloads stay until this one has passed.
    std::unique_ptr<DownloadFolder> folder;
    try {
        const QUrl address(info.downloadUrl.trimmed());
        folder = std::make_unique<DownloadFolder>();
        const QString path = folder->filePath(_localInstallerPath(address));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));

        HttpOptions options;
        options.responseStartTimeoutMs = _limits().responseStartMs;
        options.stallTimeoutMs = _limits().noDataMs;
        options.lowSpeedBytesPerSecond = _limits().floorBytesPerSecond;
        options.lowSpeedWindowMs = _limits().floorWindowMs;
        options.owner = owner;
        QCoro::Task<HttpResponse> downloading = httpDownload(
            address, &file, options, [report](qint64 received, qint64 total) {
                report(total > 0 ? std::clamp(double(received) / double(total), 0.0, 1.0) : -1.0);
            });
        const HttpResponse response = co_await downloading;
        if (response.status != 200) {
            logLine(kLog + QStringLiteral("download HTTP ") + QString::number(response.status));
            co_return false;
        }
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        // read-only from here: what is checked is what is opened
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        report(1.0);

        QCoro::Task<Verdict> verifying = _verifyInstaller(address, path, info.version, watched);
        const Verdict verdict = co_await verifying;
        if (cancelled())
            co_return false;
        if (!verdict.trusted)
            co_return false;
        // a checked installer stays, also when no handler takes it (the viewer may open it),
        // marked as checked; the ones of earlier downloads go now
        QFile mark(checkedMark(path));
        if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || mark.write(verdict.signature) != verdict.signature.size() || !mark.flush())
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(mark.fileName(), mark.errorString()));
        mark.close();
        folder->keep();
        removeEarlierDownloads();
        const QString failure = _openFile(path);
        if (!failure.isEmpty()) {
            logLine(kLog + QStringLiteral("OpenFile: ") + failure);
            co_return false;
        }
        co_return true;
    } catch (const std::exception& e) {
        if (cancelled())
            co_return false;
        logLine(kLog + QStringLiteral("download/install: ") + errorText(e) + QLatin1Char('\n') + errorStackTrace(e));
        co_return false;
    }
}
