/*
 * Shows a logo image, or a short text when the image fails, in a widget whose width follows what
 * it shows. The constructor and the loader's finished signal both lead to refresh(), which alone
 * sets the state, picture and width; painting only draws that state and requests nothing.
 */
#include "widgets/catalogue_logo.h"

#include "platform/image_loader.h"
#include "platform/settings.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
const QColor kTextColor(0x81, 0xD4, 0xFA);
const QString kText = QStringLiteral("TMDB");

QFont textFont()
{
    return Theme::font(12, QFont::Bold);
}
} // namespace

CatalogueLogo::CatalogueLogo(QWidget* parent) : QWidget(parent), m_source(Settings::get().logoUrl)
{
    setObjectName(QStringLiteral("catalogueLogo"));
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(ImageLoader::instance(), &ImageLoader::finished, this, [this](const QString& source) {
        // Finished images of other widgets are reported here too and must not cause a refresh.
        if (source == m_source)
            refresh();
    });
    // Asks for the image at once: this sets the first width and shows a logo that is already
    // loaded without waiting for a signal.
    refresh();
}

void CatalogueLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (m_state) {
    case State::Image:
        // Centres the picture by its logical height, so one 14 high sits 1 pixel below the top of
        // the 16 high widget.
        p.drawPixmap(QPointF(0, (height() - m_pixmap.deviceIndependentSize().height()) / 2.0), m_pixmap);
        break;
    case State::Text:
        p.setFont(textFont());
        p.setPen(kTextColor);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, kText);
        break;
    case State::Loading: break;
    }
}

void CatalogueLogo::refresh()
{
    const ImageLoader::Result r = ImageLoader::instance()->request(m_source, QSize(400, 14), ImageLoader::Fit::Contain,
                                                                   0, devicePixelRatioF());
    if (r.state == ImageLoader::State::Ready) {
        m_state = State::Image;
        m_pixmap = r.pixmap;
        // Rounded up so that a fractional width is not cut: 80.5 becomes 81.
        setFixedWidth(qMax(1, int(std::ceil(m_pixmap.deviceIndependentSize().width()))));
    } else if (r.state == ImageLoader::State::Failed) {
        m_state = State::Text;
        // Measured in the same font that paintEvent() draws with, so the text fits the width.
        setFixedWidth(int(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(kText))) + 1);
    } else {
        m_state = State::Loading;
        // The widget takes no width until there is something to show.
        setFixedWidth(0);
    }
    update();
}
