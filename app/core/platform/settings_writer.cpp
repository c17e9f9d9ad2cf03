#include "platform/settings_writer.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Why `path` cannot take a write (empty when it can, as far as can be told beforehand).
QString unwritableReason(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isWritable())
            return QStringLiteral("%1 is read-only").arg(QDir::toNativeSeparators(path));
        // read from a copy: QSettings keeps the files it has read, and its verdict on a file
        // changed since may be the old one
        QTemporaryDir scratch;
        const QString copy = scratch.filePath(QStringLiteral("check.ini"));
        if (!scratch.isValid() || !QFile::copy(path, copy))
            return QStringLiteral("%1 cannot be read").arg(QDir::toNativeSeparators(path));
        QSettings probe(copy, QSettings::IniFormat);
        probe.childGroups(); // (the file is read at the first question)
        if (probe.status() == QSettings::FormatError)
            return QStringLiteral("%1 is damaged (not in the settings format)").arg(QDir::toNativeSeparators(path));
    }
    return QString();
}

// `edit` applied to a copy of `path` (made in a private folder), written back atomically.
bool writeEdited(const QString& path, const SettingsWriter::Edit& edit, QString* error)
{
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = QStringLiteral("no temporary folder: ") + scratch.errorString();
        return false;
    }
    const QString copy = scratch.filePath(QStringLiteral("settings.ini"));
    if (QFileInfo::exists(path) && !QFile::copy(path, copy)) {
        *error = QStringLiteral("%1 cannot be read").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSettings ini(copy, QSettings::IniFormat);
        edit(ini);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("the new settings could not be written");
            return false;
        }
    }
    QFile edited(copy);
    if (!edited.open(QIODevice::ReadOnly)) {
        *error = edited.errorString();
        return false;
    }
    const QByteArray bytes = edited.readAll();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    out.setDirectWriteFallback(false); // a file replaced whole or not at all
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = QStringLiteral("%1 cannot be written (%2)").arg(QDir::toNativeSeparators(path), out.errorString());
        return false;
    }
    return true;
}

} // namespace

SettingsWriter* SettingsWriter::notifier()
{
    static SettingsWriter* instance = new SettingsWriter;
    return instance;
}

QString SettingsWriter::targetFile(QString* why)
{
    const QString overrideFile = Settings::overrideFilePath();
    QString base = Settings::locateFile();
    if (base.isEmpty())
        base = Settings::userFilePath();
    const QString reason = unwritableReason(base);
    // once the override file exists, it holds the viewer's changes (its keys win)
    const bool overriding = QFileInfo::exists(overrideFile) && overrideFile != base;
    if (!overriding && reason.isEmpty()) {
        if (why)
            why->clear();
        return base;
    }
    if (why) {
        *why = reason.isEmpty() ? QStringLiteral("Your changes are kept in %1, read on top of %2.")
                                      .arg(QDir::toNativeSeparators(overrideFile), QDir::toNativeSeparators(base))
                                : reason + QStringLiteral(": your changes are kept in ")
                                      + QDir::toNativeSeparators(overrideFile) + QStringLiteral(" instead.");
    }
    return overrideFile;
}

SettingsWriter::Result SettingsWriter::apply(const QString& group, const Edit& edit)
{
    Result result;
    QString why;
    result.file = targetFile(&why);
    result.usedOverride = result.file == Settings::overrideFilePath();
    QString error;
    bool ok = writeEdited(result.file, edit, &error);
    if (!ok && !result.usedOverride) {
        // the settings file looked writable but was not (its folder, the disk): the
        // override file then
        why = error + QStringLiteral(": your changes are kept in ")
              + QDir::toNativeSeparators(Settings::overrideFilePath()) + QStringLiteral(" instead.");
        result.file = Settings::overrideFilePath();
        result.usedOverride = true;
        ok = writeEdited(result.file, edit, &error);
    }
    result.ok = ok;
    if (!ok) {
        result.message = QStringLiteral("Not saved: ") + error + QLatin1Char('.');
        return result;
    }
    result.message = why;
    Settings::reload();
    emit notifier()->changed(group);
    return result;
}
