#pragma once

#include "widgets/painted_button.h"

#include <QVariantAnimation>
#include <optional>

// A pill-shaped brand filter chip: an optional round logo and the label. The selected
// chip is filled with the accent colour; the change of look is animated over 200 ms.
class BrandChip : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 50; // the height of the chip row
    BrandChip(const QString& label, std::optional<qint64> providerId, const QString& logoUrl,
              QWidget* parent = nullptr);

    std::optional<qint64> providerId() const { return m_providerId; }
    QString label() const { return text(); }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, bool animate = true);
    // 0 = plain look, 1 = selected look (follows the animation)
    qreal selectionProgress() const { return m_progress; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<qint64> m_providerId;
    QString m_logoUrl;
    bool m_selected = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};
