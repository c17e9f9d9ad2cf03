/*
 * Draws a combo box by hand and turns its activations into a signal carrying the item's name. The
 * constructor fills the list and links activated to serverChosen, so a pick from the menu and a
 * call to choose() end in the same signal, while setCurrentName() only moves the selection. The
 * size hint and the painting add up the same paddings, so a change to one needs the other.
 */
#include "engine/server_dropdown.h"

#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kHeight = 36;
constexpr int kIcon = 18;
constexpr int kArrow = 20;
constexpr int kPad = 12;
} // namespace

ServerDropdown::ServerDropdown(const QStringList& names, QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("serverDropdown"));
    setAccessibleName(QStringLiteral("Server"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(Theme::font(13, QFont::Bold));
    addItems(names);
    setMaxVisibleItems(12);
    view()->setStyleSheet(
        QStringLiteral(
            "QAbstractItemView { background: #111111; color: white; border: none; outline: none; padding: 4px; }"
            "QAbstractItemView::item { min-height: 30px; padding-left: 8px; }"
            "QAbstractItemView::item:selected { background: #2A2A2A; color: %1; }")
            .arg(Theme::css(Theme::accent)));
    // activated also fires when the current item is picked again, which currentIndexChanged would
    // not report.
    connect(this, &QComboBox::activated, this, [this](int index) { emit serverChosen(itemText(index)); });
}

void ServerDropdown::setCurrentName(const QString& name)
{
    // findText gives -1 for an unknown name, which clears the selection, and paintEvent then shows
    // the placeholder.
    setCurrentIndex(findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ServerDropdown::choose(int index)
{
    setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, so it is emitted here to reach serverChosen.
    emit activated(index);
}

QSize ServerDropdown::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(itemText(i)));
    widest = qMin(widest, 180);
    // A widest name of 100 gives 12 + 18 + 8 + 100 + 4 + 20 + 8 = 170; paintEvent then has 104 for
    // the text, 4 to spare.
    return QSize(kPad + kIcon + 8 + widest + 4 + kArrow + 8, kHeight);
}

QSize ServerDropdown::minimumSizeHint() const
{
    return sizeHint();
}

void ServerDropdown::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 46), 1));
    p.setBrush(QColor(0, 0, 0, underMouse() ? 190 : 150));
    p.drawRoundedRect(box, 10, 10);
    Theme::drawIcon(p, QRectF(kPad, (height() - kIcon) / 2.0, kIcon, kIcon), QStringLiteral("dns"), Qt::white);
    const qreal textLeft = kPad + kIcon + 8;
    const QRectF textBox(textLeft, 0, width() - textLeft - kArrow - 8, height());
    p.setFont(font());
    p.setPen(Qt::white);
    const QString shown = currentIndex() >= 0 ? currentText() : placeholderText();
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font()).elidedText(shown, Qt::ElideRight, int(textBox.width())));
    Theme::drawIcon(p, QRectF(width() - kArrow - 8, (height() - kArrow) / 2.0, kArrow, kArrow),
                    QStringLiteral("arrow_drop_down"), Qt::white);
}
