#pragma once

#include "models/brand.h"

#include "widgets/painted_button.h"

// A tile of the home screen's brand row: the logo in a white rounded box with an accent
// border and glow, an optional tag pill over it, and the brand's name below. A tap (or
// Enter, Return, Space) reports the brand.
class BrandTile : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kBox = 70;

    explicit BrandTile(const Brand& brand, QWidget* parent = nullptr);
    const Brand& brand() const { return m_brand; }
    QSize sizeHint() const override;
    // The logo's area inside the box (widget coordinates).
    QRectF logoRect() const;

signals:
    void activated(const Brand& brand);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF boxRect() const;
    Brand m_brand;
};
