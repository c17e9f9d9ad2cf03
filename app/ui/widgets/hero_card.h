#pragma once

#include "models/movie.h"

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// One page of the hero carousel: the poster filling the page with rounded corners and
// a shadow, and a caption band with the title, the rating badge, the year and the kind.
class HeroCard {
public:
    explicit HeroCard(const Movie& movie) : m_movie(movie) {}
    const Movie& movie() const { return m_movie; }

    // Paints the page into `pageRect` (the page's full box, margins included).
    void paint(QPainter& painter, const QRectF& pageRect, QWidget* owner) const;
    // The poster's box inside a page box.
    static QRectF posterRect(const QRectF& pageRect);
    // The release year: the date up to its first "-" (all of it without one).
    static QString yearText(const QString& releaseDate);
    static QString kindText(bool isTV);

private:
    Movie m_movie;
};
