// Image loader against a loopback server: network pictures scaled for the box asked,
// the disk cache answering a second time without a download, failures (missing, not a
// picture, empty address), application assets, and the fit modes.
#include "platform/image_loader.h"
#include "support/fixture_server.h"
#include "support/temp_env.h"
#include "support/task_runner.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {
// a loopback server with a private settings file, cache and store pointing at it
struct World {
    FixtureServer server;
    TempEnv env;
    World() { env.useServer(server); }
};

ImageLoader::Result waitFor(const QString& source, QSize size, ImageLoader::Fit fit, qreal radius = 0)
{
    ImageLoader* loader = ImageLoader::instance();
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
};

QTEST_MAIN(TestImageLoader)
#include "test_image_loader.moc"
