#include "widgets/placeholder_page.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& heading, const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(heading, this);
    title->setFont(Theme::font(20, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    auto* body = new QLabel(text, this);
    body->setFont(Theme::font(14));
    body->setAlignment(Qt::AlignCenter);
    QPalette p = body->palette();
    p.setColor(QPalette::WindowText, Theme::grey);
    body->setPalette(p);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(body);
    layout->addStretch(1);
}
