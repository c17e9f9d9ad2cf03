#pragma once

#include <QPointer>
#include <QRect>
#include <QIcon>
#include <QWidget>
#include <functional>

// The application's top-level window: no system frame, its own resize borders, and the
// window operations the title bar needs. The host creates it hidden; the application
// sizes, titles and shows it through WindowHelper when it is ready.
class FramelessWindow : public QWidget {
    Q_OBJECT
public:
    explicit FramelessWindow(QWidget* parent = nullptr);

    // Replaces the window's content (the previous content is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    bool isWindowMaximized() const { return m_maximized; }
    void toggleMaximized();
    // Moves the window with the pointer pressed at `globalPos` (in its title bar). A
    // maximised window is restored under the pointer once the pointer moves.
    void startDrag(const QPoint& globalPos);

signals:
    void maximizedChanged(bool maximized);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& globalPos) const;
    void restoreUnder(const QPoint& globalPos);
    QPointer<QWidget> m_content;
    bool m_maximized = false;
    QRect m_restoreGeometry;
    // manual move/resize where the window system cannot do it (no window manager)
    // (PendingMove: pressed in the title bar of the maximised window, not moved yet)
    enum class Manual { None, PendingMove, Move, Resize } m_manual = Manual::None;
    Qt::Edges m_manualEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorOverridden = false;
};

// The frameless-window helper's application side.
class WindowHelper {
public:
    static void setMainWindow(FramelessWindow* window);
    // The application's window icon in the sizes window managers ask for (16 to 128),
    // made from raw pixels: no image decoder or plug-in is loaded for it at start.
    static QIcon applicationIcon();
    static FramelessWindow* mainWindow();

    // Runs `callback` once the native window is ready (on the UI thread, from the event
    // loop). Throws Exception when there is no window to wait for.
    static void waitUntilReadyToShow(std::function<void()> callback);

    static void setMinimumSize(const QSize& size);
    static void setSize(const QSize& size);
    static void center();
    static void setTitle(const QString& title);
    static void show();
    static void minimize();
    static void toggleMaximize();
    static bool isMaximized();
    static void close();
    // Full screen on or off for the window of `widget` (the window's own geometry comes
    // back when it leaves full screen).
    static void toggleFullScreen(QWidget* widget);
    static bool isFullScreen(const QWidget* widget);
};
