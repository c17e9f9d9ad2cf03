/*
 * Starts a catalogue search at each change of the text in the top bar's field and shows what comes
 * back as a poster grid, or else a hint, a spinner or a no-results line. _onSearch changes the
 * state (results, searched text, loading flag) and _redraw turns that state into the page shown,
 * so the state is set first and _redraw called after it. A new search does not stop the earlier
 * one, so answers can come in any order; the serial number decides which one counts.
 */
#include "screens/search_screen.h"

#include "base/error.h"
#include "screens/details_screen.h"
#include "services/tmdb_service.h"
#include "widgets/card_list_view.h"
#include "widgets/notice.h"
#include "widgets/page_top_bar.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

SearchScreen::SearchScreen(QWidget* parent)
    : Page(QStringLiteral("searchScreen"), Bar::Top, parent), m_service(std::make_unique<TMDBService>())
{
    m_searchController = new QLineEdit(topBar());
    m_searchController->setObjectName(QStringLiteral("searchField"));
    m_searchController->setPlaceholderText(QStringLiteral("Search Movies or Series..."));
    m_searchController->setFrame(false);
    m_searchController->setFont(Theme::font(18));
    m_searchController->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none;"
                                                     " selection-background-color: %1; selection-color: %2; }")
                                          .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent)));
    QPalette pal = m_searchController->palette();
    pal.setColor(QPalette::PlaceholderText, Theme::grey);
    pal.setColor(QPalette::Text, Qt::white);
    m_searchController->setPalette(pal);
    topBar()->setTitleWidget(m_searchController);
    setFocusProxy(m_searchController);
    // The returned task is dropped here and the coroutine runs on by itself, so it takes its text
    // by value and guards the page with a QPointer.
    connect(m_searchController, &QLineEdit::textChanged, this, [this](const QString& text) { _onSearch(text); });

    m_body = new NamedStack<Body>(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->addPage(Body::Spinner, Spinner::page(m_body));
    QLabel* hint = textLabel(hintText(), Theme::font(16), Theme::grey, m_body);
    hint->setObjectName(QStringLiteral("hintText"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    m_body->addPage(Body::Hint, hint);
    m_body->addPage(Body::Grid, CardListView::gridPage(m_body, &m_grid));
    m_noResults = textLabel(QString(), Theme::font(16), Theme::grey, m_body);
    m_noResults->setObjectName(QStringLiteral("noResultsText"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setWordWrap(true);
    // The label holds what the user typed: as plain text, a query with tags in it is shown as
    // typed.
    m_noResults->setTextFormat(Qt::PlainText);
    m_body->addPage(Body::NoResults, m_noResults);
    connect(m_grid, &CardListView::activated, this, [this](const Movie& movie) { DetailsScreen::open(this, movie); });
    column()->addWidget(m_body, 1);
    _redraw();
}

SearchScreen::~SearchScreen() = default;

QString SearchScreen::hintText()
{
    return QStringLiteral("Search for your favorite movies and shows");
}

QString SearchScreen::noResultsText(const QString& query)
{
    // a very long text is cut: the body never grows wider than the window
    constexpr int kLongest = 80;
    // 80 characters stay whole; 81 become the first 79 and an ellipsis, 80 again.
    const QString shown = query.size() > kLongest ? query.left(kLongest - 1) + QChar(0x2026) : query;
    return QStringLiteral("No results for \"%1\"").arg(shown);
}

void SearchScreen::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    m_searchController->setFocus(Qt::OtherFocusReason);
}

// Loading wins over any results still held from the previous answer. With no results,
// m_searchedText tells a search that found nothing from no search at all.
void SearchScreen::_redraw()
{
    if (m_isLoading)
        m_body->showPage(Body::Spinner);
    else if (m_results.isEmpty() && m_searchedText)
        m_body->showPage(Body::NoResults);
    else if (m_results.isEmpty())
        m_body->showPage(Body::Hint);
    else
        m_body->showPage(Body::Grid);
    m_grid->setMovies(m_results);
}

QCoro::Task<void> SearchScreen::_onSearch(QString text)
{
    QPointer<SearchScreen> self(this);
    // Counted up before the empty check, so clearing the field also outdates searches in flight.
    // Typing "a" then "ab" gives serials 1 and 2; answer 1 then finds 2 here and is dropped.
    const quint64 serial = ++m_searchSerial;
    if (text.isEmpty()) {
        // no search belongs to an empty field: searches still in flight are stale now
        m_results.clear();
        m_searchedText.reset();
        m_isLoading = false;
        _redraw();
        co_return;
    }
    m_isLoading = true;
    _redraw();
    try {
        QCoro::Task<QList<Movie>> searching = m_service->search(text);
        QList<Movie> found = co_await searching;
        // The page may have been destroyed during the wait, so this check comes before any member
        // is touched.
        if (!self)
            co_return;
        if (serial != m_searchSerial) {
            emit searchAnswered(text, false);
            co_return;
        }
        m_results = std::move(found);
        m_searchedText = text;
        m_noResults->setText(noResultsText(text));
        m_isLoading = false;
        m_grid->scrollToStart();
        _redraw();
        emit searchAnswered(text, true);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A failure leaves m_results and m_searchedText alone, so _redraw returns to what the
        // previous answer showed. A stale failure shows no notice.
        const bool current = serial == m_searchSerial;
        if (current) {
            m_isLoading = false;
            _redraw();
            Notice::show(this, QStringLiteral("Error: ") + errorText(e));
        }
        emit searchAnswered(text, current);
    }
}
