/*
 * Shows the home page: a hero carousel, a row of brands, two movie rows and a footer under a
 * floating header. The constructor builds the widgets, draws them once with spinners and starts
 * _loadInitialData, which shows the lists cached on disk and then starts _fetchFreshData to
 * replace them. Both store into the same three optional lists and call _redraw, which picks
 * spinner or content for each band. The loading code runs as coroutines that may outlast the
 * screen, so it holds a QPointer and tests it after waiting.
 */
#include "screens/home_screen.h"

#include "platform/startup_trace.h"

#include "base/error.h"
#include "platform/image_loader.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "screens/main_screen.h"
#include "screens/movies_screen.h"
#include "screens/search_screen.h"
#include "services/tmdb_service.h"
#include "widgets/brand_tile.h"
#include "widgets/card_list_view.h"
#include "widgets/hero_carousel.h"
#include "widgets/horizontal_strip.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QCoro/QCoroSignal>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kNoInternet = QStringLiteral("No internet connection detected.");

// The three fresh lists of one fetch: they arrive together or not at all.
class FetchCycle : public QObject {
    Q_OBJECT
public:
    // Slot 0 is high rated, 1 trending, 2 popular. The slot of a failed query stays empty.
    std::optional<QList<Movie>> results[3];
    // The first failure to arrive; later ones are dropped.
    std::optional<QString> firstFailure;
    // Counts failed queries as well as successful ones, so 3 means that nothing is still running.
    int finishedCount = 0;
    bool done() const { return finishedCount == 3; }
signals:
    // Emitted once, by the last query to end. That can be before anyone listens, which is why
    // done() exists.
    void finished();
};

// Awaits one query and files its outcome in the cycle. The task and the shared pointer are taken
// by value, so both live in the coroutine's frame and a query that ends after the caller has given
// up still has a cycle to write to.
QCoro::Task<void> collect(QCoro::Task<QList<Movie>> query, std::shared_ptr<FetchCycle> cycle, int slot)
{
    try {
        cycle->results[slot] = co_await query;
    } catch (const std::exception& e) {
        if (!cycle->firstFailure)
            cycle->firstFailure = errorText(e);
    }
    // Outside the try block, so a failed query is counted too; otherwise one failure would leave
    // the waiting fetch to run into its time limit.
    if (++cycle->finishedCount == 3)
        emit cycle->finished();
}

// The product's mark: the round app icon and "VELDO" with a raised "+".
class HomeLogo : public QWidget {
public:
    explicit HomeLogo(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("homeLogo"));
        setAccessibleName(QStringLiteral("VELDO+"));
        m_font = Theme::font(18, QFont::Bold);
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        m_plusFont = Theme::font(12, QFont::Bold);
        const QFontMetricsF fm(m_font);
        // 28 for the icon, 8 for the gap, the width of the word, and 12 to spare on the right for
        // the raised "+".
        setFixedSize(int(28 + 8 + fm.horizontalAdvance(QStringLiteral("VELDO")) + 12), 40);
        // The loader reports every image it finishes, so other sources are ignored.
        connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
            if (source == kIcon)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(0, (height() - 28) / 2.0, 28, 28);
        // Asked for again at each paint. While the image is still loading nothing is drawn in its
        // place; the loader's signal then brings a repaint.
        const ImageLoader::Result image =
            ImageLoader::instance()->request(kIcon, QSize(28, 28), ImageLoader::Fit::Cover, 14, devicePixelRatioF());
        if (image.state == ImageLoader::State::Ready)
            p.drawPixmap(icon.topLeft(), image.pixmap);
        else if (image.state == ImageLoader::State::Failed)
            Theme::drawIcon(p, QRectF(icon.center() - QPointF(10, 10), QSizeF(20, 20)),
                            QStringLiteral("movie_filter"), Theme::accent);
        const QFontMetricsF fm(m_font);
        const qreal x = icon.right() + 8;
        // Centres the line of text on the widget's height. With an ascent of 17 and a descent of 5
        // in a height of 40, the baseline is 20 + 6 = 26, and the text spans 9 to 31, around 20.
        const qreal baseline = height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0;
        p.setFont(m_font);
        p.setPen(Theme::accent);
        p.drawText(QPointF(x, baseline), QStringLiteral("VELDO"));
        // "+" raised over the top right corner of the "O"
        const qreal oLeft = x + fm.horizontalAdvance(QStringLiteral("VELD"));
        const qreal oRight = oLeft + fm.horizontalAdvance(QStringLiteral("O")) - 2; // without the trailing spacing
        const qreal oTop = baseline - fm.ascent();
        const QFontMetricsF pm(m_plusFont);
        const qreal plusW = pm.horizontalAdvance(QLatin1Char('+'));
        p.setFont(m_plusFont);
        // The "+" ends 4 pixels right of the "O" and its line starts 6 pixels above that of the
        // word. As the trailing letter spacing of 2 was taken off, it reaches about 2 pixels past
        // the measured word, inside the 12 kept free.
        p.drawText(QPointF(oRight + 4 - plusW, oTop - 6 + pm.ascent()), QStringLiteral("+"));
    }

private:
    static inline const QString kIcon = QStringLiteral("assets/icon/app_icon.png");
    QFont m_font;
    QFont m_plusFont;
};

// The catalogue's logo in the footer: nothing while it loads, "TMDB" when it cannot be had.
class CatalogueLogo : public QWidget {
public:
    explicit CatalogueLogo(QWidget* parent) : QWidget(parent), m_source(Settings::get().logoUrl)
    {
        setObjectName(QStringLiteral("catalogueLogo"));
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Connected before the first refresh(), so the end of a load which that call starts is not
        // missed.
        connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
            if (source == m_source)
                refresh();
        });
        refresh();
    }
    // "image", "text" or "" (still loading)
    QString shows() const { return m_shows; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_shows == QLatin1String("image")) {
            // Centres the logo vertically: one 14 high starts 1 pixel down in the 16 of the
            // widget.
            p.drawPixmap(QPointF(0, (height() - m_pixmap.deviceIndependentSize().height()) / 2.0), m_pixmap);
        } else if (m_shows == QLatin1String("text")) {
            p.setFont(Theme::font(12, QFont::Bold));
            p.setPen(QColor(0x81, 0xD4, 0xFA));
            p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TMDB"));
        }
    }

private:
    // Asks the loader for the logo's present state and sets text, width and property to match. It
    // runs once at construction and again when the loader finishes this source, so it must cope
    // with all three states.
    void refresh()
    {
        const ImageLoader::Result r = ImageLoader::instance()->request(m_source, QSize(400, 14),
                                                                       ImageLoader::Fit::Contain, 0, devicePixelRatioF());
        const QString before = m_shows;
        if (r.state == ImageLoader::State::Ready) {
            m_shows = QStringLiteral("image");
            m_pixmap = r.pixmap;
            // The logical width can be a fraction on scaled displays; rounding up keeps the last
            // column of the logo, so 32.5 becomes 33.
            setFixedWidth(qMax(1, int(std::ceil(m_pixmap.deviceIndependentSize().width()))));
        } else if (r.state == ImageLoader::State::Failed) {
            m_shows = QStringLiteral("text");
            setFixedWidth(int(std::ceil(QFontMetricsF(Theme::font(12, QFont::Bold)).horizontalAdvance(
                              QStringLiteral("TMDB")))) + 1);
        } else {
            m_shows.clear();
            // No width while loading, so the footer's centred line holds only its words.
            setFixedWidth(0);
        }
        // The state is also a property, because this class is local to the file and cannot be
        // named elsewhere.
        setProperty("shows", m_shows);
        update();
    }
    QString m_source;
    QString m_shows;
    QPixmap m_pixmap;
};

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    // WindowText is the palette role a QLabel draws its plain text with.
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QColor white(qreal alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

// The waiting page of a band. It is as high as the content that replaces it, so the page does not
// jump when a list arrives.
QWidget* spinnerBand(int height, QWidget* parent)
{
    auto* band = new QWidget(parent);
    band->setFixedHeight(height);
    auto* l = new QVBoxLayout(band);
    l->addWidget(new Spinner(band), 0, Qt::AlignCenter);
    return band;
}
} // namespace

// The order matters: the _build methods set the carousel, bands and rows that _redraw uses, and
// _redraw shows the spinners before the first read from disk begins.
HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent), _service(std::make_unique<TMDBService>())
{
    setObjectName(QStringLiteral("homeScreen"));
    // Qt no longer clears the background for this widget, so paintEvent must fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("homeScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content all leave their background unfilled, so that
    // the colour painted by this screen shows through.
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->verticalScrollBar()->setSingleStep(40);

    auto* content = new QWidget(_scroll);
    content->setObjectName(QStringLiteral("homeContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps the top of the content clear of the header, which lies over the scroll area and not in
    // this column.
    column->addSpacing(kHeaderHeight);
    column->addWidget(_buildHero());
    column->addWidget(_buildBrandRow());
    column->addWidget(_buildSection(QStringLiteral("Trending Now"), _trendingSection, QStringLiteral("trending")));
    column->addWidget(_buildSection(QStringLiteral("Popular Movies"), _popularSection, QStringLiteral("popular")));
    column->addSpacing(30);
    column->addWidget(_buildFooter());
    column->addSpacing(50);
    column->addStretch(1);
    _scroll->setWidget(content);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HomeScreen::_onPageScrolled);

    _header = _buildHeader();
    // Header and scroll area are siblings; the header has to stay on top to be seen and clicked.
    _header->raise();

    _redraw();
    _loadInitialData();
}

HomeScreen::~HomeScreen() = default;

// The header is a child of the screen, not of the scrolled content, so _onPageScrolled can move it
// by itself.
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

    auto* search = new QToolButton(header);
    search->setObjectName(QStringLiteral("searchButton"));
    auto* person = new QToolButton(header);
    person->setObjectName(QStringLiteral("personButton"));
    const QString style = QStringLiteral(
        "QToolButton { border: none; border-radius: 20px; background: transparent; }"
        "QToolButton:hover { background: rgba(255,255,255,20); }"
        "QToolButton:pressed { background: rgba(255,255,255,40); }"
        "QToolButton::menu-indicator { image: none; width: 0; }");
    // Sets up both buttons alike; the order of the tuples is their order in the row.
    for (auto [button, icon, tip] : {std::tuple{search, QStringLiteral("search"), tr("Search")},
                                     std::tuple{person, QStringLiteral("person"), tr("Menu")}}) {
        button->setIcon(Theme::icon(icon, Qt::white, 24));
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(40, 40);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setStyleSheet(style);
        row->addWidget(button);
    }
    connect(search, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new SearchScreen);
    });

    _personMenu = new QMenu(person);
    _personMenu->setObjectName(QStringLiteral("personMenu"));
    QAction* about = _personMenu->addAction(Theme::icon(QStringLiteral("info"), Theme::accent, 20),
                                            QStringLiteral("About"));
    // The handler below recognises the entry by this tag, not by its visible text.
    about->setData(QStringLiteral("about"));
    connect(_personMenu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().toString() == QLatin1String("about"))
            MainScreen::showAboutDialog(this);
    });
    // Opens the menu below the button with their right edges in line: for a button 40 wide and a
    // menu 140 wide, x is -100 from the button's left edge.
    connect(person, &QToolButton::clicked, this, [this, person] {
        _personMenu->popup(person->mapToGlobal(QPoint(person->width() - _personMenu->sizeHint().width(),
                                                       person->height())));
    });
    return header;
}

// Page 0 of the stack is the spinner and page 1 the carousel. _redraw and heroSpinning rely on
// these numbers, so the order of the two addWidget calls must stay.
QWidget* HomeScreen::_buildHero()
{
    _heroBand = new QStackedWidget;
    _heroBand->setObjectName(QStringLiteral("heroBand"));
    _heroBand->setFixedHeight(HeroCarousel::kHeight);
    _heroBand->addWidget(spinnerBand(HeroCarousel::kHeight, _heroBand));
    _carousel = new HeroCarousel(_heroBand);
    _heroBand->addWidget(_carousel);
    return _heroBand;
}

QWidget* HomeScreen::_buildBrandRow()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("brandRow"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 16, 0, 0);
    l->setSpacing(8);
    QLabel* heading = makeLabel(QStringLiteral("Browse by Brand"), Theme::font(20, QFont::Bold), Qt::white, box);
    heading->setContentsMargins(16, 0, 16, 0);
    l->addWidget(heading);
    auto* strip = new HorizontalStrip(0, QMargins(8, 0, 8, 0), box);
    strip->setFixedHeight(120);
    // One tile for each brand; a click passes the brand itself to _openBrand.
    for (const Brand& brand : Brand::all()) {
        auto* tile = new BrandTile(brand);
        connect(tile, &BrandTile::clicked, this, &HomeScreen::_openBrand);
        strip->addWidget(tile);
    }
    strip->stripLayout()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->addWidget(strip);
    return box;
}

// Builds a heading line and a band for one list, and fills in `section` for the caller, which must
// be done before _redraw runs. The category names the widgets ("trending" gives "trendingSection"
// and "trendingRow") and is also what "See All" opens.
QWidget* HomeScreen::_buildSection(const QString& heading, Section& section, const QString& category)
{
    auto* box = new QWidget;
    box->setObjectName(category + QStringLiteral("Section"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(16);
    auto* line = new QHBoxLayout;
    line->addWidget(makeLabel(heading, Theme::font(20, QFont::Bold), Qt::white, box));
    line->addStretch(1);
    auto* seeAll = new QPushButton(QStringLiteral("See All"), box);
    seeAll->setObjectName(QStringLiteral("seeAll"));
    seeAll->setCursor(Qt::PointingHandCursor);
    seeAll->setFlat(true);
    seeAll->setStyleSheet(QStringLiteral(
        "QPushButton { color: #00FF88; font-weight: bold; border: none; padding: 6px 10px; border-radius: 16px;"
        " background: transparent; }"
        "QPushButton:hover { background: rgba(0,255,136,26); }"));
    // Heading and category are captured by copy, since the references end with this call.
    // std::nullopt means the list is not limited to a provider.
    connect(seeAll, &QPushButton::clicked, this,
            [this, heading, category] { _openList(heading, category, std::nullopt); });
    line->addWidget(seeAll);
    l->addLayout(line);

    section.band = new QStackedWidget(box);
    section.band->setFixedHeight(250);
    // As in the hero band, the spinner has to be page 0 and the row page 1.
    section.band->addWidget(spinnerBand(250, section.band));
    // the row bleeds into the section's side space so its cards' glow is not cut
    section.row = new CardListView(CardListView::Mode::Row, section.band);
    section.row->setObjectName(category + QStringLiteral("Row"));
    section.band->addWidget(section.row);
    l->addWidget(section.band);
    return box;
}

QWidget* HomeScreen::_buildFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    // Lets this plain widget draw the background and top border of its style sheet.
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral(
        "#footer { background: rgba(0,0,0,77); border-top: 1px solid rgba(255,255,255,13); }"));
    auto* l = new QVBoxLayout(footer);
    l->setContentsMargins(16, 24, 16, 24);
    l->setSpacing(0);
    auto* powered = new QHBoxLayout;
    powered->setSpacing(0);
    powered->addStretch(1);
    powered->addWidget(makeLabel(QStringLiteral("Powered by "), Theme::font(12), white(0.54), footer));
    powered->addWidget(new CatalogueLogo(footer), 0, Qt::AlignVCenter);
    powered->addStretch(1);
    l->addLayout(powered);
    l->addSpacing(12);
    QLabel* owners = makeLabel(QStringLiteral("All movie brands and logos are properties of their respective owners."),
                               Theme::font(10, QFont::Normal, true), white(0.3), footer);
    owners->setAlignment(Qt::AlignCenter);
    owners->setWordWrap(true);
    l->addWidget(owners);
    l->addSpacing(8);
    // The year is read when the footer is built and stays until another home screen is made.
    QLabel* copyright =
        makeLabel(QStringLiteral("© %1 VELDO+. All rights reserved.").arg(QDate::currentDate().year()),
                  Theme::font(10), white(0.3), footer);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setAlignment(Qt::AlignCenter);
    l->addWidget(copyright);
    return footer;
}

// True until _highRated holds a list. After a failed fetch that list is empty but present, so the
// spinner is gone then as well.
bool HomeScreen::heroSpinning() const
{
    return _heroBand->currentIndex() == 0;
}

bool HomeScreen::trendingSpinning() const
{
    return _trendingSection.band->currentIndex() == 0;
}

bool HomeScreen::popularSpinning() const
{
    return _popularSection.band->currentIndex() == 0;
}

// Brings each band in line with its list. A missing list shows the spinner, while an empty one
// counts as loaded and shows an empty band. The carousel takes at most ten movies: mid(0, 10)
// gives the first 10 of 25, and all of 4.
void HomeScreen::_redraw()
{
    if (_highRated) {
        // each redraw gives the carousel its list again: it starts over on its first page
        _carousel->setMovies(_highRated->mid(0, 10));
        _heroBand->setCurrentIndex(1);
    } else {
        _heroBand->setCurrentIndex(0);
    }
    // The pairs hold pointers, so the loop works on the members and copies no list. In **list the
    // first star reaches the optional, the second its movies.
    for (auto [section, list] : {std::pair{&_trendingSection, &_trending}, std::pair{&_popularSection, &_popular}}) {
        if (*list) {
            section->row->setMovies(**list);
            section->band->setCurrentIndex(1);
        } else {
            section->band->setCurrentIndex(0);
        }
    }
}

// Reads the three cached lists, shows what there is, and then starts the fetch. Retry comes here
// too: the empty list left by a failure is replaced by what the disk holds, and where that is
// nothing the spinner returns until the fetch ends.
QCoro::Task<void> HomeScreen::_loadInitialData()
{
    // The screen can be deleted while a read is awaited. The pointer then becomes null, and no
    // member may be touched after a co_await before it has been tested.
    QPointer<HomeScreen> self(this);
    // (every co_await takes a named task: GCC 12 destroys temporaries of a co_await
    // expression twice)
    QCoro::Task<std::optional<QList<Movie>>> reading = _service->getFromDisk(QStringLiteral("high_rated_cache"));
    std::optional<QList<Movie>> highRated = co_await reading;
    if (!self)
        co_return;
    reading = _service->getFromDisk(QStringLiteral("trending_cache"));
    std::optional<QList<Movie>> trending = co_await reading;
    if (!self)
        co_return;
    reading = _service->getFromDisk(QStringLiteral("popular_movies_cache"));
    std::optional<QList<Movie>> popular = co_await reading;
    if (!self)
        co_return;
    // Stored only after the last read, so the three lists change together and one redraw is
    // enough.
    _highRated = std::move(highRated);
    _trending = std::move(trending);
    _popular = std::move(popular);
    _redraw();
    if (_highRated || _trending || _popular) {
        // The carousel is on show only when there is a high rated list; otherwise it would get no
        // paint event, and the screen itself is watched.
        QWidget* painted = _highRated ? static_cast<QWidget*>(_carousel) : this;
        traceAfterNextPaint(painted, QStringLiteral("cached-lists-painted"));
        // Asks for the paint that traceAfterNextPaint leaves to its caller.
        painted->update();
    }
    // Runs whether or not the caches held anything. The task is not awaited, so this coroutine
    // ends while the fetch goes on.
    _fetchFreshData();
}

// Checks the connection, runs the three queries side by side and waits for them up to
// kFetchLimitMs. The lists on screen are replaced only when all three succeeded in time; any other
// outcome goes to _handleFetchError, which accepts a screen that is already gone.
QCoro::Task<void> HomeScreen::_fetchFreshData()
{
    QPointer<HomeScreen> self(this);
    try {
        QCoro::Task<bool> probe = _service->hasInternet();
        const bool online = co_await probe;
        if (!online) {
            _handleFetchError(self, kNoInternet);
            co_return;
        }
        if (!self)
            co_return;
        // Shared with the three collectors, so a query that ends after the time limit writes into
        // a cycle that still exists, and its result goes no further.
        auto cycle = std::make_shared<FetchCycle>();
        // None of the three is awaited here: each runs to its first wait and returns, so the
        // queries overlap.
        collect(_service->getHighRated(), cycle, 0);
        collect(_service->getTrending(), cycle, 1);
        collect(_service->getPopularMovies(), cycle, 2);
        // If all queries have ended already, the signal is past and waiting for it would last the
        // whole limit.
        bool inTime = cycle->done();
        if (!inTime) {
            auto arrival = qCoro(cycle.get(), &FetchCycle::finished, std::chrono::milliseconds(kFetchLimitMs));
            const auto arrived = co_await arrival;
            // The wait gives an empty optional when the limit passes before the signal.
            inTime = arrived.has_value();
        }
        if (!inTime) {
            _handleFetchError(self, TimeoutError(kFetchLimitMs).text());
            co_return;
        }
        // One failure discards the other two results, so fresh lists are not mixed with cached
        // ones.
        if (cycle->firstFailure) {
            _handleFetchError(self, *cycle->firstFailure);
            co_return;
        }
        if (!self)
            co_return;
        // With no failure recorded and all three queries ended, each slot holds a list.
        _highRated = cycle->results[0];
        _trending = cycle->results[1];
        _popular = cycle->results[2];
        _redraw();
    } catch (const std::exception& e) {
        _handleFetchError(self, errorText(e));
    }
}

// Works through `self` alone, because the screen may have gone during the wait; the failure is
// logged even then. A notice appears only when there is no high rated list to show, so with a
// cached one on screen a failed refresh stays quiet.
void HomeScreen::_handleFetchError(QPointer<HomeScreen> self, const QString& text)
{
    logLine(QStringLiteral("Error fetching fresh data: ") + text);
    if (!self || self->_highRated)
        return;
    // An empty list instead of none: _redraw then takes the hero's spinner away.
    self->_highRated = QList<Movie>();
    self->_redraw();
    HomeScreen* screen = self.data();
    Notice::show(screen, QStringLiteral("Failed to load content: ") + text,
                 Notice::Action{QStringLiteral("Retry"), [self] {
                                    // The notice may still be there when the screen is gone, so
                                    // the button tests the pointer again.
                                    if (self)
                                        self->_loadInitialData();
                                }},
                 0);
}

// Two brands open the "brand_all" category and say "Movies & Series" in the title; the others open
// "popular", limited to the brand's provider.
void HomeScreen::_openBrand(const Brand& brand)
{
    if (brand.providerId == Brand::vivaMaxId || brand.providerId == Brand::koreanOriginalsId)
        _openList(brand.name + QStringLiteral(" Movies & Series"), QStringLiteral("brand_all"), brand.providerId);
    else
        _openList(brand.name + QStringLiteral(" Movies"), QStringLiteral("popular"), brand.providerId);
}

// The shared way to a full list, for brands and "See All". Outside a navigator it does nothing.
void HomeScreen::_openList(const QString& title, const QString& category, std::optional<qint64> providerId)
{
    if (Navigator* nav = Navigator::of(this))
        nav->push(new MoviesScreen(title, category, providerId));
}

void HomeScreen::_onPageScrolled(int value)
{
    // the header floats: it leaves with the content and comes back on any scroll up
    const int delta = value - _lastScroll;
    // Stored after the difference is taken, ready for the next change.
    _lastScroll = value;
    // Moves the header against the scroll, between fully hidden and fully shown. From offset 0,
    // scrolling from 100 to 130 gives -30, and going back to 120 gives -20: the header returns at
    // once, not only at the top of the page.
    _headerOffset = qBound(-kHeaderHeight, _headerOffset - delta, 0);
    // At the top the header is fully shown, whatever the offset had come to.
    if (value <= 0)
        _headerOffset = 0;
    _header->move(0, _headerOffset);
}

// No layout manages these two children, so they are placed by hand. The header keeps its offset,
// so resizing does not bring a hidden header back.
void HomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
    _header->setGeometry(0, _headerOffset, width(), kHeaderHeight);
}

// Covers the whole widget, as WA_OpaquePaintEvent demands, and is the background seen behind the
// unfilled scroll area.
void HomeScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
}

#include "home_screen.moc"
