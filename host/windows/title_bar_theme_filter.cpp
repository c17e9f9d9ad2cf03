/*
 * Reads the user's light or dark choice again and applies it when a theme message reaches the one
 * window it watches.
 */
#include "title_bar_theme_filter.h"

#include "title_bar_theme.h"

#include <QByteArray>

namespace host::windows {

bool TitleBarThemeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "windows_generic_MSG")
        return false;
    // Only for the event type tested above does message point to a MSG.
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->hwnd == m_window && isThemeChangeMessage(msg->message, msg->lParam))
        applyTitleBarTheme(m_window);
    // Qt still handles the message
    return false;
}

} // namespace host::windows
