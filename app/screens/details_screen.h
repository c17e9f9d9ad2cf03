#pragma once

#include "models/movie.h"

#include <QWidget>

class PageTopBar;

// The page of one title, opened from poster cards and hero cards.
class DetailsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DetailsScreen(const Movie& movie, QWidget* parent = nullptr);
    const Movie& movie() const { return m_movie; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Movie m_movie;
    PageTopBar* m_topBar;
};
