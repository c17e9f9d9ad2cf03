// Update answers and versions: any answer is read without a crash, an offer it yields is
// a usable one (a version, an allowed download address), and version comparison is a
// consistent order over any two texts.
#include "platform/log.h"
#include "services/app_update_service.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

class AppUpdateServiceTestAccess {
public:
    static std::optional<AppUpdateInfo> parse(const QJsonObject& map)
    {
        (void)AppUpdateService::_responseIndicatesSuccess(map);
        const QJsonObject flat = AppUpdateService::_flattenResponseMap(map);
        (void)AppUpdateService::_downloadUrlFromJson(flat);
        return AppUpdateService::_parseUpdate(map, QStringLiteral("1.0.1+1"));
    }
    static bool allowed(const QString& url) { return AppUpdateService::_isAllowedDownloadUrl(url); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const LogSink quiet = setLogSink([](const QString&) {});
    (void)quiet;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    const QJsonDocument doc = QJsonDocument::fromJson(input);
    if (doc.isObject()) {
        if (const std::optional<AppUpdateInfo> info = AppUpdateServiceTestAccess::parse(doc.object())) {
            if (info->version.isEmpty() || info->version != info->version.trimmed()
                || !AppUpdateServiceTestAccess::allowed(info->downloadUrl))
                std::abort();
        }
    }

    // two versions, one per line
    const qsizetype newline = input.indexOf('\n');
    const QString a = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QString b = QString::fromUtf8(newline < 0 ? QByteArray() : input.mid(newline + 1));
    const int ab = AppUpdateService::compareSemver(a, b);
    if (ab != -AppUpdateService::compareSemver(b, a) || AppUpdateService::compareSemver(a, a) != 0 || ab < -1 || ab > 1)
        std::abort();
    return 0;
}
