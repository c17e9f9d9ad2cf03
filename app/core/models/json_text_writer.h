#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Writes JSON text with keys in the order they are added (QJsonObject sorts its keys,
// the cached forms of the records have a fixed order). Integers and floating-point
// numbers keep their kind: a floating-point value is always written with a fraction or
// an exponent, so 8.0 stays "8.0" and reads back as a floating-point number.
class JsonTextWriter {
public:
    JsonTextWriter& beginObject();
    JsonTextWriter& endObject();
    JsonTextWriter& beginArray();
    JsonTextWriter& endArray();

    // The next value is the value of this key (inside an object).
    JsonTextWriter& key(const char* name);

    JsonTextWriter& text(const QString& value);
    JsonTextWriter& optionalText(const std::optional<QString>& value); // null when absent
    JsonTextWriter& integer(qint64 value);
    JsonTextWriter& floating(double value); // non-finite values are written as null
    JsonTextWriter& boolean(bool value);
    JsonTextWriter& null();
    // A complete JSON value written elsewhere (for example a record's toJsonText()).
    JsonTextWriter& raw(const QByteArray& json);

    const QByteArray& data() const { return m_out; }
    QByteArray take() { return std::move(m_out); }
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }

    static void appendEscaped(QByteArray& out, const QString& value);

private:
    void beforeValue();
    QByteArray m_out;
    bool m_needComma = false;
    bool m_afterKey = false;
};
