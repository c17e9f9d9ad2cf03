/*
 * Builds JSON text by appending to one byte buffer, with no document in between. Two flags place
 * the punctuation: one says that a value came before in the same container, so a comma is due, the
 * other that a key was just written, so its value takes none. The caller must pair begin and end
 * calls and give each key one value, as the nesting is not checked.
 */
#include "models/json_text_writer.h"

#include <charconv>
#include <cmath>

JsonTextWriter& JsonTextWriter::beginObject()
{
    beforeValue();
    m_out.append('{');
    m_needComma = false;
    return *this;
}

JsonTextWriter& JsonTextWriter::endObject()
{
    // The closed container is itself a value of the one around it, so what follows there needs a
    // comma, even if this one was empty.
    m_out.append('}');
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::beginArray()
{
    beforeValue();
    m_out.append('[');
    m_needComma = false;
    return *this;
}

JsonTextWriter& JsonTextWriter::endArray()
{
    m_out.append(']');
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::key(const char* name)
{
    if (m_needComma)
        m_out.append(',');
    appendEscaped(m_out, QString::fromLatin1(name));
    m_out.append(':');
    // The comma before the member is already written, so its value must add none: a with 1, then b
    // with 2, gives "a":1,"b":2.
    m_afterKey = true;
    return *this;
}

void JsonTextWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_needComma)
        m_out.append(',');
}

JsonTextWriter& JsonTextWriter::text(const QString& value)
{
    beforeValue();
    appendEscaped(m_out, value);
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::optionalText(const std::optional<QString>& value)
{
    return value ? text(*value) : null();
}

JsonTextWriter& JsonTextWriter::integer(qint64 value)
{
    beforeValue();
    m_out.append(QByteArray::number(value));
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::floating(double value)
{
    // JSON has no NaN or infinity. This returns ahead of beforeValue because null() calls it too:
    // a second call would find the key flag cleared and could put a comma after the colon.
    if (!std::isfinite(value))
        return null();
    beforeValue();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view digits(buffer, size_t(result.ptr - buffer));
    m_out.append(digits.data(), qsizetype(digits.size()));
    // shortest form of an integral value has neither fraction nor exponent: keep it a float
    if (digits.find_first_of(".eE") == std::string_view::npos)
        m_out.append(".0");
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::boolean(bool value)
{
    beforeValue();
    m_out.append(value ? "true" : "false");
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::null()
{
    beforeValue();
    m_out.append("null");
    m_needComma = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::raw(const QByteArray& json)
{
    beforeValue();
    // Copied without escaping or checking, so `json` must be one complete JSON value.
    m_out.append(json);
    m_needComma = true;
    return *this;
}

void JsonTextWriter::appendEscaped(QByteArray& out, const QString& value)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = value.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (u < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF]};
                out.append(escape, 6);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}
