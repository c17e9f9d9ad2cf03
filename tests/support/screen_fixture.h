#pragma once

#include "fixture_server.h"
#include "temp_env.h"

#include "models/movie.h"

#include <QList>
#include <QStringList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/navigator.h"

#include <memory>
#include <optional>

class DetailsScreen;
class Navigator;

// A world for screen tests: a loopback catalogue server answering every list the
// browsing screens ask for (the recorded catalogue answers) and every poster in them
// (made-up pictures), a private settings file and preferences store, and a window with
// a navigator that holds the screen under test.
//
//   ScreenFixture f;
//   auto* screen = f.show(new MoviesScreen("Movies", "popular", std::nullopt));
//   QTRY_VERIFY(!screen->items().isEmpty());
class ScreenFixture {
public:
    ScreenFixture();
    ~ScreenFixture();

    FixtureServer server;
    TempEnv env;

    // Routes every catalogue path the browsing screens use to its recorded answer.
    void routeCatalogue();
    // Serves a made-up poster at the image address of `posterPath`.
    void routePoster(const QString& posterPath);
    // Connectivity probe fails from now on (an unresolvable host).
    void goOffline();
    // Stores a list in the preferences store under `key`, as the catalogue cache does.
    void storeCache(const QString& key, const QList<Movie>& movies);
    void storeCacheText(const QString& key, const QString& text);
    // `count` made-up titles, ids from `firstId`, posters served by the server.
    QList<Movie> madeUpMovies(int count, const QString& prefix, qint64 firstId = 1000);
    // A catalogue answer body with those titles as "results" (and, when given, the
    // number of pages the list has as "total_pages").
    static QByteArray resultsBody(const QList<Movie>& movies, bool withMediaType = false,
                                  std::optional<int> totalPages = std::nullopt);

    // Puts `screen` as the base page of a navigator in a shown window of the given size.
    template <typename T>
    T* show(T* screen, QSize size = QSize(900, 650))
    {
        showWidget(screen, size);
        return screen;
    }
    void showWidget(QWidget* screen, QSize size);
    Navigator* navigator() const { return m_navigator; }
    QWidget* window() const { return m_window.get(); }
    // Waits until a details page just opened has had all its requests answered (or
    // failed), so none of its work goes on past the test that opened it.
    static bool waitUntilLoaded(DetailsScreen* details);
    // Turns the mouse wheel over `widget` at `pos` as the window system would: the
    // event goes first to the widget, then to each parent while it is left untaken.
    static void wheel(QWidget* widget, QPoint pos, QPoint angleDelta);
    // Makes the window the active one (keyboard shortcuts and focus need it).
    bool activateWindow();

    // Waits until the app's HTTP client has received `count` answers for `path` since
    // the fixture was made and the app has taken them in (decoded on the background
    // pool and handed back to the UI thread), for code that no longer shows what it did
    // with them (a screen that was closed meanwhile).
    bool waitForAnswers(const QString& path, int count);
    // Waits until the work queued on the background pool (disk reads, decoding) is done
    // and its results have been handed back to the UI thread.
    static bool waitForBackgroundWork();

private:
    std::unique_ptr<QWidget> m_window;
    QPointer<Navigator> m_navigator;
    QStringList m_finished;
};
