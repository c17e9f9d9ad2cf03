// Windows only: the installer is an Authenticode-signed program there, checked by the
// operating system (platform/signature_check_windows.h). Not built on other systems.
#include "platform/signature_check.h"
#include "platform/signature_check_windows.h"

#include <QDir>

SignatureCheck::Result SignatureCheck::verifyAuthenticode(const QString& filePath)
{
    const authenticode::Result result = authenticode::check(QDir::toNativeSeparators(filePath).toStdWString());
    if (result.verdict != authenticode::Verdict::Trusted)
        return {false, QString::fromStdString(result.reason)};
    return {true, QString()};
}
