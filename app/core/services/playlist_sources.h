#pragma once

#include "platform/settings.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The viewer's live TV playlists, in order: each an http(s) address or a local file
// (.m3u, .m3u8 or the JSON playlist), with its own disk copy, its channel count and the
// time and result of its last refresh. The list is kept in the settings file
// ([live_sources]); without one it is the settings' [live] playlist_url alone, so a
// deployment's playlist stays the first source. Every change is saved at once; when it
// cannot be saved it is undone and the reason is returned.
class PlaylistSources : public QObject {
    Q_OBJECT
public:
    struct Source {
        QString id;
        QString name;
        QString address;
        QString guideAddress; // the viewer's guide address for it; empty: the one its header names
        int channelCount = -1; // -1: never loaded
        QDateTime lastRefresh;
        QString lastResult;
        bool lastOk = false;
    };

    // The id of the source seeded from [live] playlist_url (its disk copy is the one the
    // single playlist always had).
    static const QString settingsSourceId;
    // A playlist of more channels than this is refused (its last copy kept).
    static constexpr qsizetype maxChannels = 300000;

    static PlaylistSources* instance();
    // Reads the list from the settings again (tests, and after the settings changed).
    void reload();
    // The same, for settings replaced as a whole (the demo): the loader loads them all.
    void replaceAll();

    QList<Source> sources() const { return m_sources; }
    std::optional<Source> source(const QString& id) const;
    int indexOf(const QString& id) const;

    // Why `address` cannot be a source (empty when it can): not http(s) and no readable
    // file, or already in the list.
    QString problem(const QString& address) const;
    // The name a new source gets from its address (the file name without its extension,
    // else the host).
    static QString defaultName(const QString& address);
    // The disk copy key and the log name of a source.
    static QString cacheKey(const QString& id);
    QString logName(const QString& id) const;

    // Each returns the message for the page: empty on success.
    QString add(const QString& address, const QString& name = QString(), QString* newId = nullptr);
    QString rename(const QString& id, const QString& name);
    // Sets the viewer's guide address of a source (empty: the one its header names); an
    // address that is not http(s) is refused.
    QString setGuideAddress(const QString& id, const QString& address);
    // The source whose disk copy key is `cacheKey` (empty when none is).
    static QString idOfCacheKey(const QString& cacheKey);
    // The removed source and where it stood, for undo.
    QString remove(const QString& id, std::optional<std::pair<Source, int>>* removed = nullptr);
    QString restore(const Source& source, int index);
    QString move(const QString& id, int delta);
    // Asks whoever loads the channels (the Live TV tab) to load this source again.
    void requestRefresh(const QString& id);
    // The loader's report of a refresh (kept in the preferences store's folder).
    void setStatus(const QString& id, int channelCount, const QString& result, bool ok);

    // Where the last save went, when it was not the settings file (for the page).
    QString saveNote() const { return m_saveNote; }

signals:
    void sourcesChanged();               // added, removed, renamed or moved
    void sourceAdded(const QString& id); // also on undo of a removal
    void sourceRemoved(const QString& id);
    void refreshRequested(const QString& id);
    void statusChanged(const QString& id);
    void listReplaced();

private:
    explicit PlaylistSources(QObject* parent = nullptr);
    QString _save(const QList<Source>& next);
    void _loadStatus();
    void _saveStatus() const;
    static QString _statusFile();

    QList<Source> m_sources;
    QString m_saveNote;
};
