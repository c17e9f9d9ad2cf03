#pragma once

#include "models/movie.h"

#include "widgets/painted_button.h"

#include <QRectF>
#include <limits>
#include <optional>

class QPainter;

// The address of a title's poster on the deployment's image service.
QString posterAddress(const Movie& movie);

// The poster card of a title: poster in an accent frame with a soft glow, the title on
// at most two lines and the rating. A tap (or Enter, Return, Space) reports the title.
//
// The card paints itself as a button, and the grid and row views paint it through
// paint() into the cells they show, so a list of thousands of titles builds nothing
// for the cells out of view.
class MovieCard : public PaintedButton {
    Q_OBJECT
public:
    static constexpr qreal kDefaultWidth = 140;
    static constexpr qreal kFill = std::numeric_limits<qreal>::infinity();
    // Width over height of a card: a grid cell is as high as its width / 0.6.
    static constexpr qreal kAspectRatio = 0.6;

    // `width` absent: 140 wide; infinity: as wide as the space given (grid cells).
    explicit MovieCard(const Movie& movie, std::optional<qreal> width = std::nullopt, QWidget* parent = nullptr);

    const Movie& movie() const { return m_movie; }
    std::optional<qreal> cardWidth() const { return m_width; }
    QSize sizeHint() const override;

    // Paints a card for `movie` filling `rect`. Posters are asked of the image loader
    // at the size drawn; `owner` is repainted while a spinner turns.
    static void paint(QPainter& painter, const QRectF& rect, const Movie& movie, QWidget* owner);

    // Where the parts of a card in `rect` go (for painting and tests).
    struct Geometry {
        QRectF poster;  // the framed poster area
        QRectF picture; // inside the frame
        QRectF title;
        QRectF rating;
        QStringList titleLines;
    };
    static Geometry layout(const QRectF& rect, const QString& title);

    // The rating as shown: one digit after the decimal point.
    static QString ratingText(double voteAverage);

signals:
    void activated(const Movie& movie);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Movie m_movie;
    std::optional<qreal> m_width;
};
