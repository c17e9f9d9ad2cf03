/*
 * Shows a paged grid of movies or series, narrowed by year and brand, that grows as the user
 * scrolls. The constructor builds the widgets, then _init reads the stored list and goes on to the
 * service. The cache read, scrolling, Retry and new selections all end in _loadPage, which adds
 * the next page or, on refresh, starts again at page 1. It is a coroutine, so _isLoading keeps
 * loads from overlapping and _generation exposes answers that a newer selection has made stale.
 * _redraw derives the visible page from _items, _isLoading and _error, and must be called after
 * they change.
 */
#include "screens/movies_screen.h"

#include "models/brand.h"
#include "base/error.h"
#include "platform/log.h"
#include "screens/search_screen.h"
#include "services/tmdb_service.h"
#include "widgets/brand_chip.h"
#include "widgets/card_list_view.h"
#include "widgets/horizontal_strip.h"
#include "widgets/navigator.h"
#include "widgets/page_top_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/year_dropdown.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kNoInternet = QStringLiteral("No internet connection detected on Desktop.");
} // namespace

MoviesScreen::MoviesScreen(const QString& title, const QString& category, std::optional<qint64> providerId,
                           QWidget* parent)
    : MoviesScreen(Kind::Movies, title, category, providerId, parent)
{
}

MoviesScreen::MoviesScreen(Kind kind, const QString& title, const QString& category,
                           std::optional<qint64> providerId, QWidget* parent)
    : QWidget(parent), _kind(kind), _title(title), _category(category), _service(std::make_unique<TMDBService>())
{
    setObjectName(kind == Kind::Movies ? QStringLiteral("moviesScreen") : QStringLiteral("seriesScreen"));
    // Tells Qt not to clear the background first, which obliges paintEvent to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int thisYear = QDate::currentDate().year();
    // The current year and the 29 before it, newest first: 2024 would give 2024 down to 1995.
    for (int i = 0; i < 30; ++i)
        _years << thisYear - i;
    // A preset provider applies to movies only; a series screen starts unfiltered.
    _selectedProviderId = kind == Kind::Movies ? providerId : std::nullopt;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _topBar = new PageTopBar(this);
    _topBar->setTitle(_title);
    QToolButton* search = PageTopBar::iconButton(QStringLiteral("search"), tr("Search"), _topBar);
    search->setObjectName(QStringLiteral("searchButton"));
    connect(search, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new SearchScreen);
    });
    _topBar->addTrailing(search);
    // A trending screen gets no dropdown, which is why _selectYear tests the pointer.
    if (showsYearDropdown()) {
        _yearDropdown = new YearDropdown(_years, _topBar);
        connect(_yearDropdown, &YearDropdown::yearChosen, this, &MoviesScreen::_selectYear);
        _topBar->addTrailing(_yearDropdown);
    }
    layout->addWidget(_topBar);
    if (showsBrandChips())
        layout->addWidget(_buildBrandSelector());
    _buildBody();
    layout->addWidget(_body, 1);

    _init();
}

MoviesScreen::~MoviesScreen() = default;

bool MoviesScreen::showsYearDropdown() const
{
    return _kind == Kind::Series || _category != QLatin1String("trending");
}

// Trending is queried without a provider, and "brand_all" keeps the one given to the constructor,
// so neither offers a choice of brand.
bool MoviesScreen::showsBrandChips() const
{
    return _kind == Kind::Series
           || (_category != QLatin1String("trending") && _category != QLatin1String("brand_all"));
}

// The kind is tested first, so a series screen uses the TV list whatever its category. Categories
// not named here, "brand_all" among them, share the popular movies key.
QString MoviesScreen::_cacheKey() const
{
    if (_kind == Kind::Series || _category == QLatin1String("popular_tv"))
        return QStringLiteral("popular_tv_cache");
    if (_category == QLatin1String("trending"))
        return QStringLiteral("trending_cache");
    return QStringLiteral("popular_movies_cache");
}

QString MoviesScreen::_emptyText() const
{
    return _kind == Kind::Series ? QStringLiteral("No series found") : QStringLiteral("No movies found");
}

// Runs once the grid exists. Connecting after the first _redraw keeps a scroll signal sent during
// it from reaching _onScroll, where an empty grid would count as scrolled to its end and start a
// load before the cache is read.
void MoviesScreen::_init()
{
    _redraw();
    connect(_grid, &CardListView::scrolled, this, &MoviesScreen::_onScroll);
    _loadInitialCache();
}

QWidget* MoviesScreen::_buildBrandSelector()
{
    auto* strip = new HorizontalStrip(12, QMargins(16, 12, 16, 12), this);
    strip->setObjectName(QStringLiteral("brandSelector"));
    // 50 for the chips plus the top and bottom margins of 12 each, 74 in all.
    strip->setFixedHeight(50 + 24);
    strip->addWidget(_buildBrandItem(QStringLiteral("All"), std::nullopt, QString(), std::nullopt));
    for (const Brand& brand : Brand::all())
        strip->addWidget(_buildBrandItem(brand.name, brand.providerId, brand.logoUrl, brand.tag));
    return strip;
}

QWidget* MoviesScreen::_buildBrandItem(const QString& name, std::optional<qint64> providerId, const QString& logoUrl,
                                       const std::optional<QString>& tag)
{
    const QString label = tag ? name + QStringLiteral(" (") + *tag + QStringLiteral(")") : name;
    auto* chip = new BrandChip(label, providerId, logoUrl);
    // Two empty optionals compare equal, so "All" is lit when no provider is preset.
    chip->setSelected(providerId == _selectedProviderId, false);
    connect(chip, &BrandChip::clicked, this, [this, providerId] { _selectProvider(providerId); });
    _chips << chip;
    return chip;
}

// The order in which pages are added is fixed: _redraw selects them by index, 0 spinner, 1 error,
// 2 empty, 3 grid. A page inserted between them shifts those numbers.
void MoviesScreen::_buildBody()
{
    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("body"));

    auto* spinnerPage = new QWidget(_body);
    auto* sl = new QVBoxLayout(spinnerPage);
    _spinner = new Spinner(spinnerPage);
    sl->addWidget(_spinner, 0, Qt::AlignCenter);
    _body->addWidget(spinnerPage);

    _errorPage = new QWidget(_body);
    auto* el = new QVBoxLayout(_errorPage);
    el->addStretch(1);
    _errorText = new QLabel(_errorPage);
    _errorText->setObjectName(QStringLiteral("errorText"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    _errorText->setFont(Theme::font(14));
    _errorText->setStyleSheet(QStringLiteral("color: white;"));
    el->addWidget(_errorText);
    el->addSpacing(16);
    _retry = new QPushButton(QStringLiteral("Retry"), _errorPage);
    _retry->setObjectName(QStringLiteral("retryButton"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setStyleSheet(QStringLiteral(
        "QPushButton { background: #00FF88; color: #00210F; border: none; border-radius: 18px; padding: 8px 24px;"
        " font-weight: bold; }"
        "QPushButton:hover { background: #33FFA0; }"));
    // Starts again from page 1 but keeps the chosen year and provider.
    connect(_retry, &QPushButton::clicked, this, [this] { _load(true); });
    el->addWidget(_retry, 0, Qt::AlignHCenter);
    el->addStretch(1);
    _body->addWidget(_errorPage);

    _emptyLabel = new QLabel(_emptyText(), _body);
    _emptyLabel->setObjectName(QStringLiteral("emptyText"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    _emptyLabel->setFont(Theme::font(16));
    _emptyLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179);"));
    _body->addWidget(_emptyLabel);

    // gridPage also stores the grid it creates in _grid, which _init and _redraw rely on.
    _body->addWidget(CardListView::gridPage(_body, &_grid));
}

// Items win over everything else: while there are some, the grid stays up and a failed later page
// does not replace it with the error. The spinner page is for a first load; further pages show
// three spinner cells in the grid instead.
void MoviesScreen::_redraw()
{
    if (_items.isEmpty() && _isLoading) {
        _body->setCurrentIndex(0);
    } else if (_error && _items.isEmpty()) {
        _errorText->setText(QStringLiteral("Error: ") + *_error);
        _body->setCurrentIndex(1);
    } else if (_items.isEmpty()) {
        _body->setCurrentIndex(2);
    } else {
        _body->setCurrentIndex(3);
    }
    _grid->setMovies(_items);
    _grid->setSpinnerCells(_isLoading && !_items.isEmpty() ? 3 : 0);
}

QCoro::Task<void> MoviesScreen::_loadInitialCache()
{
    QPointer<MoviesScreen> self(this);
    try {
        // (co_await takes named tasks only: GCC 12 destroys temporaries of a co_await
        // expression twice)
        QCoro::Task<std::optional<QList<Movie>>> reading = _service->getFromDisk(_cacheKey());
        const std::optional<QList<Movie>> cached = co_await reading;
        if (!self)
            co_return;
        // A selection made during the read may already have filled the list, and the stored copy
        // must not overwrite that.
        if (cached && _items.isEmpty()) {
            _items = *cached;
            _redraw();
        }
        // Asks for fresh data even when a stored list was shown. If a load is already running,
        // _loadPage returns at once.
        _load(false);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading from disk: ") + errorText(e));
    }
}

void MoviesScreen::_load(bool refresh)
{
    _loadMovies(refresh);
}

void MoviesScreen::_loadMovies(bool refresh)
{
    _loadPage(refresh);
}

// Chooses the service call and returns its task for the caller to await. Series and "popular_tv"
// come first, trending ignores provider and year, and "brand_all" without a provider falls through
// to popular movies.
QCoro::Task<QList<Movie>> MoviesScreen::_pageQuery(int page, std::optional<qint64> providerId,
                                                    std::optional<int> year)
{
    if (_kind == Kind::Series || _category == QLatin1String("popular_tv"))
        return _service->getPopularTV(page, providerId, year);
    if (_category == QLatin1String("trending"))
        return _service->getTrending(page);
    if (_category == QLatin1String("brand_all") && providerId)
        return _service->getBrandMoviesAndSeries(page, *providerId, year);
    return _service->getPopularMovies(page, providerId, year);
}

// Loads one page. After each co_await it checks that the screen still exists and that the
// generation is unchanged: a load begun in generation 4 finds 5 after a new selection and drops
// its answer.
QCoro::Task<void> MoviesScreen::_loadPage(bool refresh)
{
    QPointer<MoviesScreen> self(this);
    if (refresh) {
        // a new selection: whatever is still in flight belongs to the old one
        ++_generation;
        _currentPage = 1;
        _items.clear();
        _error.reset();
        // The superseded load returns without lowering this flag, so it is done here; otherwise
        // the check below would stop the new load as well.
        _isLoading = false;
        _grid->scrollToStart();
        _redraw();
    }
    // One load at a time. If a scroll signal during the reset above has already started page 1,
    // this call has nothing left to do.
    if (_isLoading)
        co_return;
    const quint64 generation = _generation;
    // raised before the connectivity answer, so scroll events meanwhile start nothing
    _isLoading = true;
    _redraw();
    try {
        QCoro::Task<bool> probe = _service->hasInternet();
        const bool online = co_await probe;
        if (!self || generation != _generation)
            co_return;
        if (!online) {
            // Shown only if the list is empty; otherwise the items stay and a later scroll tries
            // again.
            _error = kNoInternet;
            _isLoading = false;
            _redraw();
            co_return;
        }
        const int page = _currentPage;
        QCoro::Task<QList<Movie>> query = _pageQuery(page, _selectedProviderId, _selectedYear);
        QList<Movie> result = co_await query;
        if (!self || generation != _generation)
            co_return;
        // Page 1 replaces the list, and with it the stored copy shown at the start; later pages
        // are appended. The number advances only after success, so if page 3 fails the next
        // attempt asks for page 3 again.
        if (_currentPage == 1)
            _items = std::move(result);
        else
            _items += result;
        ++_currentPage;
        _isLoading = false;
        _error.reset();
        _redraw();
    } catch (const std::exception& e) {
        if (!self || generation != _generation)
            co_return;
        _isLoading = false;
        _error = errorText(e);
        _redraw();
    }
}

// Fetches ahead of the end: with a maximum of 1000, loading starts from position 800. With a
// maximum of 200 or less, position 0 is already enough.
void MoviesScreen::_onScroll(int position, int maximum)
{
    if (position >= maximum - 200 && !_isLoading)
        _load(false);
}

void MoviesScreen::_selectYear(std::optional<int> year)
{
    _selectedYear = year;
    if (_yearDropdown)
        _yearDropdown->setSelectedYear(year);
    _load(true);
}

// Records the choice and updates the chips before the refresh, because _loadPage reads
// _selectedProviderId when it builds its query.
void MoviesScreen::_selectProvider(std::optional<qint64> providerId)
{
    _selectedProviderId = providerId;
    for (BrandChip* chip : _chips)
        chip->setSelected(chip->providerId() == providerId);
    _load(true);
}

void MoviesScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
}
