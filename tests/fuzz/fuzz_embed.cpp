// Embed pages: any page ends in an address, no address, or the refusal of a page nested
// too deep; the depth count is an upper bound the parser's tree stays within.
#include "base/error.h"
#include "services/embed_page_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tmdb::elementDepth(page, tmdb::embedPageMaxDepth);
    try {
        (void)tmdb::findEmbedUrl(page);
    } catch (const Exception&) {
    }
    return 0;
}
