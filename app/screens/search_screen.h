#pragma once

#include "models/movie.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>

class CardListView;
class PageTopBar;
class QLabel;
class QLineEdit;
class QStackedWidget;
class TMDBService;

// Finds films and series while the user types; the titles found are shown as a grid
// of poster cards. Only the newest text's results are shown.
class SearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit SearchScreen(QWidget* parent = nullptr);
    ~SearchScreen() override;

    QLineEdit* searchField() const { return _searchController; }
    const QList<Movie>& results() const { return _results; }
    bool isLoading() const { return _isLoading; }
    CardListView* grid() const { return _grid; }
    // The text shown in the body when there is nothing to show.
    static QString hintText();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> _onSearch(QString text);
    void _redraw();

    std::unique_ptr<TMDBService> _service;
    QLineEdit* _searchController = nullptr;
    QList<Movie> _results;
    bool _isLoading = false;
    // number of the newest search; answers of older ones are dropped
    quint64 _searchSerial = 0;

    PageTopBar* _topBar = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _hint = nullptr;
    CardListView* _grid = nullptr;
};
