/*
 * Runs a title search on each change of the text field and shows a spinner, a hint or the grid of
 * titles found. The field's textChanged signal leads into _onSearch, which updates _results and
 * _isLoading and then calls _redraw to bring the body in line with them. Searches can overlap, so
 * _searchSerial decides which one may still touch that shared state.
 */
#include "screens/search_screen.h"

#include "base/error.h"
#include "services/tmdb_service.h"
#include "widgets/card_list_view.h"
#include "widgets/notice.h"
#include "widgets/page_top_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

SearchScreen::SearchScreen(QWidget* parent) : QWidget(parent), _service(std::make_unique<TMDBService>())
{
    setObjectName(QStringLiteral("searchScreen"));
    // Qt no longer clears the background under this attribute, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _topBar = new PageTopBar(this);
    _searchController = new QLineEdit(_topBar);
    _searchController->setObjectName(QStringLiteral("searchField"));
    _searchController->setPlaceholderText(QStringLiteral("Search Movies or Series..."));
    _searchController->setFrame(false);
    _searchController->setFont(Theme::font(18));
    _searchController->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; color: white; border: none; selection-background-color: #00FF88;"
        " selection-color: #00210F; }"));
    QPalette pal = _searchController->palette();
    pal.setColor(QPalette::PlaceholderText, Theme::grey);
    pal.setColor(QPalette::Text, Qt::white);
    _searchController->setPalette(pal);
    _topBar->setTitleWidget(_searchController);
    setFocusProxy(_searchController);
    // The returned task is dropped and the search runs on by itself. _onSearch takes its text by
    // value because the signal's reference need not outlive the first suspension.
    connect(_searchController, &QLineEdit::textChanged, this, [this](const QString& text) { _onSearch(text); });
    layout->addWidget(_topBar);

    // The order of the addWidget calls fixes the page numbers _redraw relies on: 0 spinner, 1
    // hint, 2 grid.
    _body = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(_body);
    auto* sl = new QVBoxLayout(spinnerPage);
    sl->addWidget(new Spinner(spinnerPage), 0, Qt::AlignCenter);
    _body->addWidget(spinnerPage);
    _hint = new QLabel(hintText(), _body);
    _hint->setObjectName(QStringLiteral("hintText"));
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _hint->setFont(Theme::font(16));
    _hint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    _body->addWidget(_hint);
    // Fills in _grid, which _redraw dereferences, so this must come before the first _redraw.
    _body->addWidget(CardListView::gridPage(_body, &_grid));
    layout->addWidget(_body, 1);
    _redraw();
}

// Defined here because the unique_ptr needs the complete TMDBService to delete it, and the header
// only declares that class.
SearchScreen::~SearchScreen() = default;

QString SearchScreen::hintText()
{
    return QStringLiteral("Search for your favorite movies and shows");
}

void SearchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _searchController->setFocus(Qt::OtherFocusReason);
}

// Loading wins over results: earlier titles stay in _results behind the spinner, and show again if
// the new search fails.
void SearchScreen::_redraw()
{
    if (_isLoading)
        _body->setCurrentIndex(0);
    else if (_results.isEmpty())
        _body->setCurrentIndex(1);
    else
        _body->setCurrentIndex(2);
    _grid->setMovies(_results);
}

QCoro::Task<void> SearchScreen::_onSearch(QString text)
{
    QPointer<SearchScreen> self(this);
    // Typing "a" and then "ab" from a fresh screen gives serials 1 and 2; when the answer for "a"
    // arrives, 1 differs from 2 and it is dropped.
    const quint64 serial = ++_searchSerial;
    if (text.isEmpty()) {
        // no search belongs to an empty field: searches still in flight are stale now
        _results.clear();
        _isLoading = false;
        _redraw();
        co_return;
    }
    _isLoading = true;
    _redraw();
    try {
        // (a named task: GCC 12 destroys temporaries of a co_await expression twice)
        QCoro::Task<QList<Movie>> searching = _service->search(text);
        QList<Movie> found = co_await searching;
        // The screen may have been destroyed during the wait, so self must be tested before the
        // member _searchSerial is read.
        if (!self || serial != _searchSerial)
            co_return;
        _results = std::move(found);
        _isLoading = false;
        _grid->scrollToStart();
        _redraw();
    } catch (const std::exception& e) {
        // A failure of an outdated search stays silent and leaves the newer search's spinner
        // alone.
        if (!self || serial != _searchSerial)
            co_return;
        _isLoading = false;
        _redraw();
        Notice::show(this, QStringLiteral("Error: ") + errorText(e));
    }
}

void SearchScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
}
