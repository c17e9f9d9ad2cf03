/*
 * Turns a source and a drawn size into a cached pixmap, hopping between the loader's thread and a
 * background pool. request() answers at once from memory or registers a job: network jobs queue
 * newest first and pump() starts them while slots are free, while bundled assets go straight to
 * _run(). _run() tries encoded bytes in memory, then a file, then for network sources a download,
 * and _deliver() stores the outcome, frees the slot, emits finished and pumps again. Caches,
 * counters and the in-flight set have no locks, so they are touched only on the loader's thread;
 * workers get copies.
 */
#include "platform/image_loader.h"
#include "platform/background.h"

#include "base/error.h"
#include "platform/http_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace {
// A folder past 256 MB is cut to 192 MB, which leaves 64 MB to fill before a later start has to
// delete again.
constexpr qint64 kDiskLimitBytes = 256ll * 1024 * 1024;
constexpr qint64 kDiskTrimBytes = 192ll * 1024 * 1024;
// Both memory bounds are in KB, the unit of the costs given on insertion in _deliver() and _run().
constexpr int kDefaultMemoryKb = 96 * 1024;
constexpr int kEncodedMemoryKb = 24 * 1024;

bool isNetworkSource(const QString& source)
{
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

QString resourcePathOf(const QString& asset)
{
    QString path = asset;
    if (path.startsWith(QLatin1String(":/")))
        return path;
    // "/assets/x.png" and "assets/x.png" both end up as ":/assets/x.png"; a path already starting
    // with ":/" is returned untouched above.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral(":/") + path;
}

QString diskFileFor(const QString& folder, const QString& source)
{
    // The hash gives a fixed-length name without characters a file system rejects. Size and fit
    // are not part of it, so all sizes of one source share one file of original bytes.
    const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest);
}

// Runs on a worker thread: decode, then scale for the box asked.
QImage decodeAndScale(const QByteArray& bytes, QSize pixels, ImageLoader::Fit fit, qreal radiusPx)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return {};
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    // For a 400x600 picture and a 200x200 box, Cover scales to 200x300 and cuts 50 rows from top
    // and bottom (y = (300 - 200) / 2), while Contain gives 133x200 and crops nothing.
    if (fit == ImageLoader::Fit::Cover) {
        QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const int x = qMax(0, (scaled.width() - pixels.width()) / 2);
        const int y = qMax(0, (scaled.height() - pixels.height()) / 2);
        image = scaled.copy(x, y, qMin(pixels.width(), scaled.width()), qMin(pixels.height(), scaled.height()));
    } else {
        image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radiusPx > 0) {
        QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(image));
        // The radius stops at half the shorter side: 100 asked on a 133x200 picture becomes 66.5.
        // The picture is the brush, so pixels outside the rounded shape stay transparent.
        const qreal r = qMin(radiusPx, qMin(image.width(), image.height()) / 2.0);
        p.drawRoundedRect(QRectF(image.rect()), r, r);
        p.end();
        image = rounded;
    }
    return image;
}

} // namespace

void ImageLoader::trimDiskFolder(const QString& folder, qint64 limitBytes, qint64 targetBytes)
{
    QDir dir(folder);
    // QDir::Time puts the newest first, so Reversed makes the loop below start with the oldest.
    // Age is the modification time, which readFileAsync() renews on each cache read.
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& f : files)
        total += f.size();
    if (total <= limitBytes)
        return;
    for (const QFileInfo& f : files) {
        if (total <= targetBytes)
            break;
        total -= f.size();
        QFile::remove(f.absoluteFilePath());
    }
}

namespace {

// Reads a file on a worker thread; a disk cache file is marked as used now, so
// trimming keeps it.
QFuture<QByteArray> readFileAsync(const QString& path, bool touch)
{
    return QtConcurrent::run(backgroundPool(), [path, touch] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray data = f.readAll();
        if (touch)
            f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        return data;
    });
}

// Decodes and scales on a worker thread; pictures that came from the network and
// decode are kept in the disk cache.
QFuture<QImage> decodeAsync(const QByteArray& bytes, QSize pixels, ImageLoader::Fit fit, qreal radiusPx,
                            const QString& diskFile, const QString& folder)
{
    return QtConcurrent::run(backgroundPool(), [bytes, pixels, fit, radiusPx, diskFile, folder] {
        QImage decoded = decodeAndScale(bytes, pixels, fit, radiusPx);
        // An empty diskFile means "do not store": _run() passes one when the bytes came from
        // memory, disk or an asset. QSaveFile swaps the finished file in on commit, so a reader of
        // the same source at another size never meets a half-written one.
        if (!decoded.isNull() && !diskFile.isEmpty()) {
            QDir().mkpath(folder);
            QSaveFile out(diskFile);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(bytes);
                out.commit();
            }
        }
        return decoded;
    });
}

// The body of a successful answer, or nothing (any failure draws as a failed picture).
QCoro::Task<QByteArray> downloadBytes(QString url, QObject* owner)
{
    QByteArray body;
    try {
        HttpOptions options;
        options.owner = owner;
        options.totalTimeoutMs = 30000; // a picture that drips in is given up
        QCoro::Task<HttpResponse> request = httpGet(QUrl(url), options);
        const HttpResponse response = co_await request;
        // Any status other than 200 leaves the body empty, as an exception does, and _run() treats
        // an empty body as a failed load.
        if (response.status == 200)
            body = response.body;
    } catch (const std::exception&) {
        body.clear();
    }
    co_return body;
}
} // namespace

// One load, shared by the queue, the running coroutine and, weakly, the slot timer. At most one of
// holdsSlot and slow is set, and neither is for bundled assets.
struct ImageLoader::Job {
    QString source;
    QString key;
    QSize pixels;
    Fit fit = Fit::Cover;
    qreal radius = 0;
    qreal dpr = 1.0;
    bool holdsSlot = false; // counted in m_running
    bool slow = false;      // gave its slot up while its download goes on
};

ImageLoader* ImageLoader::instance()
{
    // The loader is a child of the application object and dies with it; QPointer then turns null,
    // so a call under a new application object builds a new loader.
    static QPointer<ImageLoader> loader;
    if (!loader)
        loader = new ImageLoader(QCoreApplication::instance());
    return loader;
}

ImageLoader::ImageLoader(QObject* parent) : QObject(parent)
{
    m_pixmaps.setMaxCost(kDefaultMemoryKb);
    m_encoded.setMaxCost(kEncodedMemoryKb);
    const QString folder = diskCacheFolder();
    QDir().mkpath(folder);
    // The lambda holds only the folder path, so the trim can outlive the loader.
    backgroundPool()->start([folder] { trimDiskFolder(folder, kDiskLimitBytes, kDiskTrimBytes); });
}

ImageLoader::~ImageLoader() = default;

QString ImageLoader::diskCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageLoader::setMemoryLimit(qint64 bytes)
{
    m_pixmaps.setMaxCost(int(qMax<qint64>(1, bytes / 1024)));
}

void ImageLoader::clearMemory()
{
    // Queued and running loads are left alone, so a load under way still fills the caches after
    // this. Disk files stay too.
    m_pixmaps.clear();
    m_encoded.clear();
    m_lastKeyOfSource.clear();
    m_failedAt.clear();
}

QString ImageLoader::keyFor(const QString& source, QSize pixels, Fit fit, qreal radius)
{
    // Size is in device pixels and radius as passed in: a 100x150 box at ratio 2 with Cover and
    // radius 8 ends in "|200x300c8.0". Changing this format must keep every input that alters the
    // pixels distinct.
    return source + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x')
           + QString::number(pixels.height()) + (fit == Fit::Cover ? QLatin1Char('c') : QLatin1Char('f'))
           + QString::number(radius, 'f', 1);
}

ImageLoader::State ImageLoader::peek(const QString& source, QSize size, Fit fit, qreal radius, qreal dpr) const
{
    if (source.isEmpty())
        return State::Failed;
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    if (m_pixmaps.contains(keyFor(source, pixels, fit, radius)))
        return State::Ready;
    auto failed = m_failedAt.constFind(source);
    if (failed != m_failedAt.constEnd() && QDateTime::currentMSecsSinceEpoch() - failed.value() < m_retryAfterMs)
        return State::Failed;
    // Loading here also covers a picture nobody has requested yet.
    return State::Loading;
}

ImageLoader::Result ImageLoader::request(const QString& source, QSize size, Fit fit, qreal radius, qreal dpr)
{
    Result result;
    if (source.isEmpty()) {
        result.state = State::Failed;
        return result;
    }
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    // An empty box answers Loading without starting a job, so no finished signal follows from this
    // call.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return result;
    const QString key = keyFor(source, pixels, fit, radius);
    if (QPixmap* cached = m_pixmaps.object(key)) {
        result.state = State::Ready;
        result.pixmap = *cached;
        return result;
    }
    auto failed = m_failedAt.constFind(source);
    // Failures are kept per source, so one failed size holds back all sizes. With the default
    // delay of 30000 ms, a failure at 1000 answers Failed until 30999; at 31000 the entry is
    // erased and loading starts again.
    if (failed != m_failedAt.constEnd()) {
        if (QDateTime::currentMSecsSinceEpoch() - failed.value() < m_retryAfterMs) {
            result.state = State::Failed;
            return result;
        }
        m_failedAt.erase(failed);
    }
    // The last picture may have been evicted since, hence the second lookup; the state stays
    // Loading either way.
    if (const QString last = m_lastKeyOfSource.value(source); !last.isEmpty()) {
        if (QPixmap* standIn = m_pixmaps.object(last))
            result.pixmap = *standIn;
    }
    // Painting repeats the same request many times; the in-flight key lets only the first one
    // create a job.
    if (!m_inFlight.contains(key)) {
        m_inFlight.insert(key);
        auto job = std::make_shared<Job>(Job{source, key, pixels, fit, radius, dpr});
        if (!isNetworkSource(source)) {
            // bundled pictures are read from the program itself: they never wait for the
            // network's slots
            _run(std::move(job));
            return result;
        }
        m_queue.push_front(std::move(job));
        // what was painted long ago and is still waiting has scrolled away: forget it,
        // it is asked for again if it comes back into view
        while (m_queue.size() > maxQueued) {
            // Without this the dropped key would count as in flight for good and later requests
            // would never start it.
            m_inFlight.remove(m_queue.back()->key);
            m_queue.pop_back();
        }
        pump();
    }
    return result;
}

void ImageLoader::pump()
{
    while (m_running < maxRunning && !m_queue.empty()) {
        std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        // The slot is counted before _run(), because the coroutine starts running right inside
        // this call.
        ++m_running;
        job->holdsSlot = true;
        _run(std::move(job));
    }
}

QCoro::Task<void> ImageLoader::_run(std::shared_ptr<Job> job)
{
    // The loader can be destroyed during any co_await, so self is checked after each one before a
    // member is used.
    QPointer<ImageLoader> self(this);
    const bool network = isNetworkSource(job->source);
    const QString folder = diskCacheFolder();
    const QString diskFile = network ? diskFileFor(folder, job->source) : QString();
    const qreal radiusPx = job->radius * job->dpr;

    // what is at hand first: the encoded bytes in memory, else the disk cache or the asset
    QByteArray bytes;
    // The bytes are copied out because the cache may evict its entry while this coroutine is
    // suspended.
    if (QByteArray* known = m_encoded.object(job->source))
        bytes = *known;
    if (bytes.isEmpty()) {
        QFuture<QByteArray> reading = readFileAsync(network ? diskFile : resourcePathOf(job->source), network);
        bytes = co_await reading;
        if (!self)
            co_return;
    }
    QImage image;
    if (!bytes.isEmpty()) {
        QFuture<QImage> decoding = decodeAsync(bytes, job->pixels, job->fit, radiusPx, QString(), folder);
        image = co_await decoding;
        if (!self)
            co_return;
        // a cached file that no longer decodes is dropped and fetched again
        if (image.isNull() && network)
            QFile::remove(diskFile);
    }
    if (image.isNull() && network) {
        // Bundled assets never get here; one that cannot be read or decoded goes straight to
        // _deliver() as failed.
        ++m_networkRequests;
        // a download that takes long gives its slot to the next picture (a few slow ones
        // must not hold every poster back); it goes on and is drawn when it arrives
        QTimer::singleShot(m_slotTimeMs, this, [this, weak = std::weak_ptr<Job>(job)] {
            // The job may have ended before the timer fires: then the weak pointer is empty or
            // holdsSlot is already false. When maxSlow downloads are already slow, this one keeps
            // its slot to the end, so pump() never has more than 4 + 8 loads going.
            std::shared_ptr<Job> waiting = weak.lock();
            if (!waiting || !waiting->holdsSlot || m_slow >= maxSlow)
                return;
            waiting->holdsSlot = false;
            waiting->slow = true;
            --m_running;
            ++m_slow;
            pump();
        });
        QCoro::Task<QByteArray> download = downloadBytes(job->source, this);
        bytes = co_await download;
        if (!self)
            co_return;
        if (!bytes.isEmpty()) {
            // only a whole answer that decodes reaches the disk cache
            QFuture<QImage> decoding = decodeAsync(bytes, job->pixels, job->fit, radiusPx, diskFile, folder);
            image = co_await decoding;
            if (!self)
                co_return;
        }
    }
    // Only bytes that decoded are kept, so another size of this source can skip both disk and
    // network.
    if (!image.isNull())
        m_encoded.insert(job->source, new QByteArray(bytes), qMax(1, int(bytes.size() / 1024)));
    _deliver(job, image, !image.isNull());
}

void ImageLoader::_deliver(const std::shared_ptr<Job>& job, const QImage& image, bool ok)
{
    // Give back whichever counter the job occupies; pump() at the end relies on m_running being
    // current.
    if (job->holdsSlot)
        --m_running;
    if (job->slow)
        --m_slow;
    job->holdsSlot = false;
    // This comes before finished is emitted, so a repaint triggered by the signal can request the
    // same key again.
    m_inFlight.remove(job->key);
    if (ok) {
        // The worker hands over a QImage because a QPixmap belongs to the GUI thread.
        auto* pixmap = new QPixmap(QPixmap::fromImage(image));
        pixmap->setDevicePixelRatio(job->dpr);
        // Four bytes per pixel, in KB: 200x300 costs 240000 / 1024 = 234. The minimum of 1 keeps
        // tiny pictures from counting as free.
        const int cost = qMax(1, int(qint64(image.width()) * image.height() * 4 / 1024));
        m_pixmaps.insert(job->key, pixmap, cost);
        m_lastKeyOfSource.insert(job->source, job->key);
        m_failedAt.remove(job->source);
    } else {
        m_failedAt.insert(job->source, QDateTime::currentMSecsSinceEpoch());
    }
    emit finished(job->source);
    pump();
}
