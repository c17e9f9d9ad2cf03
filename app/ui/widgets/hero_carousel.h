#pragma once

#include "models/movie.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// The large carousel at the top of Home: 450 high, pages 70% of the width with the
// centre page enlarged, endless looping, auto-advance every 5 seconds. It pauses while
// the pointer holds or drags it and while another page covers it. Every release settles
// on a whole page. From the keyboard it is one focus stop: Left and Right turn the pages,
// Enter, Return or Space open the centre page's title.
class HeroCarousel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 450;
    static constexpr qreal kViewportFraction = 0.7;
    static constexpr qreal kEnlargeFactor = 0.3;
    static constexpr int kAutoPlayIntervalMs = 5000;
    static constexpr int kAutoPlayAnimationMs = 800;

    explicit HeroCarousel(QWidget* parent = nullptr);

    // Shows `movies`, one page each, starting again on the first page.
    void setMovies(const QList<Movie>& movies);
    const QList<Movie>& movies() const { return m_movies; }

    // The page at the centre (index into movies), and the scroll position in pages.
    int currentPage() const;
    qreal position() const { return m_position; }
    bool isAnimating() const;

    // Moves to the next page (animated, 800 ms on the fast-out-slow-in curve).
    void advance();
    // What the auto-advance timer runs every 5 seconds: advance() unless the pointer
    // holds the carousel, another page covers it or it is not shown.
    void autoAdvanceTick();
    const QTimer& autoAdvanceTimer() const { return m_autoPlay; }
    // The curve of the auto-advance animation.
    static QEasingCurve autoAdvanceCurve();
    // Box of the page with logical number `n` (which may lie beyond the list: pages loop).
    QRectF pageRect(qreal n) const;
    qreal scaleOfPage(qreal n) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Reports the title of page `page` as activated (what a tap on it does; for screen
    // readers, widgets/accessibility.h).
    void openPage(int page);

signals:
    // A tap on a page: the title it shows.
    void activated(const Movie& movie);
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void animateTo(qreal target, int durationMs, bool autoPlay);
    void setPosition(qreal position);
    qreal pageWidth() const;
    int pageAt(QPointF pos) const;
    void onImageFinished(const QString& source);

    QList<Movie> m_movies;
    qreal m_position = 0; // in pages; grows without end, the shown title is position mod count
    QTimer m_autoPlay;
    QVariantAnimation m_animation;
    bool m_holding = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    qreal m_pressPosition = 0;
    qreal m_settleTarget = 0; // the whole page a release without a drag settles on
    QElapsedTimer m_dragClock;
    QPointF m_lastMovePos;
    qreal m_velocity = 0; // pages per second while dragging
    bool m_keyboardFocus = false;
};
