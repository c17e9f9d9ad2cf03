/*
 * Draws one member of a cast from a JSON record as a round portrait with a name below it. The
 * constructor only reads the record and builds the portrait address; each paint asks the shared
 * image loader for the picture and draws whatever it has at that moment. When the loader reports
 * that address as finished, the card repaints, and that repaint picks up the result.
 */
#include "widgets/cast_card.h"

#include "platform/image_loader.h"
#include "platform/settings.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

CastCard::CastCard(const QJsonObject& person, QWidget* parent) : QWidget(parent)
{
    setFixedSize(cardWidth, cardHeight);
    m_name = person.value(QLatin1String("name")).toString();
    setAccessibleName(m_name);
    const QString profile = person.value(QLatin1String("profile_path")).toString();
    // Without a profile path m_portrait stays empty: the card listens for no image, requests none,
    // and paints the icon.
    if (!profile.isEmpty()) {
        m_portrait = Settings::get().imageBase + QStringLiteral("/t/p/w200") + profile;
        connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
            // The loader is shared, so its signal also arrives for other widgets' images; only
            // this card's address causes a repaint.
            if (source == m_portrait)
                update();
        });
    }
}

void CastCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = portraitRadius * 2;
    // The card is 90 wide and the circle 70, so it spans x 10 to 80 and y 8 to 78; the name then
    // starts at y 86.
    const QRectF circle((width() - d) / 2, 8, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::placeholder);
    p.drawEllipse(circle);
    bool drawn = false;
    if (!m_portrait.isEmpty()) {
        const ImageLoader::Result r = ImageLoader::instance()->request(
            m_portrait, circle.size().toSize(), ImageLoader::Fit::Cover, portraitRadius, devicePixelRatioF());
        if (!r.pixmap.isNull()) {
            p.drawPixmap(circle, r.pixmap, QRectF(r.pixmap.rect()));
            drawn = r.state == ImageLoader::State::Ready;
        }
        // The spinner counts as drawn, which keeps the person icon from being painted over it.
        if (r.state == ImageLoader::State::Loading && r.pixmap.isNull())
            Spinner::paint(p, circle.center(), 20, 2, Theme::accent, this), drawn = true;
    }
    if (!drawn)
        Theme::drawIcon(p, circle.adjusted(14, 14, -14, -14), QStringLiteral("person"), Theme::grey);

    // the name: centred, two lines at most, the second cut with an ellipsis
    const QFont font = Theme::font(12);
    const QFontMetricsF metrics(font);
    const qreal top = circle.bottom() + 8;
    QTextLayout layout(m_name, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's start and length are read, since setting it is
        // what lays the text out.
        line.setLineWidth(width());
        lines << m_name.mid(line.textStart(), line.textLength()).trimmed();
        // If the second line stops short of the name's end, it is replaced by everything from its
        // start, cut to the card's width. With 30 characters and a second line covering 12 to 22,
        // the text from 12 on is elided.
        if (i == 1 && line.textStart() + line.textLength() < m_name.size())
            lines.last() = metrics.elidedText(m_name.mid(line.textStart()), Qt::ElideRight, width());
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(Qt::white);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(0, top + i * metrics.lineSpacing(), width(), metrics.lineSpacing()), Qt::AlignHCenter,
                   lines[i]);
}
