#pragma once

#include "models/movie.h"
#include "widgets/page.h"

// The page of one title, opened from poster cards and hero cards.
class DetailsScreen : public Page {
    Q_OBJECT
public:
    explicit DetailsScreen(const Movie& movie, QWidget* parent = nullptr);
    const Movie& movie() const { return m_movie; }

    // Pushes the details page of `movie` onto the navigator that holds `from`.
    static void open(QWidget* from, const Movie& movie);

private:
    Movie m_movie;
};
