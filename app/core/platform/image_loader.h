#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

// Loads pictures for the painted widgets: network images (through one HTTP client made
// by the process-wide factory, with a disk cache in the user's cache folder) and
// application assets ("assets/icon/x.png", served from the resources).
//
// Widgets ask for a picture while they paint, with the size they draw it at; the
// first ask starts the work (read, download, decode and scale on a worker thread) and
// `finished` tells when the answer is there. Only what is painted is requested, so only
// what is on screen is loaded. Decoded pictures are kept in a bounded memory cache.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class Fit {
        Cover,   // fill the size, cropping what sticks out (aspect kept)
        Contain, // fit entirely inside the size (aspect kept; the result may be smaller)
    };
    enum class State { Loading, Ready, Failed };

    struct Result {
        State state = State::Loading;
        // Ready: the picture scaled for the size asked. Loading: a picture of the same
        // source at another size when one is at hand (draw it scaled meanwhile), or null.
        QPixmap pixmap;
    };

    // The loader of the application (lives on the UI thread).
    static ImageLoader* instance();
    // A loader of its own (tests); its downloads are aborted when it is destroyed.
    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    static constexpr int maxRunning = 4;     // loads at once
    static constexpr size_t maxQueued = 160; // waiting loads; the oldest asks are dropped first
    static constexpr int maxSlow = 8;        // slow downloads that gave their slot up

    // The picture of `source` (an http(s) address or an asset path) for a box of
    // `size` logical pixels on a screen of `devicePixelRatio`. Starts loading on a miss.
    // `radius` rounds the picture's corners (half the side of a square makes a circle),
    // so painting it needs no clipping.
    Result request(const QString& source, QSize size, Fit fit, qreal radius = 0, qreal devicePixelRatio = 1.0);
    // The state without starting any work.
    State peek(const QString& source, QSize size, Fit fit, qreal radius = 0, qreal devicePixelRatio = 1.0) const;

    // Where the disk cache keeps its files.
    static QString diskCacheFolder();
    // Memory cache bound, in bytes of decoded pixels.
    void setMemoryLimit(qint64 bytes);
    // Forgets the memory cache and past failures (tests and low-memory situations).
    void clearMemory();
    // How long a failed source answers "failed" before it is tried again.
    void setRetryDelay(qint64 milliseconds) { m_retryAfterMs = milliseconds; }
    // How long a download holds one of the slots before it gives it to the next picture.
    void setSlotTime(int milliseconds) { m_slotTimeMs = milliseconds; }
    // Keeps a disk cache folder within `limitBytes`: past it, the files used longest ago
    // are removed until `targetBytes` remain (done in the background at start).
    static void trimDiskFolder(const QString& folder, qint64 limitBytes, qint64 targetBytes);

    // Counters for tests and diagnostics.
    int networkRequestCount() const { return m_networkRequests; }
    int pendingCount() const { return int(m_queue.size()) + m_running + m_slow; }

signals:
    // A request for `source` ended (ready or failed); painters holding it repaint.
    void finished(const QString& source);

private:
    struct Job;
    static QString keyFor(const QString& source, QSize pixels, Fit fit, qreal radius);
    void pump();
    QCoro::Task<void> _run(std::shared_ptr<Job> job);
    void _deliver(const std::shared_ptr<Job>& job, const QImage& image, bool ok);

    QCache<QString, QPixmap> m_pixmaps;        // key (source + size + fit) -> scaled picture
    QCache<QString, QByteArray> m_encoded;     // source -> encoded bytes (re-scaling needs no disk read)
    QHash<QString, QString> m_lastKeyOfSource; // source -> key of its latest picture (stand-in while re-scaling)
    QHash<QString, qint64> m_failedAt;         // source -> time of failure (ms since epoch)
    QSet<QString> m_inFlight;                  // keys being loaded
    std::deque<std::shared_ptr<Job>> m_queue;  // newest first: what was painted last is on screen now
    int m_running = 0;
    int m_networkRequests = 0;
    qint64 m_retryAfterMs = 30000;
    int m_slotTimeMs = 4000;
    int m_slow = 0;
};
