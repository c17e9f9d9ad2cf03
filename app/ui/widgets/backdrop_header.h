#pragma once

#include "models/movie.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QToolButton;

// The backdrop behind the top of a title's page: the picture fills the area under a
// gradient to the page colour; the poster stands in when the backdrop cannot be loaded.
// It shrinks to a bar as the page scrolls and stays pinned there; the bar shows the
// title. A round back button (object name "detailsBack") stands at its top left.
class BackdropHeader : public QWidget {
public:
    // the height of the header at the top of the page, and of the bar it shrinks to
    static constexpr int fullHeight = 400;
    static constexpr int collapsedHeight = 64;

    BackdropHeader(const Movie& movie, QWidget* parent);

    QToolButton* backButton() const { return m_back; }
    // The wheel over the header scrolls the page under it.
    void setWheelTarget(QWidget* target) { m_wheelTarget = target; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    Movie m_movie;
    QString m_backdrop;
    QString m_poster;
    QToolButton* m_back;
    QPointer<QWidget> m_wheelTarget;
};
