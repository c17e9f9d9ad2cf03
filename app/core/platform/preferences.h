#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The application's persistent key-value store of texts: one per application, shared by
// every service. Each key is one UTF-8 file in the store's folder (in the user's config
// location), replaced atomically on every write, so a crash mid-write leaves the old
// value and a large value (the channel list) costs no more than its own file.
class QIODevice;

class Preferences {
public:
    // The shared store. Fails (with Exception) when the store's folder cannot be made.
    static QCoro::Task<Preferences*> getInstance();
    // Folder of the store (for tests and diagnostics).
    static QString folderPath();
    // Drops the shared instance so the next getInstance() looks up the folder again.
    static void resetForTesting();

    std::optional<QString> getString(const QString& key) const;
    // The file that holds `key`, and a file's UTF-8 bytes (no value when it cannot be
    // read): background jobs read through these, holding a path rather than the store.
    QString filePath(const QString& key) const;
    // The file that holds `key` in a store at `folder`.
    static QString filePathIn(const QString& folder, const QString& key);
    static std::optional<QByteArray> readFile(const QString& path);
    // Replaces the value and awaits the write; fails with Exception when it cannot be written.
    QCoro::Task<void> setString(const QString& key, const QString& value);
    // The same with the value already encoded as UTF-8 (a large value is then not held
    // twice, as text and as bytes).
    QCoro::Task<void> setUtf8(const QString& key, const QByteArray& utf8);
    // The same with the value written by `write` in parts, off the UI thread, into the new
    // file (a value of tens of megabytes then never stands whole in memory); `write`
    // returns false when a write fails.
    QCoro::Task<void> setUtf8InParts(const QString& key, std::function<bool(QIODevice& file)> write);
    void remove(const QString& key);

private:
    explicit Preferences(QString folder) : m_folder(std::move(folder)) {}
    QString m_folder;
};
