#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSettings;

// Writes the viewer's changes into the settings file that Settings reads, atomically (a
// new file replaces the old one whole, so a failed write leaves the old file as it was).
// Where the settings file cannot be written (read-only, in a folder the viewer may not
// write, not in the settings format), the change goes to the per-user override file
// instead, which Settings reads on top of it; once that file exists every change goes
// there. After a write the process-wide Settings are read again.
class SettingsWriter : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool ok = false;
        QString file;    // the file written (or the one that could not be)
        QString message; // for the viewer: why the usual file was not used, or why nothing was saved
        bool usedOverride = false;
    };
    using Edit = std::function<void(QSettings& ini)>;

    // Applies `edit` (a change of `group`) to a copy of the file's values and writes the result. On failure
    // nothing on disk changes and the values in use stay as they were.
    static Result apply(const QString& group, const Edit& edit);
    // The file apply() writes next, and why it is not the settings file (empty when it is).
    static QString targetFile(QString* why = nullptr);

    // Told after every successful write (the screens apply the change).
    static SettingsWriter* notifier();

signals:
    // `group` names what changed ("live_sources", "catalogue", "native_player", ...).
    void changed(const QString& group);

private:
    using QObject::QObject;
};
