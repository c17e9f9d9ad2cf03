/*
 * Paints a pill-shaped button with a selected look and turns the Left and Right keys into step
 * requests. Selection and stepping are only shown or reported here: whoever owns the chips has to
 * answer stepRequested() and call setSelected().
 */
#include "widgets/category_chip.h"

#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kPadX = 16;

const QFont& chipFont(bool selected)
{
    static const QFont plain = Theme::font(14, QFont::Medium);
    static const QFont bold = Theme::font(14, QFont::Bold);
    return selected ? bold : plain;
}
} // namespace

CategoryChip::CategoryChip(const QString& label, QWidget* parent) : PaintedButton(parent)
{
    setObjectName(QStringLiteral("categoryChip"));
    setText(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::ClickFocus);
}

void CategoryChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

// Until this is called a chip takes the focus by click only, so Tab passes it by.
void CategoryChip::makeTabStop()
{
    setFocusPolicy(Qt::StrongFocus);
}

QSize CategoryChip::sizeHint() const
{
    // Measured in bold even when not selected, so selecting a chip does not change its width and
    // push its neighbours. A label 50.3 wide gives 32 + 50.3, rounded up to 83, plus 1.
    const QFontMetricsF fm(chipFont(true));
    return QSize(int(std::ceil(kPadX * 2 + fm.horizontalAdvance(text()))) + 1, kHeight);
}

void CategoryChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent);
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(QColor(255, 255, 255, 20));
    }
    p.drawRoundedRect(box, radius, radius);
    p.setFont(chipFont(m_selected));
    p.setPen(m_selected ? QColor(Qt::white) : Theme::grey);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(p, box.adjusted(3, 3, -3, -3), radius - 3);
}

void CategoryChip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        emit stepRequested(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    PaintedButton::keyPressEvent(event);
}
