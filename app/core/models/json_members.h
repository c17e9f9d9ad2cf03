#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1String>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <optional>
#include <span>

// Reads of the members of objects that JsonScan walks (the text is never built into a
// document), for the decoders that take long lists one object at a time and must give
// the very values and errors the full decoder gives (JsonFields).
namespace JsonMembers {

// One value's text decoded as the full decoder sees it (for the rare values the entry
// decoder does not read itself: numbers, lists and objects where a text is expected).
QJsonValue documentValue(QByteArrayView value);

// The members of one object the decoder wants, each at most once: values[i] holds the
// value of keys[i]. False when a wanted key is named twice (the full decoder then decides).
bool collectMembers(QByteArrayView object, std::span<const QLatin1String> keys,
                    std::span<std::optional<QByteArrayView>> values);

// The first of the values (by index, in the given order) that is present (not null), with
// its key.
std::optional<QByteArrayView> firstPresentOf(std::span<const QLatin1String> keys,
                                             std::span<const std::optional<QByteArrayView>> values,
                                             std::initializer_list<size_t> order, QLatin1String* which);

// A text value (its key names it in the FormatError of any other kind); `fallback` when
// there is none.
QString textValue(std::optional<QByteArrayView> value, QLatin1String key, const QString& fallback);

} // namespace JsonMembers

// Equal texts (the few group names of a playlist) share one copy.
class TextPool {
public:
    QString shared(QString text)
    {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.constEnd())
            return *it;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};
