#pragma once

#include "guide/programme_guide.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

// The live TV programme guide: the XMLTV guides that the playlists name (or the viewer set
// per playlist) and [live] guide_url, fetched, read into one guide off the UI thread and
// kept as a disk copy in the cache folder. At start the disk copy is read in the
// background, so now/next shows at once and offline; the guide is fetched again when the
// copy is older than 12 hours (checked while the app runs, too) and whenever the list of
// addresses changes. A failing address is logged and skipped; when every address fails the
// guide read before stays.
class GuideService : public QObject {
    Q_OBJECT
public:
    // A disk copy older than this is fetched again.
    static constexpr qint64 kMaxAgeSecs = 12 * 3600;
    // A guide larger than this is refused (it would not fit the memory of a viewer's PC).
    static constexpr qint64 kMaxBodyBytes = 2LL * 1024 * 1024 * 1024;

    static GuideService* instance();
    ~GuideService() override;

    // The guide read last (from the network or the disk copy); nullptr before any.
    std::shared_ptr<const ProgrammeGuide> guide() const { return m_guide; }
    // The guide addresses a playlist source's header named (the playlist loader
    // calls this after every decode of that source).
    void setPlaylistGuides(const QString& sourceId, const QStringList& urls);
    // The same for the playlist loader: handed to the service when it runs, else kept for
    // it until it starts (a process that never shows a guide fetches none).
    static void notePlaylistGuides(const QString& sourceId, const QStringList& urls);
    // The addresses in use, in order: per source its own guide address when the viewer
    // set one, else its header's; then [live] guide_url.
    QStringList addresses() const;
    // Fetches and reads again now (force), or when the copy is older than 12 hours.
    void refresh(bool force = false);
    // One line for the Settings page: "<n> channels, <m> programmes, read <time>" or
    // the last failure.
    QString status() const { return m_status; }

    // True while a fetch or the start's disk read runs.
    bool busy() const { return m_fetching || m_loadingCopy; }
    // Where the disk copy is kept.
    static QString copyFilePath();

    // For tests and benchmarks: the clock (UTC) the service reads times from (empty: the
    // system clock), and dropping the shared instance as if the app were started again
    // (the next instance() reads the disk copy anew). A running fetch is cancelled.
    static void setClockForTesting(std::function<QDateTime()> clock);
    static void resetForTesting();

signals:
    void guideChanged();   // guide() is a new one
    void statusChanged();
    // A fetch (or the start's disk read) ended, whatever its outcome.
    void fetchFinished();

private:
    explicit GuideService(QObject* parent = nullptr);
    static QDateTime _now();
    void _loadCopy();
    void _addressesMaybeChanged();
    void _fetch(QStringList addresses);
    void _finishFetch(std::shared_ptr<const ProgrammeGuide> guide, const QStringList& failures,
                      const QString& copyError, int addressCount, const QDateTime& at);
    void _publish(std::shared_ptr<const ProgrammeGuide> guide);
    static QString _timeText(const QDateTime& utc);
    void _setStatus(const QString& status);
    void _saveState() const;
    void _loadState();
    static QString _stateFilePath();

    std::shared_ptr<const ProgrammeGuide> m_guide;
    QMap<QString, QStringList> m_headerGuides; // per playlist source, its header's addresses
    QStringList m_copyAddresses;               // the addresses the guide in use was read from
    QStringList m_attemptAddresses;            // those of the last fetch, whatever its outcome
    QDateTime m_fetchedAt;                     // when the guide in use was fetched (UTC)
    QDateTime m_failedAt;                      // when the last fetch failed whole (UTC)
    qint64 m_programmeCount = 0;
    QString m_status;
    bool m_fetching = false;
    bool m_loadingCopy = false;
    bool m_fetchAgain = false; // the addresses changed while a fetch ran
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QTimer* m_timer = nullptr;       // the age check
    QTimer* m_changeTimer = nullptr; // address changes settle
};
