/*
 * Shows live channels as a grid that can be searched and narrowed by category. _loadChannels gets
 * the list from the service or from the stored copy, and _takeChannels has it indexed on a
 * background pool before putting list and index in place. Typing and chip clicks both end in
 * _filterChannels, which turns text and category into m_visible, a list of positions in
 * m_channels, and hands both to the grid. _redraw then picks the page to show from the loading
 * flag and those two lists. Opening a channel is left to a callback that setPlayerOpener must have
 * installed beforehand.
 */
#include "screens/iptv_screen.h"

#include "base/error.h"
#include "models/live_player_choice.h"
#include "platform/background.h"
#include "platform/image_loader.h"
#include "platform/log.h"
#include "services/tmdb_service.h"
#include "widgets/category_row.h"
#include "widgets/channel_card.h"
#include "widgets/channel_grid_view.h"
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
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

const QString IPTVScreen::offlineNotice = QStringLiteral("No internet connection detected on Desktop.");

namespace {
IPTVScreen::PlayerOpener& playerOpener()
{
    // One opener serves all screens of the process. As a function-local static it is built on
    // first use, so it does not depend on the initialisation order of other files. It stays empty
    // until setPlayerOpener is called.
    static IPTVScreen::PlayerOpener opener;
    return opener;
}

// A loaded list with what filtering it needs, made off the UI thread.
struct IndexedChannels {
    QList<IPTVChannel> channels;
    // Built from the list above. The positions it yields fit only that list, so the two travel and
    // are replaced together.
    ChannelIndex index;
};
} // namespace

IPTVScreen::IPTVScreen(QWidget* parent)
    : Page(QStringLiteral("iptvScreen"), Bar::Top, parent), m_service(std::make_unique<TMDBService>()),
      m_selectedCategory(ChannelIndex::allCategory)
{
    topBar()->setTitle(QStringLiteral("Live TV"));
    column()->addWidget(_buildSearchBox());

    m_chipRow = new HorizontalStrip(0, QMargins(), this);
    m_chipRow->setObjectName(QStringLiteral("categoryRow"));
    m_chipRow->setFixedHeight(40);
    m_chipRow->setFocusPolicy(Qt::NoFocus); // the row of chips in it takes the focus
    m_categoryRow = new CategoryRow;
    m_categoryRow->setLabels(m_index.categories());
    m_categoryRow->setSelectedLabel(m_selectedCategory);
    m_chipRow->addWidget(m_categoryRow);
    connect(m_categoryRow, &CategoryRow::chipClicked, this,
            [this](int, const QString& label) { _selectCategory(label); });
    connect(m_categoryRow, &CategoryRow::visibleRequested, this,
            [this](const QRect& r) {
                // The chip's rectangle is in the row's coordinates, while the strip scrolls in
                // those of its content widget. Half the width plus 16 as the margin brings the
                // whole chip into view with some room beside it: a chip 80 wide gives 80 / 2 + 16
                // = 56 on either side of its centre.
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
    m_grid->setCardPainter([this](QPainter& p, const QRectF& r, const IPTVChannel& c) { _buildChannelCard(p, r, c); });
    connect(m_grid, &ChannelGridView::activated, this, &IPTVScreen::_openChannel);
    // The grid is the receiver, so Qt drops this connection when the grid is destroyed, although
    // the loader lives on.
    connect(ImageLoader::instance(), &ImageLoader::finished, m_grid, &ChannelGridView::logoArrived);
    m_body->addPage(Body::Grid, m_grid);
    column()->addWidget(m_body, 1);

    // the Tab key: search field, the chip row, the grid
    setTabOrder(m_searchField, m_categoryRow);
    setTabOrder(m_categoryRow, m_grid);
    // Both calls need the widgets made above, so they come last. _loadChannels runs inside the
    // constructor only up to its first suspension; the rest happens from the event loop, after the
    // constructor has returned.
    _redraw();
    _loadChannels();
}

IPTVScreen::~IPTVScreen() = default;

void IPTVScreen::setPlayerOpener(PlayerOpener opener)
{
    playerOpener() = std::move(opener);
}

// Copies the channels out in the order of m_visible. The positions must belong to the current
// m_channels, which holds because both are renewed without a suspension in between.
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
    // The stylesheet has no rule for the placeholder, so its grey is given through the palette.
    QPalette pal = m_searchField->palette();
    pal.setColor(QPalette::PlaceholderText, Theme::grey);
    pal.setColor(QPalette::Text, Qt::white);
    m_searchField->setPalette(pal);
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
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                                          " padding: 8px 24px; font-weight: bold; }"
                                          "QPushButton:hover { background: %3; }"
                                          "QPushButton:focus { border: 2px solid white; }")
                               .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent),
                                    Theme::css(Theme::accentHover)));
    // Repeats the whole load, connectivity check included, so Retry also works once the network
    // has come back.
    connect(m_retry, &QPushButton::clicked, this, [this] { _loadChannels(); });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// Brings chips and body in line with the state. The tests run from strongest to weakest: loading
// hides everything else, an empty list gives the Retry page whatever text is typed, and "no match"
// is left for a filled list with nothing visible. Labels are set only when they differ, so a
// keystroke does not set them again, and the selection follows because it is drawn on the new
// labels.
void IPTVScreen::_redraw()
{
    // the chips follow the full list; the selection is drawn on them
    if (m_categoryRow->labels() != m_index.categories())
        m_categoryRow->setLabels(m_index.categories());
    m_categoryRow->setSelectedLabel(m_selectedCategory);

    if (m_isLoading)
        m_body->showPage(Body::Spinner);
    else if (m_channels.isEmpty())
        m_body->showPage(Body::NoChannels);
    else if (m_visible.isEmpty())
        m_body->showPage(Body::NoMatch);
    else
        m_body->showPage(Body::Grid);
}

void IPTVScreen::_selectCategory(const QString& category)
{
    // a category cannot be deselected, only replaced
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    _filterChannels();
}

// Recomputes m_visible, from the previous result where possible. Going from "bb" to "bbc" in one
// category only narrows the old positions; going back to "bb", or changing category, filters the
// full index again. Without a recorded filter, as on the first call, the full path is taken too.
void IPTVScreen::_computeVisible()
{
    const QString query = m_searchField->text();
    const QString lowered = query.toLower();
    if (m_visibleFor && m_visibleFor->second == m_selectedCategory && lowered.startsWith(m_visibleFor->first)) {
        // typing on: every name that holds the longer text holds the shorter one too
        m_visible = m_index.filterWithin(m_visible, query);
    } else {
        m_visible = m_index.filter(query, m_selectedCategory);
    }
    m_visibleFor = std::make_pair(lowered, m_selectedCategory);
}

// The signal comes last, so listeners find the grid and the body already updated.
void IPTVScreen::_filterChannels()
{
    _computeVisible();
    m_grid->setContent(m_channels, m_visible);
    _redraw();
    emit filtered();
}

// Indexes the list and makes it the current one. Returns false only if the screen was destroyed
// during the indexing, in which case the caller must not touch its members.
QCoro::Task<bool> IPTVScreen::_takeChannels(QList<IPTVChannel> channels)
{
    QPointer<IPTVScreen> self(this);
    // a list of hundreds of thousands of channels is indexed on the background pool
    QFuture<IndexedChannels> indexing = QtConcurrent::run(backgroundPool(), [channels = std::move(channels)] {
        return IndexedChannels{channels, ChannelIndex(channels)};
    });
    IndexedChannels indexed = co_await indexing;
    if (!self)
        co_return false;
    // From here to setContent nothing may suspend: m_visible still holds positions in the old
    // list. Resetting m_visibleFor forces a full filter, because narrowing those old positions
    // would pick wrong channels or run past the end of the new list.
    m_channels = std::move(indexed.channels);
    m_index = std::move(indexed.index);
    // the current search text and category apply to the new list at once
    m_visibleFor.reset();
    _computeVisible();
    m_grid->setContent(m_channels, m_visible);
    m_isLoading = false;
    _redraw();
    emit channelsShown();
    co_return true;
}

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
        // The screen can be destroyed during a co_await. Each one is therefore followed by this
        // test before a member is used.
        if (!self)
            co_return;
        std::optional<QList<IPTVChannel>> loaded;
        if (online) {
            m_isLoading = true;
            _redraw();
            try {
                QCoro::Task<QList<IPTVChannel>> fetching = m_service->getIPTVChannels();
                QList<IPTVChannel> fresh = co_await fetching;
                if (!self)
                    co_return;
                // An empty answer counts as loaded too, and leads to the Retry page. The stored
                // copy is read only when offline or after an exception.
                loaded = std::move(fresh);
            } catch (const std::exception&) {
                // the service turns its own failures into an empty list; whatever escapes
                // it falls back on the stored copy, without a notice
                if (!self)
                    co_return;
            }
        } else {
            Notice::showOverWindow(this, offlineNotice, std::nullopt, 4000);
        }
        if (!loaded) {
            QCoro::Task<std::optional<QList<IPTVChannel>>> reading = m_service->getIPTVFromDisk();
            std::optional<QList<IPTVChannel>> cached = co_await reading;
            if (!self)
                co_return;
            // With nothing stored this becomes an empty list, so _takeChannels still runs, ends
            // the loading state and shows the Retry page.
            loaded = cached.value_or(QList<IPTVChannel>());
        }
        QCoro::Task<bool> taking = _takeChannels(std::move(*loaded));
        const bool shown = co_await taking;
        if (!shown || !self)
            co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logLine(QStringLiteral("Error loading channels: ") + errorText(e));
        // The flag must be lowered here, since _takeChannels may not have got that far and the
        // spinner would otherwise stay.
        m_isLoading = false;
        _redraw();
    }
    // Reached after success and after a caught exception. The early returns that skip it once the
    // load has begun are taken only when the screen is gone, so Retry is not left blocked.
    m_loadRunning = false;
}

bool IPTVScreen::_shouldUseShakaPlayer(const IPTVChannel& channel)
{
    return LivePlayerChoice::choose(channel) == LivePlayerChoice::Player::Web;
}

void IPTVScreen::_buildChannelCard(QPainter& painter, const QRectF& rect, const IPTVChannel& channel)
{
    ChannelCard::paint(painter, rect, channel);
}

// Hands the channel to the installed opener, together with whether the web player was chosen for
// it. With no opener installed, activating a card does nothing.
void IPTVScreen::_openChannel(const IPTVChannel& channel)
{
    if (PlayerOpener& opener = playerOpener())
        opener(this, channel, _shouldUseShakaPlayer(channel));
}
