/*
 * Builds the page of one movie: its title in the top bar, then title and overview text in a
 * column. open() is the way in from a card.
 */
#include "screens/details_screen.h"

#include "widgets/navigator.h"
#include "widgets/page_top_bar.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

DetailsScreen::DetailsScreen(const Movie& movie, QWidget* parent)
    : Page(QStringLiteral("detailsScreen"), Bar::Top, parent), m_movie(movie)
{
    topBar()->setTitle(movie.title);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 24);
    body->setSpacing(12);
    QLabel* title = textLabel(movie.title, Theme::font(26, QFont::Bold), Qt::white, this);
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setWordWrap(true);
    body->addWidget(title);
    QLabel* overview = textLabel(movie.overview, Theme::font(14), Theme::withAlpha(Qt::white, 0.7), this);
    overview->setWordWrap(true);
    body->addWidget(overview);
    // Takes up the spare height, so the texts stay at the top.
    body->addStretch(1);
    column()->addLayout(body, 1);
}

void DetailsScreen::open(QWidget* from, const Movie& movie)
{
    // Without a navigator around `from`, no page is made and nothing happens.
    if (Navigator* nav = Navigator::of(from))
        nav->push(new DetailsScreen(movie));
}
