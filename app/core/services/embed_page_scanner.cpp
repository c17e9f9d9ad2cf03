/*
 * Finds the player frame's address in an HTML page in two passes. elementDepth first reads the
 * bytes as a flat run of tags and counts how deep they nest, so that a page nested too deep is
 * turned away before Gumbo builds a tree from it. findEmbedUrl then parses the page and walks its
 * elements in document order, returning the first matching src at once and holding the first
 * matching data-src in reserve.
 */
#include "services/embed_page_scanner.h"

#include "base/error.h"

#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gumbo.h>

namespace {

const char* attribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    return a ? a->value : nullptr;
}

bool contains(const char* value, const char* part)
{
    // A missing attribute arrives here as null and counts as no match. The search is
    // case-sensitive.
    return value && std::strstr(value, part);
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
}

QByteArray lowerName(const char* begin, const char* end)
{
    return QByteArray(begin, end - begin).toLower();
}

// Returns end, not null, when the needle is missing. Case is ignored because HTML tag names may be
// written either way.
const char* findCaseless(const char* from, const char* end, const QByteArray& needle)
{
    for (const char* p = from; p + needle.size() <= end; ++p) {
        if (qstrnicmp(p, needle.constData(), needle.size()) == 0)
            return p;
    }
    return end;
}

} // namespace

namespace tmdb {

// Keeps a stack of open element names: a start tag pushes, an end tag cuts the stack back to its
// match, and the greatest size seen is the result. A div holding a p that holds a br gives 2,
// since br is a void element and is never pushed. Past stopAt it returns at once, with stopAt + 1.
int elementDepth(const QByteArray& html, int stopAt)
{
    static const QSet<QByteArray> voidElements = {"area",   "base", "br",   "col",   "embed",  "hr",    "img", "input",
                                                  "keygen", "link", "meta", "param", "source", "track", "wbr"};
    // elements whose text is not markup: their end tag is looked for as text
    static const QSet<QByteArray> rawText = {"script", "style",   "textarea", "title",   "xmp",
                                             "iframe", "noembed", "noframes", "noscript"};
    constexpr int closeSearch = 64; // how far down the open elements an end tag looks

    std::vector<QByteArray> open;
    int deepest = 0;
    const char* p = html.constData();
    const char* const end = p + html.size();
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', end - p));
        if (!p)
            break;
        ++p;
        if (p < end && *p == '!') {
            const bool comment = end - p >= 3 && p[1] == '-' && p[2] == '-';
            const char* close = comment ? findCaseless(p + 3, end, "-->")
                                        : static_cast<const char*>(std::memchr(p, '>', end - p));
            p = close ? close + 1 : end;
            continue;
        }
        const bool endTag = p < end && *p == '/';
        const char* nameStart = endTag ? p + 1 : p;
        const char* nameEnd = nameStart;
        while (nameEnd < end && isNameChar(*nameEnd))
            ++nameEnd;
        if (nameEnd == nameStart || !std::isalpha(static_cast<unsigned char>(*nameStart)))
            continue; // not a tag: a "<" in text
        const QByteArray name = lowerName(nameStart, nameEnd);
        // the rest of the tag, quoted attribute values included
        const char* q = nameEnd;
        char quote = 0;
        for (; q < end; ++q) {
            // A closing angle bracket inside a quoted value does not end the tag; only one outside
            // quotes does.
            if (quote) {
                if (*q == quote)
                    quote = 0;
            } else if (*q == '"' || *q == '\'') {
                quote = *q;
            } else if (*q == '>') {
                break;
            }
        }
        const bool selfClosing = q > nameEnd && q < end && q[-1] == '/';
        p = q < end ? q + 1 : end;
        if (endTag) {
            // An end tag with no match among the innermost 64 names is ignored. The limit keeps a
            // page full of stray end tags from searching the whole stack each time.
            const int lowest = std::max(0, int(open.size()) - closeSearch);
            for (int i = int(open.size()) - 1; i >= lowest; --i) {
                if (open[size_t(i)] == name) {
                    open.resize(size_t(i));
                    break;
                }
            }
            continue;
        }
        if (name == "plaintext")
            break;
        if (rawText.contains(name)) {
            // p stops at the end tag itself, which the next round reads like any other; it closes
            // nothing, as these names are never pushed.
            const char* close = findCaseless(p, end, "</" + name);
            p = close;
            continue;
        }
        if (selfClosing || voidElements.contains(name))
            continue;
        open.push_back(name);
        deepest = std::max(deepest, int(open.size()));
        if (deepest > stopAt)
            return deepest;
    }
    return deepest;
}

std::optional<QString> findEmbedUrl(const QByteArray& html)
{
    // The tree builder's work and its clean-up grow with the depth of the page: a page
    // nested deeper than any real one is refused before it is parsed.
    if (elementDepth(html, embedPageMaxDepth) > embedPageMaxDepth)
        throw Exception(QStringLiteral("The page nests its elements more than %1 deep").arg(embedPageMaxDepth));

    // Gumbo's nodes keep pointers into the text they were parsed from, so text is declared before
    // output and outlives it.
    const std::string text = html.toStdString();
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output)
        throw Exception(QStringLiteral("The page could not be parsed"));

    // walk the elements in document order (pre-order, depth first)
    std::optional<QString> dataSrcMatch;
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_IFRAME) {
            // iframe[src*="embed"], iframe[src*="player"]: the first in the document wins
            const char* src = attribute(element, "src");
            if (contains(src, "embed") || contains(src, "player"))
                return QString::fromUtf8(src);
            // iframe[data-src*="embed"] is used only when no frame matches the first group
            const char* dataSrc = attribute(element, "data-src");
            // A frame with a blank src and a data-src holding "embed" is noted here, and the walk
            // goes on, since a later frame may still match by src.
            if (!dataSrcMatch && contains(dataSrc, "embed"))
                dataSrcMatch = QString::fromUtf8(dataSrc);
        }
        // Children go on the stack last to first, so that the first child is popped next and
        // document order is kept.
        for (unsigned int i = element.children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
    return dataSrcMatch;
}

} // namespace tmdb
