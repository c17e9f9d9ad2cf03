/*
 * Builds the world a screen test runs in: the environment is pointed at the loopback server, the
 * server is given catalogue answers and posters, and the screen is shown in a window under a
 * navigator. Paths of finished replies are collected from the app's HTTP client, and the waiting
 * methods use them, the background pool and the event queue to tell when an answer has been taken
 * in. Routes have to be set before the screen that asks for them is shown, since unrouted paths
 * get the server's fallback.
 */
#include "screen_fixture.h"

#include "platform/background.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "screens/details_screen.h"
#include "task_runner.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>
#include <QSpontaneKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
const char* const kCatalogue[][2] = {
    {"/3/movie/popular", "movie-popular.json"},   {"/3/tv/popular", "tv-popular.json"},
    {"/3/trending/all/day", "trending-all.json"}, {"/3/discover/movie", "discover-movie.json"},
    {"/3/discover/tv", "discover-tv.json"},       {"/3/search/multi", "search-multi.json"},
};
}

ScreenFixture::ScreenFixture()
{
    env.useServer(server);
    // The client outlives this fixture, so the connection is tied to the server and cut again in
    // the destructor. Failed replies are noted too, because finished() is emitted for them as
    // well.
    QObject::connect(httpClient(), &QNetworkAccessManager::finished, &server,
                     [this](QNetworkReply* reply) { m_finished << reply->url().path(); });
}

ScreenFixture::~ScreenFixture()
{
    // the answers still arriving while the environment waits for its saves must not be
    // counted into a list that is already gone
    QObject::disconnect(httpClient(), &QNetworkAccessManager::finished, &server, nullptr);
    // The window takes its navigator along while the server, the environment and the list of
    // finished paths still exist.
    m_window.reset();
}

void ScreenFixture::routePoster(const QString& posterPath)
{
    if (posterPath.isEmpty())
        return;
    const uint h = qHash(posterPath);
    // The remainder keeps the hue within 0 to 359, which fromHsv() needs: a hash of 725 gives hue
    // 5. Different posters thus mostly get different colours.
    const QColor color = QColor::fromHsv(int(h % 360), 160, 200);
    CannedReply reply;
    reply.body = FixtureServer::pictureBytes(QSize(200, 300), color);
    reply.contentType = "image/jpeg";
    // The path is joined as it stands, so it has to bring its own leading slash: "/a.jpg" is
    // served at "/t/p/w500/a.jpg".
    server.route(QStringLiteral("/t/p/w500") + posterPath, reply);
}

void ScreenFixture::routeCatalogue()
{
    for (const auto& entry : kCatalogue) {
        const QString path = QString::fromLatin1(entry[0]);
        const QString file = QString::fromLatin1(entry[1]);
        server.route(path, CannedReply::fixture(file));
        const QJsonArray results = QJsonDocument::fromJson(FixtureServer::fixtureBody(file))
                                       .object()
                                       .value(QStringLiteral("results"))
                                       .toArray();
        for (const QJsonValue& v : results)
            routePoster(v.toObject().value(QStringLiteral("poster_path")).toString());
    }
}

void ScreenFixture::goOffline()
{
    // Just the probe host changes; the catalogue addresses still lead to the server, which goes on
    // answering.
    env.setSetting(QStringLiteral("catalogue/probe_host"), QStringLiteral("no-such-host.invalid"));
}

void ScreenFixture::storeCacheText(const QString& key, const QString& text)
{
    // Both tasks are run to their end here, so the text is set before a screen shown afterwards
    // looks for it.
    Preferences* prefs = runTask(Preferences::getInstance());
    runTask(prefs->setString(key, text));
}

void ScreenFixture::storeCache(const QString& key, const QList<Movie>& movies)
{
    QByteArray text = "[";
    for (int i = 0; i < movies.size(); ++i) {
        if (i)
            text += ',';
        text += movies[i].toJsonText();
    }
    text += ']';
    storeCacheText(key, QString::fromUtf8(text));
}

QList<Movie> ScreenFixture::madeUpMovies(int count, const QString& prefix, qint64 firstId)
{
    QList<Movie> list;
    for (int i = 0; i < count; ++i) {
        Movie m;
        // With prefix "Top Film" and i = 2 this gives id 1002, title "Top Film 3", poster
        // "/top-film-3.jpg", vote 8.8, release 2022-05-01 and a TV title. Votes run from 9.0 down
        // to 4.1 and years from 2024 to 2005 before they repeat. Two lists in one test need
        // different firstId values to keep their ids apart.
        m.id = firstId + i;
        m.title = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        m.overview = QStringLiteral("A made-up title.");
        m.posterPath =
            QStringLiteral("/%1-%2.jpg").arg(prefix.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))).arg(i + 1);
        m.voteAverage = 9.0 - (i % 50) * 0.1;
        m.releaseDate = QStringLiteral("%1-05-01").arg(2024 - (i % 20));
        m.isTV = (i % 3) == 2;
        routePoster(m.posterPath);
        list << m;
    }
    return list;
}

QByteArray ScreenFixture::resultsBody(const QList<Movie>& movies, bool withMediaType, std::optional<int> totalPages)
{
    QJsonArray results;
    for (const Movie& m : movies) {
        QJsonObject o = m.toJson();
        if (!withMediaType)
            o.remove(QStringLiteral("media_type"));
        o.remove(QStringLiteral("web_url"));
        // TV titles carry their name and date under keys of their own in catalogue answers, even
        // when media_type is left out.
        if (m.isTV) {
            o.insert(QStringLiteral("name"), m.title);
            o.insert(QStringLiteral("first_air_date"), m.releaseDate);
        }
        results.append(o);
    }
    QJsonObject body{{QStringLiteral("page"), 1}, {QStringLiteral("results"), results}};
    if (totalPages)
        body.insert(QStringLiteral("total_pages"), *totalPages);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

bool ScreenFixture::waitForAnswers(const QString& path, int count)
{
    // The count runs from the fixture's creation, not from this call: to wait for a second answer
    // to the same path, pass 2.
    if (!QTest::qWaitFor([&] { return m_finished.count(path) >= count; }, 20000))
        return false;
    // the answer's decoding was queued on the pool when it arrived
    return waitForBackgroundWork();
}

bool ScreenFixture::waitForBackgroundWork()
{
    // This blocks the UI thread, so results posted by the workers stay queued until they are
    // delivered below. Work which those deliveries start in turn is not waited for.
    if (!backgroundPool()->waitForDone(20000))
        return false;
    // results come back to the UI thread as posted events
    QCoreApplication::sendPostedEvents();
    return true;
}

bool ScreenFixture::waitUntilLoaded(DetailsScreen* details)
{
    // The spies see only signals emitted from here on, so call this right after opening the page,
    // before the event loop runs. A film needs three signals, a TV title also the fourth.
    QSignalSpy servers(details, &DetailsScreen::serversLoaded);
    QSignalSpy cast(details, &DetailsScreen::castLoaded);
    QSignalSpy similar(details, &DetailsScreen::similarLoaded);
    QSignalSpy tv(details, &DetailsScreen::tvDetailsLoaded);
    const bool isTV = details->movie().isTV;
    return QTest::qWaitFor(
        [&] { return !servers.isEmpty() && !cast.isEmpty() && !similar.isEmpty() && (!isTV || !tv.isEmpty()); }, 20000);
}

void ScreenFixture::wheel(QWidget* widget, QPoint pos, QPoint angleDelta)
{
    // The position is given in the widget's own coordinates and again in global ones. The pixel
    // delta stays empty, so receivers have to go by angleDelta, where 120 is one notch of a common
    // wheel.
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // only an event from the window system travels on to the parents (and sendEvent()
    // would mark it as not coming from there)
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(widget, &event);
}

bool ScreenFixture::activateWindow()
{
    // Needs a window from showWidget(); without one there is nothing to activate.
    QApplication::setActiveWindow(m_window.get());
    return QTest::qWaitForWindowActive(m_window.get());
}

void ScreenFixture::showWidget(QWidget* screen, QSize size)
{
    // Showing a second screen deletes the earlier window and the navigator in it, so pointers to
    // that navigator end here.
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("testWindow"));
    QPalette pal = m_window->palette();
    pal.setColor(QPalette::Window, Theme::background);
    m_window->setPalette(pal);
    m_window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(screen);
    layout->addWidget(m_navigator);
    m_window->resize(size);
    m_window->show();
}
