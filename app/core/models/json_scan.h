#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

// Walks a JSON text without building it, for large lists whose elements are decoded one
// at a time. The walk is strict (RFC 8259, UTF-8 checked, nesting at most maxDepth): a
// text it accepts is one every JSON parser accepts, so a caller may fall back to a full
// parser for anything it refuses and get that parser's verdict.
class JsonScan {
public:
    static constexpr int maxDepth = 512;

    explicit JsonScan(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    // The members of the object that starts here: visit(key, value) for each, the value
    // being the exact text of the member's value. False on invalid JSON, on something
    // other than an object here, or when visit returns false.
    bool forEachMember(const std::function<bool(const QString& key, QByteArrayView value)>& visit);
    // The elements of the list that starts here, likewise.
    bool forEachElement(const std::function<bool(QByteArrayView value)>& visit);
    // The members of the object that starts here, with each key's text as written between
    // its quotes (escapes not decoded: compare with keyIs). Likewise otherwise.
    bool forEachRawMember(const std::function<bool(QByteArrayView key, QByteArrayView value)>& visit);
    // Only white space is left.
    bool atEnd();

    // Called with the position reached after every value the walk passes, at any depth:
    // a caller reading a mapped file lets go of what lies behind (none: not called).
    void setProgress(const std::function<void(const char* position)>* progress) { m_progress = progress; }

    // A key as forEachRawMember gives it is `name`.
    static bool keyIs(QByteArrayView rawKey, QLatin1String name);
    // The text of a string value (quotes included) the walk has accepted.
    static QString decodeString(QByteArrayView value);

    // The first character of a value's text: '{', '[', '"', 't', 'f', 'n' or a number's.
    static char kind(QByteArrayView value) { return value.isEmpty() ? '\0' : value.front(); }

private:
    void skipSpace();
    bool skipValue(int depth);
    bool skipString(QString* decoded);
    bool skipNumber();
    bool skipLiteral(const char* word, int length);
    // The object or list that starts here; visit (when given) sees each member's key (an
    // element has none) and value text.
    using Visitor = std::function<bool(const QString* key, QByteArrayView value)>;
    bool walkContainer(int depth, const Visitor* visit);

    const char* m_p;
    const char* m_end;
    const std::function<void(const char*)>* m_progress = nullptr;
    QByteArrayView* m_rawKeys = nullptr; // where the walk puts each key as written (forEachRawMember)
};
