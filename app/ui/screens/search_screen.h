#pragma once

#include "models/movie.h"
#include "widgets/named_stack.h"
#include "widgets/page.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class CardListView;
class QLabel;
class QLineEdit;
class TMDBService;

// Finds films and series while the user types; the titles found are shown as a grid
// of poster cards. Only the newest text's results are shown.
class SearchScreen : public Page {
    Q_OBJECT
public:
    // What the body shows.
    enum class Body { Spinner, Hint, Grid, NoResults };

    explicit SearchScreen(QWidget* parent = nullptr);
    ~SearchScreen() override;

    QLineEdit* searchField() const { return m_searchController; }
    const QList<Movie>& results() const { return m_results; }
    bool isLoading() const { return m_isLoading; }
    CardListView* grid() const { return m_grid; }
    Body shownBody() const { return m_body->shownPage(); }
    // The text shown in the body when there is nothing to show.
    static QString hintText();
    // The text shown in the body when the search for `query` found nothing.
    static QString noResultsText(const QString& query);

signals:
    // The search for `text` has ended (found, found nothing or failed) and been handled:
    // shown, or dropped (`shown` false) because the text changed meanwhile.
    void searchAnswered(const QString& text, bool shown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> _onSearch(QString text);
    void _redraw();

    std::unique_ptr<TMDBService> m_service;
    QLineEdit* m_searchController = nullptr;
    QList<Movie> m_results;
    std::optional<QString> m_searchedText; // the text whose results are shown, once one has been searched
    bool m_isLoading = false;
    // number of the newest search; answers of older ones are dropped
    quint64 m_searchSerial = 0;

    NamedStack<Body>* m_body = nullptr;
    CardListView* m_grid = nullptr;
    QLabel* m_noResults = nullptr;
};
