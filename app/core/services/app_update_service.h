#pragma once

#include "platform/http_client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The result of an update check: a newer version the update server offers.
struct AppUpdateInfo {
    QString version;                     // trimmed, never empty
    QString downloadUrl;                 // an absolute http(s) address with a host
    std::optional<QString> releaseNotes; // trimmed; absent when none or only white space
};

// Asks the update server whether a newer version exists, and downloads, verifies and opens
// its installer. It holds no state; every operation is static and none fails towards its
// caller: what it decides is written as "[AppUpdate] " log lines.
class AppUpdateService {
public:
    AppUpdateService() = delete;

    // Platform name and package identifier sent with the check.
    static QString platformName() { return QStringLiteral("pc"); }
    static QString packageName() { return QStringLiteral("com.veldoplus.quellmark.com"); }
    // The local version: the program's version and build number joined by "+".
    static QString localVersion();
    // The store application id ([update] store_app_id, trimmed; "19" when blank).
    static QString storeAppId();
    // The update server base ([update] server_base, trimmed; the build's default when
    // blank), always ending in "/".
    static QString storeBaseUrl();

    // The newer version offered by the server, or nothing (up to date, server error,
    // malformed answer, no network, 20 s passed).
    static QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate();

    // Negative, 0 or positive as version a is older than, equal to or newer than b.
    static int compareSemver(const QString& a, const QString& b);

    // Downloads the installer into a new folder only this user can write, has its signature
    // verified (of the offered version) and opens it with the system's handler. onProgress
    // gets one value per chunk received (the fraction, or -1 without a known size) and a
    // final 1. True when the installer was opened. The download is cancelled when `owner`
    // (if any) is destroyed: the request stops, what it wrote is deleted and nothing is
    // opened. A checked installer is kept, and the ones earlier downloads kept are removed
    // only then: a failed download leaves the last checked installer where it was.
    static QCoro::Task<bool> downloadAndInstall(AppUpdateInfo info, std::function<void(double)> onProgress,
                                                QObject* owner = nullptr);

    // The newest installer an earlier download checked and kept in the temporary folder
    // (empty when there is none).
    static QString keptInstaller();

    // The platform's file opener: opens a file with the handler the system registered for
    // its type, giving an empty text on success or a message. The default hands the file to
    // QDesktopServices; tests put a recorder in its place. Returns the previous opener.
    using FileOpener = std::function<QString(const QString& filePath)>;
    static FileOpener setFileOpener(FileOpener opener);

private:
    friend class AppUpdateServiceTestAccess;

    // Time limits (tests shorten them).
    struct Limits {
        int checkMs = 20000;           // the whole update check
        int responseStartMs = 1800000; // until the installer's answer starts
        int noDataMs = 120000;         // the installer's body: no data for this long ends it
        // the installer's body: fewer bytes per second than this over any window ends it
        qint64 floorBytesPerSecond = 32 * 1024;
        int floorWindowMs = 60000;
    };
    // The outcome of the signature check: trusted, and the signature that was checked.
    struct Verdict {
        bool trusted = false;
        QByteArray signature;
    };
    static Limits& _limits();

    static QList<HttpHeader> _requestHeaders(const QString& localVersion);
    static QUrl _requestUrl();
    static QJsonObject _flattenResponseMap(const QJsonObject& map);
    static bool _responseIndicatesSuccess(const QJsonObject& map);
    static bool _jsonTruthyOk(const QJsonValue& value);
    static std::optional<AppUpdateInfo> _parseUpdate(const QJsonObject& map, const QString& localVersion);
    static std::optional<QString> _downloadUrlFromJson(const QJsonObject& map);
    static bool _isAllowedDownloadUrl(const QString& text);
    // The numeric parts of a version as digit texts without leading zeros ("0" for zero and
    // for a part that is not a number), so parts of any length compare exactly.
    static QStringList _semverNumericParts(const QString& version);
    static QString _offeredVersion(const QJsonObject& map);
    // The body as text in the charset the answer declares.
    static QString _bodyText(const HttpResponse& response);
    // The signature check of the platform for the file that is about to be opened.
    static QCoro::Task<Verdict> _verifyInstaller(QUrl address, QString filePath, QString version,
                                                 QPointer<QObject> owner);
    static QString _openFile(const QString& filePath);
    // The file name of the installer of a download address: "VELDO+_Update" and ".exe",
    // ".msi" or ".msix".
    static QString _localInstallerPath(const QUrl& address);
};
