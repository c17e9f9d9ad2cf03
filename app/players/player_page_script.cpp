/*
 * Loads the script from the application's resources on first use and keeps it; after a failed read
 * the next call tries again.
 */
#include "players/player_page_script.h"

#include "base/error.h"

#include <QFile>

QString PlayerPageScript::source()
{
    static QString text;
    if (text.isEmpty()) {
        QFile file(QStringLiteral(":/assets/player_page_script.js"));
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The page script could not be read."));
        text = QString::fromUtf8(file.readAll());
    }
    return text;
}
