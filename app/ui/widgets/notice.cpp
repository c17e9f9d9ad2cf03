/*
 * Shows short messages stacked at the bottom of a page or window and keeps them in place. A
 * request is resolved to a host widget, the host's notice of the same kind is dismissed, and the
 * new one becomes a child of the host. placeAll() then stacks whatever noticesOf() returns, from
 * the bottom up. Event filters on the host and the floor bars, and the show and hide events of
 * page notices, trigger new placements. m_leaving takes a dismissed notice out of all this until
 * Qt deletes it.
 */
#include "widgets/notice.h"

#include "widgets/navigator.h"
#include "widgets/page.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
constexpr int kMaxWidth = 640;
constexpr char kFloorProperty[] = "veldoNoticeFloor";
} // namespace

Notice::Notice(QWidget* host, QString text, std::optional<Action> action)
    : QWidget(host), m_text(std::move(text)), m_action(std::move(action))
{
    setObjectName(QStringLiteral("notice"));
    // dismiss() relies on this: its close() call is what gets the notice deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setAccessibleName(m_text);
    host->installEventFilter(this);
}

QWidget* Notice::areaOf(QWidget* anywhere)
{
    // the page that holds the widget: one of our pages, else whatever the navigator
    // holds; else the window
    QWidget* pushed = nullptr;
    // The nearest Page wins, even when it lies deep inside a navigator's page. The navigator's
    // direct child is only remembered on the way up and used when no Page turns up.
    for (QWidget* w = anywhere; w; w = w->parentWidget()) {
        if (qobject_cast<Page*>(w))
            return w;
        if (!pushed && w->parentWidget() && qobject_cast<Navigator*>(w->parentWidget()))
            pushed = w;
    }
    return pushed ? pushed : anywhere->window();
}

QList<Notice*> Notice::of(QWidget* anywhere)
{
    return noticesOf(areaOf(anywhere));
}

QList<Notice*> Notice::ofWindow(QWidget* anywhere)
{
    return noticesOf(anywhere->window());
}

QList<Notice*> Notice::noticesOf(QWidget* host)
{
    QList<Notice*> out;
    // Direct children only: for a window, a deeper search would mix in the notices of its pages.
    const QList<Notice*> children = host->findChildren<Notice*>(Qt::FindDirectChildrenOnly);
    // Two passes fix the order whatever the creation order: the notice with an action comes first
    // and so gets the lowest place.
    for (Notice* n : children)
        if (!n->m_leaving && n->isPersistent())
            out << n;
    for (Notice* n : children)
        if (!n->m_leaving && !n->isPersistent())
            out << n;
    return out;
}

Notice* Notice::show(QWidget* anywhere, const QString& text, std::optional<Action> action, int durationMs)
{
    return showOn(areaOf(anywhere), text, std::move(action), durationMs);
}

Notice* Notice::showOverWindow(QWidget* anywhere, const QString& text, std::optional<Action> action, int durationMs)
{
    QWidget* window = anywhere->window();
    Notice* notice = showOn(window, text, std::move(action), durationMs);
    // the floors move it: watched for as long as it stands
    for (QWidget* floor : window->findChildren<QWidget*>())
        if (floor->property(kFloorProperty).toBool())
            floor->installEventFilter(notice);
    placeAll(window);
    return notice;
}

void Notice::markAsFloor(QWidget* bar)
{
    // Mark the bar before a window notice is shown: showOverWindow() puts its event filter on the
    // bars marked by then.
    bar->setProperty(kFloorProperty, true);
}

Notice* Notice::showOn(QWidget* host, const QString& text, std::optional<Action> action, int durationMs)
{
    // The action alone decides the kind. With an action durationMs is ignored; without one, a
    // duration of 0 or less starts no timer and the notice stays until it is dismissed or
    // replaced.
    const bool persistent = action.has_value();
    // a new notice replaces the page's notice of its kind; the other kind stays
    for (Notice* old : noticesOf(host))
        if (old->isPersistent() == persistent)
            old->dismiss();
    auto* notice = new Notice(host, text, std::move(action));
    if (!persistent && durationMs > 0)
        QTimer::singleShot(durationMs, notice, &Notice::dismiss);
    placeAll(host);
    notice->raise();
    // Qualified because the static show() hides QWidget::show().
    notice->QWidget::show();
    return notice;
}

Notice* Notice::current(QWidget* anywhere)
{
    const QList<Notice*> notices = of(anywhere);
    // Walked from the top of the stack, so a visible notice without an action is preferred to one
    // with.
    for (auto it = notices.rbegin(); it != notices.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

void Notice::trigger()
{
    // The action is copied and the notice dismissed before the callback runs, so the callback may
    // show a new notice or delete the host without losing the function being called. An empty
    // onPressed just dismisses.
    auto action = m_action;
    dismiss();
    if (action && action->onPressed)
        action->onPressed();
}

void Notice::dismiss()
{
    if (m_leaving)
        return;
    // Set before hide(), whose hide event can already start a new placement. The object remains a
    // child of the host until its deferred deletion, and the flag also makes a second dismiss() do
    // nothing.
    m_leaving = true;
    QWidget* host = parentWidget();
    hide();
    close();
    if (host) {
        placeAll(host);
        // Window notices stand above page notices, so they can move down once this one has gone.
        if (!host->isWindow() && !noticesOf(host->window()).isEmpty())
            placeAll(host->window());
    }
}

void Notice::placeAll(QWidget* host)
{
    // At most 640 px wide, with 16 px left on each side of a narrow host: 1000 px gives 640 at x =
    // 180, 400 px gives 368 at x = 16.
    const int width = qMax(0, qMin(kMaxWidth, host->width() - 32));
    // In a page 600 px high the bottom edge is 584: the first notice covers y 536 to 584, the
    // second 480 to 528, with the 8 px gap between them.
    int bottom = host->isWindow() ? windowBottom(host) : host->height() - kMargin;
    for (Notice* n : noticesOf(host)) {
        n->setGeometry((host->width() - width) / 2, bottom - kHeight, width, kHeight);
        n->raise();
        bottom -= kHeight + kGap;
    }
}

int Notice::windowBottom(QWidget* window)
{
    // The highest obstacle decides, in whatever order the widgets are found. In a window 800 px
    // high the start is 784; a floor bar with its top at 732 lowers it to 716, and a page notice
    // with its top at 668 to 660.
    int bottom = window->height() - kMargin;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden bars and the notices of hidden pages take no room.
        if (!w->isVisible())
            continue;
        if (w->property(kFloorProperty).toBool()) {
            bottom = qMin(bottom, w->mapTo(window, QPoint(0, 0)).y() - kMargin);
        } else if (auto* n = qobject_cast<Notice*>(w); n && n->parentWidget() != window && !n->m_leaving) {
            bottom = qMin(bottom, n->mapTo(window, QPoint(0, 0)).y() - kGap);
        }
    }
    return bottom;
}

void Notice::replaceWindowNotices()
{
    QWidget* host = parentWidget();
    // A notice over the window is itself part of the stack that would be moved, so only page
    // notices go on from here.
    if (!host || host->isWindow())
        return;
    QWidget* window = host->window();
    if (!noticesOf(window).isEmpty())
        placeAll(window);
}

void Notice::showEvent(QShowEvent* event)
{
    // A page's notices are shown and hidden along with it, so switching pages also lands here and
    // moves the window notices.
    QWidget::showEvent(event);
    replaceWindowNotices();
}

void Notice::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    replaceWindowNotices();
}

bool Notice::eventFilter(QObject* watched, QEvent* event)
{
    if (m_leaving)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize) {
        placeAll(parentWidget());
        if (parentWidget()->isWindow()) {
            // the pages' notices and the floors take their new places after the window's
            // own resize: stand on them once they have
            QTimer::singleShot(0, this, [this] {
                // The notice may have been dismissed between the resize and this call.
                if (!m_leaving && parentWidget())
                    placeAll(parentWidget());
            });
        }
    } else if (watched != parentWidget()
               && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize)) {
        // a floor bar came, went or moved
        placeAll(parentWidget());
    }
    // Events are only observed; the host and the bars still receive them.
    return QWidget::eventFilter(watched, event);
}

QRectF Notice::closeRect() const
{
    return QRectF(width() - 40, 0, 40, height());
}

QRectF Notice::actionRect() const
{
    // The empty rectangle contains no point, so mouseMoveEvent() needs no check for a missing
    // action.
    if (!m_action)
        return {};
    const QFontMetricsF fm(Theme::font(14, QFont::Bold));
    const qreal w = fm.horizontalAdvance(m_action->label) + 24;
    // The button ends where the close area begins. With a notice 640 px wide and a label of 60 px,
    // w is 84 and the button spans x 516 to 600.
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
    // The text starts at 16 and is right - 24 wide, so it is cut off 8 px before the button or the
    // close area.
    const qreal right = m_action ? actionRect().left() : closeRect().left();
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
