#pragma once

#include <QAbstractNativeEventFilter>

#include <windows.h>

namespace host::windows {

// Applies the title-bar theme to the main window again when Windows announces a change
// of colours or of the light or dark choice. The only Windows file that needs Qt.
class TitleBarThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit TitleBarThemeFilter(HWND window) : m_window(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    HWND m_window;
};

} // namespace host::windows
