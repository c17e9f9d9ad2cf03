/*
 * Merges the channels of the viewer's playlists into one list and shows in a grid those that pass
 * the chosen playlist, the category or pick, and the search text. _loadChannels and _reloadSource
 * fill m_sourceChannels, _showMerged joins the lists, _takeChannels indexes the result on the
 * background pool, and _computeVisible picks what the grid gets. Positions in m_channels tie the
 * parts together: m_visible, the favourites, the recent channels, the playlist ranges and the
 * guide match hold them, so a new list means working them out again. A programme guide is matched
 * to the list in the background and adds the titles on now to the cards and the search. Coroutines
 * that touch the screen after a wait test a QPointer to it first.
 */
#include "screens/iptv_screen.h"

#include "base/error.h"
#include "guide/programme_guide.h"
#include "models/live_player_choice.h"
#include "platform/background.h"
#include "platform/image_loader.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/guide_screen.h"
#include "screens/shaka_args.h"
#include "screens/native_player_screen.h"
#include "screens/player_module.h"
#include "services/guide_service.h"
#include "services/playlist_sources.h"
#include "services/tmdb_service.h"
#include "widgets/category_row.h"
#include "widgets/channel_card.h"
#include "widgets/channel_grid_view.h"
#include "widgets/guide_now.h"
#include "widgets/horizontal_strip.h"
#include "widgets/notice.h"
#include "widgets/page_top_bar.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <vector>

#include <QCoro/QCoroFuture>

const QString IPTVScreen::offlineNotice = QStringLiteral("No internet connection detected on Desktop.");
const QString IPTVScreen::favouritesLabel = QStringLiteral("Favourites");
const QString IPTVScreen::recentLabel = QStringLiteral("Recent");
const QString IPTVScreen::allSourcesLabel = QStringLiteral("All playlists");

namespace {
// One opener shared by the whole process, built on the first call. While it is empty, _openChannel
// chooses between the native and the web player itself.
IPTVScreen::PlayerOpener& playerOpener()
{
    static IPTVScreen::PlayerOpener opener;
    return opener;
}

// A loaded list with what filtering it needs, made off the UI thread.
struct IndexedChannels {
    // The index answers with positions in exactly this list, so the two travel together and
    // replace m_channels and m_index in one go.
    QList<IPTVChannel> channels;
    ChannelIndex index;
};

// A guide matched to a list, with the titles on now for the search, made off the UI thread.
struct MatchedGuide {
    // One entry per channel of the list: the channel's number in the guide, or a negative value
    // where the guide does not know it.
    QList<int> match;
    // Has as many entries as the channel list, with an empty name where nothing is on, so a
    // position found here is also a position in m_channels. _withNowTitles compares the two sizes
    // before it trusts the titles.
    ChannelIndex nowTitles;
    qint64 until = 0; // when the first of the programmes on (or the next, where none is) ends
};

// Runs on the background pool, so it works on its arguments alone and takes the time as a
// parameter. The earliest change found over the channels becomes `until`: with now = 1000, one
// channel's programme ending at 1300 and another's next one starting at 1200, `until` is 1200, the
// first moment at which the titles go stale.
MatchedGuide matchGuide(const ProgrammeGuide& guide, const QList<IPTVChannel>& channels, QList<int> match, qint64 now)
{
    MatchedGuide out;
    // A match handed in is reused when its length fits the list, which spares the matching when
    // only the titles have aged. An empty one, passed after the list or the guide changed, leads
    // to a fresh match.
    out.match = match.size() == channels.size() ? std::move(match) : guide.match(channels);
    // The largest value stands for "no change known". It stays when no matched channel has a
    // programme left, and _nowTick then does not ask for new titles on account of time.
    out.until = std::numeric_limits<qint64>::max();
    // one made-up channel per channel, named with its title on now, in the channel's group:
    // the index then filters titles by the same rules as names
    QList<IPTVChannel> titles(channels.size());
    for (qsizetype i = 0; i < channels.size(); ++i) {
        titles[i].group = channels[i].group;
        const int channel = out.match.at(i);
        // A channel left out here keeps its group and an empty name in `titles`, so the later
        // entries do not shift.
        if (channel < 0)
            continue;
        const int index = guide.firstEndingAfter(channel, now);
        if (index >= guide.programmeCount(channel))
            continue;
        // The programme found may not have begun yet, as in a gap between two. The channel then
        // gets no title, and the start of that programme, not its end, is the moment to look
        // again.
        const qint64 start = guide.start(channel, index);
        if (start <= now) {
            titles[i].name = guide.title(channel, index);
            out.until = qMin(out.until, guide.stop(channel, index));
        } else {
            out.until = qMin(out.until, start);
        }
    }
    out.nowTitles = ChannelIndex(titles);
    return out;
}
} // namespace

// Builds the widgets first, then connects the playlist signals, then starts loading. The order
// matters in places: m_body must exist before the page builders that use it as parent,
// _buildNoSourcesPage copies the style of the button made by _buildNoChannelsPage, and the search
// field, the grid and the timer must be there before a load can reach _computeVisible or
// _matchGuide.
IPTVScreen::IPTVScreen(QWidget* parent)
    : Page(QStringLiteral("iptvScreen"), Bar::Top, parent), m_service(std::make_unique<TMDBService>()),
      m_selectedCategory(ChannelIndex::allCategory)
{
    topBar()->setTitle(QStringLiteral("Live TV"));
    m_guideButton = new QPushButton(Theme::icon(QStringLiteral("view_timeline"), Qt::white, 20),
                                    QStringLiteral("Guide"), this);
    m_guideButton->setObjectName(QStringLiteral("guideButton"));
    m_guideButton->setToolTip(QStringLiteral("TV guide (G)"));
    m_guideButton->setCursor(Qt::PointingHandCursor);
    m_guideButton->setFixedHeight(36);
    m_guideButton->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(255,255,255,20); color: white; border: 1px solid %1;"
                       " border-radius: 18px; padding: 0 16px; font-weight: 600; }"
                       "QPushButton:hover { border-color: %2; background: %3; }")
            .arg(Theme::css(Theme::withAlpha(Theme::accent, 0.35)), Theme::css(Theme::accent),
                 Theme::css(Theme::withAlpha(Theme::accent, 0.12)))
        + Theme::focusRule(QStringLiteral("QPushButton#guideButton"), 18));
    // Stays hidden until setGuide brings a guide. The G key works regardless, and openGuide
    // answers it with a notice while there is no guide.
    m_guideButton->hide();
    connect(m_guideButton, &QPushButton::clicked, this, [this] { openGuide(); });
    topBar()->addTrailing(m_guideButton);
    // G opens the guide from anywhere on the screen but the search field (where it is typed)
    auto* guideKey = new QShortcut(
        QKeySequence(Qt::Key_G), this, this, [this] { openGuide(); }, Qt::WidgetWithChildrenShortcut);
    guideKey->setObjectName(QStringLiteral("guideKey"));
    column()->addWidget(_buildSearchBox());

    // the viewer's playlists, as chips above the categories while there is more than one
    m_sourceStrip = new HorizontalStrip(0, QMargins(), this);
    m_sourceStrip->setObjectName(QStringLiteral("sourceStrip"));
    m_sourceStrip->setFixedHeight(40);
    m_sourceStrip->setFocusPolicy(Qt::NoFocus);
    m_sourceRow = new CategoryRow;
    m_sourceRow->setObjectName(QStringLiteral("sourceRow"));
    m_sourceRow->setAccessibleName(QStringLiteral("Playlists"));
    m_sourceStrip->addWidget(m_sourceRow);
    connect(m_sourceRow, &CategoryRow::chipClicked, this, [this](int index, const QString&) {
        const QList<PlaylistSources::Source> sources = PlaylistSources::instance()->sources();
        // Chip 0 is "All playlists", so chip 2 stands for sources.at(1). The index is used rather
        // than the label because two playlists may bear the same name. An index outside the list
        // gives an empty id, which means all playlists.
        _selectSource(index >= 1 && index <= sources.size() ? sources.at(index - 1).id : QString());
    });
    // The rectangle comes in the row's own coordinates and is mapped to the strip's content. Half
    // the width plus 16 as the margin around the centre brings the whole chip into view with a
    // little space beside it: a chip 100 wide asks for 66 on either side.
    connect(m_sourceRow, &CategoryRow::visibleRequested, this, [this](const QRect& r) {
        const QPoint centre = m_sourceRow->mapTo(m_sourceStrip->widget(), r.center());
        m_sourceStrip->ensureVisible(centre.x(), centre.y(), r.width() / 2 + 16, 0);
    });
    m_sourceStrip->hide();
    column()->addWidget(m_sourceStrip);

    m_chipRow = new HorizontalStrip(0, QMargins(), this);
    m_chipRow->setObjectName(QStringLiteral("categoryRow"));
    m_chipRow->setFixedHeight(40);
    m_chipRow->setFocusPolicy(Qt::NoFocus); // the row of chips in it takes the focus
    m_categoryRow = new CategoryRow;
    m_chipRow->addWidget(m_categoryRow);
    connect(m_categoryRow, &CategoryRow::chipClicked, this, [this](int index, const QString& label) {
        // Picks are told from categories by index, since a playlist may have a group called
        // "Favourites" too. They start at chip 1, hence index - 1 into m_pickChips; an index
        // beyond it gives Pick::None, which _selectPick ignores.
        if (m_categoryRow->isSpecial(index))
            _selectPick(m_pickChips.value(index - 1, Pick::None));
        else
            _selectCategory(label);
    });
    connect(m_categoryRow, &CategoryRow::visibleRequested, this, [this](const QRect& r) {
        const QPoint centre = m_categoryRow->mapTo(m_chipRow->widget(), r.center());
        m_chipRow->ensureVisible(centre.x(), centre.y(), r.width() / 2 + 16, 0);
    });
    column()->addWidget(m_chipRow);
    column()->addSpacing(8);

    m_body = new NamedStack<Body>(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->addPage(Body::Spinner, Spinner::page(m_body));
    m_body->addPage(Body::NoChannels, _buildNoChannelsPage());
    QLabel* noMatch = textLabel(QStringLiteral("No matching channels"), Theme::font(16), Theme::grey, m_body);
    noMatch->setObjectName(QStringLiteral("noMatchText"));
    noMatch->setAlignment(Qt::AlignCenter);
    m_body->addPage(Body::NoMatch, noMatch);
    m_grid = new ChannelGridView(m_body);
    m_grid->setCardPainter([this](QPainter& p, const QRectF& r, int position, const IPTVChannel& c, bool highlighted) {
        _buildChannelCard(p, r, position, c, highlighted);
    });
    // The grid speaks of cells, the guide match of positions in m_channels, and positions()
    // translates between them. A cell that does not exist becomes -1, for which _guideChannel
    // finds no guide channel.
    m_grid->setToolTipText([this](int cell) { return nowNextText(m_grid->positions().value(cell, -1)); });
    connect(m_grid, &ChannelGridView::currentCellChanged, this, &IPTVScreen::_updateNowLine);
    // The next tick depends on the programmes of the cards in view, so scrolling to other cards
    // calls for a new delay.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &IPTVScreen::_scheduleNowTick);
    connect(m_grid, &ChannelGridView::activated, this, &IPTVScreen::_openChannel);
    connect(m_grid, &ChannelGridView::favouriteToggleRequested, this, &IPTVScreen::toggleFavourite);
    connect(m_grid, &ChannelGridView::menuRequested, this, &IPTVScreen::_showChannelMenu);
    connect(ImageLoader::instance(), &ImageLoader::finished, m_grid, &ChannelGridView::logoArrived);
    m_body->addPage(Body::Grid, m_grid);
    m_body->addPage(Body::NoSources, _buildNoSourcesPage());
    column()->addWidget(m_body, 1);
    // the focused card's programme on and the next one
    m_nowLine = textLabel(QString(), Theme::font(14), Theme::withAlpha(Qt::white, 0.85), this);
    m_nowLine->setObjectName(QStringLiteral("nowNextText"));
    m_nowLine->setContentsMargins(20, 6, 20, 10);
    m_nowLine->setFixedHeight(40);
    m_nowLine->hide();
    column()->addWidget(m_nowLine);
    m_nowTimer = new QTimer(this);
    // Fires once per start, because the wait differs from one tick to the next; _scheduleNowTick
    // works it out anew and restarts the timer.
    m_nowTimer->setSingleShot(true);
    connect(m_nowTimer, &QTimer::timeout, this, &IPTVScreen::_nowTick);

    // the Tab key: search field, the playlists, the chip row, the grid
    setTabOrder(m_searchField, m_sourceRow);
    setTabOrder(m_sourceRow, m_categoryRow);
    setTabOrder(m_categoryRow, m_grid);

    // a change of the viewer's playlists reloads only the playlist that changed
    PlaylistSources* sources = PlaylistSources::instance();
    // Called before the connections below, so signals sent during this call do not reach the
    // screen. The first load is the _loadChannels at the end of the constructor.
    sources->reload();
    connect(sources, &PlaylistSources::sourceAdded, this, [this](const QString& id) { _reloadSource(id); });
    connect(sources, &PlaylistSources::refreshRequested, this, [this](const QString& id) { _reloadSource(id); });
    connect(sources, &PlaylistSources::sourceRemoved, this, [this](const QString& id) {
        m_sourceChannels.remove(id);
        // A removed playlist must not stay chosen: _computeVisible would find no range for its id
        // and hide the whole list.
        if (m_selectedSource == id)
            m_selectedSource.clear();
        _showMerged();
    });
    connect(sources, &PlaylistSources::listReplaced, this, [this] {
        // Emptied before the load because _loadChannels carries over entries of m_sourceChannels
        // that it did not load itself, which would bring the replaced playlists' channels along.
        m_sourceChannels.clear();
        m_selectedSource.clear();
        _loadChannels();
    });
    connect(sources, &PlaylistSources::sourcesChanged, this, [this] {
        // renamed or moved: the chips, and the merged order
        _updateSourceChips();
        _showMerged();
    });
    _redraw();
    // The picks and the channels load independently and may finish in either order. Both
    // _picksChanged and _takeChannels call _resolvePicks, so whichever comes last finds the
    // positions.
    _loadPicks();
    _loadChannels();
}

// Defined here, where TMDBService is a complete type, as destroying m_service requires.
IPTVScreen::~IPTVScreen() = default;

// Takes effect for every screen of this class in the process, at the next channel opened. An empty
// opener gives the choice back to _openChannel.
void IPTVScreen::setPlayerOpener(PlayerOpener opener)
{
    playerOpener() = std::move(opener);
}

// Copies the channels in the order of the grid, which for the recent ones is newest first and not
// the order of the list.
QList<IPTVChannel> IPTVScreen::visibleChannels() const
{
    QList<IPTVChannel> out;
    out.reserve(m_visible.size());
    for (int position : m_visible)
        out << m_channels.at(position);
    return out;
}

QWidget* IPTVScreen::_buildSearchBox()
{
    auto* holder = new QWidget(this);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(16, 0, 16, 8);
    auto* box = new QFrame(holder);
    box->setObjectName(QStringLiteral("searchBox"));
    box->setStyleSheet(QStringLiteral("#searchBox { background: rgba(255,255,255,20); border-radius: 12px; }"));
    box->setFixedHeight(44);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(Theme::icon(QStringLiteral("search"), Theme::grey, 20).pixmap(20, 20));
    row->addWidget(icon);
    m_searchField = new QLineEdit(box);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search channels..."));
    m_searchField->setFrame(false);
    m_searchField->setFont(Theme::font(15));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none;"
                                                " selection-background-color: %1; selection-color: %2; }")
                                     .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent)));
    QPalette pal = m_searchField->palette();
    pal.setColor(QPalette::PlaceholderText, Theme::grey);
    pal.setColor(QPalette::Text, Qt::white);
    m_searchField->setPalette(pal);
    // textChanged also fires when the text is set by code, so such a change filters the list just
    // as typing does.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { _filterChannels(); });
    row->addWidget(m_searchField, 1);
    outer->addWidget(box);
    return holder;
}

QWidget* IPTVScreen::_buildNoChannelsPage()
{
    auto* page = new QWidget(m_body);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    QLabel* text = textLabel(QStringLiteral("No channels found"), Theme::font(16), Theme::grey, page);
    text->setObjectName(QStringLiteral("noChannelsText"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addSpacing(16);
    m_retry = new QPushButton(QStringLiteral("Retry"), page);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                       " padding: 8px 24px; font-weight: bold; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:focus { border: 2px solid white; }")
            .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover)));
    // While a load is running, _loadChannels returns at once, so repeated presses do not pile up.
    connect(m_retry, &QPushButton::clicked, this, [this] { _loadChannels(); });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* IPTVScreen::_buildNoSourcesPage()
{
    auto* page = new QWidget(m_body);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    QLabel* text = textLabel(QStringLiteral("Add a playlist to watch live TV"), Theme::font(16), Theme::grey, page);
    text->setObjectName(QStringLiteral("noSourcesText"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addSpacing(16);
    m_addPlaylist = new QPushButton(QStringLiteral("Add playlist"), page);
    m_addPlaylist->setObjectName(QStringLiteral("addPlaylistButton"));
    m_addPlaylist->setCursor(Qt::PointingHandCursor);
    // Takes the look from the Retry button, so _buildNoChannelsPage must have run before and set
    // m_retry.
    m_addPlaylist->setStyleSheet(m_retry->styleSheet());
    connect(m_addPlaylist, &QPushButton::clicked, this, &IPTVScreen::addPlaylistRequested);
    layout->addWidget(m_addPlaylist, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// The ranges are half open. With three channels from playlist A and two from B they are 0 to 3 and
// 3 to 5, so position 3 belongs to B and position 5 to none, which gives an empty id. A playlist
// without channels has begin equal to end and matches no position.
QString IPTVScreen::sourceOf(int position) const
{
    for (const SourceRange& range : m_sourceRanges)
        if (position >= range.begin && position < range.end)
            return range.id;
    return QString();
}

void IPTVScreen::_updateSourceChips()
{
    const QList<PlaylistSources::Source> sources = PlaylistSources::instance()->sources();
    m_sourceStrip->setVisible(sources.size() > 1);
    QStringList labels{allSourcesLabel};
    QString selected = allSourcesLabel;
    for (const PlaylistSources::Source& source : sources) {
        labels << source.name;
        // The choice is kept by id and merely shown by name, so it survives a renaming. If no
        // playlist has the chosen id, the "All playlists" chip stays marked.
        if (source.id == m_selectedSource)
            selected = source.name;
    }
    if (labels != m_sourceRow->labels())
        m_sourceRow->setLabels(labels);
    m_sourceRow->setSelection(selected);
}

// An empty id means all playlists. The chosen playlist is part of m_visibleFor, so the change
// makes _computeVisible start from the full index or pick list rather than narrow the channels
// shown before.
void IPTVScreen::_selectSource(const QString& id)
{
    if (id == m_selectedSource)
        return;
    m_selectedSource = id;
    _updateSourceChips();
    _filterChannels();
}

// The order of the tests decides. Loading wins over whatever the lists hold, an empty list without
// playlists asks for one before "No channels found" can apply, and "No matching channels" needs a
// list that is not empty. m_visible is read here, so callers that change the list or the filter
// run _computeVisible first.
void IPTVScreen::_redraw()
{
    _updateChips();
    if (m_isLoading)
        m_body->showPage(Body::Spinner);
    else if (m_channels.isEmpty() && PlaylistSources::instance()->sources().isEmpty())
        m_body->showPage(Body::NoSources);
    else if (m_channels.isEmpty())
        m_body->showPage(Body::NoChannels);
    else if (m_visible.isEmpty())
        m_body->showPage(Body::NoMatch);
    else
        m_body->showPage(Body::Grid);
}

void IPTVScreen::_updateChips()
{
    // the chips follow the full list and the viewer's lists; the selection is drawn on them
    m_pickChips.clear();
    // A chosen pick keeps its chip even when its list has become empty. Otherwise indexOf below
    // would give -1 and the marked chip would be 0, the first category.
    if (!m_favouritePositions.isEmpty() || m_selectedPick == Pick::Favourites)
        m_pickChips << Pick::Favourites;
    if (!m_recentPositions.isEmpty() || m_selectedPick == Pick::Recent)
        m_pickChips << Pick::Recent;
    QStringList labels = m_index.categories();
    // The picks go in right after the first category. With the categories All, News and Sports and
    // both picks the row reads All, Favourites, Recent, News, Sports, so Recent, at place 1 in
    // m_pickChips, is chip 2.
    for (int i = 0; i < m_pickChips.size(); ++i)
        labels.insert(1 + i, m_pickChips[i] == Pick::Favourites ? favouritesLabel : recentLabel);
    // Equal labels are not enough to leave the row alone. A playlist group named "Favourites" may
    // take the very place the pick had, and then the number of special chips is what differs.
    if (labels != m_categoryRow->labels() || m_categoryRow->specialCount() != m_pickChips.size())
        m_categoryRow->setLabels(labels, int(m_pickChips.size()));
    const int pickChip = m_selectedPick == Pick::None ? -1 : 1 + int(m_pickChips.indexOf(m_selectedPick));
    m_categoryRow->setSelection(m_selectedCategory, pickChip);
}

// m_selectedCategory keeps its value while a pick is chosen. Clicking that same category must then
// still lead out of the pick, which is why both are tested.
void IPTVScreen::_selectCategory(const QString& category)
{
    // a category cannot be deselected, only replaced
    if (category == m_selectedCategory && m_selectedPick == Pick::None)
        return;
    m_selectedCategory = category;
    m_selectedPick = Pick::None;
    _filterChannels();
}

void IPTVScreen::_selectPick(Pick pick)
{
    if (pick == Pick::None || pick == m_selectedPick)
        return;
    m_selectedPick = pick;
    _filterChannels();
}

// Finds the positions for the grid in one of four ways: by narrowing the last result, from the
// favourites, from the recent channels, or from the whole index within the category. The narrowing
// relies on m_visible still being right for m_visibleFor, so code that changes the list, the picks
// in view or the titles on now resets m_visibleFor beforehand.
void IPTVScreen::_computeVisible()
{
    const QString query = m_searchField->text();
    const QString lowered = query.toLower();
    // Going from "new" to "news" searches just the channels already found. Deleting back to "new"
    // fails the startsWith test and filters afresh, as channels dropped earlier may have to
    // return. Both sides are lower case, so a change of case alone still counts as the same text.
    if (m_visibleFor && m_visibleFor->category == m_selectedCategory && m_visibleFor->pick == m_selectedPick
        && m_visibleFor->source == m_selectedSource && lowered.startsWith(m_visibleFor->query)) {
        // typing on: every name that holds the longer text holds the shorter one too
        const QList<int> candidates = m_visible;
        m_visible = _withNowTitles(m_index.filterWithin(candidates, query), &candidates, query);
    } else if (m_selectedPick == Pick::Favourites) {
        m_visible = _withNowTitles(m_index.filterWithin(m_favouritePositions, query), &m_favouritePositions, query);
    } else if (m_selectedPick == Pick::Recent) {
        m_visible = _withNowTitles(m_index.filterWithin(m_recentPositions, query), &m_recentPositions, query);
    } else {
        // by name, and by the title on now
        m_visible = _withNowTitles(m_index.filter(query, m_selectedCategory), nullptr, query);
    }
    if (!m_selectedSource.isEmpty()) {
        // one playlist chosen: its channels lie together in the merged list
        int begin = 0;
        // If the chosen playlist has no range, for instance because it has not loaded yet, begin
        // and end both stay 0 and no channel is kept.
        int end = 0;
        for (const SourceRange& range : m_sourceRanges) {
            if (range.id == m_selectedSource) {
                begin = range.begin;
                end = range.end;
            }
        }
        m_visible.erase(std::remove_if(m_visible.begin(), m_visible.end(),
                                       [begin, end](int position) { return position < begin || position >= end; }),
                        m_visible.end());
    }
    // Written last, once m_visible matches these values, since the next call decides by them
    // whether it may narrow.
    m_visibleFor = VisibleFor{lowered, m_selectedCategory, m_selectedPick, m_selectedSource};
}

// For a change of search, category, pick or playlist within the same list. The grid gets its
// content before _redraw chooses the page, and `filtered` is sent when both are up to date.
void IPTVScreen::_filterChannels()
{
    _computeVisible();
    m_grid->setContent(m_channels, m_visible);
    _redraw();
    emit filtered();
}

// Replaces the list on show. The old one stays in use until the index is ready; from there to the
// end nothing waits, so no paint or click can meet new channels with old positions. The arguments
// are taken by value because they must outlive the caller's statement. The result is false if the
// screen went away during the indexing.
QCoro::Task<bool> IPTVScreen::_takeChannels(QList<IPTVChannel> channels, QList<SourceRange> ranges)
{
    QPointer<IPTVScreen> self(this);
    // a list of hundreds of thousands of channels is indexed on the background pool
    QFuture<IndexedChannels> indexing = QtConcurrent::run(backgroundPool(), [channels = std::move(channels)] {
        return IndexedChannels{channels, ChannelIndex(channels)};
    });
    IndexedChannels indexed = co_await indexing;
    if (!self)
        co_return false;
    m_channels = std::move(indexed.channels);
    m_index = std::move(indexed.index);
    m_sourceRanges = std::move(ranges);
    _updateSourceChips();
    // The favourite and recent positions belong to the old list and are looked up again in the new
    // index, so this follows the two assignments above and precedes _computeVisible, which reads
    // them.
    _resolvePicks();
    // the current search text and category apply to the new list at once
    m_visibleFor.reset();
    // the guide is matched to the new list; the cards show no programme meanwhile
    _matchGuide(true);
    _computeVisible();
    m_grid->setContent(m_channels, m_visible);
    // Must be cleared before _redraw, which would otherwise keep the spinner.
    m_isLoading = false;
    _redraw();
    emit channelsShown();
    co_return true;
}

// Asks for the connection, starts one load per playlist, collects the results by id and hands them
// to _showMerged. A failure that escapes is logged and takes the spinner away, so the page falls
// back on whatever list is there.
QCoro::Task<void> IPTVScreen::_loadChannels()
{
    // one load at a time: a second press of Retry while one runs adds nothing
    if (m_loadRunning)
        co_return;
    m_loadRunning = true;
    QPointer<IPTVScreen> self(this);
    try {
        QCoro::Task<bool> probe = m_service->hasInternet();
        const bool online = co_await probe;
        if (!self)
            co_return;
        // A copy taken once: loads[i] is paired with sources.at(i) below, and that must hold even
        // if the viewer edits the playlists during the waits.
        const QList<PlaylistSources::Source> sources = PlaylistSources::instance()->sources();
        if (online && !sources.isEmpty()) {
            m_isLoading = true;
            _redraw();
        } else if (!online) {
            // Being offline does not end the load. Playlists that are not on the web are still
            // read, and the others come from their stored copies.
            Notice::showOverWindow(this, offlineNotice, std::nullopt, 4000);
        }
        // the playlists load side by side; each failing one costs only its own channels
        std::vector<QCoro::Task<QList<IPTVChannel>>> loads;
        loads.reserve(size_t(sources.size()));
        // A QCoro task starts running when it is called, so this loop sets all the loads going
        // before the first is awaited. Awaiting them in turn then takes about as long as the
        // slowest one, not the sum.
        for (const PlaylistSources::Source& source : sources)
            loads.push_back(_loadSource(source.id, online));
        QHash<QString, QList<IPTVChannel>> lists;
        for (size_t i = 0; i < loads.size(); ++i) {
            QList<IPTVChannel> list = co_await loads[i];
            if (!self)
                co_return;
            lists.insert(sources.at(qsizetype(i)).id, std::move(list));
        }
        // a playlist added meanwhile was loaded on its own: it stays
        for (auto it = m_sourceChannels.cbegin(); it != m_sourceChannels.cend(); ++it)
            if (!lists.contains(it.key()))
                lists.insert(it.key(), it.value());
        m_sourceChannels = std::move(lists);
        QCoro::Task<void> showing = _showMerged();
        co_await showing;
        if (!self)
            co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logLine(QStringLiteral("Error loading channels: ") + errorText(e));
        m_isLoading = false;
        _redraw();
    }
    // Reached after success and after a caught failure alike. The early returns past the point
    // where the flag is set happen when the screen is gone, so a living screen does not stay
    // locked against further loads.
    m_loadRunning = false;
}

// Gives one playlist's channels: fetched where possible, else from the stored copy, else an empty
// list. An id that is no longer known gives an empty list as well. The id is taken by value since
// it is used after the waits.
QCoro::Task<QList<IPTVChannel>> IPTVScreen::_loadSource(QString id, bool online)
{
    QPointer<IPTVScreen> self(this);
    PlaylistSources* sources = PlaylistSources::instance();
    const std::optional<PlaylistSources::Source> source = sources->source(id);
    if (!source)
        co_return QList<IPTVChannel>();
    const QString key = PlaylistSources::cacheKey(id);
    const QString scheme = QUrl(source->address).scheme();
    // An address with another scheme or none, such as a plain file path, needs no connection and
    // is therefore read even when offline.
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (online || !web) {
        try {
            QCoro::Task<TMDBService::PlaylistOutcome> fetching = m_service->getPlaylist(
                source->address, key, sources->logName(id), PlaylistSources::maxChannels);
            TMDBService::PlaylistOutcome outcome = co_await fetching;
            if (!self)
                co_return QList<IPTVChannel>();
            // The status is set after a fetch that returned. The fallback on the stored copy below
            // leaves the playlist's last status as it was.
            sources->setStatus(id, int(outcome.channels.size()), outcome.result, outcome.fresh);
            co_return std::move(outcome.channels);
        } catch (const std::exception&) {
            // the service turns its own failures into an empty list; whatever escapes
            // it falls back on the stored copy, without a notice
            if (!self)
                co_return QList<IPTVChannel>();
        }
    }
    QCoro::Task<std::optional<QList<IPTVChannel>>> reading = m_service->getPlaylistFromDisk(key);
    std::optional<QList<IPTVChannel>> cached = co_await reading;
    co_return cached.value_or(QList<IPTVChannel>());
}

// Loads one playlist again and merges it with the lists already held, leaving the others
// untouched. The signal handlers drop the returned task; the coroutine runs on without it, so it
// holds its own copy of the id and checks that the screen still exists.
QCoro::Task<void> IPTVScreen::_reloadSource(QString id)
{
    QPointer<IPTVScreen> self(this);
    // The spinner appears when there is nothing to show yet. Otherwise the present channels stay
    // usable until _takeChannels swaps the list, which also ends the loading state.
    if (m_channels.isEmpty()) {
        m_isLoading = true;
        _redraw();
    }
    // Passing true tries the fetch straight away, without the connection test that _loadChannels
    // makes; if the fetch throws, _loadSource still turns to the stored copy.
    QCoro::Task<QList<IPTVChannel>> loading = _loadSource(id, true);
    QList<IPTVChannel> list = co_await loading;
    if (!self)
        co_return;
    // a refresh that brings nothing keeps what the playlist showed
    if (!list.isEmpty() || !m_sourceChannels.contains(id) || m_sourceChannels.value(id).isEmpty())
        m_sourceChannels.insert(id, std::move(list));
    QCoro::Task<void> showing = _showMerged();
    co_await showing;
}

QCoro::Task<void> IPTVScreen::_showMerged()
{
    // the playlists' channels one after the other, in the viewer's order
    QList<IPTVChannel> merged;
    QList<SourceRange> ranges;
    for (const PlaylistSources::Source& source : PlaylistSources::instance()->sources()) {
        // A playlist without an entry has not finished loading. It is skipped for now and gets its
        // place in the order when a later merge finds its list.
        const auto it = m_sourceChannels.constFind(source.id);
        if (it == m_sourceChannels.constEnd())
            continue;
        // The start is known before the channels are appended, the end after; the 0 is a
        // placeholder until then.
        SourceRange range{source.id, int(merged.size()), 0};
        if (merged.isEmpty())
            merged = *it; // shared, not copied, for the usual single playlist
        else
            merged += *it;
        range.end = int(merged.size());
        ranges << range;
    }
    QCoro::Task<bool> taking = _takeChannels(std::move(merged), std::move(ranges));
    co_await taking;
}

bool IPTVScreen::_shouldUseShakaPlayer(const IPTVChannel& channel)
{
    return LivePlayerChoice::choose(channel) == LivePlayerChoice::Player::Web;
}

// Called for painting, so it does no more than a lookup. Without a guide, a match or a programme
// on at this moment the card is painted without the programme part.
void IPTVScreen::_buildChannelCard(QPainter& painter, const QRectF& rect, int position, const IPTVChannel& channel,
                                   bool highlighted)
{
    // the programme on, found by binary search in the channel's programmes
    const int guideChannel = _guideChannel(position);
    if (guideChannel >= 0) {
        const qint64 now = GuideNow::now();
        const int index = m_guide->programmeAt(guideChannel, now);
        if (index >= 0) {
            const ChannelCard::OnNow onNow{
                m_guide->title(guideChannel, index),
                GuideNow::progress(m_guide->start(guideChannel, index), m_guide->stop(guideChannel, index), now)};
            ChannelCard::paint(painter, rect, channel, m_picks.isFavourite(channel), highlighted, &onNow);
            return;
        }
    }
    ChannelCard::paint(painter, rect, channel, m_picks.isFavourite(channel), highlighted);
}

// Gives -1 without a guide, for a position outside the match, and while a new match is being made,
// when m_guideMatch is empty. A channel the guide does not know gives the negative value stored
// for it, so a test for below 0 covers these cases.
int IPTVScreen::_guideChannel(int position) const
{
    if (!m_guide || position < 0 || position >= m_guideMatch.size())
        return -1;
    return m_guideMatch.at(position);
}

QString IPTVScreen::nowNextText(int position) const
{
    return GuideNow::nowNextText(m_guide.get(), _guideChannel(position), GuideNow::now());
}

// Compares the pointers, so handing over the same guide object again does nothing. A null guide
// hides the button, and _matchGuide then clears the titles and stops the timer.
void IPTVScreen::setGuide(std::shared_ptr<const ProgrammeGuide> guide)
{
    if (guide == m_guide)
        return;
    m_guide = std::move(guide);
    m_guideButton->setVisible(bool(m_guide));
    _matchGuide(true);
}

// The signal reports later changes, so the guide the service holds now is taken at once as well.
void IPTVScreen::followGuides(GuideService* service)
{
    connect(service, &GuideService::guideChanged, this, [this, service] { setGuide(service->guide()); });
    setGuide(service->guide());
}

// With rematch true the list or the guide has changed, and what was known about programmes is
// dropped at once. With false just the titles on now have aged: the match is kept and reused, and
// the cards go on showing programmes meanwhile.
void IPTVScreen::_matchGuide(bool rematch)
{
    // Numbers the runs so that a late result can be recognised. If run 4 is still working when a
    // new list starts run 5, the result of run 4 is thrown away, since its positions belong to the
    // old list. Counting before the early return below also discards a run in progress when the
    // guide is removed.
    const quint64 run = ++m_matchRun;
    if (rematch) {
        // the positions of the old match are not those of this list
        m_guideMatch.clear();
        m_nowTitles = ChannelIndex();
        m_nowTitlesUntil = 0;
        m_grid->viewport()->update();
        _updateNowLine();
    }
    if (!m_guide || m_channels.isEmpty()) {
        m_nowTimer->stop();
        m_nowTitlesRunning = false;
        return;
    }
    m_nowTitlesRunning = true;
    QPointer<IPTVScreen> self(this);
    // The job gets its own handles on the guide and the lists, which are shared rather than copied
    // in depth. It does not touch the screen, and the guide stays alive even if setGuide replaces
    // it meanwhile.
    QFuture<MatchedGuide> matching = QtConcurrent::run(
        backgroundPool(), [guide = m_guide, channels = m_channels, match = rematch ? QList<int>() : m_guideMatch,
                           now = GuideNow::now()] { return matchGuide(*guide, channels, match, now); });
    // Giving the screen as context makes this run in the screen's thread, where its members and
    // widgets may be used.
    matching.then(this, [this, self, run](MatchedGuide matched) {
        if (!self || run != m_matchRun)
            return;
        m_nowTitlesRunning = false;
        m_guideMatch = std::move(matched.match);
        m_nowTitles = std::move(matched.nowTitles);
        m_nowTitlesUntil = matched.until;
        // a search in progress takes the titles in
        if (!m_searchField->text().isEmpty()) {
            const QList<int> before = m_visible;
            // New titles can bring in channels that were not shown before. Narrowing from
            // m_visible could not find them, so the search is done from the start.
            m_visibleFor.reset();
            _computeVisible();
            // The grid's content is set again just when the result differs; an unchanged search
            // needs no more than the repaint below.
            if (m_visible != before) {
                m_grid->setContent(m_channels, m_visible);
                _redraw();
                emit filtered();
            }
        }
        m_grid->viewport()->update();
        _updateNowLine();
        _scheduleNowTick();
        emit guideMatched();
    });
}

// Adds the channels whose title on now matches the query to those found by name. `within` is the
// list that was searched, or null when the whole index was, in which case the titles are held to
// the selected category too.
QList<int> IPTVScreen::_withNowTitles(QList<int> byName, const QList<int>* within, const QString& query) const
{
    // Until a match is ready m_nowTitles is empty, and its size differs from that of a loaded
    // list. The names alone then decide.
    if (query.isEmpty() || m_nowTitles.size() != m_channels.size())
        return byName;
    const QList<int> byTitle = within ? m_nowTitles.filterWithin(*within, query)
                                      : m_nowTitles.filter(query, m_selectedCategory);
    if (byTitle.isEmpty())
        return byName;
    if (!within) {
        // both in list order
        QList<int> out;
        out.reserve(byName.size() + byTitle.size());
        // set_union needs both lists in ascending order and gives a position found in both just
        // once: 2, 5 by name and 5, 9 by title become 2, 5, 9.
        std::set_union(byName.cbegin(), byName.cend(), byTitle.cbegin(), byTitle.cend(), std::back_inserter(out));
        return out;
    }
    // in the order of `within` (the recent channels: newest first)
    std::vector<char> keep(size_t(m_channels.size()), 0);
    // Marks the hits by position so that one pass over `within` can keep its order. With the
    // recent channels at 9, 2, 5, a name hit on 2 and a title hit on 9, the result is 9, 2.
    for (int position : std::as_const(byName))
        keep[size_t(position)] = 1;
    for (int position : byTitle)
        keep[size_t(position)] = 1;
    QList<int> out;
    for (int position : *within)
        if (keep[size_t(position)])
            out << position;
    return out;
}

void IPTVScreen::_scheduleNowTick()
{
    if (!m_guide || m_guideMatch.isEmpty()) {
        m_nowTimer->stop();
        return;
    }
    // at the next minute (the bars move on), or sooner where a programme in view ends
    const qint64 now = GuideNow::now();
    // Times are in seconds. At 130 the next full minute is 180; a programme in view that ends at
    // 145 brings the tick forward to 145, which gives a wait of 15000 ms.
    qint64 next = (now / 60 + 1) * 60;
    if (m_body->shownPage() == Body::Grid) {
        const auto [first, last] = m_grid->visibleRange();
        for (int cell = first; cell <= last; ++cell) {
            const int channel = _guideChannel(m_grid->positions().value(cell, -1));
            if (channel < 0)
                continue;
            const int index = m_guide->firstEndingAfter(channel, now);
            if (index >= m_guide->programmeCount(channel))
                continue;
            const qint64 start = m_guide->start(channel, index);
            next = qMin(next, start <= now ? m_guide->stop(channel, index) : start);
        }
    }
    // At least one second, so that a moment already reached cannot make the timer fire without
    // pause, and at most a minute.
    m_nowTimer->start(int(qBound(qint64(1000), (next - now) * 1000, qint64(60000))));
}

// A hidden screen skips the repaint, but the titles are still renewed and the timer goes on, so
// the search and the cards are current when the viewer returns.
void IPTVScreen::_nowTick()
{
    if (isVisible()) {
        m_grid->viewport()->update();
        _updateNowLine();
    }
    // Without the second test, ticks during a slow match would each start another run, and every
    // new run makes the one before it worthless.
    if (GuideNow::now() >= m_nowTitlesUntil && !m_nowTitlesRunning)
        _matchGuide(false);
    _scheduleNowTick();
}

// Whether the line is shown depends on the guide alone. With no current card it stays in place
// with empty text, so the grid does not change height as the focus moves.
void IPTVScreen::_updateNowLine()
{
    const int cell = m_grid->currentCell();
    m_nowLine->setVisible(bool(m_guide));
    m_nowLine->setText(cell >= 0 ? nowNextText(m_grid->positions().value(cell, -1)) : QString());
}

// Hands the guide screen two lists of equal length, the channels and their numbers in the guide,
// both in the order of the grid. Gives null after a notice when there is no guide.
GuideScreen* IPTVScreen::openGuide()
{
    if (!m_guide) {
        Notice::show(this, QStringLiteral("No programme guide is loaded"));
        return nullptr;
    }
    // the channels in view (search, category, playlist) that the guide knows; the focused
    // card's channel current (or the first known after it)
    const int focused = m_grid->currentCell();
    QList<IPTVChannel> channels;
    QList<int> guideChannels;
    int row = -1;
    for (int cell = 0; cell < m_visible.size(); ++cell) {
        const int position = m_visible.at(cell);
        const int channel = _guideChannel(position);
        if (channel < 0)
            continue;
        // If the focused card is cell 4 and the guide knows cells 1, 3 and 5, cell 5 is taken,
        // which is row 2 of the list handed over. With none known from the focus on, row stays -1
        // and becomes 0 below.
        if (row < 0 && cell >= focused)
            row = int(channels.size());
        channels << m_channels.at(position);
        guideChannels << channel;
    }
    // The callback may be called long after this method has returned, so it holds a guarded
    // pointer instead of `this`.
    QPointer<IPTVScreen> self(this);
    return GuideScreen::open(
        this, m_guide, channels, guideChannels,
        [self](const IPTVChannel& channel) {
            if (self)
                self->_openChannel(channel);
        },
        qMax(0, row));
}

// The channel is taken by value because _picksChanged can replace the grid's content before the
// channel is used again. It is recorded before a player is chosen, so it counts as recent even if
// the player fails to open.
void IPTVScreen::_openChannel(IPTVChannel channel)
{
    // remembered among the recent ones; the grid stays as it is (the viewer comes back to
    // it unchanged) unless it shows the recent ones, the chips offer "Recent"
    m_picks.recordOpened(channel);
    _picksChanged(Pick::Recent);
    _savePicks();
    const bool useShaka = _shouldUseShakaPlayer(channel);
    if (PlayerOpener& opener = playerOpener()) {
        opener(this, channel, useShaka);
        return;
    }
    if (!useShaka) {
        // headers a playlist gives for one channel replace the settings' ones
        StreamHeaders headers;
        if (!channel.userAgent.isEmpty())
            headers.append({QByteArrayLiteral("User-Agent"), channel.userAgent.toUtf8()});
        if (!channel.referrer.isEmpty())
            headers.append({QByteArrayLiteral("Referer"), channel.referrer.toUtf8()});
        NativePlayerScreen::open(this, channel.url, channel.name, headers);
        return;
    }
    // the web player lives in the player library, loaded on its first use
    QString error;
    // A failure that comes without a text is passed over in silence; the notice appears when there
    // is something to tell.
    if (!PlayerModule::openShakaPlayer(this, ShakaArgs{channel.url, channel.name, channel.license}, &error)
        && !error.isEmpty())
        Notice::show(this, QStringLiteral("The player could not be opened: ") + error);
}

// When the change pushes another favourite out of the list, `dropped` holds it, and the viewer is
// told which one went.
void IPTVScreen::toggleFavourite(const IPTVChannel& channel)
{
    std::optional<ChannelPicks::Key> dropped;
    m_picks.toggleFavourite(channel, &dropped);
    _picksChanged(Pick::Favourites);
    _savePicks();
    if (dropped)
        Notice::show(this, ChannelPicks::favouritesFullText(*dropped));
}

// `changed` names the list that was altered; nullopt means that either may have been. Opening a
// channel while Favourites is shown thus leaves the grid's content alone and updates the chips, as
// a first recent channel adds one, and the marks on the cards.
void IPTVScreen::_picksChanged(std::optional<Pick> changed)
{
    _resolvePicks();
    if (m_selectedPick != Pick::None && (!changed || *changed == m_selectedPick)) {
        // the list in view gains, loses or reorders channels: computed afresh, so that
        // typing narrows the list as it is now
        m_visibleFor.reset();
        _filterChannels();
    } else {
        _updateChips();
        m_grid->viewport()->update();
    }
}

// Turns the stored address and name keys into positions in the present list. Keys without a
// channel there stay in m_picks and simply get no position, so they return when their playlist
// does.
void IPTVScreen::_resolvePicks()
{
    m_favouritePositions.clear();
    for (const ChannelPicks::Key& key : m_picks.favourites())
        m_favouritePositions += m_index.find(m_channels, key.url, key.name);
    // Favourites appear in the order of the list, and one key may stand for several channels.
    // Sorting also puts equal positions side by side, which std::unique needs to remove them.
    std::sort(m_favouritePositions.begin(), m_favouritePositions.end());
    m_favouritePositions.erase(std::unique(m_favouritePositions.begin(), m_favouritePositions.end()),
                               m_favouritePositions.end());
    m_recentPositions.clear();
    for (const ChannelPicks::Key& key : m_picks.recent()) {
        // A recent channel is shown once, at its first match, and the order stays that of the
        // picks, so this list must not be sorted.
        const QList<int> found = m_index.find(m_channels, key.url, key.name);
        if (!found.isEmpty())
            m_recentPositions << found.first();
    }
}

QMenu* IPTVScreen::channelMenu() const
{
    return m_menu;
}

void IPTVScreen::_showChannelMenu(int cell, const QPoint& globalPos)
{
    if (cell < 0 || cell >= m_grid->count())
        return;
    // A copy, because the menu's actions run later, when the grid may hold other channels or
    // another order.
    const IPTVChannel channel = m_grid->channelAt(cell);
    // the one key can ask twice (the platform's menu event and the key itself): the menu
    // of that card, open, stays
    if (m_menu && m_menu->isVisible() && m_menuChannel == channel)
        return;
    if (m_menu)
        m_menu->close();
    m_menuChannel = channel;
    auto* menu = new QMenu(this);
    m_menu = menu;
    menu->setObjectName(QStringLiteral("channelMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* open = menu->addAction(Theme::icon(QStringLiteral("play_arrow"), Qt::white), QStringLiteral("Play"));
    connect(open, &QAction::triggered, this, [this, channel] { _openChannel(channel); });
    const bool favourite = m_picks.isFavourite(channel);
    QAction* pin = menu->addAction(
        Theme::icon(favourite ? QStringLiteral("star_border") : QStringLiteral("star"), Theme::amber),
        favourite ? QStringLiteral("Remove from Favourites") : QStringLiteral("Add to Favourites"));
    pin->setObjectName(QStringLiteral("favouriteAction"));
    connect(pin, &QAction::triggered, this, [this, channel] { toggleFavourite(channel); });
    // popup returns at once, so the menu has to outlive this method. It is made on the heap and
    // deletes itself when closed.
    menu->popup(globalPos);
}

QCoro::Task<void> IPTVScreen::_loadPicks()
{
    QPointer<IPTVScreen> self(this);
    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        if (!self)
            co_return;
        const std::optional<QString> favourites = prefs->getString(ChannelPicks::favouritesKey);
        const std::optional<QString> recent = prefs->getString(ChannelPicks::recentKey);
        // the stored favourites, then those the viewer added meanwhile (the newest); the
        // recent channels opened meanwhile before the stored ones
        m_picks.setFavourites(ChannelPicks::decode(favourites.value_or(QString()).toUtf8()) + m_picks.favourites());
        m_picks.setRecent(m_picks.recent() + ChannelPicks::decode(recent.value_or(QString()).toUtf8()));
        // Both lists may have changed, so a pick in view is filtered again whichever it is.
        _picksChanged(std::nullopt);
        emit picksLoaded();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading favourite channels: ") + errorText(e));
    }
}

// A call during a write merely sets m_picksDirty, and the running call then writes once more.
// Three changes during one write thus cost a single further write, which holds the latest state.
QCoro::Task<void> IPTVScreen::_savePicks()
{
    // one write at a time, the latest picks last
    if (m_picksSaving) {
        m_picksDirty = true;
        co_return;
    }
    m_picksSaving = true;
    QPointer<IPTVScreen> self(this);
    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        if (!self)
            co_return;
        // the job holds the files' paths and the texts, never the store
        const QString favouritesFile = prefs->filePath(ChannelPicks::favouritesKey);
        const QString recentFile = prefs->filePath(ChannelPicks::recentKey);
        do {
            // Cleared before the picks are encoded. A change made during the write sets it again
            // and leads to another round; clearing it afterwards would lose that change.
            m_picksDirty = false;
            const QList<QPair<QString, QByteArray>> files = {
                {favouritesFile, ChannelPicks::encode(m_picks.favourites())},
                {recentFile, ChannelPicks::encode(m_picks.recent())},
            };
            QFuture<QString> writing = QtConcurrent::run(backgroundPool(), [files] {
                for (const auto& [path, bytes] : files) {
                    // QSaveFile writes to a temporary file and puts it in place on commit, so a
                    // failed write leaves the previous file intact. The first failure ends the
                    // job, and a file after it is not tried.
                    QSaveFile file(path);
                    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                        return file.errorString();
                }
                return QString();
            });
            const QString error = co_await writing;
            if (!self)
                co_return;
            if (!error.isEmpty())
                logLine(QStringLiteral("Error saving favourite channels: ") + error);
        } while (m_picksDirty);
        m_picksSaving = false;
        emit picksSaved();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving favourite channels: ") + errorText(e));
        // Has to be released here too, or later calls would do no more than set m_picksDirty and
        // nothing would be written again.
        if (self)
            m_picksSaving = false;
    }
}
