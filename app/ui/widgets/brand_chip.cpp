/*
 * Draws a pill button whose look is a blend between plain and selected, steered by one progress
 * number from 0 to 1. setSelected changes the logical state at once and moves that number through
 * the animation or in a single step; paintEvent derives fill, border and font weight from it. The
 * logo is requested from the image loader while painting, and the loader's finished signal brings
 * the repaint that can show it.
 */
#include "widgets/brand_chip.h"

#include "widgets/accessibility.h"

#include "platform/image_loader.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kPadX = 16;
constexpr qreal kPadY = 8;
constexpr qreal kLogo = 24;
constexpr qreal kLogoGap = 8;

// Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b. The plain look's
// faint white so gains opacity as it turns into the accent.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

BrandChip::BrandChip(const QString& label, std::optional<qint64> providerId, const QString& logoUrl, QWidget* parent)
    : PaintedButton(parent), m_providerId(providerId), m_logoUrl(logoUrl)
{
    setText(label);
    setAccessibleName(label);
    Accessibility::install(); // a checkable button to screen readers, checked while selected
    setObjectName(QStringLiteral("brandChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setDuration(200);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
    if (!m_logoUrl.isEmpty())
        connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
            if (source == m_logoUrl)
                update();
        });
}

void BrandChip::setSelected(bool selected, bool animate)
{
    // A repeated call leaves a running animation alone, even when it asks for no animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // A run still in progress would go on overwriting m_progress after the direct assignment
    // below.
    m_animation.stop();
    if (animate && isVisible()) {
        // Starting from the present progress lets a change of mind at 0.4 turn back from 0.4
        // instead of jumping to an end first.
        m_animation.setStartValue(m_progress);
        m_animation.setEndValue(selected ? 1.0 : 0.0);
        m_animation.start();
    } else {
        m_progress = selected ? 1.0 : 0.0;
        update();
    }
}

QSize BrandChip::sizeHint() const
{
    // Measured in the bold face of the selected look, so the chip keeps its width when the weight
    // changes.
    const QFontMetricsF fm(Theme::font(14, QFont::Bold));
    const qreal logo = m_logoUrl.isEmpty() ? 0 : kLogo + kLogoGap;
    // every chip fills the row: a pill of the row's height, whatever it holds (the logo
    // and the label with their 8 pixels above and below fit well inside)
    const qreal h = qMax<qreal>(kHeight, kPadY * 2 + qMax(m_logoUrl.isEmpty() ? 0 : kLogo, fm.height()));
    return QSize(int(std::ceil(kPadX * 2 + logo + fm.horizontalAdvance(text()))) + 1, int(std::ceil(h)));
}

void BrandChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the 1 pixel outline inside the widget. At a height of 50 the box
    // is 49 high and the radius 24.5, a full half circle at each end.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal t = m_progress;
    const QColor fill = mix(QColor(255, 255, 255, 26), Theme::accent, t);
    const QColor border = mix(QColor(255, 255, 255, 61), Theme::accent, t);
    const qreal radius = qMin<qreal>(25, box.height() / 2);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);

    qreal x = kPadX;
    if (!m_logoUrl.isEmpty()) {
        const QRectF circle(x, (height() - kLogo) / 2.0, kLogo, kLogo);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        const ImageLoader::Result logo = ImageLoader::instance()->request(
            m_logoUrl, circle.size().toSize(), ImageLoader::Fit::Contain, 0, devicePixelRatioF());
        if (logo.state == ImageLoader::State::Ready) {
            // fitted inside and clipped to the circle
            p.save();
            QPainterPath clip;
            clip.addEllipse(circle);
            p.setClipPath(clip);
            const QSizeF s = logo.pixmap.deviceIndependentSize();
            p.drawPixmap(QPointF(circle.center().x() - s.width() / 2, circle.center().y() - s.height() / 2),
                         logo.pixmap);
            p.restore();
        } else if (logo.state == ImageLoader::State::Failed) {
            Theme::drawIcon(p, QRectF(circle.center() - QPointF(6, 6), QSizeF(12, 12)), QStringLiteral("movie"),
                            Theme::grey);
        }
        x += kLogo + kLogoGap;
    }
    // A weight cannot be blended like a colour, so it switches halfway through the change.
    QFont f = Theme::font(14, t >= 0.5 ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 0, width() - x - kPadX + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // the chip fills its widget: its ring goes just inside the edge
    paintFocusRing(p, box.adjusted(6.5, 6.5, -6.5, -6.5), radius - 6.5);
}
