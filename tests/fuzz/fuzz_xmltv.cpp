// XMLTV guides (plain, or gzip by their first bytes): reading never crashes and ends
// either complete or with a located error; the guide built holds only sorted,
// non-overlapping programmes inside its window, with descriptions within their cap; its
// disk form reads back the same. The input read as a disk form never crashes either.
#include "guide/programme_guide.h"
#include "guide/xmltv_reader.h"

#include <QBuffer>

#include <cstdlib>

namespace {

constexpr qint64 kReadAt = 1'797'336'000; // 2026-12-15 12:00 UTC

void check(const ProgrammeGuide& g)
{
    for (int c = 0; c < g.channelCount(); ++c) {
        qint64 previousStop = std::numeric_limits<qint64>::min();
        for (int i = 0; i < g.programmeCount(c); ++i) {
            const GuideProgramme p = g.programme(c, i);
            if (p.start >= p.stop || p.start < previousStop || p.stop <= g.windowStart() || p.start >= g.windowEnd())
                std::abort();
            if (p.description.toUtf8().size() > ProgrammeGuide::kMaxDescriptionBytes)
                std::abort();
            if (g.programmeAt(c, p.start) != i || g.firstEndingAfter(c, p.start) != i)
                std::abort();
            previousStop = p.stop;
        }
        g.displayNames(c);
        g.channelIcon(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ProgrammeGuideBuilder builder(kReadAt);
    const XmltvReadResult r = XmltvReader::read(&buffer, builder);
    if (r.complete != r.error.isEmpty() || (!r.complete && !r.error.startsWith(QLatin1String("line "))))
        std::abort();
    const auto guide = builder.build();
    if (guide->channelCount() > r.channels)
        std::abort();
    check(*guide);
    const QByteArray disk = guide->serialise();
    const auto back = ProgrammeGuide::deserialise(disk);
    if (!back || back->serialise() != disk)
        std::abort();
    guide->match({IPTVChannel{QStringLiteral("A One HD"), QStringLiteral("https://s/a"), {}, {}, false, {}}});

    if (const auto other = ProgrammeGuide::deserialise(bytes)) {
        for (int c = 0; c < other->channelCount(); ++c) {
            for (int i = 0; i < other->programmeCount(c); ++i)
                other->programme(c, i);
        }
        other->match({IPTVChannel{QStringLiteral("A"), QStringLiteral("u"), {}, {}, false, {}}});
    }
    return 0;
}
