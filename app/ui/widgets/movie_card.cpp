/*
 * Draws the poster card of a title, either as a button of its own or through the static paint()
 * into a rectangle of another widget. layout() divides the rectangle: the text rows take the
 * height they need and the poster gets the rest, so a title on two lines has a lower poster than
 * one on a single line. paint() asks the image loader for the poster on each call and draws
 * whatever state it reports. The widget repaints when the loader announces its poster, and turns a
 * click into activated().
 */
#include "widgets/movie_card.h"

#include "widgets/accessibility.h"

#include "platform/image_loader.h"
#include "platform/settings.h"
#include "widgets/banded_blit.h"
#include "widgets/glow.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

QString posterAddress(const Movie& movie)
{
    return movie.posterUrl(Settings::get().imageBase);
}

namespace {
// Kept at the left and right only; the poster begins at the card's top edge.
constexpr qreal kMargin = 8;
constexpr qreal kGap = 8;
constexpr qreal kFrameRadius = 12;
// The frame's radius less its border, 12 - 2, so the picture's corners run parallel to the
// frame's.
constexpr qreal kPictureRadius = 10;
constexpr qreal kBorder = 2;
constexpr qreal kStar = 14;

// Built on first use and then kept, since painting and measuring ask for it for each card.
const QFont& titleFont()
{
    static const QFont f = Theme::font(14, QFont::Bold);
    return f;
}
const QFont& ratingFont()
{
    static const QFont f = Theme::font(12);
    return f;
}

// The title broken into at most two lines, the second cut with an ellipsis. Cards of
// the same title and width share the result.
QStringList titleLines(const QString& title, qreal width)
{
    static QCache<QString, QStringList> cache(4000);
    // The width is cut to whole pixels, so 124.2 and 124.9 share an entry. It comes first because
    // it holds only digits, which keeps the key unambiguous even for titles containing the
    // separator.
    const QString key = QString::number(int(width)) + QLatin1Char('|') + title;
    // Handed out as a copy, because a later insert may make the cache delete its own object.
    if (QStringList* hit = cache.object(key))
        return *hit;
    QStringList lines;
    const QFontMetricsF fm(titleFont());
    QTextLayout layout(title, titleFont());
    QTextOption option;
    // A single word wider than the card is broken inside rather than running over the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Takes everything from this line's start, not just what the line would hold; otherwise
        // the text would fit and no ellipsis would show that it was cut.
        if (lines.size() == 1) {
            // the last line holds the rest, cut with an ellipsis when it does not fit
            lines << fm.elidedText(title.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The result has at least one line, so layout() keeps a row for an empty title.
    if (lines.isEmpty())
        lines << QString();
    // The cache owns the new list from here on and may drop it at once, so the local one is
    // returned.
    cache.insert(key, new QStringList(lines));
    return lines;
}
} // namespace

MovieCard::MovieCard(const Movie& movie, std::optional<qreal> width, QWidget* parent)
    : PaintedButton(parent), m_movie(movie), m_width(width)
{
    setObjectName(QStringLiteral("movieCard"));
    setAccessibleName(Accessibility::titleText(movie)); // as a screen reader reads the card
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // No width gives 140, 155.6 gives 156, and infinity lets the layout stretch the card. Infinity
    // must be tested before rounding, as it has no whole number to round to.
    if (!width)
        setFixedWidth(int(kDefaultWidth));
    else if (!std::isinf(*width))
        setFixedWidth(int(std::lround(*width)));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
        if (source == posterAddress(m_movie))
            update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { emit activated(m_movie); });
}

QSize MovieCard::sizeHint() const
{
    // Infinity cannot be a size, so a stretching card hints the default: 140 wide and 140 / 0.6,
    // rounded to 233, high.
    const qreal w = (m_width && !std::isinf(*m_width)) ? *m_width : kDefaultWidth;
    return QSize(int(w), int(std::lround(w / kAspectRatio)));
}

QString MovieCard::ratingText(double voteAverage)
{
    return QString::number(voteAverage, 'f', 1);
}

MovieCard::Geometry MovieCard::layout(const QRectF& rect, const QString& title)
{
    Geometry g;
    const qreal x = rect.x() + kMargin;
    // At least 1, so that a very narrow rectangle still gives the text a width to break at.
    const qreal w = qMax<qreal>(1, rect.width() - 2 * kMargin);
    const QFontMetricsF tfm(titleFont());
    const QFontMetricsF rfm(ratingFont());
    g.titleLines = titleLines(title, w);
    const qreal titleH = std::ceil(tfm.height()) * g.titleLines.size();
    const qreal ratingH = std::ceil(qMax(kStar, rfm.height()));
    // For a card of 140 by 233 whose title takes 36 and rating row 15, the poster gets 233 - 8 -
    // 36 - 15 = 174, and the picture inside the frame is 120 by 170. Too low a rectangle gives 0,
    // not a negative height.
    const qreal posterH = qMax<qreal>(0, rect.height() - kGap - titleH - ratingH);
    g.poster = QRectF(x, rect.y(), w, posterH);
    g.picture = g.poster.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    g.title = QRectF(x, g.poster.bottom() + kGap, w, titleH);
    g.rating = QRectF(x, g.title.bottom(), w, ratingH);
    return g;
}

void MovieCard::paint(QPainter& p, const QRectF& rect, const Movie& movie, QWidget* owner)
{
    const Geometry g = layout(rect, movie.title);
    // The painter may belong to a view that draws many cells with it, so its state is put back at
    // the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // frame glow, then the picture (or its placeholder), then the frame itself
    Glow::paint(p, g.poster, kFrameRadius, Theme::withAlpha(Theme::accent, 0.4), 8, 1);

    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pictureSize = g.picture.size().toSize();
    // Size, corner radius and pixel ratio go into the request, so a ready pixmap is drawn below
    // without scaling or clipping.
    const ImageLoader::Result image = ImageLoader::instance()->request(posterAddress(movie), pictureSize,
                                                                       ImageLoader::Fit::Cover, kPictureRadius, dpr);
    if (image.state == ImageLoader::State::Ready) {
        drawPixmapInBands(p, g.picture.topLeft(), image.pixmap);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::placeholder);
        p.drawRoundedRect(g.picture, kPictureRadius, kPictureRadius);
        if (image.state == ImageLoader::State::Failed) {
            // A third of the picture's width, at most 32: a picture 120 wide gets 32, one 60 wide
            // gets 20.
            const qreal side = qMin<qreal>(32, g.picture.width() / 3);
            Theme::drawIcon(p, QRectF(g.picture.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                            QStringLiteral("error"), Theme::grey);
        } else if (!image.pixmap.isNull()) {
            // Not ready, but a pixmap came with the result: it is stretched over the picture's box
            // and takes the place of the spinner.
            p.drawPixmap(g.picture, image.pixmap, QRectF(image.pixmap.rect()));
        } else {
            Spinner::paint(p, g.picture.center(), 28, 3, Theme::accent, owner);
        }
    }
    Glow::paintFrame(p, g.poster, kFrameRadius - 1, Theme::withAlpha(Theme::accent, 0.8), kBorder);

    // title and rating
    p.setFont(titleFont());
    p.setPen(Qt::white);
    // Rounded up as in layout(), so the lines exactly fill the title's box.
    const qreal lineH = std::ceil(QFontMetricsF(titleFont()).height());
    for (int i = 0; i < g.titleLines.size(); ++i)
        p.drawText(QRectF(g.title.x(), g.title.y() + i * lineH, g.title.width(), lineH),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.titleLines[i]);
    Theme::drawIcon(p, QRectF(g.rating.x(), g.rating.center().y() - kStar / 2, kStar, kStar), QStringLiteral("star"),
                    Theme::amber);
    p.setFont(ratingFont());
    p.setPen(Theme::grey);
    // Starts 4 after the star, and the width is reduced by the same 18 to end at the card's
    // margin.
    p.drawText(QRectF(g.rating.x() + kStar + 4, g.rating.y(), g.rating.width() - kStar - 4, g.rating.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ratingText(movie.voteAverage));
    p.restore();
}

void MovieCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_movie, this);
    // over the frame: the card's top edge leaves no room outside it
    paintFocusRing(p, layout(QRectF(rect()), m_movie.title).poster.adjusted(5, 5, -5, -5), kFrameRadius - 5);
}
