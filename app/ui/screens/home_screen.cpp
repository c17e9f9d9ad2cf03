/*
 * Builds the home page and keeps its lists current under a floating header. Each catalogue list is
 * an optional that _redraw turns into widgets: absent shows a spinner, present shows content, even
 * when empty. _loadInitialData shows the cached lists, then _fetchFreshData replaces them once
 * three queries have all succeeded. Failures go to _handleFetchError, whose Retry starts again
 * from the cache, and without catalogue keys the welcome panel appears instead. The page can be
 * destroyed during any co_await, so the coroutines test a QPointer before using members again. The
 * viewer's own rows follow the WatchLists signals separately.
 */
#include "screens/home_screen.h"

#include "base/error.h"
#include "platform/image_loader.h"
#include "platform/log.h"
#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/settings_writer.h"
#include "platform/startup_trace.h"
#include "screens/details_screen.h"
#include "screens/search_screen.h"
#include "services/playlist_sources.h"
#include "services/tmdb_service.h"
#include "services/watch_lists.h"
#include "widgets/brand_tile.h"
#include "widgets/card_list_view.h"
#include "widgets/catalogue_logo.h"
#include "widgets/hero_carousel.h"
#include "widgets/horizontal_strip.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/page_top_bar.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"
#include "widgets/welcome_panel.h"
#include "widgets/wordmark.h"

#include <QCoro/QCoroSignal>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kNoInternet = QStringLiteral("No internet connection detected.");

// The three fresh lists of one fetch: they arrive together or not at all.
class FetchCycle : public QObject {
    Q_OBJECT
public:
    static constexpr int kLists = 3;

    // Awaits `query` and keeps its result (or its failure) as list number `slot`.
    static QCoro::Task<void> collect(QCoro::Task<QList<Movie>> query, std::shared_ptr<FetchCycle> cycle, int slot)
    {
        // Nothing awaits this coroutine, so a failure has to be caught here and kept as text for
        // the fetch to read. The cycle is held by shared pointer, so a query that answers after
        // the fetch has given up still has somewhere to write.
        try {
            cycle->m_results[slot] = co_await query;
        } catch (const std::exception& e) {
            // Later failures are dropped, so the viewer is told of the one that came first.
            if (!cycle->m_firstFailure)
                cycle->m_firstFailure = errorText(e);
        }
        // A failed query counts as finished too; otherwise one failure would leave the fetch
        // waiting for its full time limit. The signal goes out once, when the third query ends.
        if (++cycle->m_finishedCount == kLists)
            emit cycle->finished();
    }

    bool done() const { return m_finishedCount == kLists; }
    // Absent while the query is pending and also when it failed, so firstFailure() has to be
    // checked before the results are used.
    const std::optional<QList<Movie>>& result(int slot) const { return m_results[slot]; }
    const std::optional<QString>& firstFailure() const { return m_firstFailure; }

signals:
    void finished();

private:
    // Indexed by the slot given to collect(), so the order in which the answers arrive does not
    // matter.
    std::optional<QList<Movie>> m_results[kLists];
    std::optional<QString> m_firstFailure;
    int m_finishedCount = 0;
};

// The product's mark in the header: the round app icon and the wordmark.
class HomeLogo : public QWidget {
public:
    explicit HomeLogo(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("homeLogo"));
        setAccessibleName(QStringLiteral("VELDO+"));
        setFixedSize(int(kIcon + kGap + m_wordmark.width() + 12), 40);
        // The icon may still be loading at the first paint, so the logo repaints when the loader
        // reports this source; other images are ignored.
        connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
            if (source == iconSource())
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: in the 40 pixel high logo the 28 pixel icon starts at (40 - 28) / 2
        // = 6.
        const QRectF icon(0, (height() - kIcon) / 2.0, kIcon, kIcon);
        // The corner radius is half the icon's size, 14 of 28, which makes the square image a
        // circle. Until the image is ready or has failed, nothing is drawn in its place.
        const ImageLoader::Result image = ImageLoader::instance()->request(
            iconSource(), QSize(kIcon, kIcon), ImageLoader::Fit::Cover, kIcon / 2, devicePixelRatioF());
        if (image.state == ImageLoader::State::Ready)
            p.drawPixmap(icon.topLeft(), image.pixmap);
        else if (image.state == ImageLoader::State::Failed)
            Theme::drawIcon(p, QRectF(icon.center() - QPointF(10, 10), QSizeF(20, 20)), QStringLiteral("movie_filter"),
                            Theme::accent);
        const QFontMetricsF fm(m_wordmark.font());
        // The point is the text's baseline, set so that ascent and descent together are centred.
        // With an ascent of 15 and a descent of 5 at height 40, the baseline is 20 + 5 = 25 and
        // the text spans 10 to 30.
        m_wordmark.paint(p, QPointF(icon.right() + kGap, height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0));
    }

private:
    static constexpr int kIcon = 28;
    static constexpr int kGap = 8;
    static QString iconSource() { return QStringLiteral("assets/icon/app_icon_128.png"); }
    const Wordmark m_wordmark = Wordmark::header();
};

// The object name of a section, from its category ("trendingSection", "popularSection").
QString sectionName(MoviesScreen::Category category)
{
    // Gives only the first part of the name; the caller appends "Section" or "Row". A category
    // other than Trending counts as popular.
    return category == MoviesScreen::Category::Trending ? QStringLiteral("trending") : QStringLiteral("popular");
}
} // namespace

HomeScreen::HomeScreen(QWidget* parent)
    : Page(QStringLiteral("homeScreen"), Bar::None, parent), m_service(std::make_unique<TMDBService>())
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus); // the keyboard moves between the page's controls
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setSingleStep(40);

    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("homeContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header lies over the scroll area and is not part of its layout, so the content leaves
    // this room for it at the top.
    column->addSpacing(kHeaderHeight);
    column->addWidget(_buildHero());
    // the viewer's own rows, between the carousel and the catalogue's rows
    column->addWidget(
        m_continueBox = _buildListRow(QStringLiteral("Continue Watching"), QStringLiteral("continue"), &m_continueRow));
    column->addWidget(m_myListBox = _buildListRow(QStringLiteral("My List"), QStringLiteral("myList"), &m_myListRow));
    column->addWidget(_buildBrandRow());
    column->addWidget(
        _buildSection(QStringLiteral("Trending Now"), m_trendingSection, MoviesScreen::Category::Trending));
    column->addWidget(
        _buildSection(QStringLiteral("Popular Movies"), m_popularSection, MoviesScreen::Category::Popular));
    column->addSpacing(30);
    column->addWidget(_buildFooter());
    column->addSpacing(50);
    column->addStretch(1);
    m_scroll->setWidget(content);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HomeScreen::_onPageScrolled);

    m_header = _buildHeader();
    // The header and the scroll area are siblings that overlap, and the header has to be the upper
    // one to be seen and clicked.
    m_header->raise();

    WatchLists* lists = WatchLists::instance();
    m_continueRow->setRemovable(QStringLiteral("Remove from Continue Watching"));
    m_myListRow->setRemovable(QStringLiteral("Remove from My List"));
    connect(m_continueRow, &CardListView::activated, this, &HomeScreen::_openEntry);
    connect(m_myListRow, &CardListView::activated, this, &HomeScreen::_openDetails);
    // Removing a card changes only the stored list. The row itself is refreshed by the change
    // signals connected below, so the screen follows what WatchLists holds.
    connect(m_continueRow, &CardListView::removeRequested, lists, &WatchLists::removeFromContinueWatching);
    connect(m_myListRow, &CardListView::removeRequested, lists,
            [lists](const Movie& movie) { lists->setInMyList(movie, false); });
    connect(lists, &WatchLists::continueWatchingChanged, this, &HomeScreen::_showWatchLists);
    connect(lists, &WatchLists::myListChanged, this, &HomeScreen::_showWatchLists);
    _showWatchLists();

    m_welcome = new WelcomePanel(this);
    m_welcome->hide();
    connect(m_welcome, &WelcomePanel::settingsRequested, this, &HomeScreen::settingsRequested);
    connect(m_welcome, &WelcomePanel::demoRequested, this, &HomeScreen::_useDemo);
    // new catalogue keys: a service that uses them, and Home fetched again
    connect(SettingsWriter::notifier(), &SettingsWriter::changed, this, [this](const QString& group) {
        if (group != QLatin1String("catalogue"))
            return;
        // The service is replaced before the keys are tested, so the reload at the end of this
        // handler runs on the new one.
        m_service = std::make_unique<TMDBService>();
        if (Settings::get().apiKeys.isEmpty()) {
            _welcomeInstead();
            return;
        }
        m_welcome->hide();
        if (m_notice)
            m_notice->dismiss();
        _loadInitialData();
    });

    // No list has been read yet, so this puts up the spinners before the loading starts.
    _redraw();
    _loadInitialData();
}

// Returns true when there are no catalogue keys and the panel has been put up, in which case the
// caller must not go on to fetch. With keys present it changes nothing.
bool HomeScreen::_welcomeInstead()
{
    if (!Settings::get().apiKeys.isEmpty())
        return false;
    if (m_notice)
        m_notice->dismiss();
    // nothing will come: the bands stop spinning under the panel
    for (std::optional<QList<Movie>>* list : {&m_highRated, &m_trending, &m_popular})
        if (!*list)
            *list = QList<Movie>();
    // The empty lists count as present, so this switches the bands from spinner to content; lists
    // read from the cache stay visible.
    _redraw();
    m_welcome->show();
    m_welcome->raise();
    _placeWelcome();
    m_welcome->lookForDemo();
    return true;
}

void HomeScreen::_placeWelcome()
{
    if (!m_welcome)
        return;
    // At most 560 wide, with 16 pixels free on each side of a narrow page: a width of 400 gives
    // 368.
    const int w = qMin(560, width() - 32);
    // heightForWidth() is -1 for a widget whose height does not depend on its width, and the size
    // hint takes over then.
    const int h = m_welcome->heightForWidth(w) > 0 ? m_welcome->heightForWidth(w) : m_welcome->sizeHint().height();
    // A third of the spare height goes above the panel: a page 900 high and a panel of 300 give
    // 200. On a low page the lower bound keeps the panel clear of the header.
    m_welcome->setGeometry((width() - w) / 2, qMax(kHeaderHeight + 16, (height() - h) / 3), w, h);
}

void HomeScreen::_useDemo(const QString& settingsFile)
{
    if (settingsFile.isEmpty())
        return;
    // the demo's values for this session; the viewer's own files stay as they are
    Settings::replace(Settings::fromFile(settingsFile));
    PlaylistSources::instance()->replaceAll();
    // The constructor's handler answers this with a new service and a reload, so the settings and
    // playlists have to be replaced before the signal is sent.
    emit SettingsWriter::notifier()->changed(QStringLiteral("catalogue"));
}

// Defined where TMDBService is a complete type, which the unique_ptr needs in order to delete it.
HomeScreen::~HomeScreen() = default;

QWidget* HomeScreen::_buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("homeHeader"));
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(new HomeLogo(header));
    row->addStretch(1);

    QToolButton* search = PageTopBar::iconButton(QStringLiteral("search"), tr("Search"), header);
    search->setObjectName(QStringLiteral("searchButton"));
    row->addWidget(search);
    QToolButton* person = PageTopBar::iconButton(QStringLiteral("person"), tr("Menu"), header);
    person->setObjectName(QStringLiteral("personButton"));
    row->addWidget(person);
    connect(search, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new SearchScreen);
    });

    m_personMenu = new QMenu(person);
    m_personMenu->setObjectName(QStringLiteral("personMenu"));
    Theme::styleMenu(*m_personMenu);
    QAction* about = m_personMenu->addAction(Theme::icon(QStringLiteral("info"), Theme::accent, 20),
                                             QStringLiteral("About"));
    // The triggered handler recognises the entry by this data and not by its label, so the visible
    // text can change freely.
    about->setData(QStringLiteral("about"));
    connect(m_personMenu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().toString() == QLatin1String("about"))
            emit aboutRequested();
    });
    // Opens below the button with the right edges aligned: a 40 wide button and a 160 wide menu
    // give an x of -120, so the menu extends to the left.
    connect(person, &QToolButton::clicked, this, [this, person] {
        m_personMenu->popup(
            person->mapToGlobal(QPoint(person->width() - m_personMenu->sizeHint().width(), person->height())));
    });
    return header;
}

QWidget* HomeScreen::_buildHero()
{
    m_heroBand = new NamedStack<Band>;
    m_heroBand->setObjectName(QStringLiteral("heroBand"));
    // The height is the same for spinner and carousel, so the rows below do not jump when the list
    // arrives.
    m_heroBand->setFixedHeight(HeroCarousel::kHeight);
    m_heroBand->addPage(Band::Spinner, Spinner::page(m_heroBand));
    m_carousel = new HeroCarousel(m_heroBand);
    connect(m_carousel, &HeroCarousel::activated, this, &HomeScreen::_openDetails);
    m_heroBand->addPage(Band::Content, m_carousel);
    return m_heroBand;
}

QWidget* HomeScreen::_buildBrandRow()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("brandRow"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 16, 0, 0);
    l->setSpacing(8);
    QLabel* heading = textLabel(QStringLiteral("Browse by Brand"), Theme::font(20, QFont::Bold), Qt::white, box);
    heading->setContentsMargins(16, 0, 16, 0);
    l->addWidget(heading);
    auto* strip = new HorizontalStrip(0, QMargins(8, 0, 8, 0), box);
    strip->setFixedHeight(120);
    for (const Brand& brand : Brand::all()) {
        auto* tile = new BrandTile(brand);
        connect(tile, &BrandTile::activated, this, &HomeScreen::_openBrand);
        strip->addWidget(tile);
    }
    strip->stripLayout()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->addWidget(strip);
    return box;
}

// Fills in the band and row of `section`, which _redraw and the spinning queries use without a
// null test, so each section must be built before they run.
QWidget* HomeScreen::_buildSection(const QString& heading, Section& section, MoviesScreen::Category category)
{
    const QString name = sectionName(category);
    auto* box = new QWidget;
    box->setObjectName(name + QStringLiteral("Section"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(16);
    auto* line = new QHBoxLayout;
    line->addWidget(textLabel(heading, Theme::font(20, QFont::Bold), Qt::white, box));
    line->addStretch(1);
    auto* seeAll = new QPushButton(QStringLiteral("See All"), box);
    seeAll->setObjectName(QStringLiteral("seeAll"));
    seeAll->setCursor(Qt::PointingHandCursor);
    seeAll->setFlat(true);
    seeAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; border: none; padding: 6px 10px;"
                                         " border-radius: 16px; background: transparent; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(Theme::css(Theme::accent), Theme::css(Theme::withAlpha(Theme::accent, 0.1)))
                          + Theme::focusRule(QStringLiteral("QPushButton"), 16));
    // The section's heading becomes the title of the full list, and no provider is given, so the
    // list is not limited to one brand.
    connect(seeAll, &QPushButton::clicked, this,
            [this, heading, category] { _openList(heading, category, std::nullopt); });
    line->addWidget(seeAll);
    l->addLayout(line);

    section.band = new NamedStack<Band>(box);
    section.band->setFixedHeight(250);
    section.band->addPage(Band::Spinner, Spinner::page(section.band));
    section.row = new CardListView(CardListView::Mode::Row, section.band);
    section.row->setObjectName(name + QStringLiteral("Row"));
    connect(section.row, &CardListView::activated, this, &HomeScreen::_openDetails);
    section.band->addPage(Band::Content, section.row);
    l->addWidget(section.band);
    return box;
}

// Hands the new row back through `row`, for the caller to connect and fill. The box starts hidden,
// and _showWatchLists shows it once its list has an entry.
QWidget* HomeScreen::_buildListRow(const QString& heading, const QString& name, CardListView** row)
{
    auto* box = new QWidget;
    box->setObjectName(name + QStringLiteral("Section"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 0);
    l->setSpacing(16);
    l->addWidget(textLabel(heading, Theme::font(20, QFont::Bold), Qt::white, box));
    *row = new CardListView(CardListView::Mode::Row, box);
    (*row)->setObjectName(name + QStringLiteral("Row"));
    (*row)->setFixedHeight(250);
    l->addWidget(*row);
    box->hide();
    return box;
}

// Rebuilds both rows whichever list has changed, and hides a row together with its heading when
// its list is empty.
void HomeScreen::_showWatchLists()
{
    WatchLists* lists = WatchLists::instance();
    QList<Movie> watched;
    QStringList episodes;
    for (const WatchEntry& e : lists->continueWatching()) {
        watched << e.movie;
        // Badges are matched to cards by position, so a film adds an empty string to keep the two
        // lists equally long. Season 2, episode 5 gives "S2 E5". The test is for presence and not
        // for value, so season 0 is labelled too.
        episodes << (e.season && e.episode ? QStringLiteral("S%1 E%2").arg(*e.season).arg(*e.episode) : QString());
    }
    m_continueRow->setMovies(watched);
    m_continueRow->setBadges(episodes);
    m_continueBox->setVisible(!watched.isEmpty());
    QList<Movie> marked;
    for (const WatchEntry& e : lists->myList())
        marked << e.movie;
    m_myListRow->setMovies(marked);
    m_myListBox->setVisible(!marked.isEmpty());
}

void HomeScreen::_openEntry(const Movie& movie)
{
    // a series opens at the episode last watched
    const std::optional<WatchEntry> entry = WatchLists::instance()->continueEntry(movie);
    // The card carries only the title, so the episode comes from the stored entry. A film, or a
    // title no longer in the list, opens its plain details page.
    if (entry && entry->season && entry->episode)
        DetailsScreen::open(this, movie, *entry->season, *entry->episode);
    else
        DetailsScreen::open(this, movie);
}

QWidget* HomeScreen::_buildFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAttribute(Qt::WA_StyledBackground);
    // The #footer selector keeps the background and border off the labels inside.
    footer->setStyleSheet(
        QStringLiteral("#footer { background: rgba(0,0,0,77); border-top: 1px solid rgba(255,255,255,13); }"));
    auto* l = new QVBoxLayout(footer);
    l->setContentsMargins(16, 24, 16, 24);
    l->setSpacing(0);
    auto* powered = new QHBoxLayout;
    powered->setSpacing(0);
    powered->addStretch(1);
    powered->addWidget(
        textLabel(QStringLiteral("Powered by "), Theme::font(12), Theme::withAlpha(Qt::white, 0.54), footer));
    powered->addWidget(new CatalogueLogo(footer), 0, Qt::AlignVCenter);
    powered->addStretch(1);
    l->addLayout(powered);
    l->addSpacing(12);
    QLabel* owners = textLabel(QStringLiteral("All movie brands and logos are properties of their respective owners."),
                               Theme::font(10, QFont::Normal, true), Theme::withAlpha(Qt::white, 0.3), footer);
    owners->setAlignment(Qt::AlignCenter);
    owners->setWordWrap(true);
    l->addWidget(owners);
    l->addSpacing(8);
    // The year is read once, when the page is built.
    QLabel* copyright = textLabel(QStringLiteral("© %1 VELDO+. All rights reserved.").arg(QDate::currentDate().year()),
                                  Theme::font(10), Theme::withAlpha(Qt::white, 0.3), footer);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setAlignment(Qt::AlignCenter);
    l->addWidget(copyright);
    return footer;
}

// This and the two queries below ask the band what it shows and not whether a list is present, so
// they report what the viewer sees.
bool HomeScreen::heroSpinning() const
{
    return m_heroBand->shownPage() == Band::Spinner;
}

bool HomeScreen::trendingSpinning() const
{
    return m_trendingSection.band->shownPage() == Band::Spinner;
}

bool HomeScreen::popularSpinning() const
{
    return m_popularSection.band->shownPage() == Band::Spinner;
}

void HomeScreen::_redraw()
{
    if (m_highRated) {
        // each redraw gives the carousel its list again: it starts over on its first page
        m_carousel->setMovies(m_highRated->mid(0, 10));
        m_heroBand->showPage(Band::Content);
    } else {
        m_heroBand->showPage(Band::Spinner);
    }
    // Both catalogue rows follow the same rule, so pointers to section and list are walked in
    // pairs. `*list` is the optional and `**list` the movies in it.
    for (auto [section, list] :
         {std::pair{&m_trendingSection, &m_trending}, std::pair{&m_popularSection, &m_popular}}) {
        if (*list) {
            section->row->setMovies(**list);
            section->band->showPage(Band::Content);
        } else {
            section->band->showPage(Band::Spinner);
        }
    }
}

QCoro::Task<void> HomeScreen::_loadInitialData()
{
    QPointer<HomeScreen> self(this);
    // the three lists are read side by side in the background, and shown together
    QCoro::Task<std::optional<QList<Movie>>> readingHighRated = m_service->getFromDisk(
        QStringLiteral("high_rated_cache"));
    QCoro::Task<std::optional<QList<Movie>>> readingTrending = m_service->getFromDisk(QStringLiteral("trending_cache"));
    QCoro::Task<std::optional<QList<Movie>>> readingPopular = m_service->getFromDisk(
        QStringLiteral("popular_movies_cache"));
    // The three reads were started above, so awaiting them in turn takes about as long as the
    // slowest one and not the sum.
    std::optional<QList<Movie>> highRated = co_await readingHighRated;
    std::optional<QList<Movie>> trending = co_await readingTrending;
    std::optional<QList<Movie>> popular = co_await readingPopular;
    if (!self)
        co_return;
    // Absent results are assigned as well: after a Retry, a list that has no cache loses its empty
    // placeholder and its band spins again.
    m_highRated = std::move(highRated);
    m_trending = std::move(trending);
    m_popular = std::move(popular);
    _redraw();
    if (m_highRated || m_trending || m_popular) {
        // The trace hangs on the next paint of the widget that shows the cached list: the carousel
        // if it has one, otherwise the page. The update() below makes sure such a paint comes.
        QWidget* painted = m_highRated ? static_cast<QWidget*>(m_carousel) : this;
        traceAfterNextPaint(painted, QStringLiteral("cached-lists-painted"));
        painted->update();
    }
    emit cachedListsShown();
    // A slot connected to the signal may have destroyed the page, so it is tested again although
    // nothing was awaited.
    if (!self)
        co_return;
    // Not awaited: the fetch runs on by itself and handles its own errors.
    _fetchFreshData();
}

QCoro::Task<void> HomeScreen::_fetchFreshData()
{
    QPointer<HomeScreen> self(this);
    if (SecretStore::startupLoadPending()) {
        // the viewer's stored keys are still on their way from the credential store
        QCoro::Task<void> waiting = SecretStore::waitForStartupLoad();
        co_await waiting;
        if (!self)
            co_return;
        // The service in use was created before the stored keys arrived, so a new one is made now
        // that they are loaded.
        m_service = std::make_unique<TMDBService>();
    }
    // Asked only after the wait above; earlier, a viewer whose keys were still loading would get
    // the welcome panel.
    if (_welcomeInstead())
        co_return;
    try {
        QCoro::Task<bool> probe = m_service->hasInternet();
        const bool online = co_await probe;
        if (!online) {
            // The page may be gone by now. The handler takes the guarded pointer as it is, logs
            // the failure and stops there if it is null.
            _handleFetchError(self, kNoInternet);
            co_return;
        }
        if (!self)
            co_return;
        auto cycle = std::make_shared<FetchCycle>();
        // The three calls start their queries at once and are not awaited, so they run side by
        // side. The slot numbers must match those read back below.
        FetchCycle::collect(m_service->getHighRated(), cycle, 0);
        FetchCycle::collect(m_service->getTrending(), cycle, 1);
        FetchCycle::collect(m_service->getPopularMovies(), cycle, 2);
        // All three may have ended without suspending, and then `finished` has already been sent.
        // Waiting for it would last until the time limit and report a timeout for a fetch that
        // succeeded.
        bool inTime = cycle->done();
        if (!inTime) {
            auto arrival = qCoro(cycle.get(), &FetchCycle::finished, std::chrono::milliseconds(kFetchLimitMs));
            const auto arrived = co_await arrival;
            // The awaited signal gives an empty optional when the limit passes first. Answers that
            // come later still end up in the cycle, but nothing reads them.
            inTime = arrived.has_value();
        }
        if (!inTime) {
            _handleFetchError(self, TimeoutError(kFetchLimitMs).text());
            co_return;
        }
        // One failure discards the other two answers as well, so fresh and older lists are not
        // mixed; what is on screen stays.
        if (cycle->firstFailure()) {
            _handleFetchError(self, *cycle->firstFailure());
            co_return;
        }
        if (!self)
            co_return;
        m_highRated = cycle->result(0);
        m_trending = cycle->result(1);
        m_popular = cycle->result(2);
        _redraw();
        // every section has its list now: nothing left to retry
        if (m_notice)
            m_notice->dismiss();
    } catch (const std::exception& e) {
        _handleFetchError(self, errorText(e));
    }
}

// Logs every failure, but tells the viewer only while a section has no list. With all three loaded
// from the cache, a failed refresh passes without a notice.
void HomeScreen::_handleFetchError(QPointer<HomeScreen> self, const QString& text)
{
    logLine(QStringLiteral("Error fetching fresh data: ") + text);
    if (!self)
        return;
    // Retry stays on offer while any section has nothing to show: lists are cached one
    // by one, so some may be on screen while others never came
    if (self->m_highRated && self->m_trending && self->m_popular)
        return;
    // If only the hero list is missing, the empty list put in here completes the set, yet the
    // notice still appears because the test above ran first. Retry reads the cache again, which
    // makes the list absent once more, so a second failure is reported too.
    if (!self->m_highRated) {
        // the hero stops spinning; the rows keep their spinners beside the notice
        self->m_highRated = QList<Movie>();
        self->_redraw();
    }
    HomeScreen* screen = self.data();
    screen->m_notice = Notice::show(screen, QStringLiteral("Failed to load content: ") + text,
                                    Notice::Action{QStringLiteral("Retry"),
                                                   [self] {
                                                       // The notice can outlive the page, and its button
                                                       // then does nothing.
                                                       if (self)
                                                           self->_loadInitialData();
                                                   }},
                                    0);
}

void HomeScreen::_openBrand(const Brand& brand)
{
    // these two providers list films and series together
    if (brand.providerId == Brand::vivaMaxId || brand.providerId == Brand::koreanOriginalsId)
        _openList(brand.name + QStringLiteral(" Movies & Series"), MoviesScreen::Category::BrandAll, brand.providerId);
    else
        _openList(brand.name + QStringLiteral(" Movies"), MoviesScreen::Category::Popular, brand.providerId);
}

// A providerId limits the list to one brand, and nullopt leaves it open. The page is created only
// when there is a navigator to push it on, so without one the call does nothing.
void HomeScreen::_openList(const QString& title, MoviesScreen::Category category, std::optional<qint64> providerId)
{
    if (Navigator* nav = Navigator::of(this))
        nav->push(new MoviesScreen(title, category, providerId));
}

void HomeScreen::_openDetails(const Movie& movie)
{
    DetailsScreen::open(this, movie);
}

void HomeScreen::_onPageScrolled(int value)
{
    // the header floats: it leaves with the content and comes back on any scroll up
    const int delta = value - m_lastScroll;
    m_lastScroll = value;
    // The offset runs from 0, fully shown, to -kHeaderHeight, fully out of sight. Scrolling from 0
    // to 30 moves a header taller than that to -30, and scrolling back up to 20 brings it to -20.
    // The bounds make it reappear on the first step up, however far down the page is.
    m_headerOffset = qBound(-kHeaderHeight, m_headerOffset - delta, 0);
    // At the very top the header is shown in full, whatever the sum gives.
    if (value <= 0)
        m_headerOffset = 0;
    m_header->move(0, m_headerOffset);
}

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    Page::resizeEvent(event);
    m_scroll->setGeometry(rect());
    // The page places the header and the scroll area by hand. Using the current offset keeps a
    // header that was scrolled away from jumping back on a resize.
    m_header->setGeometry(0, m_headerOffset, width(), kHeaderHeight);
    // isHidden() is false for a panel that was shown while the page itself is not yet visible, so
    // that panel gets its place as well.
    if (m_welcome && !m_welcome->isHidden())
        _placeWelcome();
}

#include "home_screen.moc"
