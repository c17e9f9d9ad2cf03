/*
 * Draws the app's own title bar with its icon buttons and turns mouse input on it into window
 * actions. Settings and About leave the bar as signals for its owner, while minimise, maximise and
 * close go straight to WindowHelper. A left press that no button takes starts a window drag, and a
 * double click toggles maximising. The main window reports its maximised state back by a signal,
 * which swaps the icon of the maximise button. That window must be registered with WindowHelper
 * before the bar is built, or the connection is not made.
 */
#include "widgets/title_bar.h"

#include "widgets/window_helper.h"
#include "widgets/theme.h"
#include "widgets/wordmark.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

TitleBarButton::TitleBarButton(QString iconName, QColor hover, QColor pressed, QColor iconColor, int iconSize,
                               int width, QWidget* parent)
    : QAbstractButton(parent), m_iconName(std::move(iconName)), m_hover(hover), m_pressed(pressed),
      m_iconColor(iconColor), m_iconSize(iconSize), m_width(width)
{
    // No focus by default; the title bar turns Tab focus on for the buttons that belong in the tab
    // order.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // Takes the width given and the bar's full height, 46 x 48 for a window button. The owner may
    // still set another fixed size afterwards.
    setFixedSize(sizeHint());
}

void TitleBarButton::setIconName(const QString& name)
{
    m_iconName = name;
    // The icon is painted by hand, so a new name shows only after a repaint.
    update();
}

QSize TitleBarButton::sizeHint() const
{
    return QSize(m_width, TitleBar::kHeight);
}

// Pressed wins over hovered, as a button held down is usually under the pointer too. Otherwise the
// bar's own background shows through.
QColor TitleBarButton::currentBackground() const
{
    if (isDown())
        return m_pressed;
    if (m_hovered)
        return m_hover;
    return Qt::transparent;
}

// Layers background, icon and focus ring in that order. The ring reaches 6.5 pixels outside its
// box, so the box is inset by 7 to keep the ring within the button.
void TitleBarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), currentBackground());
    // Centres the icon: 16 pixels in a 46 x 48 button start at (15, 16).
    const QRectF iconRect(QPointF((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0),
                          QSizeF(m_iconSize, m_iconSize));
    Theme::drawIcon(p, iconRect, m_iconName, m_iconColor);
    // reached by Tab only (a click does not focus it)
    if (hasFocus())
        Theme::paintFocusRing(p, QRectF(rect()).adjusted(7, 7, -7, -7), 4);
}

void TitleBarButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TitleBarButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

TitleBar::TitleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kHeight);
    // paintEvent() fills the whole bar, so Qt need not clear it first. A paintEvent() that left a
    // part unpainted would show stale pixels there.
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QColor white = Qt::white;
    m_about = new TitleBarButton(QStringLiteral("info_outline"), QColor(255, 255, 255, 20), QColor(255, 255, 255, 36),
                                 QColor(255, 255, 255, 128), 16, 36, this);
    m_about->setObjectName(QStringLiteral("aboutButton"));
    m_about->setToolTip(QStringLiteral("About"));
    m_about->setAccessibleName(QStringLiteral("About"));
    // Replaces the 36 x 48 size from the constructor, so the hover background is a square centred
    // in the bar.
    m_about->setFixedSize(36, 36);
    m_about->setFocusPolicy(Qt::TabFocus);
    m_settings = new TitleBarButton(QStringLiteral("settings"), QColor(255, 255, 255, 20), QColor(255, 255, 255, 36),
                                    QColor(255, 255, 255, 128), 16, 36, this);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    m_settings->setToolTip(QStringLiteral("Settings (Ctrl+,)"));
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    m_settings->setFixedSize(36, 36);
    m_settings->setFocusPolicy(Qt::TabFocus);

    // The three window buttons keep the full bar height, so they reach the top edge of the bar.
    m_minimize = new TitleBarButton(QStringLiteral("remove"), QColor(0x3A, 0x3F, 0x55), QColor(0x2D, 0x32, 0x47), white,
                                    16, 46, this);
    m_minimize->setObjectName(QStringLiteral("minimizeButton"));
    m_minimize->setAccessibleName(QStringLiteral("Minimize"));
    m_maximize = new TitleBarButton(QStringLiteral("crop_square"), QColor(0x3A, 0x3F, 0x55), QColor(0x2D, 0x32, 0x47),
                                    white, 16, 46, this);
    m_maximize->setObjectName(QStringLiteral("maximizeButton"));
    m_maximize->setAccessibleName(QStringLiteral("Maximize"));
    m_close = new TitleBarButton(QStringLiteral("close"), QColor(0xE5, 0x09, 0x14), QColor(0xB9, 0x09, 0x0B), white, 16,
                                 46, this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    // the window's own buttons are no stops of the keyboard (the window system has its keys)
    for (TitleBarButton* b : {m_minimize, m_maximize, m_close})
        b->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    // Only the left side has a margin: the close button must reach the bar's right end.
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);
    // The logo is painted, not a widget, so the layout has to keep its place free. The spacing
    // starts where logoRect() does, at 16, and ends 8 pixels after it.
    layout->addSpacing(logoRect().width() + 8);
    layout->addStretch(1);
    layout->addWidget(m_settings, 0, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(m_about, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(m_minimize);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);

    connect(m_about, &QAbstractButton::clicked, this, &TitleBar::aboutRequested);
    connect(m_settings, &QAbstractButton::clicked, this, &TitleBar::settingsRequested);
    connect(m_minimize, &QAbstractButton::clicked, this, [] { WindowHelper::minimize(); });
    connect(m_maximize, &QAbstractButton::clicked, this, [] { WindowHelper::toggleMaximize(); });
    connect(m_close, &QAbstractButton::clicked, this, [] { WindowHelper::close(); });
    // The state also changes by a double click or by dragging a maximised window, so the icon
    // follows the window and not the button's click.
    if (FramelessWindow* w = WindowHelper::mainWindow())
        connect(w, &FramelessWindow::maximizedChanged, this, &TitleBar::updateMaximizeIcon);
}

// Reads the state from the window and ignores the signal's argument. The window updates its flag
// and geometry before it emits.
void TitleBar::updateMaximizeIcon()
{
    const bool maximized = WindowHelper::isMaximized();
    m_maximize->setIconName(maximized ? QStringLiteral("filter_none") : QStringLiteral("crop_square"));
    m_maximize->setAccessibleName(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
}

QRect TitleBar::logoRect() const
{
    // Centres the text's height in the bar: a font 20 pixels high gets top (48 - 20) / 2 = 14. The
    // width is rounded up and padded by 8.
    const Wordmark logo = Wordmark::titleBar();
    const QFontMetrics fm(logo.font());
    return QRect(16, (kHeight - fm.height()) / 2, int(std::ceil(logo.width())) + 8, fm.height());
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), Theme::background);
    const Wordmark logo = Wordmark::titleBar();
    const QRect box = logoRect();
    // Adds the ascent to get from the top of the box to the text's baseline.
    logo.paint(p, QPointF(box.left(), box.top() + QFontMetrics(logo.font()).ascent()));
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // the buttons take their own presses; anything else in the drag area moves the window
    if (event->button() == Qt::LeftButton) {
        // Presses on the main window's resize border do not get this far, as its event filter
        // consumes them first.
        if (FramelessWindow* w = WindowHelper::mainWindow())
            w->startDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The first press of the double click has already called startDrag(). On a maximised
        // window that only waits for movement, so the toggle still finds it maximised.
        WindowHelper::toggleMaximize();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
