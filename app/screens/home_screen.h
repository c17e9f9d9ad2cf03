#pragma once

#include "models/brand.h"
#include "models/movie.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class CardListView;
class HeroCarousel;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class TMDBService;

// The first tab: the product header, a hero carousel of highly rated titles, the brand
// row, the "Trending Now" and "Popular Movies" rows and the attribution footer. Lists
// stored by the last fetch are shown at once, then fresh ones replace them.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 56;
    static constexpr int kFetchLimitMs = 15000;

    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    // State, as shown (for the shell and tests); absent lists are still loading.
    const std::optional<QList<Movie>>& highRated() const { return _highRated; }
    const std::optional<QList<Movie>>& trending() const { return _trending; }
    const std::optional<QList<Movie>>& popular() const { return _popular; }

    HeroCarousel* heroCarousel() const { return _carousel; }
    CardListView* trendingRow() const { return _trendingSection.row; }
    CardListView* popularRow() const { return _popularSection.row; }
    QScrollArea* scrollArea() const { return _scroll; }
    QWidget* header() const { return _header; }
    QMenu* personMenu() const { return _personMenu; }
    // True while the band of that list shows its spinner.
    bool heroSpinning() const;
    bool trendingSpinning() const;
    bool popularSpinning() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section {
        QStackedWidget* band = nullptr;
        CardListView* row = nullptr;
    };
    QCoro::Task<void> _loadInitialData();
    QCoro::Task<void> _fetchFreshData();
    static void _handleFetchError(QPointer<HomeScreen> self, const QString& text);
    QWidget* _buildHeader();
    QWidget* _buildHero();
    QWidget* _buildSection(const QString& heading, Section& section, const QString& category);
    QWidget* _buildBrandRow();
    QWidget* _buildFooter();
    void _redraw();
    void _openBrand(const Brand& brand);
    void _openList(const QString& title, const QString& category, std::optional<qint64> providerId);
    void _onPageScrolled(int value);

    std::unique_ptr<TMDBService> _service;
    std::optional<QList<Movie>> _highRated;
    std::optional<QList<Movie>> _trending;
    std::optional<QList<Movie>> _popular;

    QScrollArea* _scroll = nullptr;
    QWidget* _header = nullptr;
    QMenu* _personMenu = nullptr;
    int _headerOffset = 0; // 0 shown, -56 scrolled away
    int _lastScroll = 0;
    QStackedWidget* _heroBand = nullptr;
    HeroCarousel* _carousel = nullptr;
    Section _trendingSection;
    Section _popularSection;
};
