#include "screens/details_screen.h"

#include "widgets/page_top_bar.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

DetailsScreen::DetailsScreen(const Movie& movie, QWidget* parent) : QWidget(parent), m_movie(movie)
{
    setObjectName(QStringLiteral("detailsScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new PageTopBar(this);
    m_topBar->setTitle(movie.title);
    layout->addWidget(m_topBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 24);
    body->setSpacing(12);
    auto* title = new QLabel(movie.title, this);
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setFont(Theme::font(26, QFont::Bold));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: white;"));
    body->addWidget(title);
    auto* overview = new QLabel(movie.overview, this);
    overview->setWordWrap(true);
    overview->setFont(Theme::font(14));
    overview->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178);"));
    body->addWidget(overview);
    body->addStretch(1);
    layout->addLayout(body, 1);
}

void DetailsScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
}
