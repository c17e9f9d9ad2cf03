#pragma once

#include "models/channel_index.h"
#include "models/channel_picks.h"
#include "models/iptv_channel.h"
#include "widgets/named_stack.h"
#include "widgets/page.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CategoryRow;
class ChannelGridView;
class GuideScreen;
class GuideService;
class ProgrammeGuide;
class QLabel;
class QTimer;
class HorizontalStrip;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class TMDBService;

// The Live TV tab: the channels of the live playlist (fresh, or the stored copy when
// offline) as a grid of cards, narrowed by category chips and a name search; a card
// opens its channel in the native stream player or the DASH web player.
class IPTVScreen : public Page {
    Q_OBJECT
public:
    enum class Body { Spinner, NoChannels, NoMatch, Grid, NoSources };
    Q_ENUM(Body)

    // The viewer's own lists, offered as chips right after "All" while they hold a
    // channel of the loaded list (or are selected).
    enum class Pick { None, Favourites, Recent };
    Q_ENUM(Pick)

    static const QString offlineNotice;   // "No internet connection detected on Desktop."
    static const QString favouritesLabel; // "Favourites"
    static const QString recentLabel;     // "Recent"
    static const QString allSourcesLabel; // "All playlists"

    explicit IPTVScreen(QWidget* parent = nullptr);
    ~IPTVScreen() override;

    // How a channel is opened over `from`: the DASH web player when `useShaka`, else the
    // native stream player. Without an opener, opening a channel does nothing.
    using PlayerOpener = std::function<void(QWidget* from, const IPTVChannel& channel, bool useShaka)>;
    static void setPlayerOpener(PlayerOpener opener);

    // State, as the screen shows it (read-only; for the shell and tests).
    bool isLoading() const { return m_isLoading; }
    const QList<IPTVChannel>& channels() const { return m_channels; }
    // The visible list: the channels the grid shows, in list order.
    QList<IPTVChannel> visibleChannels() const;
    QString selectedCategory() const { return m_selectedCategory; }
    // The viewer's list selected in place of the category (None: the category applies).
    Pick selectedPick() const { return m_selectedPick; }
    const ChannelPicks& picks() const { return m_picks; }
    bool isFavourite(const IPTVChannel& channel) const { return m_picks.isFavourite(channel); }
    // True while the picks are being written to the store.
    bool isSavingPicks() const { return m_picksSaving; }
    // Adds the channel to the favourites or removes it (stored at once). Added to a full
    // list, it takes the place of the oldest favourite, and a notice names that one.
    void toggleFavourite(const IPTVChannel& channel);
    // The category list: "All", then the distinct groups in code-point order.
    QStringList categories() const { return m_index.categories(); }
    Body shownBody() const { return m_body->shownPage(); }

    QLineEdit* searchField() const { return m_searchField; }
    CategoryRow* categoryRow() const { return m_categoryRow; }
    ChannelGridView* grid() const { return m_grid; }
    QPushButton* retryButton() const { return m_retry; }
    // The viewer's playlists: the chips that choose one (shown with more than one), the
    // source chosen (empty: all), and the "Add playlist" button shown without any.
    CategoryRow* sourceRow() const { return m_sourceRow; }
    QString selectedSource() const { return m_selectedSource; }
    QPushButton* addPlaylistButton() const { return m_addPlaylist; }
    // The source a channel of the full list came from (empty when unknown).
    QString sourceOf(int position) const;
    // The menu of a card, while it is open.
    QMenu* channelMenu() const;

    // The programme guide (nullptr: none). The cards show the programme on and how far it
    // has run, the line below the grid the focused card's programme on and the next one
    // (also the card's tooltip), the search finds channels by the title on now, and the
    // "Guide" button and the key G open the guide page. The guide's channels are matched to
    // the list once per guide and list, on the background pool; until then (and for a
    // channel without a match) a card shows no programme.
    void setGuide(std::shared_ptr<const ProgrammeGuide> guide);
    // Shows the service's guide from now on, and each new one it reads.
    void followGuides(GuideService* service);
    const ProgrammeGuide* guide() const { return m_guide.get(); }
    // For each channel of the full list, its guide channel (-1: none); empty while the
    // match is on the way or without a guide.
    const QList<int>& guideMatch() const { return m_guideMatch; }
    // "Now: <title> until 19:30 · Next: <title>" for the channel at `position` of the full
    // list (empty without a programme).
    QString nowNextText(int position) const;
    QLabel* nowNextLabel() const { return m_nowLine; }
    QPushButton* guideButton() const { return m_guideButton; }
    // Opens the guide page over the screen for the visible channels that have a guide
    // (nullptr, with a notice, without a guide).
    GuideScreen* openGuide();

signals:
    // A load has ended and its result is shown (tests and the benchmark wait on it).
    void channelsShown();
    // The visible list was recomputed.
    void filtered();
    // The favourites and recent channels were read from the store, or written to it.
    void picksLoaded();
    void picksSaved();
    // "Add playlist" was pressed (the main screen opens the settings at the form).
    void addPlaylistRequested();
    // The guide was matched to the list (or the titles on now were taken again).
    void guideMatched();

private:
    struct SourceRange {
        QString id;
        int begin = 0;
        int end = 0;
    };
    // The player for a channel (true: the DASH web player); the rule is LivePlayerChoice's.
    static bool _shouldUseShakaPlayer(const IPTVChannel& channel);
    QCoro::Task<void> _loadChannels();
    // Takes a loaded list in: indexes it (off the UI thread) and shows it.
    QCoro::Task<bool> _takeChannels(QList<IPTVChannel> channels, QList<SourceRange> ranges = {});
    void _filterChannels();
    // The visible list for the current search text and category.
    void _computeVisible();
    void _buildChannelCard(QPainter& painter, const QRectF& rect, int position, const IPTVChannel& channel,
                           bool highlighted);
    // The guide channel of the channel at `position` of the full list (-1: none).
    int _guideChannel(int position) const;
    // Matches the guide to the list (when `rematch`, else keeps the match) and takes the
    // titles on now for the search, in the background.
    void _matchGuide(bool rematch);
    // A filter's result by name joined by the channels whose title on now holds `query`:
    // among `within` (in its order) when given, else in the selected category.
    QList<int> _withNowTitles(QList<int> byName, const QList<int>* within, const QString& query) const;
    // The programme on may have changed: the cards and the line repaint, the titles for the
    // search are taken again once one of them has ended.
    void _nowTick();
    void _scheduleNowTick();
    void _updateNowLine();
    // (a copy: the lists it comes from may change on the way)
    void _openChannel(IPTVChannel channel);
    void _selectCategory(const QString& category);
    void _selectPick(Pick pick);
    void _showChannelMenu(int cell, const QPoint& globalPos);
    QCoro::Task<void> _loadPicks();
    QCoro::Task<void> _savePicks();
    // Finds the picked channels in the loaded list.
    void _resolvePicks();
    // The picks of `changed` (nullopt: both lists) have changed: found again, and the
    // visible list recomputed when it shows that list.
    void _picksChanged(std::optional<Pick> changed);
    // The chips: "All", the viewer's lists on offer, then the groups.
    void _updateChips();
    void _redraw();
    QWidget* _buildSearchBox();
    QWidget* _buildNoChannelsPage();
    QWidget* _buildNoSourcesPage();
    // The viewer's playlists: one loaded (or read from its disk copy when offline), and the
    // lists of all of them merged in their order.
    QCoro::Task<QList<IPTVChannel>> _loadSource(QString id, bool online);
    QCoro::Task<void> _reloadSource(QString id);
    QCoro::Task<void> _showMerged();
    void _updateSourceChips();
    void _selectSource(const QString& id);

    std::unique_ptr<TMDBService> m_service;
    bool m_isLoading = true;
    bool m_loadRunning = false;
    QList<IPTVChannel> m_channels;
    ChannelIndex m_index;
    QList<int> m_visible; // positions in m_channels
    // what m_visible was computed for: a longer query in the same category narrows it
    struct VisibleFor {
        QString query; // lower-cased
        QString category;
        Pick pick;
        QString source;
    };
    std::optional<VisibleFor> m_visibleFor;
    Pick m_selectedPick = Pick::None;
    ChannelPicks m_picks;
    QList<int> m_favouritePositions; // in list order
    QList<int> m_recentPositions;    // newest first
    QList<Pick> m_pickChips;         // the viewer's lists on offer as chips, in order
    bool m_picksSaving = false;
    bool m_picksDirty = false;
    QString m_selectedCategory;
    QHash<QString, QList<IPTVChannel>> m_sourceChannels; // by source id
    QList<SourceRange> m_sourceRanges;                   // where each source's channels lie in m_channels
    QString m_selectedSource;
    HorizontalStrip* m_sourceStrip = nullptr;
    CategoryRow* m_sourceRow = nullptr;
    QPushButton* m_addPlaylist = nullptr;

    QLineEdit* m_searchField = nullptr;
    HorizontalStrip* m_chipRow = nullptr;
    CategoryRow* m_categoryRow = nullptr;
    NamedStack<Body>* m_body = nullptr;
    QPushButton* m_retry = nullptr;
    ChannelGridView* m_grid = nullptr;
    QPointer<QMenu> m_menu;
    IPTVChannel m_menuChannel; // whose menu m_menu is

    std::shared_ptr<const ProgrammeGuide> m_guide;
    QList<int> m_guideMatch;     // by position in m_channels
    ChannelIndex m_nowTitles;    // the titles on now, by position (the groups as the list's)
    qint64 m_nowTitlesUntil = 0; // when one of them ends (UTC seconds)
    quint64 m_matchRun = 0;      // the latest match asked for
    bool m_nowTitlesRunning = false;
    QTimer* m_nowTimer = nullptr;
    QLabel* m_nowLine = nullptr;
    QPushButton* m_guideButton = nullptr;
};
