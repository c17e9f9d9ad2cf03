/*
 * Builds a label coloured through its own palette rather than a style sheet; the parent owns it.
 */
#include "widgets/text_label.h"

#include <QLabel>

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
