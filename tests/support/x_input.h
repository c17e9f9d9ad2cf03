#pragma once

#include <QString>
#include <QStringList>

// Real X input and the X server's view of it, through xdotool (tests under xvfb).
namespace xinput {
// Runs xdotool with these words and gives what it printed, trimmed (empty after 10 s).
QString xdotool(const QStringList& args);
// The X window that has the keyboard focus, as the X server says.
qulonglong focus();
} // namespace xinput
