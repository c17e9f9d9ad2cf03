#pragma once

#include "models/brand.h"

#include <QWidget>

// A tile of the home screen's brand row: the logo in a white rounded box with an accent
// border and glow, an optional tag pill over it, and the brand's name below.
class BrandTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 70;

    explicit BrandTile(const Brand& brand, QWidget* parent = nullptr);
    const Brand& brand() const { return m_brand; }
    QSize sizeHint() const override;
    // The logo's area inside the box (widget coordinates).
    QRectF logoRect() const;

signals:
    void clicked(const Brand& brand);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF boxRect() const;
    Brand m_brand;
    bool m_pressed = false;
};
