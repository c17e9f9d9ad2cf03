#pragma once

#include "models/movie.h"
#include "widgets/named_stack.h"
#include "widgets/page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class BrandChip;
class CardListView;
class QLabel;
class TMDBService;
class YearDropdown;

// The paged browsing screen of films (also of a brand's films and series, or of the
// trending list): a grid of poster cards that grows page by page while the user
// scrolls, filtered by year and by brand.
class MoviesScreen : public Page {
    Q_OBJECT
public:
    // Which list the screen pages through.
    enum class Category {
        Popular,   // popular films
        Trending,  // the trending list (no year, no brands)
        BrandAll,  // a brand's films and series together (no brand chips)
        PopularTV, // popular series
    };
    Q_ENUM(Category)
    // What the body shows.
    enum class Body { Spinner, Error, Empty, Grid };
    Q_ENUM(Body)

    MoviesScreen(const QString& title, Category category, std::optional<qint64> providerId, QWidget* parent = nullptr);
    ~MoviesScreen() override;

    // State, as shown (read-only; for the shell and tests).
    QString title() const { return m_title; }
    Category category() const { return m_category; }
    const QList<Movie>& items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    int currentPage() const { return m_currentPage; }
    // True once the last page of the selected list has come: no further page is asked for.
    bool reachedEnd() const { return m_reachedEnd; }
    std::optional<int> selectedYear() const { return m_selectedYear; }
    std::optional<qint64> selectedProviderId() const { return m_selectedProviderId; }
    std::optional<QString> error() const { return m_error; }
    const QList<int>& years() const { return m_years; }
    bool showsYearDropdown() const;
    bool showsBrandChips() const;
    Body shownBody() const { return m_body->shownPage(); }

    CardListView* grid() const { return m_grid; }
    YearDropdown* yearDropdown() const { return m_yearDropdown; }
    QList<BrandChip*> brandChips() const { return m_chips; }

signals:
    // The answer to the request for `page` has been handled: shown, or dropped (`shown`
    // false) because the selection changed while it was on its way.
    void pageAnswered(int page, bool shown);

protected:
    enum class Kind { Movies, Series };
    MoviesScreen(Kind kind, const QString& title, Category category, std::optional<qint64> providerId, QWidget* parent);

    // The load operation of this screen (films: _loadMovies, series: _loadSeries).
    virtual void _load(bool refresh);
    // Starts the load (refresh: from page 1 with an emptied grid); never awaited.
    QCoro::Task<void> _loadPage(bool refresh);
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _init();
    QCoro::Task<void> _loadInitialCache();
    void _loadMovies(bool refresh = false);
    QCoro::Task<QList<Movie>> _pageQuery(int page, std::optional<qint64> providerId, std::optional<int> year);
    void _onScroll(int position, int maximum);
    // Asks for the next page while the grid does not fill the view.
    void _fillView();
    QWidget* _buildBrandSelector();
    QWidget* _buildBrandItem(const QString& name, std::optional<qint64> providerId, const QString& logoUrl,
                             const std::optional<QString>& tag);
    void _buildBody();
    void _redraw();
    void _selectYear(std::optional<int> year);
    void _selectProvider(std::optional<qint64> providerId);
    QString _cacheKey() const;
    QString _emptyText() const;

    const Kind m_kind;
    const QString m_title;
    const Category m_category;
    std::unique_ptr<TMDBService> m_service;
    QList<Movie> m_items;
    bool m_isLoading = false;
    int m_currentPage = 1;
    std::optional<int> m_selectedYear;
    std::optional<qint64> m_selectedProviderId;
    std::optional<QString> m_error;
    QList<int> m_years;
    // a refresh starts a new generation; answers of older generations are dropped
    quint64 m_generation = 0;
    bool m_reachedEnd = false;
    bool m_forwardingWheel = false;

    YearDropdown* m_yearDropdown = nullptr;
    QList<BrandChip*> m_chips;
    NamedStack<Body>* m_body = nullptr;
    QLabel* m_errorText = nullptr;
    CardListView* m_grid = nullptr; // its scroll position is the screen's scroll controller
};
