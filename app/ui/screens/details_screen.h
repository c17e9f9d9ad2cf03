#pragma once

#include "models/movie.h"
#include "screens/player_args.h"
#include "widgets/page.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BackdropHeader;
class QComboBox;
class QToolButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TMDBService;
class WatchButton;

// The page of one title: backdrop header, title block, the watch button, the season and
// episode choice of a series, the overview, the top cast and similar titles. The watch
// button fills the chosen streaming server's template and opens the web player.
class DetailsScreen : public Page {
    Q_OBJECT
public:
    explicit DetailsScreen(const Movie& movie, QWidget* parent = nullptr);
    ~DetailsScreen() override;
    const Movie& movie() const { return m_movie; }

    // Pushes the details page of `movie` onto the navigator that holds `from`.
    static void open(QWidget* from, const Movie& movie);
    // The same for a series, with that season and episode chosen (resuming where the
    // viewer left off).
    static void open(QWidget* from, const Movie& movie, int season, int episode);

    // The heart button that puts the title in "My List" or takes it out.
    QToolButton* myListButton() const { return m_myListButton; }

    // How a player page is opened over `from` (the default pushes a PlayerScreen on its
    // navigator); tests look at the arguments instead of starting a web engine.
    using PlayerOpener = std::function<void(QWidget* from, const PlayerArgs& args)>;
    static void setPlayerOpener(PlayerOpener opener);

    // State, as the page shows it (tests and diagnostics).
    QList<QVariantMap> servers() const { return m_servers; }
    QString selectedServer() const { return m_selectedServer; }
    int selectedSeason() const { return m_selectedSeason; }
    int selectedEpisode() const { return m_selectedEpisode; }
    bool isFetching() const { return m_isFetching; }
    // The seasons offered (numbers above 0) and the episode count of the current one.
    QList<int> offeredSeasons() const;
    int offeredEpisodeCount() const;
    void selectSeason(int season);
    void selectEpisode(int episode);
    // Runs the watch button's action.
    void watch();

    // The year shown for a release date: the text before the first "-".
    static QString yearOf(const QString& releaseDate);

signals:
    // One of the page's requests has been answered and drawn (tests wait on these).
    void serversLoaded();
    void tvDetailsLoaded();
    void castLoaded();
    void similarLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Season {
        int number = 0;
        int episodeCount = 0;
    };

    QCoro::Task<void> _loadTVDetails();
    QCoro::Task<void> _loadServers();
    QCoro::Task<void> _loadCast();
    QCoro::Task<void> _loadSimilar();
    QCoro::Task<void> _playContent(std::optional<int> season = std::nullopt, std::optional<int> episode = std::nullopt);
    void _openPlayer(const PlayerArgs& args);
    // True once the page has been taken off its navigator (its deletion may still be to
    // come): answers that arrive then change nothing and open nothing.
    bool _isClosed() const;

    BackdropHeader* _buildAppBar();
    QWidget* _buildTitleAndRating();
    QWidget* _buildWatchButton();
    QWidget* _buildTVSelectors();
    void _updateTVSelectors();
    QWidget* _buildStyledDropdown(const QString& caption, QComboBox* box);
    QWidget* _buildOverview();
    QWidget* _buildSectionTitle(const QString& text);
    void _buildCastList();
    void _buildSimilarList();
    void _redraw();
    void _placeHeader();
    void _showMyListState();
    QList<Season> _keptSeasons() const;

    Movie m_movie;
    std::unique_ptr<TMDBService> m_service;
    std::optional<QList<QJsonObject>> m_cast; // absent while pending; failures give an empty list
    std::optional<QList<Movie>> m_similar;    // absent while pending
    std::optional<QJsonObject> m_tvDetails;
    int m_selectedSeason = 1;
    int m_selectedEpisode = 1;
    QString m_selectedServer;
    bool m_isFetching = false;
    QList<QVariantMap> m_servers;

    QScrollArea* m_scroll = nullptr;
    BackdropHeader* m_header = nullptr;
    WatchButton* m_watchButton = nullptr;
    QToolButton* m_myListButton = nullptr;
    QVBoxLayout* m_selectorsBox = nullptr;
    QWidget* m_selectors = nullptr;
    QComboBox* m_seasonBox = nullptr;
    QComboBox* m_episodeBox = nullptr;
    QHBoxLayout* m_castRow = nullptr;
    QHBoxLayout* m_similarRow = nullptr;
};
