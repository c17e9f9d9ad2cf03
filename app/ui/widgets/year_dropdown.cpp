/*
 * A combo box that keeps each year as its row's item data, with an invalid variant in row 0
 * standing for no year. Reading the selection and reporting a choice both go through that data,
 * never through the row's text. Setting the year from code moves the row without a report; a
 * user's choice or choose() ends in yearChosen. The closed box is painted here in full, without
 * the style.
 */
#include "widgets/year_dropdown.h"

#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

YearDropdown::YearDropdown(const QList<int>& years, QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("yearDropdown"));
    setAccessibleName(QStringLiteral("Year"));
    setPlaceholderText(QStringLiteral("Year"));
    setCursor(Qt::PointingHandCursor);
    // the wheel never chooses (nor takes the focus): it scrolls the page around the box
    setFocusPolicy(Qt::StrongFocus);
    setFont(Theme::font(14));
    addItem(QStringLiteral("All Time"), QVariant());
    for (int y : years)
        addItem(QString::number(y), y);
    setMaxVisibleItems(12);
    view()->setStyleSheet(
        QStringLiteral("QAbstractItemView { background: %1; color: white; border: none; outline: none; padding: 4px; }"
                       "QAbstractItemView::item { min-height: 32px; padding-left: 8px; }"
                       "QAbstractItemView::item:selected { background: #2D3247; color: %2; }")
            .arg(Theme::css(Theme::menuBackground), Theme::css(Theme::accent)));
    setCurrentIndex(0);
    // activated also fires when the current entry is picked again and stays quiet on
    // setCurrentIndex, so setSelectedYear cannot set off a report.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant v = itemData(index);
        emit yearChosen(v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt);
    });
}

void YearDropdown::setSelectedYear(std::optional<int> year)
{
    // findData gives -1 for a year that is not listed, and the next line turns that into row 0, so
    // the box then shows "All Time".
    const int index = year ? findData(*year) : 0;
    setCurrentIndex(index < 0 ? 0 : index);
}

std::optional<int> YearDropdown::selectedYear() const
{
    const QVariant v = currentData();
    return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
}

void YearDropdown::choose(int index)
{
    // setCurrentIndex alone does not emit activated, so it is emitted by hand to reach the handler
    // connected in the constructor.
    setCurrentIndex(index);
    emit activated(index);
}

void YearDropdown::wheelEvent(QWheelEvent* event)
{
    // each choice reloads the list from its first page: a wheel notch over the closed
    // box is meant for the page, which scrolls on
    event->ignore();
}

QSize YearDropdown::sizeHint() const
{
    const QFontMetrics fm(font());
    // These numbers belong to paintEvent: left margin 16, gap 8, arrow 24, right margin 10. With a
    // text 60 wide the hint is 118, and paintEvent leaves 118 - 16 - 34 = 68 for the text, its 60
    // and the gap.
    return QSize(16 + fm.horizontalAdvance(QStringLiteral("All Time")) + 8 + 24 + 10, 40);
}

QSize YearDropdown::minimumSizeHint() const
{
    return sizeHint();
}

void YearDropdown::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one-pixel outline falls on whole pixels instead of being cut at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 61), 1));
    p.setBrush(QColor(255, 255, 255, underMouse() ? 40 : 26));
    p.drawRoundedRect(box, 20, 20);
    p.setPen(Qt::white);
    p.setFont(font());
    const QString shown = currentIndex() >= 0 ? currentText() : placeholderText();
    if (currentIndex() < 0)
        p.setPen(Theme::grey);
    p.drawText(QRectF(16, 0, width() - 16 - 34, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    Theme::drawIcon(p, QRectF(width() - 10 - 24, (height() - 24) / 2.0, 24, 24), QStringLiteral("arrow_drop_down"),
                    Theme::accent);
}
