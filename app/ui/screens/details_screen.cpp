/*
 * Builds the page of one film or series and starts its player: a header laid over a scrolling
 * column of title, watch button, season and episode boxes, overview, cast and similar titles. The
 * constructor puts up the whole layout first and then starts the requests, whose answers land in
 * optional members; an unset member means still loading, an empty one means nothing found. Changes
 * of selection, fetching state, servers or series details go through _redraw, while the two strips
 * are rebuilt by their own methods. Playing turns the chosen server, season and episode into an
 * address and hands it to _openPlayer. The coroutines check that the page still exists and is not
 * closed before they touch it after a wait.
 */
#include "screens/details_screen.h"

#include "base/error.h"
#include "models/streaming_server.h"
#include "platform/image_loader.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "screens/player_module.h"
#include "services/tmdb_service.h"
#include "services/watch_lists.h"
#include "widgets/backdrop_header.h"
#include "widgets/cast_card.h"
#include "widgets/horizontal_strip.h"
#include "widgets/movie_card.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"
#include "widgets/watch_button.h"
#include "widgets/wheel_to_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QCoreApplication>

#include <utility>

namespace {

// The full height is used twice, for the header and for the gap at the top of the scrolled column,
// so the two must stay equal.
constexpr int kHeaderHeight = BackdropHeader::fullHeight;
constexpr int kCollapsedHeight = BackdropHeader::collapsedHeight;
constexpr int kCastStripHeight = CastCard::cardHeight;
constexpr int kSimilarStripHeight = 250;

// Holds the one opener shared by all pages. While it is empty, _openPlayer goes to the player
// library. As a static inside the function it is made on first use, whatever the order in which
// other globals are set up.
DetailsScreen::PlayerOpener& playerOpener()
{
    static DetailsScreen::PlayerOpener opener;
    return opener;
}

// A centred grey text for an empty strip.
QLabel* emptyText(const QString& text, QWidget* parent)
{
    QLabel* label = textLabel(text, Theme::font(14), Theme::grey, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Empties a row so that it can be filled again. takeAt hands over the layout item, which is
// deleted here, but deleting an item does not delete its widget, so the widget is dealt with
// separately; a stretch has no widget and gives null. The widgets go by deleteLater because a
// rebuild may run while one of them is still handling an event.
void clearRow(QHBoxLayout* row)
{
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// The built-in server list of the deployment (used whenever the remote list is empty).
QList<QVariantMap> builtInServers()
{
    // Each record gets the keys name, movie and tv, so that a built-in server can take the place
    // of a remote one in m_servers.
    QList<QVariantMap> servers;
    for (const FallbackServer& s : Settings::get().fallbackServers)
        servers.append(
            {{QStringLiteral("name"), s.name}, {QStringLiteral("movie"), s.movie}, {QStringLiteral("tv"), s.tv}});
    return servers;
}

} // namespace

// The order matters here. The widgets that _redraw and the strip builders use (m_watchButton,
// m_selectorsBox, m_castRow, m_similarRow) are made before any request starts, because a coroutine
// runs at once up to its first real wait and could reach them within this constructor.
DetailsScreen::DetailsScreen(const Movie& movie, QWidget* parent)
    : Page(QStringLiteral("detailsScreen"), Bar::None, parent), m_movie(movie),
      m_service(std::make_unique<TMDBService>())
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailsScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus); // the keyboard moves between the page's controls
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    // The header is a child of the page and not of this column, so empty space of its full height
    // keeps the title from starting underneath it.
    column->addSpacing(kHeaderHeight);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(16);
    body->addWidget(_buildTitleAndRating());
    body->addWidget(_buildWatchButton());
    m_selectorsBox = new QVBoxLayout;
    m_selectorsBox->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_selectorsBox);
    body->addWidget(_buildOverview());
    column->addLayout(body);

    column->addSpacing(8);
    column->addWidget(_buildSectionTitle(QStringLiteral("Top Cast")));
    auto* cast = new HorizontalStrip(12, QMargins(20, 0, 20, 0), content);
    cast->setObjectName(QStringLiteral("castStrip"));
    cast->setFixedHeight(kCastStripHeight);
    m_castRow = cast->stripLayout();
    column->addWidget(cast);
    column->addWidget(_buildSectionTitle(QStringLiteral("Similar Content")));
    auto* similar = new HorizontalStrip(12, QMargins(20, 0, 20, 0), content);
    similar->setObjectName(QStringLiteral("similarStrip"));
    similar->setFixedHeight(kSimilarStripHeight);
    m_similarRow = similar->stripLayout();
    column->addWidget(similar);
    column->addStretch(1);
    m_scroll->setWidget(content);

    m_header = _buildAppBar();
    // The header is outside the scroll area and does not move with it; each change of the scroll
    // position has to resize it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _placeHeader(); });

    // start-up: the server list, then the catalogue requests side by side (none awaited)
    const QList<QVariantMap> builtIn = builtInServers();
    // A name is chosen before the remote list arrives. _loadServers keeps it when the remote list
    // has a server of that name, and so the built-in first choice carries over.
    m_selectedServer = builtIn.isEmpty() ? QString() : StreamingServer::name(builtIn.first());
    _loadServers();
    if (!m_movie.webUrl) {
        _loadCast();
        _loadSimilar();
        if (m_movie.isTV)
            _loadTVDetails();
    } else {
        // a title with a page of its own: no catalogue request, both strips empty at once
        m_cast = QList<QJsonObject>();
        m_similar = QList<Movie>();
    }
    // Draws what is known by now: a spinner for a strip whose answer is still to come, or the
    // empty text for a title with a page of its own.
    _buildCastList();
    _buildSimilarList();
    _redraw();
}

DetailsScreen::~DetailsScreen() = default;

// The page is made only when a navigator is found, so nothing is left without an owner.
void DetailsScreen::open(QWidget* from, const Movie& movie)
{
    if (Navigator* nav = Navigator::of(from))
        nav->push(new DetailsScreen(movie));
}

// Opens the page with an episode already chosen, for example season 2, episode 5. The choice is
// taken only for a series and only when both numbers are at least 1; otherwise the page opens with
// its own defaults. The numbers are not checked against the series, whose details usually arrive
// later.
void DetailsScreen::open(QWidget* from, const Movie& movie, int season, int episode)
{
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return;
    auto* details = new DetailsScreen(movie);
    if (movie.isTV && season >= 1 && episode >= 1) {
        details->m_selectedSeason = season;
        details->m_selectedEpisode = episode;
        // Brings the boxes up to date in case the details are already there; otherwise the _redraw
        // after their arrival picks up these two values.
        details->_redraw();
    }
    nav->push(details);
}

// Replaces the opener for every page, those already open included, since it is read at each
// opening. An empty one brings back the player library.
void DetailsScreen::setPlayerOpener(PlayerOpener opener)
{
    playerOpener() = std::move(opener);
}

// Takes what stands before the first dash: "2019-05-04" gives "2019". Text without a dash comes
// back whole, so "2019" stays "2019" and an empty date stays empty.
QString DetailsScreen::yearOf(const QString& releaseDate)
{
    const qsizetype dash = releaseDate.indexOf(QLatin1Char('-'));
    return dash < 0 ? releaseDate : releaseDate.left(dash);
}

// The scroll area and the header are in no layout of the page, so both are placed by hand at every
// change of size.
void DetailsScreen::resizeEvent(QResizeEvent* event)
{
    Page::resizeEvent(event);
    m_scroll->setGeometry(rect());
    _placeHeader();
}

// Shrinks the header by one pixel for each pixel scrolled, from kHeaderHeight at offset 0 down to
// kCollapsedHeight, where it stays. Its width leaves out a visible vertical scroll bar, which
// would otherwise be covered, as the header is raised above the scroll area.
void DetailsScreen::_placeHeader()
{
    const int offset = m_scroll->verticalScrollBar()->value();
    m_header->setGeometry(
        0, 0, width() - (m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0),
        std::max(kCollapsedHeight, kHeaderHeight - offset));
    m_header->raise();
    m_header->update();
}

// Needs m_scroll, whose scroll bar is given to the header as its wheel target; the scroll area is
// therefore built first.
BackdropHeader* DetailsScreen::_buildAppBar()
{
    auto* header = new BackdropHeader(m_movie, this);
    header->setObjectName(QStringLiteral("detailsHeader"));
    header->setWheelTarget(m_scroll->verticalScrollBar());
    connect(header->backButton(), &QToolButton::clicked, this, [this] {
        // Pops only while this page is on top; a click that comes when another page is above it,
        // or when it has left the navigator, must not take away a different page.
        if (Navigator* nav = Navigator::of(this); nav && nav->top() == this)
            nav->pop();
    });
    return header;
}

QWidget* DetailsScreen::_buildTitleAndRating()
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    QLabel* title = textLabel(m_movie.title, Theme::font(28, QFont::Bold), Qt::white, box);
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setWordWrap(true);
    l->addWidget(title);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* star = new QLabel(box);
    star->setPixmap(Theme::icon(QStringLiteral("star"), Theme::amber, 20).pixmap(20, 20));
    row->addWidget(star);
    QLabel* rating = textLabel(QString::number(m_movie.voteAverage, 'f', 1), Theme::font(15, QFont::Bold), Qt::white,
                               box);
    rating->setObjectName(QStringLiteral("detailsRating"));
    row->addWidget(rating);
    QLabel* year = textLabel(yearOf(m_movie.releaseDate), Theme::font(15), Theme::grey, box);
    year->setObjectName(QStringLiteral("detailsYear"));
    row->addSpacing(8);
    row->addWidget(year);
    row->addSpacing(8);
    QLabel* kind = textLabel(m_movie.isTV ? QStringLiteral("TV SERIES") : QStringLiteral("MOVIE"),
                             Theme::font(11, QFont::Bold), Theme::accent, box);
    kind->setObjectName(QStringLiteral("detailsKind"));
    kind->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 4px; padding: 2px 6px; }")
                            .arg(Theme::css(Theme::accent)));
    row->addWidget(kind);
    row->addStretch(1);

    // "My List": a heart, filled while the title is in the list
    m_myListButton = new QToolButton(box);
    m_myListButton->setObjectName(QStringLiteral("myListButton"));
    m_myListButton->setCheckable(true);
    m_myListButton->setFixedSize(40, 40);
    m_myListButton->setIconSize(QSize(26, 26));
    m_myListButton->setCursor(Qt::PointingHandCursor);
    m_myListButton->setFocusPolicy(Qt::StrongFocus);
    m_myListButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: %1; }"
                       "QToolButton:hover { background: %2; }")
            .arg(Theme::css(Theme::withAlpha(Qt::white, 0.08)), Theme::css(Theme::withAlpha(Qt::white, 0.16)))
        + Theme::focusRule(QStringLiteral("QToolButton"), 20));
    // Uses clicked and not toggled: clicked comes from the user's action alone, so the setChecked
    // in _showMyListState does not write back to the list. A checkable button has changed its
    // state before clicked is sent, so isChecked() is already the wanted state. If setInMyList
    // reports a dropped title, the notice is made from it.
    connect(m_myListButton, &QToolButton::clicked, this, [this] {
        std::optional<Movie> dropped;
        WatchLists::instance()->setInMyList(m_movie, m_myListButton->isChecked(), &dropped);
        if (dropped)
            Notice::show(this, WatchLists::myListFullText(*dropped));
    });
    // The heart follows the list itself, so a change made elsewhere in the app shows here too.
    connect(WatchLists::instance(), &WatchLists::myListChanged, this, &DetailsScreen::_showMyListState);
    row->addWidget(m_myListButton);
    _showMyListState();
    l->addLayout(row);
    return box;
}

QWidget* DetailsScreen::_buildWatchButton()
{
    auto* button = new WatchButton(this);
    m_watchButton = button;
    connect(button, &QPushButton::clicked, this, [this] { watch(); });
    return button;
}

// Ignores a press while the address of a title's own page is still being resolved, which would
// otherwise open a second player. The returned task is not kept; the coroutine runs on without it.
void DetailsScreen::watch()
{
    if (m_isFetching)
        return;
    _playContent();
}

// Wraps a box and its caption in a holder, which becomes the owner of the box. The box must come
// without another owner and must not be null.
QWidget* DetailsScreen::_buildStyledDropdown(const QString& caption, QComboBox* box)
{
    auto* holder = new QWidget;
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(textLabel(caption, Theme::font(12), Theme::grey, holder));
    box->setParent(holder);
    box->setFocusPolicy(Qt::StrongFocus);
    // The filter has the box as its parent and is deleted with it.
    box->installEventFilter(new WheelToPage(box));
    box->setMinimumHeight(44);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: white; border: 1px solid %2; border-radius: 10px;"
                       " padding: 6px 12px; font-size: 14px; }"
                       "QComboBox:focus { border-color: %3; }"
                       "QComboBox QAbstractItemView { background: %1; color: white; selection-background-color: %4; }")
            .arg(Theme::css(Theme::menuBackground), Theme::css(Theme::withAlpha(Qt::white, 0.12)),
                 Theme::css(Theme::accent), Theme::css(Theme::withAlpha(Theme::accent, 0.35))));
    l->addWidget(box);
    return holder;
}

// Reads the seasons afresh from the stored answer, in the order they came. A record without a
// number reads as 0 and is left out along with the specials; a missing episode count becomes 0.
// Numbers 0, 1 and 2 give seasons 1 and 2. Empty until the details arrive.
QList<DetailsScreen::Season> DetailsScreen::_keptSeasons() const
{
    QList<Season> kept;
    if (!m_tvDetails)
        return kept;
    for (const QJsonValue& value : m_tvDetails->value(QLatin1String("seasons")).toArray()) {
        const QJsonObject season = value.toObject();
        const int number = season.value(QLatin1String("season_number")).toInt();
        if (number > 0) // the specials (season 0) are never offered
            kept.append({number, season.value(QLatin1String("episode_count")).toInt(0)});
    }
    return kept;
}

QList<int> DetailsScreen::offeredSeasons() const
{
    QList<int> numbers;
    for (const Season& s : _keptSeasons())
        numbers << s.number;
    return numbers;
}

// Gives the episodes of the selected season, or those of the first offered season when the
// selected one is not offered. With season 1 of 10 episodes and season 2 of 8, selecting 2 gives 8
// and selecting 5 gives 10; without seasons it is 0.
int DetailsScreen::offeredEpisodeCount() const
{
    const QList<Season> kept = _keptSeasons();
    if (kept.isEmpty())
        return 0;
    for (const Season& s : kept) {
        if (s.number == m_selectedSeason)
            return s.episodeCount;
    }
    return kept.first().episodeCount;
}

// Goes back to episode 1, since the new season may have fewer episodes than the number chosen
// before.
void DetailsScreen::selectSeason(int season)
{
    m_selectedSeason = season;
    m_selectedEpisode = 1;
    _redraw();
}

void DetailsScreen::selectEpisode(int episode)
{
    m_selectedEpisode = episode;
    _redraw();
}

QWidget* DetailsScreen::_buildTVSelectors()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("tvSelectors"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);

    auto* seasons = new QComboBox;
    seasons->setObjectName(QStringLiteral("seasonDropdown"));
    auto* episodes = new QComboBox;
    episodes->setObjectName(QStringLiteral("episodeDropdown"));
    m_seasonBox = seasons;
    m_episodeBox = episodes;
    // Fills both boxes through m_seasonBox and m_episodeBox, which must therefore be set by now.
    _updateTVSelectors();

    // the boxes stay while the page lives; a choice only changes their items
    connect(seasons, &QComboBox::activated, this,
            [this, seasons](int index) { selectSeason(seasons->itemData(index).toInt()); });
    connect(episodes, &QComboBox::activated, this,
            [this, episodes](int index) { selectEpisode(episodes->itemData(index).toInt()); });
    l->addWidget(_buildStyledDropdown(QStringLiteral("Season"), seasons), 1);
    l->addWidget(_buildStyledDropdown(QStringLiteral("Episode"), episodes), 1);
    return row;
}

namespace {
// Makes `box` offer `items` (text, number) with `current` chosen, in place: the items it
// already has that stay are kept, so its keyboard focus and an open list are left as
// they are. No signal of the box is sent.
void offer(QComboBox* box, const QList<std::pair<QString, int>>& items, int current)
{
    // Adding or removing items changes the current index; the blocker keeps the box from reporting
    // these steps as changes.
    const QSignalBlocker quiet(box);
    // Counts how many leading items already match in both text and number. Going from 10 episodes
    // to 8 gives 8: the last two are removed and none is added. Going from 8 to 10 also gives 8,
    // and only episodes 9 and 10 are added.
    qsizetype same = 0;
    while (same < items.size() && same < box->count() && box->itemText(int(same)) == items[same].first
           && box->itemData(int(same)).toInt() == items[same].second)
        ++same;
    // Removing from the end leaves the positions of the matching items as they are.
    while (box->count() > same)
        box->removeItem(box->count() - 1);
    for (qsizetype i = same; i < items.size(); ++i)
        box->addItem(items[i].first, items[i].second);
    // Looked up by number and not by position. A number that is not offered gives -1, which leaves
    // the box with nothing chosen.
    const int index = box->findData(current);
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}
} // namespace

// The season box comes from the details and the episode box from the selected season, so one call
// brings both in line after either choice. Both boxes must exist; _redraw calls this only while
// m_selectors is set.
void DetailsScreen::_updateTVSelectors()
{
    QList<std::pair<QString, int>> seasons;
    for (int number : offeredSeasons())
        seasons.append({QStringLiteral("Season %1").arg(number), number});
    offer(m_seasonBox, seasons, m_selectedSeason);
    QList<std::pair<QString, int>> episodes;
    for (int e = 1; e <= offeredEpisodeCount(); ++e)
        episodes.append({QStringLiteral("Episode %1").arg(e), e});
    offer(m_episodeBox, episodes, m_selectedEpisode);
}

QWidget* DetailsScreen::_buildOverview()
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(8);
    l->addWidget(textLabel(QStringLiteral("Overview"), Theme::font(20, QFont::Bold), Qt::white, box));
    QLabel* text = textLabel(m_movie.overview, Theme::font(14), Theme::withAlpha(Qt::white, 0.75), box);
    text->setObjectName(QStringLiteral("detailsOverview"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(text);
    return box;
}

QWidget* DetailsScreen::_buildSectionTitle(const QString& text)
{
    QLabel* title = textLabel(text, Theme::font(20, QFont::Bold), Qt::white);
    title->setContentsMargins(20, 16, 20, 10);
    return title;
}

// Takes the state from WatchLists and not from the button, so the button ends up right even when
// the list did not take the change that a click asked for.
void DetailsScreen::_showMyListState()
{
    const bool in = WatchLists::instance()->inMyList(m_movie);
    m_myListButton->setChecked(in);
    m_myListButton->setIcon(Theme::icon(in ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                                        in ? Theme::accent : QColor(Qt::white), 26));
    const QString name = in ? QStringLiteral("Remove from My List") : QStringLiteral("Add to My List");
    m_myListButton->setToolTip(name);
    m_myListButton->setAccessibleName(name);
}

// Shows one of three states: a spinner while m_cast is unset, a text when it is empty, otherwise a
// card for each person. It clears the row first and can be called again at any time.
void DetailsScreen::_buildCastList()
{
    clearRow(m_castRow);
    QWidget* strip = m_castRow->parentWidget();
    if (!m_cast) {
        m_castRow->addWidget(Spinner::page(strip), 1);
        return;
    }
    if (m_cast->isEmpty()) {
        m_castRow->addWidget(emptyText(QStringLiteral("Cast info not available"), strip), 1);
        return;
    }
    for (const QJsonObject& person : *m_cast)
        m_castRow->addWidget(new CastCard(person, strip));
    // The stretch takes up the spare width, so a few cards stay together at the start of the
    // strip.
    m_castRow->addStretch(1);
}

// Works as _buildCastList does, with m_similar. Picking a card pushes a new details page on top of
// this one, so going back returns here.
void DetailsScreen::_buildSimilarList()
{
    clearRow(m_similarRow);
    QWidget* strip = m_similarRow->parentWidget();
    if (!m_similar) {
        m_similarRow->addWidget(Spinner::page(strip), 1);
        return;
    }
    if (m_similar->isEmpty()) {
        m_similarRow->addWidget(emptyText(QStringLiteral("No similar content found"), strip), 1);
        return;
    }
    for (const Movie& title : *m_similar) {
        auto* card = new MovieCard(title, std::nullopt, strip);
        connect(card, &MovieCard::activated, this, [this](const Movie& picked) { open(this, picked); });
        m_similarRow->addWidget(card, 0, Qt::AlignTop);
    }
    m_similarRow->addStretch(1);
}

// Brings the watch button and the selectors in line with the members; call it after changing any
// of them. The selectors are built at most once for as long as the choice is offered, and are
// removed when it no longer is.
void DetailsScreen::_redraw()
{
    m_watchButton->setFetching(m_isFetching);
    // the season and episode choice: a series whose details arrived, without a page of its
    // own; once built, its boxes are only brought up to date
    const bool choice = m_movie.isTV && m_tvDetails && !m_movie.webUrl && !offeredSeasons().isEmpty();
    if (choice && m_selectors) {
        _updateTVSelectors();
    } else if (choice) {
        m_selectors = _buildTVSelectors();
        m_selectorsBox->addWidget(m_selectors);
    } else if (m_selectors) {
        // Hidden at once, because deleteLater waits for the event loop. The boxes are children of
        // this widget, so their pointers are cleared together with it.
        m_selectors->hide();
        m_selectors->deleteLater();
        m_selectors = nullptr;
        m_seasonBox = nullptr;
        m_episodeBox = nullptr;
    }
}

// On failure m_tvDetails stays unset and the page simply offers no season choice. tvDetailsLoaded
// is sent after a failure as well, so it means that the request has ended, not that there are
// details.
QCoro::Task<void> DetailsScreen::_loadTVDetails()
{
    // Taken before the first wait: the page may be deleted while the answer is on its way, and the
    // coroutine still resumes. After a wait, members are touched only once this pointer has been
    // checked.
    QPointer<DetailsScreen> self(this);
    try {
        QCoro::Task<QJsonObject> details = m_service->getTVDetails(m_movie.id);
        QJsonObject answer = co_await details;
        if (!self || self->_isClosed())
            co_return;
        m_tvDetails = std::move(answer);
        _redraw();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading TV details: ") + errorText(e));
    }
    if (self && !self->_isClosed())
        emit tvDetailsLoaded();
}

// A failed request ends like an empty answer, so the spinner is always replaced while the page is
// open. The answer waits in a local until the page is known to be there.
QCoro::Task<void> DetailsScreen::_loadCast()
{
    QPointer<DetailsScreen> self(this);
    QList<QJsonObject> cast;
    try {
        QCoro::Task<QList<QJsonObject>> credits = m_service->getCredits(m_movie.id, m_movie.isTV);
        cast = co_await credits;
    } catch (const std::exception&) {
        cast.clear(); // the strip says the cast is not available
    }
    if (!self || self->_isClosed())
        co_return;
    m_cast = std::move(cast);
    _buildCastList();
    emit castLoaded();
}

QCoro::Task<void> DetailsScreen::_loadSimilar()
{
    QPointer<DetailsScreen> self(this);
    QList<Movie> similar;
    try {
        QCoro::Task<QList<Movie>> titles = m_service->getSimilar(m_movie.id, m_movie.isTV);
        similar = co_await titles;
    } catch (const std::exception&) {
        similar.clear(); // the strip says nothing similar was found
    }
    if (!self || self->_isClosed())
        co_return;
    m_similar = std::move(similar);
    _buildSimilarList();
    emit similarLoaded();
}

// Fills m_servers with the remote list or, when that is empty, the built-in one; the two are never
// mixed. If the remote list holds servers A and B and the selected name is C, the selection
// becomes A; if the name is B, it stays B.
QCoro::Task<void> DetailsScreen::_loadServers()
{
    QPointer<DetailsScreen> self(this);
    QCoro::Task<QList<QVariantMap>> fetching = m_service->getStreamingServers();
    QList<QVariantMap> remote = co_await fetching;
    if (!self || self->_isClosed())
        co_return;
    if (!remote.isEmpty()) {
        // the remote list is used as it is; its first record when it lacks the selected name
        m_servers = std::move(remote);
        if (!StreamingServer::find(m_servers, m_selectedServer))
            m_selectedServer = StreamingServer::name(m_servers.first());
    } else {
        m_servers = builtInServers();
    }
    _redraw();
    emit serversLoaded();
}

// Opens the player for the given episode, or for the selected one when no numbers are given. A
// title with a page of its own waits for its address; every other title runs straight through
// without waiting. The numbers passed in do not change the selection shown in the boxes.
QCoro::Task<void> DetailsScreen::_playContent(std::optional<int> seasonArg, std::optional<int> episodeArg)
{
    QPointer<DetailsScreen> self(this);
    const int season = seasonArg.value_or(m_selectedSeason);
    const int episode = episodeArg.value_or(m_selectedEpisode);

    if (m_movie.webUrl) {
        m_isFetching = true;
        _redraw();
        QCoro::Task<std::optional<QString>> resolving = m_service->getEmbedUrl(*m_movie.webUrl);
        const std::optional<QString> embed = co_await resolving;
        if (!self)
            co_return;
        m_isFetching = false;
        // closed meanwhile (popped, its deletion still to come): no player opens
        if (_isClosed())
            co_return;
        m_isFetching = false;
        _redraw();
        PlayerArgs args;
        // When no embedded address is found, the player opens the title's own page.
        args.url = embed.value_or(*m_movie.webUrl);
        args.title = m_movie.title;
        _openPlayer(args);
        co_return;
    }

    // The pointer may lead into m_servers and is used up before the coroutine could wait, so the
    // list cannot be replaced under it. A name that is not in the list falls back to the first
    // server.
    const QVariantMap* server = StreamingServer::find(m_servers, m_selectedServer);
    if (!server && !m_servers.isEmpty())
        server = &m_servers.first();
    const QString url = server ? StreamingServer::fill(StreamingServer::addressTemplate(*server, m_movie.isTV),
                                                       m_movie.id, season, episode)
                               : QString();
    // Reached with no server in the list, or when the filled address is empty; no player opens and
    // nothing is recorded as watched.
    if (url.isEmpty())
        co_return;

    PlayerArgs args;
    args.url = url;
    args.servers = m_servers;
    args.selectedServer = m_selectedServer;
    args.tmdbId = m_movie.id;
    if (!m_movie.isTV) {
        args.title = m_movie.title;
        _openPlayer(args);
        co_return;
    }

    // counts taken once, when the player opens; the actions use these values
    int episodeCount = 0;
    int seasonCount = 0;
    // Without details both counts stay 0, so no next episode is offered.
    if (m_tvDetails) {
        bool found = false;
        for (const QJsonValue& value : m_tvDetails->value(QLatin1String("seasons")).toArray()) {
            const QJsonObject s = value.toObject();
            const int number = s.value(QLatin1String("season_number")).toInt();
            // Specials are not counted, in keeping with _keptSeasons. The episode count comes from
            // the first record with the number being played.
            if (number > 0)
                ++seasonCount;
            if (!found && number == season) {
                episodeCount = s.value(QLatin1String("episode_count")).toInt(0);
                found = true;
            }
        }
    }
    // The numbers are not padded: season 2, episode 5 ends in "S2E5".
    args.title = QStringLiteral("%1 - S%2E%3").arg(m_movie.title).arg(season).arg(episode);
    args.isTV = true;
    args.season = season;
    args.episode = episode;
    // With 10 episodes in season 1 and 3 seasons, S1E4 has a next one within the season and S1E10
    // has one in season 2. The last episode of season 3 has none. Only S1E1 has no previous one.
    args.hasNext = episode < episodeCount || season < seasonCount;
    args.hasPrevious = episode > 1 || season > 1;
    // The player may call this long after this coroutine has ended, so it keeps copies of the
    // numbers and a guarded pointer to the page.
    args.onNext = [self, season, episode, episodeCount, seasonCount] {
        if (!self || self->_isClosed())
            return;
        // Takes the player's page off before the next one is opened, so players do not pile up
        // above this page. When this page is already on top, nothing is popped.
        if (Navigator* nav = Navigator::of(self); nav && nav->top() != self)
            nav->pop();
        // From S1E4 of 10 this plays S1E5; from S1E10 with 3 seasons it plays S2E1. Each call of
        // _playContent makes new actions for the episode it opens.
        if (episode < episodeCount)
            self->_playContent(season, episode + 1);
        else if (season < seasonCount)
            self->_playContent(season + 1, 1);
    };
    args.onPrevious = [self, season, episode] {
        if (!self || self->_isClosed())
            return;
        if (Navigator* nav = Navigator::of(self); nav && nav->top() != self)
            nav->pop();
        if (episode > 1)
            self->_playContent(season, episode - 1);
        else if (season > 1)
            self->_playContent(season - 1, 1);
    };
    _openPlayer(args);
}

// A page taken off the navigator can live on until its deletion runs, so a non-null QPointer alone
// does not show that the page is still in use.
bool DetailsScreen::_isClosed() const
{
    return Navigator::isTakenOff(this);
}

// The last step for every kind of title. The title is recorded before the player is opened, so it
// is kept even if the opening then fails.
void DetailsScreen::_openPlayer(const PlayerArgs& args)
{
    // "Continue Watching" keeps the title, a series with the episode now opened
    WatchLists::instance()->recordWatched(m_movie, args.isTV ? args.season : std::nullopt,
                                          args.isTV ? args.episode : std::nullopt);
    if (playerOpener()) {
        playerOpener()(this, args);
        return;
    }
    // the web player lives in the player library, loaded on its first use
    QString error;
    // A failure without an error text is passed over in silence; the notice appears only when
    // there is something to tell.
    if (!PlayerModule::openPlayer(this, args, &error) && !error.isEmpty())
        Notice::show(this, QStringLiteral("The player could not be opened: ") + error);
}
