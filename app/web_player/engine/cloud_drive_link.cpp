/*
 * Rewrites a link by pattern alone, without parsing it as a URL: "x/d/Ab-1/view" with base "b"
 * becomes "b/file/d/Ab-1/preview?autoplay=1", so the base comes without a trailing slash.
 */
#include "engine/cloud_drive_link.h"

#include <QRegularExpression>

std::optional<QString> cloudDrivePreviewAddress(const QString& address, const QString& cloudDriveBase)
{
    static const QRegularExpression link(QStringLiteral("/d/([a-zA-Z0-9_-]+)"));
    if (cloudDriveBase.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = link.match(address);
    if (!match.hasMatch())
        return std::nullopt;
    return cloudDriveBase + QStringLiteral("/file/d/") + match.captured(1) + QStringLiteral("/preview?autoplay=1");
}
