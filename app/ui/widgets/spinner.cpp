/*
 * Draws an indeterminate arc whose sweep and turn come from one shared clock, so separate spinners
 * move in step. Painting a frame enrols the owning widget with the ticker; the next tick empties
 * the enrolment and calls update() on the visible widgets, whose paint events enrol them again.
 * The animation therefore stops by itself once no spinner is painted.
 */
#include "widgets/spinner.h"

#include "widgets/theme.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// One timer for every spinner of the application; it runs only while spinners are
// painted, and repaints exactly the widgets that painted one since the last tick.
class SpinnerTicker : public QObject {
public:
    static SpinnerTicker* instance()
    {
        static QPointer<SpinnerTicker> ticker;
        if (!ticker)
            ticker = new SpinnerTicker;
        return ticker;
    }
    void add(QWidget* w)
    {
        // Keyed by address, so a widget painting ten spinners in one pass gets one repaint; the
        // QPointer shows at the tick whether it still lives.
        m_widgets.insert(w, QPointer<QWidget>(w));
        if (!m_timer.isActive())
            m_timer.start();
    }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    SpinnerTicker()
    {
        m_clock.start();
        m_timer.setInterval(33);
        // Fires once per start; add() starts it again when a spinner is painted.
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto widgets = std::exchange(m_widgets, {});
            for (const QPointer<QWidget>& w : widgets)
                if (w && w->isVisible())
                    w->update();
        });
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    QHash<QWidget*, QPointer<QWidget>> m_widgets;
};
} // namespace

Spinner::Spinner(QWidget* parent, qreal diameter, qreal stroke)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
}

QSize Spinner::sizeHint() const
{
    const int side = int(std::ceil(m_diameter + m_stroke));
    return {side, side};
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()).center(), m_diameter, m_stroke, Theme::accent, this);
}

QWidget* Spinner::page(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new Spinner(page), 0, Qt::AlignCenter);
    return page;
}

void Spinner::requestFrame(QWidget* widget)
{
    if (widget)
        SpinnerTicker::instance()->add(widget);
}

void Spinner::paint(QPainter& painter, QPointF centre, qreal diameter, qreal stroke, const QColor& color,
                    QWidget* owner)
{
    const qreal t = SpinnerTicker::instance()->elapsed() / 1000.0;
    constexpr qreal period = 1.333;
    // Goes from 0 to 1 within each period: the sweep is 18° at phase 0, 270° at 0.5 and nears 18°
    // again at the end.
    const qreal phase = std::fmod(t, period) / period;
    // the arc grows to most of the circle and shrinks again while the whole turns
    const qreal sweep = 18.0 + 252.0 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal rotation = std::fmod(t * 300.0, 360.0) + phase * 180.0;
    // The pen straddles the radius: diameter 36 and stroke 4 give 16, so the outer edge lies at
    // 18.
    const qreal r = (diameter - stroke) / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    // drawArc() counts in sixteenths of a degree, and negative values run clockwise.
    painter.drawArc(arc, int(-rotation * 16), int(-sweep * 16));
    painter.restore();
    requestFrame(owner);
}
