/*
 * Paints the picture header of a title's page and hosts its back button. The constructor works out
 * both picture addresses and repaints when the loader reports either one; paintEvent then requests
 * the picture again, so no pixmap is kept here. The widget's current height drives the collapse:
 * picture offset, fade, darkening and title opacity all follow from how far it falls short of the
 * full height.
 */
#include "widgets/backdrop_header.h"

#include "platform/image_loader.h"
#include "platform/settings.h"
#include "widgets/theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

BackdropHeader::BackdropHeader(const Movie& movie, QWidget* parent) : QWidget(parent), m_movie(movie)
{
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // rectangle itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QString imageBase = Settings::get().imageBase;
    m_backdrop = movie.backdropUrl(imageBase);
    m_poster = movie.posterUrl(imageBase);
    connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
        if (source == m_backdrop || source == m_poster)
            update();
    });
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("detailsBack"));
    m_back->setIcon(Theme::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(Theme::css(Theme::withAlpha(Qt::black, 0.45)), Theme::css(Theme::withAlpha(Qt::black, 0.7)))
        + Theme::focusRule(QStringLiteral("QToolButton"), 20));
    m_back->move(16, 12);
}

void BackdropHeader::wheelEvent(QWheelEvent* event)
{
    // The pointer turns null when the target is destroyed; the wheel event then goes nowhere.
    if (m_wheelTarget)
        QCoreApplication::sendEvent(m_wheelTarget, event);
}

void BackdropHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
    // the picture keeps the full header's size and scrolls up with the page
    const QSize full(width(), fullHeight);
    const qreal dpr = devicePixelRatioF();
    ImageLoader* loader = ImageLoader::instance();
    ImageLoader::Result picture = loader->request(m_backdrop, full, ImageLoader::Fit::Cover, 0, dpr);
    if (picture.state == ImageLoader::State::Failed)
        picture = loader->request(m_poster, full, ImageLoader::Fit::Cover, 0, dpr);
    // At a height of 232 the shift is 168: the picture starts at -168, its lower edge stays at
    // 232, and the collapse below is 168 / 336 = 0.5.
    const int shift = fullHeight - height();
    if (!picture.pixmap.isNull())
        p.drawPixmap(QRectF(0, -shift, full.width(), full.height()), picture.pixmap, QRectF(picture.pixmap.rect()));
    QLinearGradient fade(0, -shift, 0, fullHeight - shift);
    fade.setColorAt(0, Theme::withAlpha(Theme::background, 0));
    fade.setColorAt(1, Theme::background);
    p.fillRect(rect(), fade);
    // collapsed: the bar darkens and shows the title
    const qreal collapsed = qBound(0.0, qreal(shift) / (fullHeight - collapsedHeight), 1.0);
    if (collapsed > 0) {
        p.fillRect(rect(), Theme::withAlpha(Theme::background, 0.85 * collapsed));
        p.setOpacity(collapsed);
        p.setPen(Qt::white);
        p.setFont(Theme::font(18, QFont::Bold));
        // The title starts 12 right of the back button (16 + 40 + 12 = 68) and ends 16 before the
        // right edge.
        const QRectF titleBox(68, 0, width() - 84, height());
        p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(m_movie.title, Qt::ElideRight, titleBox.width()));
    }
}
