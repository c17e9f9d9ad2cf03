/*
 * Builds the final player page by putting the source, the key and the library into a template's
 * placeholders. fill() checks the library first, as it goes in unescaped, then passes the other
 * two values through scriptStringLiteral(), the key after pageKey() has put it in shape. The
 * functions keep no state between calls.
 */
#include "engine/shaka_page.h"

#include "base/error.h"
#include "models/clear_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

namespace ShakaPage {

QString scriptStringLiteral(const QString& text)
{
    // a one-element array, compact: ["..."]; the literal is what stands between the brackets
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For the text a the array is ["a"], 5 bytes; taking 3 from index 1 leaves "a" with its
    // quotes.
    const QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    QString out;
    out.reserve(literal.size() + 16);
    for (const QChar c : literal) {
        switch (c.unicode()) {
        case u'<': out += QLatin1String("\\u003C"); break;
        case u'>': out += QLatin1String("\\u003E"); break;
        case u'&': out += QLatin1String("\\u0026"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default: out += c;
        }
    }
    return out;
}

bool canInline(const QString& library)
{
    return !library.contains(QLatin1String("</script"), Qt::CaseInsensitive)
           && !library.contains(QLatin1String("<!--"));
}

QString pageKey(const std::optional<QString>& license)
{
    // No key and an empty key give the same result, so the page's script receives an empty literal
    // in both cases.
    if (!license || license->isEmpty())
        return QString();
    const QString keys = ClearKeys::normalised(*license);
    // a key without a valid pair goes as it is: the page cannot read it and says so
    return keys.isEmpty() ? *license : keys;
}

QString fill(const QString& page, const QString& source, const std::optional<QString>& license, const QString& library)
{
    if (!canInline(library))
        throw Exception(QStringLiteral("The player library cannot be placed in the page."));
    const std::array<std::pair<QStringView, QString>, 3> replacements = {{
        {kSource, scriptStringLiteral(source)},
        {kLicense, scriptStringLiteral(pageKey(license))},
        {kLibrary, library},
    }};
    QString out;
    out.reserve(page.size() + library.size() + source.size() + 64);
    // Invariant: done never passes at, and the text between them is still to be copied.
    qsizetype done = 0; // page text before this is in `out`
    qsizetype at = 0;
    while ((at = page.indexOf(u"__", at)) >= 0) {
        const QStringView rest = QStringView(page).mid(at);
        bool replaced = false;
        for (const auto& [key, value] : replacements) {
            if (rest.startsWith(key)) {
                out += QStringView(page).mid(done, at - done);
                out += value;
                at += key.size();
                done = at;
                replaced = true;
                break;
            }
        }
        // One step, not two, so a placeholder after an extra underscore is found: in ___SOURCE__
        // the match starts at the second character.
        if (!replaced)
            ++at;
    }
    out += QStringView(page).mid(done);
    return out;
}

} // namespace ShakaPage
