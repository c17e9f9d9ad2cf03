#pragma once

#include <QString>

#include <optional>

// Filling in the DASH player page. The page is a complete HTML document whose script holds
// "__SOURCE__" where the stream address belongs and "__LICENSE__" where the DRM key belongs,
// each standing where a complete quoted string literal goes, and "__SHAKA_LIBRARY__" inside
// an otherwise empty script element where the bundled player library goes.
namespace ShakaPage {

// The page's placeholders.
inline constexpr QStringView kSource = u"__SOURCE__";
inline constexpr QStringView kLicense = u"__LICENSE__";
inline constexpr QStringView kLibrary = u"__SHAKA_LIBRARY__";

// `text` as a JSON string literal, quotes included, that is also inert inside an HTML script
// element: besides JSON's own escapes, "<", ">", "&", U+2028 and U+2029 are written as
// \u003C, \u003E, \u0026, \u2028 and \u2029, so no value can close the element, open a
// comment or break a line of the script.
QString scriptStringLiteral(const QString& text);

// True when `library` can stand inside a script element as it is: it holds no "</script"
// and no "<!--" (in any letter case).
bool canInline(const QString& library);

// The key the page is given for `license`: its Clear Key pairs in the normal form of
// ClearKeys ("kid:key" in lower-case hex, comma-separated); the text as it is when it
// holds no valid pair (the page then shows that the key is not valid); the empty text
// when there is no key.
QString pageKey(const std::optional<QString>& license);

// The page with every "__SOURCE__" replaced by the literal of `source`, every "__LICENSE__"
// by the literal of pageKey(`license`) and every "__SHAKA_LIBRARY__" by
// `library` as it is, all in one pass from left to right: text that a replacement brings
// in is never looked at again, so an address holding "__LICENSE__" stays as it was given.
// Throws Exception when the library cannot be inlined.
QString fill(const QString& page, const QString& source, const std::optional<QString>& license, const QString& library);

} // namespace ShakaPage
