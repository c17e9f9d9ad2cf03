#pragma once

#include "models/brand.h"
#include "models/movie.h"
#include "screens/movies_screen.h"
#include "widgets/named_stack.h"
#include "widgets/notice.h"
#include "widgets/page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class CardListView;
class HeroCarousel;
class QMenu;
class QScrollArea;
class TMDBService;
class WelcomePanel;

// The first tab: the product header, a hero carousel of highly rated titles, the brand
// row, the "Trending Now" and "Popular Movies" rows and the attribution footer. Lists
// stored by the last fetch are shown at once, then fresh ones replace them.
class HomeScreen : public Page {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 56;
    static constexpr int kFetchLimitMs = 15000;
    // What a band (the hero area, a section's row) shows: a spinner while its list is
    // absent, otherwise its content.
    enum class Band { Spinner, Content };

    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    // State, as shown (for the shell and tests); absent lists are still loading.
    const std::optional<QList<Movie>>& highRated() const { return m_highRated; }
    const std::optional<QList<Movie>>& trending() const { return m_trending; }
    const std::optional<QList<Movie>>& popular() const { return m_popular; }

    HeroCarousel* heroCarousel() const { return m_carousel; }
    CardListView* trendingRow() const { return m_trendingSection.row; }
    // The viewer's own rows, shown only while their list holds titles.
    CardListView* continueRow() const { return m_continueRow; }
    CardListView* myListRow() const { return m_myListRow; }
    QWidget* continueSection() const { return m_continueBox; }
    QWidget* myListSection() const { return m_myListBox; }
    CardListView* popularRow() const { return m_popularSection.row; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* header() const { return m_header; }
    QMenu* personMenu() const { return m_personMenu; }
    // The panel shown in place of the failure notice while the app has no catalogue key.
    WelcomePanel* welcomePanel() const { return m_welcome; }
    // The Retry notice, while it is on offer (also while another page hides it).
    Notice* retryNotice() const { return m_notice; }
    // True while the band of that list shows its spinner.
    bool heroSpinning() const;
    bool trendingSpinning() const;
    bool popularSpinning() const;

signals:
    // The menu's "About" entry was chosen.
    void aboutRequested();
    // The welcome panel's button: the settings at the catalogue key field.
    void settingsRequested();
    // The lists read from the disk cache (each may be absent) have been given to the page
    // (at start and on Retry), before the fresh fetch starts.
    void cachedListsShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section {
        NamedStack<Band>* band = nullptr;
        CardListView* row = nullptr;
    };
    QCoro::Task<void> _loadInitialData();
    QCoro::Task<void> _fetchFreshData();
    static void _handleFetchError(QPointer<HomeScreen> self, const QString& text);
    QWidget* _buildHeader();
    QWidget* _buildHero();
    QWidget* _buildSection(const QString& heading, Section& section, MoviesScreen::Category category);
    QWidget* _buildBrandRow();
    QWidget* _buildListRow(const QString& heading, const QString& name, CardListView** row);
    void _showWatchLists();
    void _openEntry(const Movie& movie);
    QWidget* _buildFooter();
    void _redraw();
    void _openBrand(const Brand& brand);
    void _openList(const QString& title, MoviesScreen::Category category, std::optional<qint64> providerId);
    void _openDetails(const Movie& movie);
    void _onPageScrolled(int value);
    // Without a catalogue key: the welcome panel, and no fetch.
    bool _welcomeInstead();
    void _placeWelcome();
    void _useDemo(const QString& settingsFile);

    std::unique_ptr<TMDBService> m_service;
    std::optional<QList<Movie>> m_highRated;
    std::optional<QList<Movie>> m_trending;
    std::optional<QList<Movie>> m_popular;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_header = nullptr;
    QMenu* m_personMenu = nullptr;
    int m_headerOffset = 0; // 0 shown, -56 scrolled away
    int m_lastScroll = 0;
    NamedStack<Band>* m_heroBand = nullptr;
    HeroCarousel* m_carousel = nullptr;
    Section m_trendingSection;
    Section m_popularSection;
    QWidget* m_continueBox = nullptr;
    CardListView* m_continueRow = nullptr;
    QWidget* m_myListBox = nullptr;
    CardListView* m_myListRow = nullptr;
    QPointer<Notice> m_notice; // the Retry notice, while it is on offer
    WelcomePanel* m_welcome = nullptr;
};
