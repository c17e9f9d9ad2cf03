// Image loader against a loopback server: network pictures scaled for the box asked,
// the disk cache answering a second time without a download, failures (missing, not a
// picture, empty address), application assets, and the fit modes.
#include "platform/image_loader.h"
#include "support/fixture_server.h"
#include "support/temp_env.h"
#include "support/task_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// a loopback server with a private settings file, cache and store pointing at it
struct World {
    FixtureServer server;
    TempEnv env;
    World() { env.useServer(server); }
};

ImageLoader::Result waitFor(const QString& source, QSize size, ImageLoader::Fit fit, qreal radius = 0,
                            ImageLoader* loader = ImageLoader::instance())
{
    ImageLoader::Result r = loader->request(source, size, fit, radius);
    if (r.state != ImageLoader::State::Loading)
        return r;
    QSignalSpy spy(loader, &ImageLoader::finished);
    for (int i = 0; i < 100 && r.state == ImageLoader::State::Loading; ++i) {
        spy.wait(100);
        r = loader->request(source, size, fit, radius);
    }
    return r;
}

CannedReply poster(QColor color = Qt::red)
{
    CannedReply r;
    r.body = FixtureServer::pictureBytes(QSize(200, 300), color);
    r.contentType = "image/jpeg";
    return r;
}

QStringList cachedFiles()
{
    return QDir(ImageLoader::diskCacheFolder()).entryList(QDir::Files);
}
} // namespace

class TestImageLoader : public QObject {
    Q_OBJECT

private slots:
    void networkPictureThenDiskCache()
    {
        World f;
        CannedReply poster;
        poster.body = FixtureServer::pictureBytes(QSize(200, 300), Qt::red);
        poster.contentType = "image/jpeg";
        f.server.route("/t/p/w500/a.jpg", poster);
        const QString url = f.server.url("/t/p/w500/a.jpg");
        ImageLoader* loader = ImageLoader::instance();
        loader->clearMemory();

        QCOMPARE(loader->request(url, QSize(100, 120), ImageLoader::Fit::Cover).state, ImageLoader::State::Loading);
        const ImageLoader::Result r = waitFor(url, QSize(100, 120), ImageLoader::Fit::Cover);
        QCOMPARE(r.state, ImageLoader::State::Ready);
        QCOMPARE(r.pixmap.size(), QSize(100, 120)); // covers the box, cropped
        QCOMPARE(f.server.requestsTo("/t/p/w500/a.jpg").size(), 1);
        QVERIFY(!QDir(ImageLoader::diskCacheFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(ImageLoader::diskCacheFolder().startsWith(f.env.path()));

        // another size of the same picture: no new download
        QCOMPARE(waitFor(url, QSize(50, 50), ImageLoader::Fit::Contain).pixmap.size(), QSize(33, 50));
        // memory dropped: the disk cache answers
        loader->clearMemory();
        QCOMPARE(waitFor(url, QSize(100, 120), ImageLoader::Fit::Cover).state, ImageLoader::State::Ready);
        QCOMPARE(f.server.requestsTo("/t/p/w500/a.jpg").size(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("route");
        QTest::newRow("missing") << "/t/p/w500/missing.jpg" << false;
        QTest::newRow("not a picture") << "/t/p/w500/text.jpg" << true;
        QTest::newRow("empty poster path") << "/t/p/w500" << false;
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(bool, route);
        World f;
        if (route)
            f.server.route(path, CannedReply::html("<html>not a picture</html>"));
        ImageLoader::instance()->clearMemory();
        const QString url = f.server.url(path);
        QCOMPARE(waitFor(url, QSize(100, 150), ImageLoader::Fit::Cover).state, ImageLoader::State::Failed);
        // a failure is remembered for a while: no new request at once
        const int requests = int(f.server.requests().size());
        QCOMPARE(ImageLoader::instance()->request(url, QSize(100, 150), ImageLoader::Fit::Cover).state,
                 ImageLoader::State::Failed);
        QCOMPARE(int(f.server.requests().size()), requests);
        QVERIFY(QDir(ImageLoader::diskCacheFolder()).entryList(QDir::Files).isEmpty());
        QCOMPARE(ImageLoader::instance()->request(QString(), QSize(10, 10), ImageLoader::Fit::Cover).state,
                 ImageLoader::State::Failed);
    }

    void assets_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<bool>("ok");
        QTest::newRow("app icon") << "assets/icon/app_icon.png" << true;
        QTest::newRow("brand logo") << "assets/icon/netflix.png" << true;
        QTest::newRow("unknown asset") << "assets/icon/none.png" << false;
    }
    void assets()
    {
        QFETCH(QString, asset);
        QFETCH(bool, ok);
        World f;
        ImageLoader::instance()->clearMemory();
        const ImageLoader::Result r = waitFor(asset, QSize(28, 28), ImageLoader::Fit::Cover, 14);
        QCOMPARE(r.state, ok ? ImageLoader::State::Ready : ImageLoader::State::Failed);
        if (ok) {
            QCOMPARE(r.pixmap.size(), QSize(28, 28));
            // rounded to a circle: the corners are transparent
            QCOMPARE(qAlpha(r.pixmap.toImage().pixel(0, 0)), 0);
            QCOMPARE(qAlpha(r.pixmap.toImage().pixel(14, 14)), 255);
        }
        QVERIFY(f.server.requests().isEmpty());
    }

    // a body cut short is a failure: nothing reaches the disk cache, and the next ask
    // downloads again
    void cutBodyIsNeverCached()
    {
        World f;
        CannedReply cut = poster();
        cut.mode = CannedReply::Mode::CutBody;
        f.server.route("/t/p/w500/cut.jpg", cut);
        ImageLoader loader;
        const QString url = f.server.url("/t/p/w500/cut.jpg");
        QCOMPARE(waitFor(url, QSize(100, 150), ImageLoader::Fit::Cover, 0, &loader).state, ImageLoader::State::Failed);
        QVERIFY(cachedFiles().isEmpty());
        loader.setRetryDelay(0);

        f.server.route("/t/p/w500/cut.jpg", poster());
        QCOMPARE(waitFor(url, QSize(100, 150), ImageLoader::Fit::Cover, 0, &loader).state, ImageLoader::State::Ready);
        QCOMPARE(f.server.requestsTo("/t/p/w500/cut.jpg").size(), 2);
        QCOMPARE(cachedFiles().size(), 1);
    }

    // a cache file that no longer decodes is replaced by a new download
    void corruptCacheFileIsFetchedAgain()
    {
        World f;
        f.server.route("/t/p/w500/a.jpg", poster());
        const QString url = f.server.url("/t/p/w500/a.jpg");
        {
            ImageLoader first;
            QCOMPARE(waitFor(url, QSize(100, 150), ImageLoader::Fit::Cover, 0, &first).state,
                     ImageLoader::State::Ready);
        }
        QCOMPARE(cachedFiles().size(), 1);
        const QString file = ImageLoader::diskCacheFolder() + QLatin1Char('/') + cachedFiles().first();
        const QByteArray good = [&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        }();
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(good.left(good.size() / 8)); // a torn file
        }
        ImageLoader second;
        QCOMPARE(waitFor(url, QSize(100, 150), ImageLoader::Fit::Cover, 0, &second).state, ImageLoader::State::Ready);
        QCOMPARE(f.server.requestsTo("/t/p/w500/a.jpg").size(), 2);
        QFile again(file);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), good);
    }

    // at most four loads at once; the waiting ones start as slots free up, and the
    // queue keeps only the newest asks
    void concurrencyAndQueueLimits()
    {
        World f;
        for (int i = 0; i < 200; ++i) {
            const QString path = QStringLiteral("/t/p/w500/%1.jpg").arg(i);
            f.server.route(path, poster());
            f.server.hold(path);
        }
        ImageLoader loader;
        QSignalSpy arrived(&f.server, &FixtureServer::requestArrived);
        for (int i = 0; i < 200; ++i)
            loader.request(f.server.url(QStringLiteral("/t/p/w500/%1.jpg").arg(i)), QSize(50, 75),
                           ImageLoader::Fit::Cover);
        QTRY_COMPARE(arrived.size(), ImageLoader::maxRunning);
        QCOMPARE(loader.pendingCount(), ImageLoader::maxRunning + int(ImageLoader::maxQueued));
        QTest::qWait(50);
        QCOMPARE(arrived.size(), ImageLoader::maxRunning);

        // one slot frees: the newest ask goes next
        f.server.release(QStringLiteral("/t/p/w500/0.jpg"));
        QTRY_COMPARE(arrived.size(), ImageLoader::maxRunning + 1);
        QCOMPARE(arrived.last().first().toString(), QStringLiteral("/t/p/w500/199.jpg"));
        for (int i = 0; i < 200; ++i)
            f.server.release(QStringLiteral("/t/p/w500/%1.jpg").arg(i));
        QTRY_COMPARE(loader.pendingCount(), 0);
        QCOMPARE(arrived.size(), ImageLoader::maxRunning + int(ImageLoader::maxQueued));
    }

    // four downloads that hang on: bundled pictures load at once, and past the slot time
    // the next poster loads too
    void slowDownloadsStarveNothing()
    {
        World f;
        for (int i = 0; i < 4; ++i) {
            f.server.route(QStringLiteral("/t/p/w500/slow%1.jpg").arg(i), poster());
            f.server.hold(QStringLiteral("/t/p/w500/slow%1.jpg").arg(i));
        }
        f.server.route("/t/p/w500/quick.jpg", poster(Qt::green));
        ImageLoader loader;
        QSignalSpy arrived(&f.server, &FixtureServer::requestArrived);
        for (int i = 0; i < 4; ++i)
            loader.request(f.server.url(QStringLiteral("/t/p/w500/slow%1.jpg").arg(i)), QSize(50, 75),
                           ImageLoader::Fit::Cover);
        QTRY_COMPARE(arrived.size(), 4);

        QCOMPARE(waitFor("assets/icon/netflix.png", QSize(40, 40), ImageLoader::Fit::Contain, 0, &loader).state,
                 ImageLoader::State::Ready);
        QCOMPARE(loader.request(f.server.url("/t/p/w500/quick.jpg"), QSize(50, 75), ImageLoader::Fit::Cover).state,
                 ImageLoader::State::Loading);
        QCOMPARE(arrived.size(), 4); // every slot is taken

        loader.setSlotTime(100);
        // the slow ones started with the long slot time; a new one gets the short one
        f.server.route("/t/p/w500/slow4.jpg", poster());
        f.server.hold("/t/p/w500/slow4.jpg");
        for (int i = 0; i < 4; ++i)
            f.server.release(QStringLiteral("/t/p/w500/slow%1.jpg").arg(i));
        QCOMPARE(waitFor(f.server.url("/t/p/w500/quick.jpg"), QSize(50, 75), ImageLoader::Fit::Cover, 0, &loader).state,
                 ImageLoader::State::Ready);
        loader.request(f.server.url("/t/p/w500/slow4.jpg"), QSize(50, 75), ImageLoader::Fit::Cover);
        QTRY_COMPARE(f.server.heldCount("/t/p/w500/slow4.jpg"), 1);
        f.server.route("/t/p/w500/after.jpg", poster(Qt::blue));
        for (int i = 0; i < 3; ++i) {
            f.server.route(QStringLiteral("/t/p/w500/busy%1.jpg").arg(i), poster());
            f.server.hold(QStringLiteral("/t/p/w500/busy%1.jpg").arg(i));
            loader.request(f.server.url(QStringLiteral("/t/p/w500/busy%1.jpg").arg(i)), QSize(50, 75),
                           ImageLoader::Fit::Cover);
        }
        // all four slots hang; the hanging ones give their slots up and the next loads
        QCOMPARE(waitFor(f.server.url("/t/p/w500/after.jpg"), QSize(50, 75), ImageLoader::Fit::Cover, 0, &loader).state,
                 ImageLoader::State::Ready);
        f.server.release("/t/p/w500/slow4.jpg");
        for (int i = 0; i < 3; ++i)
            f.server.release(QStringLiteral("/t/p/w500/busy%1.jpg").arg(i));
        QTRY_COMPARE(loader.pendingCount(), 0);
    }

    // a failure answers "failed" until the retry delay has passed, then loads again
    void retryAfterTheDelay()
    {
        World f;
        f.server.route("/t/p/w500/late.jpg", CannedReply::json("busy", 503));
        ImageLoader loader;
        loader.setRetryDelay(60000);
        const QString url = f.server.url("/t/p/w500/late.jpg");
        QCOMPARE(waitFor(url, QSize(40, 60), ImageLoader::Fit::Cover, 0, &loader).state, ImageLoader::State::Failed);
        f.server.route("/t/p/w500/late.jpg", poster());
        QCOMPARE(loader.request(url, QSize(40, 60), ImageLoader::Fit::Cover).state, ImageLoader::State::Failed);
        QCOMPARE(f.server.requestsTo("/t/p/w500/late.jpg").size(), 1);
        loader.setRetryDelay(0);
        QCOMPARE(waitFor(url, QSize(40, 60), ImageLoader::Fit::Cover, 0, &loader).state, ImageLoader::State::Ready);
        QCOMPARE(f.server.requestsTo("/t/p/w500/late.jpg").size(), 2);
    }

    // past its limit the disk cache drops the files used longest ago
    void diskCacheTrimming()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 10; ++i) {
            QFile f(dir.filePath(QString::number(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1000, 'x'));
            f.flush();
            f.setFileTime(now.addSecs(-100 + i), QFileDevice::FileModificationTime); // 0 is the oldest
        }
        ImageLoader::trimDiskFolder(dir.path(), 10000, 6000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 10); // at the limit: kept
        ImageLoader::trimDiskFolder(dir.path(), 9999, 6000);
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, QStringList({"4", "5", "6", "7", "8", "9"}));
    }

    // a loader destroyed with downloads open: they are aborted, their waits end, and a
    // late answer touches nothing
    void destroyedMidDownload()
    {
        World f;
        f.server.route("/t/p/w500/slow.jpg", poster());
        f.server.hold("/t/p/w500/slow.jpg");
        QSignalSpy arrived(&f.server, &FixtureServer::requestArrived);
        auto* loader = new ImageLoader;
        loader->request(f.server.url("/t/p/w500/slow.jpg"), QSize(50, 75), ImageLoader::Fit::Cover);
        QVERIFY(arrived.wait());
        delete loader;
        QSignalSpy sent(&f.server, &FixtureServer::replySent);
        f.server.release("/t/p/w500/slow.jpg");
        QVERIFY(sent.wait());
        QTest::qWait(50);
        QVERIFY(cachedFiles().isEmpty());
    }
};

QTEST_MAIN(TestImageLoader)
#include "test_image_loader.moc"
