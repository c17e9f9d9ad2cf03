/*
 * Shows a painted message bar over a window and lets it be clicked away or acted on. The window
 * holds the current bar in a dynamic property, which show() sets, current() reads and dismiss()
 * clears. Timer, close area, action and replacement all end in dismiss(), which also deletes the
 * bar. Painting and mouse handling share the same two rectangles, so what is drawn is what can be
 * pressed.
 */
#include "widgets/notice.h"

#include "widgets/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
constexpr int kHeight = 48;
constexpr int kMaxWidth = 640;
const char* const kProperty = "veldoNotice";
} // namespace

Notice::Notice(QWidget* host, QString text, std::optional<Action> action)
    : QWidget(host), m_text(std::move(text)), m_action(std::move(action))
{
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events would come only while a button is held, and the action could
    // not light up on hover.
    setMouseTracking(true);
    setAccessibleName(m_text);
    // The bar is in no layout, so it watches the host's resizes to place itself again.
    host->installEventFilter(this);
    place();
    raise();
    QWidget::show();
}

Notice* Notice::show(QWidget* anywhere, const QString& text, std::optional<Action> action, int durationMs)
{
    QWidget* host = anywhere->window();
    if (Notice* old = current(anywhere))
        old->dismiss();
    // Read before `action` is moved from below.
    const bool persistent = action.has_value();
    auto* notice = new Notice(host, text, std::move(action));
    host->setProperty(kProperty, QVariant::fromValue<QObject*>(notice));
    // The notice is the timer's context object, so a notice deleted earlier takes its pending call
    // with it.
    if (!persistent && durationMs > 0)
        QTimer::singleShot(durationMs, notice, &Notice::dismiss);
    return notice;
}

Notice* Notice::current(QWidget* anywhere)
{
    QWidget* host = anywhere->window();
    auto* notice = qobject_cast<Notice*>(host->property(kProperty).value<QObject*>());
    return notice && notice->isVisible() ? notice : nullptr;
}

void Notice::trigger()
{
    // The action is copied and the bar dismissed first, so the callback may show a new notice
    // without this one closing it, and does not depend on this object's members.
    auto action = m_action;
    dismiss();
    if (action && action->onPressed)
        action->onPressed();
}

void Notice::dismiss()
{
    // Clears the property only while it still names this notice, so a later one stays registered.
    // The stored pointer must go before close() deletes the object through WA_DeleteOnClose.
    if (parentWidget() && parentWidget()->property(kProperty).value<QObject*>() == this)
        parentWidget()->setProperty(kProperty, QVariant());
    hide();
    close();
}

void Notice::place()
{
    QWidget* host = parentWidget();
    // Keeps 16 px free on each side of a narrow host: a width of 400 gives 368 at x = 16, while
    // 1000 gives 640 at x = 180.
    const int width = qMin(kMaxWidth, host->width() - 32);
    setGeometry((host->width() - width) / 2, host->height() - kHeight - 72, width, kHeight);
}

bool Notice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

QRectF Notice::closeRect() const
{
    return QRectF(width() - 40, 0, 40, height());
}

QRectF Notice::actionRect() const
{
    // The empty rectangle contains no point, so without an action the hover state stays off.
    if (!m_action)
        return {};
    const QFontMetricsF fm(Theme::font(14, QFont::Bold));
    const qreal w = fm.horizontalAdvance(m_action->label) + 24;
    return QRectF(closeRect().left() - w, 8, w, height() - 16);
}

void Notice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, QColor(0x32, 0x35, 0x45));
    p.setPen(Qt::white);
    p.setFont(Theme::font(14));
    const qreal right = m_action ? actionRect().left() : closeRect().left();
    // The text starts at 16 and ends 8 px before the next area: in a 640 px bar without action,
    // `right` is 600 and the text spans 16 to 592.
    p.drawText(QRectF(16, 0, right - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_text, Qt::ElideRight, int(right - 24)));
    if (m_action) {
        if (m_hoverAction) {
            QPainterPath hover;
            hover.addRoundedRect(actionRect(), 4, 4);
            p.fillPath(hover, QColor(255, 255, 255, 20));
        }
        p.setPen(Theme::accent);
        p.setFont(Theme::font(14, QFont::Bold));
        p.drawText(actionRect(), Qt::AlignCenter, m_action->label);
    }
    Theme::drawIcon(p, closeRect().adjusted(10, 14, -10, -14), QStringLiteral("close"), QColor(255, 255, 255, 160));
}

void Notice::mouseMoveEvent(QMouseEvent* event)
{
    const bool hover = actionRect().contains(event->position());
    if (hover != m_hoverAction) {
        m_hoverAction = hover;
        setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void Notice::mousePressEvent(QMouseEvent* event)
{
    if (m_action && actionRect().contains(event->position()))
        trigger();
    else if (closeRect().contains(event->position()))
        dismiss();
}
