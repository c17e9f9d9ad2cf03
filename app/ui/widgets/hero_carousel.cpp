/*
 * Shows a list of titles as pages in an endless row and turns them by timer, drag, wheel or arrow
 * key. The state they all share is m_position, a page number that may run below zero or past the
 * list; positiveMod() folds it back to a list index when a title is needed. Turns go through
 * animateTo(), whose animation feeds setPosition(), which repaints and reports a changed centre
 * page; a drag calls setPosition() directly. Painting and hit testing both derive their boxes from
 * pageRect() and scaleOfPage().
 */
#include "widgets/hero_carousel.h"

#include "widgets/accessibility.h"
#include "widgets/theme.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/image_loader.h"
#include "widgets/hero_card.h"
#include "widgets/movie_card.h"
#include "widgets/navigator.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
// In pixels, sideways only: a move of exactly 6 still counts as a tap.
constexpr int kDragThreshold = 6;
} // namespace

QEasingCurve HeroCarousel::autoAdvanceCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) by itself; its last point must be (1, 1) so that the animation
    // ends on its target.
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

namespace {
// The remainder in 0..n, also for negative `a`, where fmod keeps the sign: positiveMod(-1, 5) gets
// -1 from fmod and returns 4, the last of five pages. `n` must not be zero, so callers check for
// an empty list first.
qreal positiveMod(qreal a, qreal n)
{
    const qreal r = std::fmod(a, n);
    return r < 0 ? r + n : r;
}
} // namespace

HeroCarousel::HeroCarousel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("heroCarousel"));
    Accessibility::install();
    // a screen reader follows the centre page while the carousel has the focus
    connect(this, &HeroCarousel::pageChanged, this, [this](int page) { Accessibility::notifyFocus(this, page); });
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Moves must arrive without a pressed button too, for the hand cursor over a poster.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Highlights"));
    setFocusPolicy(Qt::TabFocus);
    setProperty("keepsSidewaysKeys", true); // the arrows turn the pages
    m_autoPlay.setInterval(kAutoPlayIntervalMs);
    connect(&m_autoPlay, &QTimer::timeout, this, &HeroCarousel::autoAdvanceTick);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toReal()); });
    connect(ImageLoader::instance(), &ImageLoader::finished, this, &HeroCarousel::onImageFinished);
}

QSize HeroCarousel::sizeHint() const
{
    return {800, kHeight};
}

QSize HeroCarousel::minimumSizeHint() const
{
    return {100, kHeight};
}

void HeroCarousel::setMovies(const QList<Movie>& movies)
{
    // Stopped before the position is reset, or its next step would move the new list away from the
    // first page.
    m_animation.stop();
    m_movies = movies;
    m_position = 0;
    m_holding = false;
    m_dragging = false;
    if (m_movies.isEmpty())
        m_autoPlay.stop();
    else
        m_autoPlay.start();
    update();
    // m_position was set without setPosition(), so the change has to be reported here.
    emit pageChanged(0);
}

int HeroCarousel::currentPage() const
{
    if (m_movies.isEmpty())
        return -1;
    // Rounds first, then folds: with 5 titles, position 5.6 becomes 6 and gives page 1, and -0.6
    // becomes -1 and gives page 4.
    return int(positiveMod(std::round(m_position), m_movies.size()));
}

bool HeroCarousel::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

qreal HeroCarousel::pageWidth() const
{
    return width() * kViewportFraction;
}

void HeroCarousel::openPage(int page)
{
    if (page >= 0 && page < m_movies.size())
        emit activated(m_movies.at(page));
}

// `n` is measured against m_position, so the page equal to it sits in the middle. At a width of
// 1000 a page is 700 wide; at position 2, page 3 has its centre at 500 + 700 = 1200 and spans 850
// to 1550.
QRectF HeroCarousel::pageRect(qreal n) const
{
    const qreal w = pageWidth();
    const qreal cx = width() / 2.0 + (n - m_position) * w;
    return QRectF(cx - w / 2, 0, w, height());
}

qreal HeroCarousel::scaleOfPage(qreal n) const
{
    // Capped at one page: the scale is 1.0 at the centre, 0.85 half a page away and 0.7 from one
    // page on.
    const qreal distance = qMin<qreal>(1.0, std::abs(n - m_position));
    return 1.0 - kEnlargeFactor * distance;
}

// The centre page is compared before and after, so pageChanged comes once as the rounding tips
// over (at 0.5 on the way from 0 to 1), not on each animation step.
void HeroCarousel::setPosition(qreal position)
{
    const int before = currentPage();
    m_position = position;
    update();
    if (currentPage() != before)
        emit pageChanged(currentPage());
}

void HeroCarousel::autoAdvanceTick()
{
    // nothing moves while the pointer holds the carousel, while another page covers
    // it, or while it is not shown at all
    if (m_movies.isEmpty() || m_holding || !isVisible())
        return;
    if (Navigator* nav = Navigator::of(this); nav && nav->isCovered(this))
        return;
    advance();
}

void HeroCarousel::advance()
{
    if (m_movies.isEmpty())
        return;
    // Counts from where a running turn will end, so turns add up: a second call at position 0.3 on
    // the way to 1 goes to 2, while rounding 0.3 would aim at 1 again.
    const qreal from = isAnimating() ? m_animation.endValue().toReal() : std::round(m_position);
    animateTo(from + 1, kAutoPlayAnimationMs, true);
}

void HeroCarousel::animateTo(qreal target, int durationMs, bool autoPlay)
{
    m_animation.stop();
    // Starts from the present position, even between two pages, so that replacing a running turn
    // causes no jump.
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(target);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(autoPlay ? autoAdvanceCurve() : QEasingCurve(QEasingCurve::OutCubic));
    m_animation.start();
}

void HeroCarousel::paintEvent(QPaintEvent*)
{
    if (m_movies.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int n = int(m_movies.size());
    const qreal w = pageWidth();
    if (w <= 0)
        return;
    // pages around the centre: enough to cover the width on both sides
    const int reach = int(std::ceil((width() / 2.0) / w)) + 1;
    const int centre = int(std::round(m_position));
    // neighbours first, the centre page last (on top)
    QList<int> order;
    // With pages 0.7 of the width, reach is ceil(0.5 / 0.7) + 1 = 2, and the order is centre-2,
    // centre+2, centre-1, centre+1, centre.
    for (int d = reach; d >= 1; --d) {
        order << centre - d << centre + d;
    }
    order << centre;
    for (int page : order) {
        const QRectF box = pageRect(page);
        // Tests the unscaled box, which is never smaller than the drawn one, so no visible page is
        // skipped.
        if (box.right() < 0 || box.left() > width())
            continue;
        const qreal s = scaleOfPage(page);
        const HeroCard card(m_movies.at(int(positiveMod(page, n))));
        p.save();
        // Scales about the middle of the box; without the two translations the page would shrink
        // towards the widget's origin.
        p.translate(box.center());
        p.scale(s, s);
        p.translate(-box.center());
        card.paint(p, box, this);
        if (page == centre && hasFocus() && m_keyboardFocus)
            Theme::paintFocusRing(p, box.adjusted(10, 20, -10, -20), 30);
        p.restore();
    }
}

void HeroCarousel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad flag is masked out because the keypad's Enter and arrows carry it; with another
    // modifier held, the key goes to the base class.
    if (m_movies.isEmpty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    m_keyboardFocus = true;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const qreal from = isAnimating() ? m_animation.endValue().toReal() : std::round(m_position);
        animateTo(from + (key == Qt::Key_Right ? 1 : -1), 400, false);
        // a page turned by hand starts the five seconds again
        if (m_autoPlay.isActive())
            m_autoPlay.start();
        event->accept();
        return;
    }
    // Auto-repeat is ignored here, so holding the key opens the title once; held arrows do keep
    // turning.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        // During a turn this opens the page being turned to: Right and then Enter at once from
        // page 0 opens page 1, though page 0 is still nearest the centre.
        const int page = isAnimating() ? int(positiveMod(std::round(m_animation.endValue().toReal()), m_movies.size()))
                                       : currentPage();
        emit activated(m_movies.at(page));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HeroCarousel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    update();
}

void HeroCarousel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

// Returns the list index of the poster under `pos`, or -1. Each box is shrunk about its centre as
// in paintEvent(), and only the poster's part counts, so the space around it is no hit.
int HeroCarousel::pageAt(QPointF pos) const
{
    if (m_movies.isEmpty())
        return -1;
    const int centre = int(std::round(m_position));
    for (int page : {centre, centre - 1, centre + 1, centre - 2, centre + 2}) {
        const QRectF box = pageRect(page);
        const qreal s = scaleOfPage(page);
        QRectF scaled(0, 0, box.width() * s, box.height() * s);
        scaled.moveCenter(box.center());
        if (HeroCard::posterRect(scaled).contains(pos))
            return int(positiveMod(page, m_movies.size()));
    }
    return -1;
}

void HeroCarousel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_movies.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // the press holds the carousel where it is; the page it was heading for is where a
    // release without a drag takes it
    m_settleTarget = isAnimating() ? m_animation.endValue().toReal() : std::round(m_position);
    // Must follow the reading of the end value above, since isAnimating() is false from here on.
    m_animation.stop();
    m_holding = true;
    m_dragging = false;
    m_pressPos = event->position();
    m_lastMovePos = m_pressPos;
    m_pressPosition = m_position;
    m_velocity = 0;
    // Clock and m_lastMovePos both start at the press, so the first speed of a drag is the average
    // since then.
    m_dragClock.start();
    event->accept();
}

void HeroCarousel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_holding) {
        setCursor(pageAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const QPointF pos = event->position();
    if (!m_dragging && std::abs(pos.x() - m_pressPos.x()) > kDragThreshold)
        m_dragging = true;
    if (m_dragging && pageWidth() > 0) {
        // At least 1 ms, as two moves within the same millisecond would divide by zero.
        const qreal dt = qMax<qint64>(1, m_dragClock.restart()) / 1000.0;
        // Negated because dragging left leads to later pages: 70 pixels left in 10 ms on a page
        // 700 wide is 0.1 / 0.01 = 10 pages per second.
        const qreal instant = -(pos.x() - m_lastMovePos.x()) / pageWidth() / dt;
        // Blended with earlier moves, so one uneven step does not decide the flick.
        m_velocity = 0.7 * instant + 0.3 * m_velocity;
        m_lastMovePos = pos;
        // Measured from the press, not added up move by move, so rounding errors cannot gather.
        setPosition(m_pressPosition - (pos.x() - m_pressPos.x()) / pageWidth());
    }
}

void HeroCarousel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_holding) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_holding = false;
    if (m_dragging) {
        m_dragging = false;
        // snap to a page; a quick flick moves on even when it travelled less than half
        qreal target = std::round(m_position);
        // Only when rounding leads back to the starting page: pressed at 3 and let go at 3.2 with
        // speed 1.5, the target becomes 4. Let go at 3.6 it is 4 already, and no further page is
        // added.
        if (std::abs(m_velocity) > 0.8 && target == std::round(m_pressPosition))
            target += m_velocity > 0 ? 1 : -1;
        animateTo(target, 300, false);
    } else {
        // no drag: settle on a whole page (the press may have stopped a page change
        // half way), then report the tap; settling runs on while a page covers Home
        if (m_position != m_settleTarget)
            animateTo(m_settleTarget, 300, false);
        // Tests the pages where they stand at the release, not where they will settle.
        const int page = pageAt(event->position());
        if (page >= 0)
            emit activated(m_movies.at(page));
    }
    // the auto-advance period starts again after the user let go
    if (!m_movies.isEmpty())
        m_autoPlay.start();
}

void HeroCarousel::wheelEvent(QWheelEvent* event)
{
    // horizontal wheel motion pages through the carousel; vertical motion scrolls the page
    const QPoint delta = event->angleDelta();
    // A tie counts as vertical; the ignored event passes on to the parent widget.
    if (m_movies.isEmpty() || qAbs(delta.x()) <= qAbs(delta.y())) {
        event->ignore();
        return;
    }
    const qreal base = isAnimating() ? m_animation.endValue().toReal() : std::round(m_position);
    animateTo(base + (delta.x() < 0 ? 1 : -1), 300, false);
    m_autoPlay.start();
    event->accept();
}

void HeroCarousel::onImageFinished(const QString& source)
{
    // A hidden carousel needs no update, as showing it paints it anyway.
    if (!isVisible() || m_movies.isEmpty())
        return;
    const int n = int(m_movies.size());
    const int centre = int(std::round(m_position));
    // The loader is shared, so its signal also comes for pictures used elsewhere; only a poster
    // within two pages of the centre, the range paintEvent() covers, causes a repaint.
    for (int d = -2; d <= 2; ++d)
        if (posterAddress(m_movies.at(int(positiveMod(centre + d, n)))) == source) {
            update();
            return;
        }
}
