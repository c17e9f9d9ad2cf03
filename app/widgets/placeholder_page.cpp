/*
 * Shows a heading above a smaller grey text in the middle of an otherwise empty page.
 */
#include "widgets/placeholder_page.h"

#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& heading, const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Shares the spare height equally with the stretch at the end; without either one the labels
    // would move off centre.
    layout->addStretch(1);
    QLabel* title = textLabel(heading, Theme::font(20, QFont::Bold), palette().color(QPalette::WindowText), this);
    title->setAlignment(Qt::AlignCenter);
    QLabel* body = textLabel(text, Theme::font(14), Theme::grey, this);
    body->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(body);
    layout->addStretch(1);
}
