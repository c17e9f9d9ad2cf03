/*
 * Decides whether sound can be played from three clues, tried in turn: a named Pulse server, its
 * socket in the runtime folder, then a listed sound card. On Linux the form without arguments
 * gathers them for the other form and keeps the answer until the process ends.
 */
#include "platform/sound_output.h"

#include <QFile>
#include <QFileInfo>

namespace SoundOutput {

bool available(const QString& asoundCards, const QString& runtimeDir, const QString& pulseServer)
{
    if (!pulseServer.trimmed().isEmpty())
        return true;
    if (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/pulse/native")))
        return true;
    // a card is a line " 0 [PCH            ]: HDA-Intel - ..."; without any, the file says
    // "--- no soundcards ---"
    for (const QStringView line : QStringView(asoundCards).split(u'\n')) {
        const QStringView t = line.trimmed();
        if (!t.isEmpty() && t.front().isDigit() && t.contains(u'['))
            return true;
    }
    return false;
}

bool available()
{
#ifdef Q_OS_LINUX
    static const bool found = [] {
        QFile cards(QStringLiteral("/proc/asound/cards"));
        // An unreadable list becomes an empty text, which names no card, so the other two clues
        // decide.
        const QString list = cards.open(QIODevice::ReadOnly) ? QString::fromUtf8(cards.read(64 * 1024)) : QString();
        return available(list, qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("PULSE_SERVER"));
    }();
    return found;
#else
    return true;
#endif
}

} // namespace SoundOutput
