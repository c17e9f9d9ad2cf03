/*
 * Runs the frameless main window: moving, resizing and maximising, plus helpers that reach it from
 * anywhere. The window filters the application's events, so a press near its edge starts a resize
 * before the widget underneath sees it. Moves and resizes are offered to the window system first;
 * if it declines, m_manual records what is under way and mouse moves become geometry until the
 * release. The WindowHelper calls work on the one window given to setMainWindow(); without it the
 * plain actions do nothing, while waitUntilReadyToShow() throws.
 */
#include "widgets/window_helper.h"

#include "base/error.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int kBorder = 6; // width of the invisible resize border
// A QPointer turns null when the window is destroyed, so the null tests of the helpers below hold
// during shutdown too.
QPointer<FramelessWindow>& theWindow()
{
    static QPointer<FramelessWindow> w;
    return w;
}
} // namespace

FramelessWindow::FramelessWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("mainWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Installed on the application because mouse events go to the child widgets; the window's own
    // handlers would miss those.
    qApp->installEventFilter(this);
}

// The window deletes the content it replaces, so `content` must not be the current one. Null
// leaves the window empty.
void FramelessWindow::setContent(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Deleted from the event loop, as the old content may be what is calling right now.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void FramelessWindow::toggleMaximized()
{
    // Done by hand rather than by the window manager so it works the same with any (or
    // no) window manager: maximised is the available area of the window's screen.
    m_manual = Manual::None;
    if (m_maximized) {
        m_maximized = false;
        setGeometry(m_restoreGeometry);
    } else {
        // Must be read before setGeometry() below overwrites it; the way back depends on it.
        m_restoreGeometry = geometry();
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        m_maximized = true;
        setGeometry(s->availableGeometry());
    }
    // Sent last, so listeners run with the flag and the geometry already in place.
    emit maximizedChanged(m_maximized);
}

// Ends in one of three ways: waiting for movement (maximised), a move run by the window system, or
// a manual move that eventFilter() carries out.
void FramelessWindow::startDrag(const QPoint& globalPos)
{
    if (m_maximized) {
        // a maximised window leaves its place only once the pointer really moves (a
        // press alone, or the first half of a double click, keeps it maximised)
        m_manual = Manual::PendingMove;
        m_pressGlobal = globalPos;
        return;
    }
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_manual = Manual::Move;
    m_pressGlobal = globalPos;
    // Position and geometry at the press are the fixed base from which each later mouse move is
    // worked out.
    m_pressGeometry = geometry();
}

void FramelessWindow::restoreUnder(const QPoint& globalPos)
{
    // back to the restored size, placed so the pointer holds the title bar at the same
    // share of its width and the same height as when it was pressed, then moved with
    // the pointer
    const QRect maximized = geometry();
    QSize size = m_restoreGeometry.size();
    // Without a usable earlier size, three quarters of the maximised one: 1920 x 1040 gives 1440 x
    // 780.
    if (size.isEmpty())
        size = maximized.size() * 3 / 4;
    // where the press took hold of the bar
    const QPoint held = m_pressGlobal - maximized.topLeft();
    const qreal share = maximized.width() > 0 ? qreal(held.x()) / maximized.width() : 0.5;
    // Pressed at x 960 of 1920, the share is 0.5, so a restored width of 1000 is held at 500; with
    // the pointer at 970 the left edge lands at 470. The bounds keep the hold inside the window.
    const int grabX = qBound(0, int(share * size.width()), size.width() - 1);
    const int grabY = qBound(0, held.y(), size.height() - 1);
    const QRect restored(QPoint(globalPos.x() - grabX, globalPos.y() - grabY), size);
    m_maximized = false;
    m_restoreGeometry = restored;
    setGeometry(restored);
    emit maximizedChanged(false);
    m_manual = Manual::Move;
    m_pressGlobal = globalPos;
    m_pressGeometry = restored;
    // The manual move is set up beforehand, so the drag goes on if the window system declines. If
    // it accepts, the manual one must stop, or both would move the window.
    if (windowHandle() && windowHandle()->startSystemMove())
        m_manual = Manual::None;
}

// A corner yields two edges. In a window 800 wide, x 0 to 5 is the left border and 794 to 799 the
// right. A maximised window has none, so it cannot be resized.
Qt::Edges FramelessWindow::edgesAt(const QPoint& globalPos) const
{
    Qt::Edges edges;
    if (m_maximized)
        return edges;
    const QPoint p = mapFromGlobal(globalPos);
    if (!rect().contains(p))
        return edges;
    if (p.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    if (p.y() < kBorder)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

bool FramelessWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // Dialogs and pop-ups are windows of their own, so their events pass untouched.
    if (!w || w->window() != this)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint g = me->globalPosition().toPoint();
        if (m_manual == Manual::Move) {
            // Worked out from the press and not from the previous move, so errors do not add up:
            // window at (100, 50), press at (300, 60), pointer now at (320, 70) gives (120, 60).
            move(m_pressGeometry.topLeft() + g - m_pressGlobal);
            return true;
        }
        if (m_manual == Manual::Resize) {
            QRect r = m_pressGeometry;
            const QPoint d = g - m_pressGlobal;
            const QSize min = minimumSize();
            // The opposite edge stays put and the minimum size limits the dragged one. QRect's
            // right() is left + width - 1, hence the ones: with right at 899 and a minimum width
            // of 400, left stops at 500.
            if (m_manualEdges & Qt::LeftEdge)
                r.setLeft(qMin(r.left() + d.x(), r.right() - min.width() + 1));
            if (m_manualEdges & Qt::RightEdge)
                r.setRight(qMax(r.right() + d.x(), r.left() + min.width() - 1));
            if (m_manualEdges & Qt::TopEdge)
                r.setTop(qMin(r.top() + d.y(), r.bottom() - min.height() + 1));
            if (m_manualEdges & Qt::BottomEdge)
                r.setBottom(qMax(r.bottom() + d.y(), r.top() + min.height() - 1));
            setGeometry(r);
            return true;
        }
        if (m_manual == Manual::PendingMove) {
            // Smaller movements are swallowed, so a shaky click does not restore the window.
            if ((g - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
                restoreUnder(g);
            return true;
        }
        // Only a free pointer changes the cursor. Title bar buttons count as having no edge,
        // matching the press below.
        if (me->buttons() == Qt::NoButton) {
            const Qt::Edges e = qobject_cast<TitleBarButton*>(w) ? Qt::Edges() : edgesAt(g);
            Qt::CursorShape shape = Qt::ArrowCursor;
            if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
                shape = Qt::SizeFDiagCursor;
            else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge))
                shape = Qt::SizeBDiagCursor;
            else if (e & (Qt::LeftEdge | Qt::RightEdge))
                shape = Qt::SizeHorCursor;
            else if (e & (Qt::TopEdge | Qt::BottomEdge))
                shape = Qt::SizeVerCursor;
            if (e) {
                // Override cursors form a stack. One is pushed on reaching the border, then only
                // changed, and popped once on leaving; m_cursorOverridden tells whether ours is on
                // it.
                if (m_cursorOverridden)
                    QGuiApplication::changeOverrideCursor(shape);
                else
                    QGuiApplication::setOverrideCursor(shape);
                m_cursorOverridden = true;
            } else if (m_cursorOverridden) {
                QGuiApplication::restoreOverrideCursor();
                m_cursorOverridden = false;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            break;
        const QPoint g = me->globalPosition().toPoint();
        // the window buttons reach the window's top (and right) edge: they win over the
        // resize border there
        if (qobject_cast<TitleBarButton*>(w))
            break;
        const Qt::Edges e = edgesAt(g);
        if (!e)
            break;
        // The manual resize is only the fallback. Either way the press is consumed, so the widget
        // under the border does not react to it.
        if (!(windowHandle() && windowHandle()->startSystemResize(e))) {
            m_manual = Manual::Resize;
            m_manualEdges = e;
            m_pressGlobal = g;
            m_pressGeometry = geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_manual == Manual::PendingMove) {
            // a press without a move: the title bar takes the release (a double click
            // may follow)
            m_manual = Manual::None;
            break;
        }
        if (m_manual != Manual::None) {
            m_manual = Manual::None;
            return true;
        }
        break;
    default: break;
    }
    return false;
}

// Clearing the maximised state sends another change event, but with the bit gone that one stops at
// the test.
void FramelessWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        // a maximise requested by the window system goes through our own toggle
        setWindowState(windowState() & ~Qt::WindowMaximized);
        // Run from the event loop, after the current state change has been dealt with.
        if (!m_maximized)
            QTimer::singleShot(0, this, &FramelessWindow::toggleMaximized);
    }
}

// Collects the icon from raw RGBA pictures of 4 bytes a pixel; 16 x 16 must be exactly 1024 bytes.
// A size that is missing or of another length is left out.
QIcon WindowHelper::applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        const QByteArray rgba =
            QResource(QStringLiteral(":/assets/icon/app_icon_%1.rgba").arg(size)).uncompressedData();
        if (rgba.size() != size * size * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar*>(rgba.constData()), size, size, size * 4,
                           QImage::Format_RGBA8888);
        // The image only borrows the bytes of `rgba`, which end with this pass of the loop; copy()
        // gives it pixels of its own.
        icon.addPixmap(QPixmap::fromImage(image.copy()));
    }
    return icon;
}

void WindowHelper::setMainWindow(FramelessWindow* window)
{
    theWindow() = window;
}

FramelessWindow* WindowHelper::mainWindow()
{
    return theWindow();
}

// Needs setMainWindow() first. The callback is tied to the window and is dropped if the window is
// destroyed before it runs.
void WindowHelper::waitUntilReadyToShow(std::function<void()> callback)
{
    FramelessWindow* w = theWindow();
    if (!w)
        throw Exception(QStringLiteral("The main window has not been created."));
    // the native window exists once winId() has been made; run from the event loop
    w->winId();
    QTimer::singleShot(0, w, std::move(callback));
}

void WindowHelper::setMinimumSize(const QSize& size)
{
    if (auto* w = mainWindow())
        w->setMinimumSize(size);
}

void WindowHelper::setSize(const QSize& size)
{
    if (auto* w = mainWindow())
        w->resize(size);
}

void WindowHelper::center()
{
    if (auto* w = mainWindow()) {
        QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        // move() places the frame, so the frame's rectangle is what gets centred, within the area
        // left free by panels.
        QRect r = w->frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        w->move(r.topLeft());
    }
}

void WindowHelper::setTitle(const QString& title)
{
    if (auto* w = mainWindow())
        w->setWindowTitle(title);
}

void WindowHelper::show()
{
    if (auto* w = mainWindow()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void WindowHelper::minimize()
{
    if (auto* w = mainWindow())
        w->showMinimized();
}

void WindowHelper::toggleMaximize()
{
    if (auto* w = mainWindow())
        w->toggleMaximized();
}

bool WindowHelper::isMaximized()
{
    auto* w = mainWindow();
    return w && w->isWindowMaximized();
}

void WindowHelper::close()
{
    if (auto* w = mainWindow())
        w->close();
}

// Works on the top-level window that holds `widget`, with its state and former geometry kept as
// properties of that window.
void WindowHelper::toggleFullScreen(QWidget* widget)
{
    // kept by the window itself: without a window manager to confirm it, the window
    // system reports the window's state back as normal
    QWidget* w = widget->window();
    if (isFullScreen(w)) {
        w->setProperty("fullScreenOn", false);
        w->showNormal();
        const QRect restore = w->property("restoreGeometry").toRect();
        // Not valid if full screen was entered without this function; the geometry is then left to
        // showNormal().
        if (restore.isValid())
            w->setGeometry(restore);
        return;
    }
    // Saved before showFullScreen() changes it.
    w->setProperty("restoreGeometry", w->geometry());
    w->setProperty("fullScreenOn", true);
    w->showFullScreen();
    // Sets the size by hand too, so the screen is filled even when no window manager does it.
    if (QScreen* s = w->screen())
        w->setGeometry(s->geometry());
}

// Either sign counts: our own property, or full screen as Qt reports it.
bool WindowHelper::isFullScreen(const QWidget* widget)
{
    const QWidget* w = widget->window();
    return w->property("fullScreenOn").toBool() || w->isFullScreen();
}
