/*
 * Reads two scripts from the Qt resources and keeps each in a static string. A failed read leaves
 * the string empty, so the next call tries again.
 */
#include "engine/player_page_script.h"

#include "base/error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QJsonArray>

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

QString PlayerPageScript::keyScript(const QString& command)
{
    static QString text;
    if (text.isEmpty()) {
        QFile file(QStringLiteral(":/assets/player_keys.js"));
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The player key script could not be read."));
        text = QString::fromUtf8(file.readAll());
    }
    // the command as a JSON text: nothing of it can run as script
    const QByteArray quoted = QJsonDocument(QJsonArray{command}).toJson(QJsonDocument::Compact);
    QString script = text;
    // QJsonDocument takes an array but no bare string, so the command is wrapped and the brackets
    // are cut off: ["mute"] has 8 characters, and the 6 from position 1 are the quoted word. The
    // replacement works on a copy, so the cached text keeps its placeholder.
    script.replace(QStringLiteral("__COMMAND__"), QString::fromUtf8(quoted.mid(1, quoted.size() - 2)));
    return script;
}
