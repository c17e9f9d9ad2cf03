/*
 * Paints one brand as a framed logo box with an optional tag and a name below, and turns a click
 * into a signal carrying the brand. sizeHint, boxRect and logoRect share the same constants, so a
 * change to the geometry has to keep them in step. Painting requests the logo from the image
 * loader and draws the picture, a fallback icon or a spinner according to the state returned; the
 * finished signal for this logo's address triggers the next paint.
 */
#include "widgets/brand_tile.h"

#include "platform/image_loader.h"
#include "widgets/glow.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kGlowRoom = 14; // above the box, for its glow
constexpr qreal kSideRoom = 8;  // at each side: two tiles side by side are 16 apart
// Built on the first call and reused, so measuring and painting work with the same font.
const QFont& nameFont()
{
    static const QFont f = Theme::font(11, QFont::Bold);
    return f;
}
const QFont& tagFont()
{
    static const QFont f = Theme::font(9, QFont::Bold);
    return f;
}
} // namespace

BrandTile::BrandTile(const Brand& brand, QWidget* parent) : PaintedButton(parent), m_brand(brand)
{
    setObjectName(QStringLiteral("brandTile"));
    setAccessibleName(brand.name);
    setToolTip(brand.name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
        if (source == m_brand.logoUrl)
            update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { emit activated(m_brand); });
}

QSize BrandTile::sizeHint() const
{
    const QFontMetricsF fm(nameFont());
    // A long name widens the tile while the box stays centred: a name 100 wide gives a tile of 116
    // with the box at x = 23.
    const qreal w = qMax<qreal>(kBox, fm.horizontalAdvance(m_brand.name)) + 2 * kSideRoom;
    return QSize(int(std::ceil(w)), int(std::ceil(kGlowRoom + kBox + 4 + fm.height() + 4)));
}

QRectF BrandTile::boxRect() const
{
    return QRectF((width() - kBox) / 2.0, kGlowRoom, kBox, kBox);
}

QRectF BrandTile::logoRect() const
{
    const QRectF box = boxRect();
    // A tag moves the top of the logo area down to clear the pill, which starts 4 below the box's
    // top. The area is 54 by 54 without a tag and 54 by 40 with one.
    return box.adjusted(8, m_brand.tag ? 22 : 8, -8, -8);
}

void BrandTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = boxRect();
    Glow::paint(p, box, 20, Theme::withAlpha(Theme::accent, 0.5), 10, 1);
    p.setPen(QPen(Theme::withAlpha(Theme::accent, 0.8), 2));
    p.setBrush(Qt::white);
    // Inset by half the 2 pixel pen, so the border's outer edge matches the box and its radius of
    // 20.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 19, 19);

    // the logo: fitted inside or covering the area, as the brand asks
    const QRectF logo = logoRect();
    const bool contain = m_brand.logoFit == Brand::LogoFit::Contain;
    const ImageLoader::Result image = ImageLoader::instance()->request(
        m_brand.logoUrl, logo.size().toSize(), contain ? ImageLoader::Fit::Contain : ImageLoader::Fit::Cover, 10,
        devicePixelRatioF());
    if (image.state == ImageLoader::State::Ready) {
        const QSizeF s = image.pixmap.deviceIndependentSize();
        // A fitted logo can be smaller than its area in one direction, so it is centred by its
        // logical size.
        p.drawPixmap(QPointF(logo.center().x() - s.width() / 2, logo.center().y() - s.height() / 2), image.pixmap);
    } else if (image.state == ImageLoader::State::Failed) {
        Theme::drawIcon(p, QRectF(logo.center() - QPointF(12, 12), QSizeF(24, 24)), QStringLiteral("movie"),
                        Theme::grey);
    } else if (m_brand.logoUrl.startsWith(QLatin1String("http"))) {
        // Shown while a web address is neither ready nor failed; the prefix test covers https as
        // well.
        Spinner::paint(p, logo.center(), 15, 2, Theme::accent, this);
    }

    if (m_brand.tag) {
        const QFontMetricsF fm(tagFont());
        // 6 of padding at each side of the text and 1 above and below.
        const QSizeF pill(fm.horizontalAdvance(*m_brand.tag) + 12, fm.height() + 2);
        const QRectF pillRect(box.center().x() - pill.width() / 2, box.top() + 4, pill.width(), pill.height());
        Glow::paint(p, pillRect, pill.height() / 2, QColor(0, 0, 0, 40), 4, 0, QPointF(0, 1));
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent);
        p.drawRoundedRect(pillRect, pill.height() / 2, pill.height() / 2);
        p.setFont(tagFont());
        p.setPen(Qt::white);
        p.drawText(pillRect, Qt::AlignCenter | Qt::TextSingleLine, *m_brand.tag);
    }

    paintFocusRing(p, box, 20);

    p.setFont(nameFont());
    p.setPen(Qt::white);
    const QFontMetricsF fm(nameFont());
    p.drawText(QRectF(0, box.bottom() + 4, width(), fm.height() + 2), Qt::AlignHCenter | Qt::AlignTop, m_brand.name);
}
