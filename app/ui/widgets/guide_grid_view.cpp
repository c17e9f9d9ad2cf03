/*
 * Draws a programme guide as a grid, with one row per channel, time running to the right and fixed
 * panes for the ruler and the channel names, and lets keys, wheel and mouse move through it. Times
 * are UTC seconds, turned into pixels from m_origin and the two scroll bars, and hit tests run the
 * same sums backwards. The current programme is m_row, m_index and m_anchor, the time that moves
 * between rows aim for. Keys, clicks and callers change it through moveTo, which scrolls, repaints
 * and then reports the change. Painting visits just the rows and programmes in view and reuses
 * laid-out texts that setContent and the passing minutes throw away.
 */
#include "widgets/guide_grid_view.h"

#include "guide/programme_guide.h"
#include "platform/image_loader.h"
#include "widgets/accessibility.h"
#include "widgets/guide_now.h"
#include "widgets/theme.h"

#include <QDateTime>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QStaticText>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// In seconds, like the times it is compared with. Grid lines, ruler marks and both ends of the
// scrollable span fall on multiples of it.
constexpr qint64 kHalfHour = 1800;

const QColor kBlock(0x22, 0x26, 0x38);     // a programme to come
const QColor kBlockNow(0x28, 0x2E, 0x45);  // the programme on
const QColor kBlockPast(0x17, 0x1A, 0x27); // a programme over
const QColor kRuler(0x14, 0x17, 0x24);

// The fonts here are made at their first use and then kept, so painting a block does not build a
// QFont again.
const QFont& titleFont()
{
    static const QFont f = Theme::font(13, QFont::DemiBold);
    return f;
}
const QFont& timeFont()
{
    static const QFont f = Theme::font(11);
    return f;
}
const QFont& channelFont()
{
    static const QFont f = Theme::font(13, QFont::Medium);
    return f;
}
// `text` laid out in `font` on one line, elided to `width` where it is wider (laid out once
// when it fits: most do).
QStaticText laidOut(const QString& text, const QFont& font, const QFontMetricsF& metrics, int width)
{
    QStaticText out(text);
    out.setTextFormat(Qt::PlainText);
    // Prepared with the real font before it is measured, as size() would otherwise not speak for
    // the font the text is drawn in.
    out.prepare(QTransform(), font);
    if (out.size().width() > width) {
        out.setText(metrics.elidedText(text, Qt::ElideRight, width));
        // setText discards the earlier layout, so the shortened text is prepared again here rather
        // than during the first paint.
        out.prepare(QTransform(), font);
    }
    return out;
}

const QFont& rulerFont()
{
    static const QFont f = Theme::font(12, QFont::Medium);
    return f;
}

// The second modulo makes times before 1970 round down too, since % keeps the sign in C++. For
// 5000 the remainder is 1400, giving 3600; for -100 it is 1700, giving -1800. A time already on a
// half hour comes back unchanged.
qint64 floorToHalfHour(qint64 utcSecs)
{
    return utcSecs - (((utcSecs % kHalfHour) + kHalfHour) % kHalfHour);
}
} // namespace

GuideGridView::GuideGridView(QWidget* parent) : QAbstractScrollArea(parent)
{
    Accessibility::install();
    setObjectName(QStringLiteral("guideGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Hidden, but both bars still hold the scroll position and its range. The geometry below reads
    // their values, and setValue on them is how the view scrolls.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    // Promises Qt that paintEvent covers the whole viewport, so nothing is erased first. Any part
    // that painting left out would show stale pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A logo that was not ready when its row was painted gets that row's channel cell repainted
    // here. With no channels visibleRows gives {0, -1} and the loop does not run.
    connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
        const auto [first, last] = visibleRows();
        for (int row = first; row <= last; ++row)
            if (m_channels.at(row).logo == source) {
                viewport()->update(QRect(0, int(rowRect(row).top()), kChannelColumn, kRowHeight));
            }
    });
}

GuideGridView::~GuideGridView() = default;

// Replaces guide and rows together and starts again at the first row, at now. The order counts:
// the span sets the scroll ranges, the ranges limit where the bars can go, and moveTo then adjusts
// that position for the chosen programme.
void GuideGridView::setContent(std::shared_ptr<const ProgrammeGuide> guide, const QList<IPTVChannel>& channels,
                               const QList<int>& guideChannels)
{
    m_guide = std::move(guide);
    m_channels = channels;
    m_guideChannels = guideChannels;
    const qint64 now = GuideNow::now();
    // from the guide's kept window (and now, were it outside) in whole half hours
    const qint64 from = m_guide ? qMin(m_guide->windowStart(), now) : now;
    // Leaves at least three hours after now to scroll through, even when the guide ends sooner or
    // there is none.
    const qint64 to = m_guide ? qMax(m_guide->windowEnd(), now + 3 * 3600) : now + 3 * 3600;
    m_origin = floorToHalfHour(from);
    // The added half hour puts the end past `to`, even when `to` is itself on a half hour: both
    // 7200 and 7300 give 9000.
    m_end = floorToHalfHour(to) + kHalfHour;
    // No row is current until moveTo runs below. Choosing row 0 therefore counts as a change and
    // emits currentChanged, although row 0 may have been current before.
    m_row = -1;
    m_index = -1;
    m_anchor = now;
    // These pairs are positions in the old content and could point past the end of the new one.
    m_pressed = m_hovered = {-1, -1};
    // The view may have no size yet, and then the scrolling below cannot settle. resizeEvent
    // repeats it once there is room for a row.
    m_revealPending = true;
    // Forced, because the cached texts are keyed by row, guide channel and programme index, which
    // may now stand for other content.
    dropTextsIfOld(now, true);
    updateScrollRanges();
    verticalScrollBar()->setValue(0);
    scrollToTime(now);
    if (!m_channels.isEmpty())
        moveTo(0, pick(0, now), now);
    viewport()->update();
}

// The part right of the channel column and below the ruler, in viewport coordinates. A viewport
// smaller than those panes gives an empty area, not a negative one.
QRectF GuideGridView::programmeArea() const
{
    const QRect v = viewport()->rect();
    return QRectF(kChannelColumn, kRulerHeight, qMax(0, v.width() - kChannelColumn),
                  qMax(0, v.height() - kRulerHeight));
}

// Content coordinates: 0 is m_origin, whatever the scroll position. A time 90 minutes after the
// origin lies at 90 * kPixelsPerMinute. xOfTime turns this into a viewport position.
qreal GuideGridView::contentXOf(qint64 utcSecs) const
{
    return double(utcSecs - m_origin) / 60.0 * kPixelsPerMinute;
}

qreal GuideGridView::xOfTime(qint64 utcSecs) const
{
    return kChannelColumn + contentXOf(utcSecs) - horizontalScrollBar()->value();
}

// The inverse of xOfTime, rounded down to a whole second, also for positions left of the origin.
qint64 GuideGridView::timeAtX(qreal x) const
{
    return m_origin + qint64(std::floor((x - kChannelColumn + horizontalScrollBar()->value()) / kPixelsPerMinute * 60));
}

// Spans the channel column as well, and is not cut to the viewport: a row scrolled away has a
// rectangle above or below it.
QRectF GuideGridView::rowRect(int row) const
{
    return QRectF(0, kRulerHeight + qreal(row) * kRowHeight - verticalScrollBar()->value(), viewport()->width(),
                  kRowHeight);
}

// An index outside the channel's programmes, such as the -1 of \"nothing hovered\", gives an empty
// rectangle, so callers can pass it on unchecked.
QRectF GuideGridView::programmeRect(int row, int index) const
{
    const int channel = guideChannelAt(row);
    if (!m_guide || channel < 0 || index < 0 || index >= m_guide->programmeCount(channel))
        return QRectF();
    const qreal left = xOfTime(m_guide->start(channel, index));
    const qreal right = xOfTime(m_guide->stop(channel, index));
    const QRectF r = rowRect(row);
    return QRectF(left, r.top(), right - left, r.height());
}

// First and last row, both included. The empty answer {0, -1} makes a loop from first to last run
// zero times.
std::pair<int, int> GuideGridView::visibleRows() const
{
    const QRectF area = programmeArea();
    if (m_channels.isEmpty() || area.height() <= 0)
        return {0, -1};
    const int scroll = verticalScrollBar()->value();
    const int first = qBound(0, scroll / kRowHeight, rowCount() - 1);
    // Minus one, so that a row starting exactly at the bottom edge is not counted: an unscrolled
    // area two rows high gives (2 * kRowHeight - 1) / kRowHeight, which is row 1 and not row 2.
    const int last = qBound(0, int((scroll + area.height() - 1) / kRowHeight), rowCount() - 1);
    return {first, last};
}

std::pair<int, int> GuideGridView::programmeAt(QPoint pos) const
{
    const QRectF area = programmeArea();
    if (!m_guide || !area.contains(pos))
        return {-1, -1};
    // The area test above has ruled out positions over the ruler, so the dividend is not negative
    // and the division cannot round a point above the grid into row 0.
    const int row = (pos.y() - kRulerHeight + verticalScrollBar()->value()) / kRowHeight;
    if (row < 0 || row >= rowCount())
        return {-1, -1};
    const int channel = guideChannelAt(row);
    if (channel < 0)
        return {-1, -1};
    const int index = m_guide->programmeAt(channel, timeAtX(pos.x()));
    return index < 0 ? std::pair<int, int>{-1, -1} : std::pair<int, int>{row, index};
}

// The programme a row offers for a given time, or -1 without a guide, a guide channel or
// programmes.
int GuideGridView::pick(int row, qint64 utcSecs) const
{
    const int channel = guideChannelAt(row);
    if (!m_guide || channel < 0)
        return -1;
    const int count = m_guide->programmeCount(channel);
    if (count == 0)
        return -1;
    // When the time lies after the last programme, the last one is taken, so the row still has
    // something to select.
    return qMin(m_guide->firstEndingAfter(channel, utcSecs), count - 1);
}

// Needed whenever the content or the viewport size changes. QScrollBar pulls its value into the
// new range by itself.
void GuideGridView::updateScrollRanges()
{
    const QRectF area = programmeArea();
    const qint64 width = qint64(std::ceil(contentXOf(m_end)));
    const qint64 height = qint64(rowCount()) * kRowHeight;
    // Worked out in 64 bits and limited before it becomes an int. Content 20000 pixels wide in an
    // area of 800 gives a maximum of 19200; content narrower than the area gives 0.
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(width - qint64(area.width()), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(int(area.width()));
    horizontalScrollBar()->setSingleStep(int(15 * kPixelsPerMinute));
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - qint64(area.height()), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(int(area.height()));
    verticalScrollBar()->setSingleStep(kRowHeight);
}

// Puts the half hour that holds the time at the left edge, so 10:50 UTC shows from 10:30. The bar
// limits the value where the content ends.
void GuideGridView::scrollToTime(qint64 utcSecs)
{
    horizontalScrollBar()->setValue(int(contentXOf(floorToHalfHour(utcSecs))));
}

void GuideGridView::ensureCurrentVisible()
{
    if (m_row < 0)
        return;
    // not laid out yet: done again at the first size (resizeEvent)
    const int areaHeight = int(programmeArea().height());
    if (areaHeight < kRowHeight || programmeArea().width() < kRowHeight)
        return;
    // the row: wholly in view
    QScrollBar* v = verticalScrollBar();
    const int top = m_row * kRowHeight;
    // Scrolls by the least that shows the whole row: up to its top edge, or down until its bottom
    // edge meets that of the area.
    if (top < v->value())
        v->setValue(top);
    else if (top + kRowHeight > v->value() + areaHeight)
        v->setValue(top + kRowHeight - areaHeight);
    // the programme: left as it is while enough of it shows, else its start (or as much
    // as fits, ending at its end)
    const int channel = guideChannelAt(m_row);
    if (!m_guide || channel < 0 || m_index < 0)
        return;
    QScrollBar* h = horizontalScrollBar();
    const qreal start = contentXOf(m_guide->start(channel, m_index));
    const qreal stop = contentXOf(m_guide->stop(channel, m_index));
    const qreal width = programmeArea().width();
    // Negative when the programme is wholly out of view, which fails the test below. A block of
    // 300 pixels may stay with 90 showing, while one of 60 must show completely.
    const qreal shown = qMin(stop, h->value() + width) - qMax(start, qreal(h->value()));
    if (shown >= qMin(stop - start, 90.0))
        return;
    // Cut off at the left, it moves to its start. Otherwise, in an area 800 wide, a programme from
    // 1000 to 1200 scrolls to 400 and ends at the right edge, while one from 1000 to 2000 scrolls
    // to 1000, as it cannot fit.
    if (start < h->value())
        h->setValue(int(start));
    else
        h->setValue(int(qMin(start, stop - width)));
}

// Row and index must already be valid, with -1 as the index of a row without programmes. It
// scrolls and repaints even when nothing changed, which brings a programme scrolled out of sight
// back. The members are set first because ensureCurrentVisible reads them, and the signal comes
// last so that receivers find the new state.
void GuideGridView::moveTo(int row, int index, qint64 anchor)
{
    const bool changed = row != m_row || index != m_index;
    m_row = row;
    m_index = index;
    m_anchor = anchor;
    ensureCurrentVisible();
    viewport()->update();
    if (changed) {
        // also along the row: the channel's item now reads another programme
        Accessibility::notifyFocus(this, row);
        emit currentChanged(row, index);
    }
}

// The row is pulled into range. An index the row does not have falls back to the programme at the
// anchor time, and the anchor stays; a valid index moves the anchor to that programme's start.
void GuideGridView::setCurrent(int row, int index)
{
    if (m_channels.isEmpty())
        return;
    row = qBound(0, row, rowCount() - 1);
    const int channel = guideChannelAt(row);
    if (index < 0 || !m_guide || channel < 0 || index >= m_guide->programmeCount(channel)) {
        moveTo(row, pick(row, m_anchor), m_anchor);
        return;
    }
    moveTo(row, index, m_guide->start(channel, index));
}

void GuideGridView::goToNow()
{
    if (m_channels.isEmpty())
        return;
    const qint64 now = GuideNow::now();
    // Before moveTo, so that its own scrolling starts from the view at now and changes it just
    // where too little of the programme shows.
    scrollToTime(now);
    moveTo(m_row, pick(m_row, now), now);
}

// Activates the current programme when the row is already current; otherwise it first makes
// current the one setCurrent picks. A row without programmes becomes current but activates
// nothing.
void GuideGridView::activateRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (row != m_row)
        setCurrent(row);
    if (m_index >= 0)
        emit programmeActivated(m_row, m_index);
}

QString GuideGridView::accessibleItemName(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    const QString name = m_channels.at(row).name;
    // Rows other than the current one are described by the programme that moving to them with Up
    // or Down would select. An index of 0 or more also means there is a guide, as pick gives -1
    // without one, so the calls below need no check.
    const int index = row == m_row ? m_index : pick(row, m_anchor);
    const int channel = guideChannelAt(row);
    if (index < 0)
        return name + QStringLiteral(", no programme information");
    return name + QStringLiteral(", ") + m_guide->title(channel, index) + QStringLiteral(", ")
           + GuideNow::spanText(m_guide->start(channel, index), m_guide->stop(channel, index));
}

void GuideGridView::keyPressEvent(QKeyEvent* event)
{
    // Keypad keys carry a modifier of their own, which is let through. With Ctrl, Shift or Alt the
    // key goes to the base class.
    if (m_channels.isEmpty() || (event->modifiers() & ~Qt::KeypadModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int channel = guideChannelAt(m_row);
    const int count = m_guide && channel >= 0 ? m_guide->programmeCount(channel) : 0;
    // As many whole rows as fit, and at least one, so that Page Up and Page Down still move in a
    // very low view.
    const int page = qMax(1, int(programmeArea().height()) / kRowHeight);
    switch (event->key()) {
    // Moving sideways sets the anchor to the new programme's start, which later moves up or down
    // then follow.
    case Qt::Key_Left:
        if (m_index > 0)
            moveTo(m_row, m_index - 1, m_guide->start(channel, m_index - 1));
        break;
    case Qt::Key_Right:
        if (m_index >= 0 && m_index + 1 < count)
            moveTo(m_row, m_index + 1, m_guide->start(channel, m_index + 1));
        break;
    // Moves between rows keep the anchor, so the selection does not drift in time. From a
    // programme at 20:00, Down may select one running 19:00 to 21:00; the next Down looks for
    // 20:00 again, not 19:00.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int step = event->key() == Qt::Key_Up       ? -1
                         : event->key() == Qt::Key_Down   ? 1
                         : event->key() == Qt::Key_PageUp ? -page
                                                          : page;
        const int row = qBound(0, m_row + step, rowCount() - 1);
        if (row != m_row)
            moveTo(row, pick(row, m_anchor), m_anchor);
        break;
    }
    case Qt::Key_Home: goToNow(); break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Space:
        // A held key activates once, not at each repeat.
        if (!event->isAutoRepeat() && m_index >= 0)
            emit programmeActivated(m_row, m_index);
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // Also reached when the selection could not move, so an arrow at the end of a row is not
    // passed on to the parent widget.
    event->accept();
}

void GuideGridView::wheelEvent(QWheelEvent* event)
{
    int dx = event->angleDelta().x();
    int dy = event->angleDelta().y();
    // Shift turns an upright wheel sideways, unless the device already reports sideways movement.
    // Qt gives 120 units for a usual notch, so 60 scrolls half as far.
    if ((event->modifiers() & Qt::ShiftModifier) && dx == 0)
        std::swap(dx, dy);
    // a notch: one and a half rows, or a quarter of an hour
    if (dy != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - dy * kRowHeight * 3 / 2 / 120);
    if (dx != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(dx * 15 * kPixelsPerMinute / 120));
    event->accept();
}

void GuideGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressed = programmeAt(event->position().toPoint());
    event->accept();
}

void GuideGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const std::pair<int, int> hit = programmeAt(event->position().toPoint());
    // A tap needs press and release on the same programme; sliding off it before letting go
    // cancels. A release on empty space does not count, even if the press was there too.
    const bool tap = hit.first >= 0 && hit == m_pressed;
    m_pressed = {-1, -1};
    if (!tap)
        return;
    const int channel = guideChannelAt(hit.first);
    // For a programme that began left of the view, the anchor is the left edge: started at 18:00
    // with 20:00 at the edge, it is 20:00. Up and Down then pick programmes near what is on
    // screen.
    moveTo(hit.first, hit.second, qMax(m_guide->start(channel, hit.second), leftTime()));
    emit programmeActivated(hit.first, hit.second);
}

void GuideGridView::mouseMoveEvent(QMouseEvent* event)
{
    const std::pair<int, int> hit = programmeAt(event->position().toPoint());
    viewport()->setCursor(hit.first >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit == m_hovered)
        return;
    const QRectF old = programmeRect(m_hovered.first, m_hovered.second);
    m_hovered = hit;
    // Repaints the block that lost the highlight and the one that gained it. An empty rectangle
    // for \"none\" costs just a few pixels here.
    viewport()->update(old.toAlignedRect().adjusted(-4, -4, 4, 4));
    viewport()->update(programmeRect(hit.first, hit.second).toAlignedRect().adjusted(-4, -4, 4, 4));
}

void GuideGridView::leaveEvent(QEvent* event)
{
    viewport()->unsetCursor();
    if (m_hovered.first >= 0) {
        m_hovered = {-1, -1};
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void GuideGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    Accessibility::notifyFocus(this, m_row);
}

void GuideGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The ruler stays put when rows scroll and the channel column when time does, so the picture
// cannot simply be shifted; everything is painted anew from the bars' new values.
void GuideGridView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void GuideGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The ranges come first, since scrollToTime and ensureCurrentVisible can go no further than
    // the bars allow.
    updateScrollRanges();
    const QRectF area = programmeArea();
    if (m_revealPending && area.height() >= kRowHeight && area.width() >= kRowHeight) {
        // the first size that shows a row: at the current programme's time, and its row in view
        m_revealPending = false;
        scrollToTime(m_anchor);
        ensureCurrentVisible();
    }
}

QSize GuideGridView::viewportSizeHint() const
{
    return QSize(900, 600);
}

// Needs a guide and a valid channel and index, which the loop in paintEvent provides.
void GuideGridView::paintBlock(QPainter& p, const QRectF& area, int row, int index, qint64 now)
{
    const int channel = guideChannelAt(row);
    const qint64 start = m_guide->start(channel, index);
    const qint64 stop = m_guide->stop(channel, index);
    // The gap is taken from all four sides, so a programme narrower than two gaps leaves no block
    // and is skipped.
    const QRectF block = programmeRect(row, index).adjusted(kBlockGap, kBlockGap, -kBlockGap, -kBlockGap);
    if (block.width() <= 0)
        return;
    const bool current = row == m_row && index == m_index;
    const bool hovered = m_hovered == std::pair<int, int>{row, index};
    const bool past = stop <= now;
    // The stop time is exclusive: a programme from 20:00 to 20:30 is over at 20:30 exactly, when
    // the next one is on.
    const bool on = start <= now && now < stop;

    QPainterPath shape;
    shape.addRoundedRect(block, kRadius, kRadius);
    QColor fill = past ? kBlockPast : on ? kBlockNow : kBlock;
    if (hovered)
        fill = fill.lighter(125);
    p.fillPath(shape, fill);
    if (on) {
        // the part already run, dimmed (the block's shape, cut at now by a clip rectangle,
        // which costs far less than a clip path)
        p.save();
        p.setClipRect(QRectF(block.left(), block.top(), xOfTime(now) - block.left(), block.height()),
                      Qt::IntersectClip);
        p.fillPath(shape, QColor(0, 0, 0, 70));
        p.restore();
    }
    if (current) {
        p.fillPath(shape, Theme::withAlpha(Theme::accent, 0.16));
        // Two pixels wide and drawn one pixel inside the edge, so the whole stroke stays within
        // the block. It is fainter while the view lacks the focus.
        p.setPen(QPen(Theme::withAlpha(Theme::accent, hasFocus() ? 1.0 : 0.55), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(block.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    } else if (on) {
        p.setPen(QPen(Theme::withAlpha(Theme::accent, 0.25), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(block.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    // the title and the time, kept readable at the left edge of the area while the block
    // starts before it
    const qreal textLeft = qMax(block.left(), area.left()) + 10;
    const qreal textWidth = block.right() - 8 - textLeft;
    // Too narrow for a readable text; the coloured block and its outline are already drawn.
    if (textWidth < 14)
        return;
    static const QFontMetricsF titleMetrics(titleFont());
    static const QFontMetricsF timeMetrics(timeFont());
    const qreal textHeight = titleMetrics.height() + 2 + timeMetrics.height();
    const qreal top = block.top() + (block.height() - textHeight) / 2;
    // laid out once for the whole pixels of width the block shows (elided to them)
    const int width = int(textWidth);
    // The channel fills the upper 32 bits and the index the lower: channel 3, index 5 gives (3 <<
    // 32) | 5. dropTextsIfOld shifts the channel out again. Two rows with the same guide channel
    // share an entry, which works because their blocks show the same width.
    BlockText& text = m_blockTexts[(quint64(quint32(channel)) << 32) | quint32(index)];
    // While a block sticks out at the left edge, its visible width changes as the view scrolls
    // sideways, and the text is elided afresh for each new width.
    if (text.width != width) {
        text.width = width;
        const QString from = timeText(start);
        text.title = laidOut(m_guide->title(channel, index), titleFont(), titleMetrics, width);
        text.time = laidOut(from + QStringLiteral(" – ") + timeText(stop), timeFont(), timeMetrics, width);
    }
    p.setFont(titleFont());
    p.setPen(Theme::withAlpha(Qt::white, past ? 0.45 : 0.95));
    p.drawStaticText(QPointF(textLeft, top), text.title);
    p.setFont(timeFont());
    p.setPen(current ? Theme::withAlpha(Theme::accent, 0.9) : Theme::withAlpha(Theme::grey, past ? 0.6 : 1.0));
    p.drawStaticText(QPointF(textLeft, top + titleMetrics.height() + 2), text.time);
}

// The neighbouring programmes, the ruler and other rows often ask for the same times, so each is
// formatted once until the cache is dropped. It returns a copy, which stays valid when later calls
// make the table grow.
QString GuideGridView::timeText(qint64 utcSecs)
{
    auto it = m_timeTexts.find(utcSecs);
    if (it == m_timeTexts.end())
        it = m_timeTexts.insert(utcSecs, GuideNow::timeText(utcSecs));
    return *it;
}

// Empties the caches when `always` is set or now has reached another minute: from 1199 to 1200 the
// minute goes from 19 to 20. paintEvent calls it before anything is drawn, so no entry disappears
// while in use.
void GuideGridView::dropTextsIfOld(qint64 now, bool always)
{
    const qint64 minute = now / 60;
    if (always || minute != m_textsMinute) {
        m_blockTexts.clear();
        m_timeTexts.clear();
        m_nameTexts.clear();
        m_textsMinute = minute;
        return;
    }
    // bounded: what a long scroll left behind goes, what is in view stays
    constexpr qsizetype kKept = 4096;
    if (m_blockTexts.size() <= kKept && m_timeTexts.size() <= kKept && m_nameTexts.size() <= kKept)
        return;
    const auto [first, last] = visibleRows();
    // Block texts are keyed by guide channel and name texts by row, so the two need different
    // tests for what is in view.
    QSet<int> inView;
    for (int row = first; row <= last; ++row)
        inView.insert(guideChannelAt(row));
    m_blockTexts.removeIf([&inView](const auto& entry) { return !inView.contains(int(entry.key() >> 32)); });
    m_nameTexts.removeIf([first, last](const auto& entry) { return entry.key() < first || entry.key() > last; });
    // Times belong to no row, so they cannot be sorted by what is in view; those needed are
    // formatted again during the paint.
    m_timeTexts.clear();
}

void GuideGridView::paintRuler(QPainter& p, qint64 now)
{
    const QRectF ruler(kChannelColumn, 0, viewport()->width() - kChannelColumn, kRulerHeight);
    p.fillRect(ruler, kRuler);
    p.save();
    p.setClipRect(ruler);
    const qint64 left = leftTime();
    // timeAtX rounds down, so one second more keeps a mark that falls at the very edge.
    const qint64 right = timeAtX(ruler.right()) + 1;
    p.setFont(rulerFont());
    const QFontMetricsF fm(rulerFont());
    // now: a pill with the time over the line; the marks' times give way to it
    const qreal nowX = xOfTime(now);
    const QString nowText = timeText(now);
    const qreal pillWidth = std::ceil(fm.horizontalAdvance(nowText)) + 14;
    // centred on the line, but kept whole inside the ruler when the line is near an edge
    const qreal pillLeft = std::clamp(nowX - pillWidth / 2, ruler.left() + 2,
                                      std::max(ruler.left() + 2, ruler.right() - pillWidth - 2));
    const QRectF pill(pillLeft, (kRulerHeight - 22) / 2.0, pillWidth, 22);
    // Starts at the mark at or before the left edge, whose label lies to its right and may still
    // be partly in view.
    for (qint64 t = floorToHalfHour(left); t <= right; t += kHalfHour) {
        const qreal x = xOfTime(t);
        const bool hour = (t % 3600) == 0;
        p.setPen(QPen(Theme::withAlpha(Qt::white, hour ? 0.35 : 0.2), 1));
        p.drawLine(QPointF(x + 0.5, kRulerHeight - (hour ? 12 : 8)), QPointF(x + 0.5, kRulerHeight));
        const QString text = timeText(t);
        const QRectF label(x + 6, 0, std::ceil(fm.horizontalAdvance(text)), kRulerHeight - 4);
        if (label.adjusted(-4, 0, 4, 0).intersects(pill))
            continue;
        p.setPen(hour ? QColor(Qt::white) : Theme::grey);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // The pill stays until the line is more than 40 pixels outside the ruler, held at the edge by
    // the limits on its position.
    if (nowX >= ruler.left() - 40 && nowX <= ruler.right() + 40) {
        const QString& text = nowText;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent);
        p.drawRoundedRect(pill, 11, 11);
        p.setPen(Theme::onAccent);
        p.drawText(pill, Qt::AlignCenter, text);
    }
    p.restore();
    p.setPen(QPen(Theme::withAlpha(Qt::white, 0.08), 1));
    p.drawLine(QPointF(0, kRulerHeight - 0.5), QPointF(viewport()->width(), kRulerHeight - 0.5));
}

// Painted after the programmes and independent of the guide, so the channels are listed even when
// there is none.
void GuideGridView::paintChannels(QPainter& p)
{
    const QRectF column(0, kRulerHeight, kChannelColumn, viewport()->height() - kRulerHeight);
    p.fillRect(column, Theme::surface);
    p.save();
    p.setClipRect(column);
    const qreal dpr = viewport()->devicePixelRatioF();
    const QFontMetricsF fm(channelFont());
    const auto [first, last] = visibleRows();
    for (int row = first; row <= last; ++row) {
        const QRectF r(0, rowRect(row).top(), kChannelColumn, kRowHeight);
        const IPTVChannel& channel = m_channels.at(row);
        const bool current = row == m_row;
        if (current) {
            p.fillRect(r, Theme::withAlpha(Theme::accent, 0.08));
            p.fillRect(QRectF(r.left(), r.top() + 8, 3, r.height() - 16), Theme::accent);
        }
        const QRectF logoBox(r.left() + 14, r.center().y() - 18, 56, 36);
        bool drawn = false;
        if (!channel.logo.isEmpty()) {
            // Asked for at each paint. Until the logo is ready the icon below stands in, and the
            // loader's finished signal, handled in the constructor, repaints the cell.
            const ImageLoader::Result logo = ImageLoader::instance()->request(channel.logo, logoBox.size().toSize(),
                                                                              ImageLoader::Fit::Contain, 0, dpr);
            if (logo.state == ImageLoader::State::Ready) {
                // In logical pixels, as the pixmap may hold more device pixels on a dense screen;
                // its raw size would put the logo off centre.
                const QSizeF s = logo.pixmap.deviceIndependentSize();
                p.drawPixmap(QPointF(logoBox.center().x() - s.width() / 2, logoBox.center().y() - s.height() / 2),
                             logo.pixmap);
                drawn = true;
            }
        }
        if (!drawn)
            Theme::drawIcon(p, QRectF(logoBox.center() - QPointF(14, 14), QSizeF(28, 28)), QStringLiteral("live_tv"),
                            Theme::withAlpha(Qt::white, 0.3));
        const QRectF nameBox(logoBox.right() + 12, r.top(), r.right() - logoBox.right() - 24, r.height());
        p.setFont(channelFont());
        p.setPen(current ? Theme::accent : QColor(Qt::white));
        // laid out once (the column's width does not change)
        auto name = m_nameTexts.find(row);
        // Keyed by row rather than by guide channel, because a row without a guide channel still
        // has a name.
        if (name == m_nameTexts.end()) {
            QStaticText text(fm.elidedText(channel.name, Qt::ElideRight, nameBox.width()));
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), channelFont());
            name = m_nameTexts.insert(row, text);
        }
        p.drawStaticText(QPointF(nameBox.left(), nameBox.center().y() - fm.height() / 2), *name);
        p.setPen(QPen(Theme::withAlpha(Qt::white, 0.06), 1));
        p.drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    }
    p.restore();
    p.setPen(QPen(Theme::withAlpha(Qt::white, 0.08), 1));
    p.drawLine(QPointF(kChannelColumn - 0.5, 0), QPointF(kChannelColumn - 0.5, viewport()->height()));
}

void GuideGridView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const qint64 now = GuideNow::now();
    dropTextsIfOld(now);
    const QRectF area = programmeArea();
    // (the ruler and the channel column fill their own parts)
    p.fillRect(area, Theme::background);
    int painted = 0;
    p.save();
    // Programmes can reach far beyond the area; the clip keeps them off the ruler and the channel
    // column.
    p.setClipRect(area);
    const qint64 left = leftTime();
    const qint64 right = timeAtX(area.right()) + 1;
    // faint lines at the half hours, a pixel wide: white at 4% over the background, mixed
    // here (an opaque fill costs far less than a blend)
    const QColor bg = Theme::background;
    // A background component of 0.10 becomes 0.10 * 0.96 + 0.04 = 0.136.
    const QColor line = QColor::fromRgbF(bg.redF() * 0.96f + 0.04f, bg.greenF() * 0.96f + 0.04f,
                                         bg.blueF() * 0.96f + 0.04f);
    for (qint64 t = floorToHalfHour(left); t <= right; t += kHalfHour)
        p.fillRect(QRectF(std::floor(xOfTime(t)), area.top(), 1, area.height()), line);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [first, last] = visibleRows();
    for (int row = first; m_guide && row <= last; ++row) {
        const int channel = guideChannelAt(row);
        if (channel < 0)
            continue;
        const int count = m_guide->programmeCount(channel);
        // Begins with the first programme still running at the left edge or later and stops at the
        // first that starts beyond the right edge, so the cost follows what is in view and not the
        // length of the guide.
        for (int i = m_guide->firstEndingAfter(channel, left); i < count && m_guide->start(channel, i) < right; ++i) {
            paintBlock(p, area, row, i, now);
            ++painted;
        }
    }
    // the line at now
    const qreal nowX = xOfTime(now);
    if (nowX >= area.left() && nowX <= area.right()) {
        p.setPen(QPen(Theme::withAlpha(Theme::accent, 0.75), 2));
        p.drawLine(QPointF(nowX, area.top()), QPointF(nowX, area.bottom()));
    }
    p.restore();
    m_paintedBlocks = painted;

    paintRuler(p, now);
    paintChannels(p);
    // the corner: the day at the left edge
    const QRectF corner(0, 0, kChannelColumn, kRulerHeight);
    p.fillRect(corner, kRuler);
    p.setFont(rulerFont());
    p.setPen(Qt::white);
    // The local date, which can differ from the UTC one: 23:30 UTC is already the next day one
    // hour east.
    const QDate day = QDateTime::fromSecsSinceEpoch(left).toLocalTime().date();
    p.drawText(corner.adjusted(16, 0, -8, -4), Qt::AlignLeft | Qt::AlignVCenter,
               QLocale().toString(day, QStringLiteral("ddd d MMM")));

    // the focus ring around the current programme while the view has the focus
    if (hasFocus() && m_index >= 0 && programmeRect(m_row, m_index).intersects(area)) {
        const QRectF block = programmeRect(m_row, m_index).adjusted(kBlockGap, kBlockGap, -kBlockGap, -kBlockGap);
        p.save();
        p.setClipRect(area);
        Theme::paintFocusRing(p, block.adjusted(3, 3, -3, -3), kRadius - 3);
        p.restore();
    }
}
