#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

class QPainter;

// The indeterminate progress spinner (an arc that grows, shrinks and turns), either as
// a widget centred in its area or painted by other widgets into a cell.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, qreal diameter = 36, qreal stroke = 4);

    // Paints one frame of the spinner at the current time and asks for the next frame
    // of `owner` (a repaint at the next tick, only while it keeps painting spinners).
    static void paint(QPainter& painter, QPointF centre, qreal diameter, qreal stroke, const QColor& color,
                      QWidget* owner);
    // Schedules a repaint of `widget` at the next animation tick (about 30 per second).
    static void requestFrame(QWidget* widget);
    // A page (or band) showing one spinner centred in it.
    static QWidget* page(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_diameter;
    qreal m_stroke;
};
