/*
 * Shows a grid of titles that grows page by page, with year and brand choices that start it over.
 * The constructor builds the bars and the body, then _init() connects the grid and reads the
 * stored list from disk, after which the first network load begins. Loads end up in _loadPage(),
 * which updates the items, the loading flag, the error and the end mark, and _redraw() picks the
 * body page from them. State may change at every co_await, so the coroutines check afterwards that
 * the screen still exists and that m_generation is still the one they began with.
 */
#include "screens/movies_screen.h"

#include "base/error.h"
#include "models/brand.h"
#include "platform/log.h"
#include "screens/details_screen.h"
#include "screens/search_screen.h"
#include "services/tmdb_service.h"
#include "widgets/brand_chip.h"
#include "widgets/card_list_view.h"
#include "widgets/horizontal_strip.h"
#include "widgets/navigator.h"
#include "widgets/page_top_bar.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"
#include "widgets/year_dropdown.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace {
const QString kNoInternet = QStringLiteral("No internet connection detected on Desktop.");
} // namespace

MoviesScreen::MoviesScreen(const QString& title, Category category, std::optional<qint64> providerId, QWidget* parent)
    : MoviesScreen(Kind::Movies, title, category, providerId, parent)
{
}

// With Kind::Series the category has no effect: each place that tests the category tests the kind
// first.
MoviesScreen::MoviesScreen(Kind kind, const QString& title, Category category, std::optional<qint64> providerId,
                           QWidget* parent)
    : Page(kind == Kind::Movies ? QStringLiteral("moviesScreen") : QStringLiteral("seriesScreen"), Bar::Top, parent),
      m_kind(kind), m_title(title), m_category(category), m_service(std::make_unique<TMDBService>())
{
    const int thisYear = QDate::currentDate().year();
    // Thirty years, newest first: in 2025 the list runs from 2025 down to 1996.
    for (int i = 0; i < 30; ++i)
        m_years << thisYear - i;
    // Set before the chips are built, since each chip compares itself with this value. A series
    // screen drops the given provider and starts without one.
    m_selectedProviderId = kind == Kind::Movies ? providerId : std::nullopt;

    topBar()->setTitle(m_title);
    QToolButton* search = PageTopBar::iconButton(QStringLiteral("search"), tr("Search"), topBar());
    search->setObjectName(QStringLiteral("searchButton"));
    connect(search, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new SearchScreen);
    });
    topBar()->addTrailing(search);
    if (showsYearDropdown()) {
        m_yearDropdown = new YearDropdown(m_years, topBar());
        connect(m_yearDropdown, &YearDropdown::yearChosen, this, &MoviesScreen::_selectYear);
        topBar()->addTrailing(m_yearDropdown);
    }
    if (showsBrandChips())
        column()->addWidget(_buildBrandSelector());
    // Creates m_body and m_grid, so it must come before _init(), which draws into both.
    _buildBody();
    column()->addWidget(m_body, 1);

    _init();
}

// Destroys the service together with the screen, possibly while a coroutine still waits; that is
// why the coroutines test their QPointer before they touch a member again.
MoviesScreen::~MoviesScreen() = default;

bool MoviesScreen::showsYearDropdown() const
{
    // Trending movies get no year box, as _pageQuery() passes no year for them.
    return m_kind == Kind::Series || m_category != Category::Trending;
}

bool MoviesScreen::showsBrandChips() const
{
    // A BrandAll page keeps the provider it was constructed with, so it offers no chips to change
    // it.
    return m_kind == Kind::Series || (m_category != Category::Trending && m_category != Category::BrandAll);
}

QString MoviesScreen::_cacheKey() const
{
    // the list as it is selected: a brand's page reads that brand's own entry
    using List = TMDBService::CachedList;
    // The key carries the provider but no year. It is read once, during construction, before a
    // year can be chosen.
    if (m_kind == Kind::Series || m_category == Category::PopularTV)
        return TMDBService::cacheKey(List::PopularTV, m_selectedProviderId);
    switch (m_category) {
    case Category::Trending: return TMDBService::cacheKey(List::Trending);
    case Category::BrandAll: return TMDBService::cacheKey(List::BrandAll, m_selectedProviderId);
    case Category::Popular:
    case Category::PopularTV: break;
    }
    return TMDBService::cacheKey(List::PopularMovies, m_selectedProviderId);
}

QString MoviesScreen::_emptyText() const
{
    return m_kind == Kind::Series ? QStringLiteral("No series found") : QStringLiteral("No movies found");
}

void MoviesScreen::_init()
{
    // Drawn before the signals are connected, so a resize caused by this first drawing starts no
    // load.
    _redraw();
    connect(m_grid, &CardListView::scrolled, this, &MoviesScreen::_onScroll);
    connect(m_grid, &CardListView::viewResized, this, &MoviesScreen::_fillView);
    connect(m_grid, &CardListView::activated, this, [this](const Movie& movie) { DetailsScreen::open(this, movie); });
    // The task is not kept: the coroutine starts at once and goes on from the event loop after the
    // constructor has returned.
    _loadInitialCache();
}

QWidget* MoviesScreen::_buildBrandSelector()
{
    auto* strip = new HorizontalStrip(12, QMargins(16, 12, 16, 12), this);
    strip->setObjectName(QStringLiteral("brandSelector"));
    // The strip's top and bottom margins of 12 each take 24, which leaves 50 for the chips.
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
    // Two empty optionals compare equal, so the "All" chip starts selected when there is no
    // provider.
    chip->setSelected(providerId == m_selectedProviderId, false);
    connect(chip, &BrandChip::clicked, this, [this, providerId] { _selectProvider(providerId); });
    m_chips << chip;
    return chip;
}

void MoviesScreen::_buildBody()
{
    m_body = new NamedStack<Body>(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->addPage(Body::Spinner, Spinner::page(m_body));

    auto* errorPage = new QWidget(m_body);
    auto* el = new QVBoxLayout(errorPage);
    el->addStretch(1);
    m_errorText = textLabel(QString(), Theme::font(14), Qt::white, errorPage);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    el->addWidget(m_errorText);
    el->addSpacing(16);
    auto* retry = new QPushButton(QStringLiteral("Retry"), errorPage);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                       " padding: 8px 24px; font-weight: bold; }"
                       "QPushButton:hover { background: %3; }")
            .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover)));
    // A refresh clears the list and starts at page 1. This page is shown only while the list is
    // empty, so no titles are lost.
    connect(retry, &QPushButton::clicked, this, [this] { _load(true); });
    el->addWidget(retry, 0, Qt::AlignHCenter);
    el->addStretch(1);
    m_body->addPage(Body::Error, errorPage);

    QLabel* empty = textLabel(_emptyText(), Theme::font(16), Theme::withAlpha(Qt::white, 0.7), m_body);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    m_body->addPage(Body::Empty, empty);

    m_body->addPage(Body::Grid, CardListView::gridPage(m_body, &m_grid));
}

void MoviesScreen::_redraw()
{
    // the grid first: showing its page may resize it, and a resize looks at its content
    m_grid->setMovies(m_items);
    // Spinner cells follow titles already shown; with an empty list the full spinner page is used
    // instead.
    m_grid->setSpinnerCells(m_isLoading && !m_items.isEmpty() ? 3 : 0);
    // Loading goes before an error, and an error is shown only when there are no titles: if page 3
    // fails, the grid with pages 1 and 2 stays.
    if (m_items.isEmpty() && m_isLoading) {
        m_body->showPage(Body::Spinner);
    } else if (m_error && m_items.isEmpty()) {
        m_errorText->setText(QStringLiteral("Error: ") + *m_error);
        m_body->showPage(Body::Error);
    } else if (m_items.isEmpty()) {
        m_body->showPage(Body::Empty);
    } else {
        m_body->showPage(Body::Grid);
    }
}

QCoro::Task<void> MoviesScreen::_loadInitialCache()
{
    QPointer<MoviesScreen> self(this);
    const quint64 generation = m_generation;
    try {
        QCoro::Task<std::optional<QList<Movie>>> reading = m_service->getFromDisk(_cacheKey());
        const std::optional<QList<Movie>> cached = co_await reading;
        if (!self)
            co_return;
        // another year or brand was chosen meanwhile: what was read belongs to a list no
        // longer asked for, and the new selection's load is under way
        if (generation != m_generation)
            co_return;
        // The stored list only fills an empty grid. The load below does not refresh, so these
        // titles stay visible until the answer for page 1 replaces them.
        if (cached && m_items.isEmpty()) {
            m_items = *cached;
            _redraw();
        }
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

QCoro::Task<QList<Movie>> MoviesScreen::_pageQuery(int page, std::optional<qint64> providerId, std::optional<int> year)
{
    if (m_kind == Kind::Series)
        return m_service->getPopularTV(page, providerId, year);
    switch (m_category) {
    case Category::PopularTV: return m_service->getPopularTV(page, providerId, year);
    case Category::Trending: return m_service->getTrending(page);
    case Category::BrandAll:
        // Without a provider a BrandAll screen falls back to popular movies, and the optional is
        // never read while empty.
        if (providerId)
            return m_service->getBrandMoviesAndSeries(page, *providerId, year);
        break;
    case Category::Popular: break;
    }
    return m_service->getPopularMovies(page, providerId, year);
}

QCoro::Task<void> MoviesScreen::_loadPage(bool refresh)
{
    QPointer<MoviesScreen> self(this);
    if (refresh) {
        // a new selection: whatever is still in flight belongs to the old one
        ++m_generation;
        m_currentPage = 1;
        m_items.clear();
        m_error.reset();
        // Lowered so that the check below lets the new load through, even with an older request in
        // flight; that one finds its generation outdated and leaves the flag alone.
        m_isLoading = false;
        m_reachedEnd = false;
        m_grid->scrollToStart();
        _redraw();
    }
    // One load at a time for a selection; otherwise two scroll events could ask for the same page
    // twice.
    if (m_isLoading)
        co_return;
    const quint64 generation = m_generation;
    // raised before the connectivity answer, so scroll events meanwhile start nothing
    m_isLoading = true;
    _redraw();
    int page = 0; // the page asked for, once the request is made
    try {
        QCoro::Task<bool> probe = m_service->hasInternet();
        const bool online = co_await probe;
        // The loading flag is not lowered here, because by now it belongs to the load of the newer
        // selection.
        if (!self || generation != m_generation)
            co_return;
        // Being offline keeps the titles and the page number, so a later scroll asks for the same
        // page again. pageAnswered is not emitted, as no page was requested.
        if (!online) {
            m_error = kNoInternet;
            m_isLoading = false;
            _redraw();
            co_return;
        }
        // Copied before the wait, since a refresh may set m_currentPage back to 1 before the
        // answer arrives.
        page = m_currentPage;
        QCoro::Task<QList<Movie>> query = _pageQuery(page, m_selectedProviderId, m_selectedYear);
        QList<Movie> result = co_await query;
        if (!self)
            co_return;
        // read at once: it belongs to the query just answered
        const int totalPages = m_service->lastTotalPages();
        // An outdated answer is reported as not used, and neither the list nor the flags are
        // touched.
        if (generation != m_generation) {
            emit pageAnswered(page, false);
            co_return;
        }
        // the list ends with its last page (when the catalogue tells how many it has) or
        // with a page that brings nothing
        m_reachedEnd = result.isEmpty() || (totalPages > 0 && page >= totalPages);
        // Page 1 replaces what is there, including a list read from disk; later pages are
        // appended.
        if (m_currentPage == 1)
            m_items = std::move(result);
        else
            m_items += result;
        // Advanced only after a success, so a failed page is the one asked for next.
        ++m_currentPage;
        m_isLoading = false;
        m_error.reset();
        _redraw();
        emit pageAnswered(page, true);
        // Comes last because it needs the lowered flag and the advanced page number. It may start
        // the next load, whose end calls it again, until the grid is tall enough or the list ends.
        _fillView();
    } catch (const std::exception& e) {
        // The failure may arrive after the screen was destroyed, so this test precedes any use of
        // a member.
        if (!self)
            co_return;
        const bool current = generation == m_generation;
        if (current) {
            m_isLoading = false;
            m_error = errorText(e);
            _redraw();
        }
        // Page 0 means the failure came before a page was requested, so there is nothing to
        // report.
        if (page > 0)
            emit pageAnswered(page, current);
    }
}

void MoviesScreen::_onScroll(int position, int maximum)
{
    // With a maximum of 1000 the next page is requested from position 800 on. An earlier error
    // does not block this, so scrolling also serves as a retry.
    if (position >= maximum - 200 && !m_isLoading && !m_reachedEnd)
        _load(false);
}

void MoviesScreen::_fillView()
{
    // A grid that does not reach 200 pixels past the bottom of the view gets its next
    // page without waiting for a scroll (there may be none to come on a tall window);
    // only after a page of this selection has arrived, never after a failure (a scroll
    // or Retry asks again), and never past the end of the list.
    if (m_isLoading || m_reachedEnd || m_error || m_currentPage == 1 || !m_grid->isVisible())
        return;
    // A grid with an extent of 150 at position 0 passes, as 0 is above -50, and so gets another
    // page.
    if (m_grid->scrollPosition() >= m_grid->scrollExtent() - 200)
        _load(false);
}

void MoviesScreen::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    // the grid may have grown while the screen was hidden
    QTimer::singleShot(0, this, [self = QPointer<MoviesScreen>(this)] {
        if (self)
            self->_fillView();
    });
}

void MoviesScreen::wheelEvent(QWheelEvent* event)
{
    // the wheel over the bars above the grid (title, year box, chips at their end)
    // scrolls the grid
    const bool overBody = m_body->rect().contains(m_body->mapFromGlobal(event->globalPosition().toPoint()));
    // A forwarded event that the grid does not accept travels up the parents and arrives here
    // again; the flag stops it from being forwarded without end. Over the body the event is not
    // forwarded, and other body pages have no grid to scroll.
    if (m_forwardingWheel || overBody || m_body->shownPage() != Body::Grid) {
        event->ignore();
        return;
    }
    m_forwardingWheel = true;
    QWidget* target = m_grid->viewport();
    // The local position is recalculated for the viewport and may lie outside it, since the
    // pointer is over a bar.
    QWheelEvent forwarded(target->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                          event->source());
    // sendEvent() returns only after delivery, so the event can live on the stack and the flag can
    // be lowered right after.
    QCoreApplication::sendEvent(target, &forwarded);
    m_forwardingWheel = false;
    event->accept();
}

void MoviesScreen::_selectYear(std::optional<int> year)
{
    m_selectedYear = year;
    // Trending movies have no year box, so the pointer may be null.
    if (m_yearDropdown)
        m_yearDropdown->setSelectedYear(year);
    _load(true);
}

void MoviesScreen::_selectProvider(std::optional<qint64> providerId)
{
    // Stored before the load starts, because _loadPage() reads the selection when it makes the
    // request.
    m_selectedProviderId = providerId;
    for (BrandChip* chip : std::as_const(m_chips))
        chip->setSelected(chip->providerId() == providerId);
    // The refresh raises the generation, which also discards a disk read still under way for the
    // former provider.
    _load(true);
}
