#pragma once

#include "models/movie.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class BrandChip;
class CardListView;
class PageTopBar;
class QLabel;
class QPushButton;
class QStackedWidget;
class Spinner;
class TMDBService;
class YearDropdown;

// The paged browsing screen of films (also of a brand's films and series, or of the
// trending list): a grid of poster cards that grows page by page while the user
// scrolls, filtered by year and by brand.
class MoviesScreen : public QWidget {
    Q_OBJECT
public:
    // `category`: "popular", "trending", "brand_all" or "popular_tv" (others act as "popular").
    MoviesScreen(const QString& title, const QString& category, std::optional<qint64> providerId,
                 QWidget* parent = nullptr);
    ~MoviesScreen() override;

    // State, as shown (read-only; for the shell and tests).
    QString title() const { return _title; }
    QString category() const { return _category; }
    const QList<Movie>& items() const { return _items; }
    bool isLoading() const { return _isLoading; }
    int currentPage() const { return _currentPage; }
    std::optional<int> selectedYear() const { return _selectedYear; }
    std::optional<qint64> selectedProviderId() const { return _selectedProviderId; }
    std::optional<QString> error() const { return _error; }
    const QList<int>& years() const { return _years; }
    bool showsYearDropdown() const;
    bool showsBrandChips() const;

    CardListView* grid() const { return _grid; }
    YearDropdown* yearDropdown() const { return _yearDropdown; }
    QList<BrandChip*> brandChips() const { return _chips; }
    PageTopBar* topBar() const { return _topBar; }

protected:
    enum class Kind { Movies, Series };
    MoviesScreen(Kind kind, const QString& title, const QString& category, std::optional<qint64> providerId,
                 QWidget* parent);

    // The load operation of this screen (films: _loadMovies, series: _loadSeries).
    virtual void _load(bool refresh);
    // Starts the load (refresh: from page 1 with an emptied grid); never awaited.
    QCoro::Task<void> _loadPage(bool refresh);

    void paintEvent(QPaintEvent*) override;

private:
    void _init();
    QCoro::Task<void> _loadInitialCache();
    void _loadMovies(bool refresh = false);
    QCoro::Task<QList<Movie>> _pageQuery(int page, std::optional<qint64> providerId, std::optional<int> year);
    void _onScroll(int position, int maximum);
    QWidget* _buildBrandSelector();
    QWidget* _buildBrandItem(const QString& name, std::optional<qint64> providerId, const QString& logoUrl,
                             const std::optional<QString>& tag);
    void _buildBody();
    void _redraw();
    void _selectYear(std::optional<int> year);
    void _selectProvider(std::optional<qint64> providerId);
    QString _cacheKey() const;
    QString _emptyText() const;

    const Kind _kind;
    const QString _title;
    const QString _category;
    std::unique_ptr<TMDBService> _service;
    QList<Movie> _items;
    bool _isLoading = false;
    int _currentPage = 1;
    std::optional<int> _selectedYear;
    std::optional<qint64> _selectedProviderId;
    std::optional<QString> _error;
    QList<int> _years;
    // a refresh starts a new generation; answers of older generations are dropped
    quint64 _generation = 0;

    PageTopBar* _topBar = nullptr;
    YearDropdown* _yearDropdown = nullptr;
    QList<BrandChip*> _chips;
    QStackedWidget* _body = nullptr;
    Spinner* _spinner = nullptr;
    QWidget* _errorPage = nullptr;
    QLabel* _errorText = nullptr;
    QPushButton* _retry = nullptr;
    QLabel* _emptyLabel = nullptr;
    CardListView* _grid = nullptr; // its scroll position is the screen's scroll controller
};
