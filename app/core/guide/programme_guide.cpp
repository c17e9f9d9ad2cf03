/*
 * Holds a TV guide in a few flat arrays that refer to each other by index, and answers look-ups by
 * channel and time. ProgrammeGuideBuilder takes channels and programmes in any order, interns
 * their text and, in build(), sorts and trims them into the final arrays. The resulting Data is
 * shared and no longer changed, apart from the look-up tables match() makes on first use.
 * serialise() writes the arrays as they lie in memory, and deserialise() accepts them only after
 * checking the order and index rules that the look-ups depend on.
 */
#include "guide/programme_guide.h"

#include <QHash>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

// Layout. Every string of a guide (ids, names, titles, descriptions, addresses) lives once
// in a pool of UTF-8 text cut into blocks of kBlockBytes (a string never spans two blocks,
// so the pool grows without moving what is in it); a string id names its place and length.
// Per channel the programmes are one range of an array of 32-byte records: start and stop
// as seconds from the window start, and six string ids.

namespace {

constexpr quint32 kBlockShift = 20;
constexpr quint32 kBlockBytes = 1u << kBlockShift;
// The highest block index is 4094, so an index shifted by 20 bits plus a place below 2^20 fits in
// 32 bits.
constexpr quint32 kMaxBlocks = 4095;  // global offsets stay below 2^32
constexpr int kMaxStringBytes = 8192; // names, titles, addresses (descriptions: less)
// Marks a programme whose stop is not known yet. clampOffset() never returns this value, so no
// real time can be mistaken for it.
constexpr qint32 kNoStop = std::numeric_limits<qint32>::min();

struct StringRef {
    quint32 offset = 0; // block << kBlockShift | place in the block
    quint32 length = 0;
};

struct ProgrammeRecord {
    qint32 start = 0; // seconds from the window start
    qint32 stop = 0;
    quint32 title = 0;
    quint32 subTitle = 0;
    quint32 description = 0;
    quint32 category = 0;
    quint32 episode = 0;
    quint32 icon = 0;
};
// These records go to disk byte for byte: changing a field's order or type changes the disk form
// too, and without a new kVersion old data would be read with the wrong meaning.
static_assert(sizeof(ProgrammeRecord) == 32);

// Both ranges are half open and point into the arrays shared by all channels: namesBegin 3 with
// namesEnd 5 means names 3 and 4.
struct ChannelRecord {
    quint32 id = 0;
    quint32 icon = 0;
    quint32 namesBegin = 0;
    quint32 namesEnd = 0;
    quint32 programmesBegin = 0;
    quint32 programmesEnd = 0;
};
static_assert(sizeof(ChannelRecord) == 24);

qint32 clampOffset(qint64 secs)
{
    // The lower bound is one above the smallest qint32, which is kept free for kNoStop.
    return qint32(
        std::clamp<qint64>(secs, std::numeric_limits<qint32>::min() + 1LL, std::numeric_limits<qint32>::max()));
}

// The length of the first `limit` bytes of UTF-8 text, backed off to a character start.
qsizetype utf8Cut(const char* text, qsizetype length, qsizetype limit)
{
    if (length <= limit)
        return length;
    // The bytes of "aé" are 61 C3 A9. With limit 2, text[2] is A9, a continuation byte, so cut
    // moves to 1; text[1] is C3, which starts a character, so only "a" is kept.
    qsizetype cut = limit;
    while (cut > 0 && (uchar(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

QString foldedId(QStringView id)
{
    return id.toString().toCaseFolded();
}

bool isSuffixToken(QStringView token)
{
    // Compares with lower case only; the token comes from normalisedName(), which has already
    // folded it.
    return token == u"hd" || token == u"sd" || token == u"fhd" || token == u"uhd" || token == u"4k";
}

} // namespace

// The text pool with the string table; while building, also the interning table.
struct StringPool {
    std::vector<QByteArray> blocks;
    std::vector<StringRef> strings{StringRef{}}; // id 0: the empty string

    QString text(quint32 id) const
    {
        // An id outside the table reads as empty text.
        if (id == 0 || id >= strings.size())
            return {};
        const StringRef& r = strings[id];
        return QString::fromUtf8(blocks[r.offset >> kBlockShift].constData() + (r.offset & (kBlockBytes - 1)),
                                 qsizetype(r.length));
    }
    QByteArrayView bytes(quint32 id) const
    {
        // Makes no range check, so the id must come from this pool. The view points into the block
        // and is meant for brief use, as in the comparison in intern().
        const StringRef& r = strings[id];
        return QByteArrayView(blocks[r.offset >> kBlockShift].constData() + (r.offset & (kBlockBytes - 1)),
                              qsizetype(r.length));
    }
    qint64 memoryBytes() const
    {
        qint64 n = qint64(strings.capacity() * sizeof(StringRef));
        for (const QByteArray& b : blocks)
            n += b.capacity();
        return n;
    }
};

struct ProgrammeGuide::Data {
    qint64 readAt = 0;
    StringPool pool;
    std::vector<ChannelRecord> channels;
    std::vector<quint32> names;
    std::vector<ProgrammeRecord> programmes;

    // for match(): made once, at the first call
    mutable std::once_flag matchOnce;
    mutable QHash<QString, int> byId;
    mutable QHash<QString, int> byName;

    const ChannelRecord* channel(int c) const
    {
        return c >= 0 && size_t(c) < channels.size() ? &channels[size_t(c)] : nullptr;
    }
    const ProgrammeRecord* programme(int c, int i) const
    {
        const ChannelRecord* ch = channel(c);
        // The index counts within the channel, so it is compared with the size of the channel's
        // range and not with the whole array.
        if (!ch || i < 0 || quint32(i) >= ch->programmesEnd - ch->programmesBegin)
            return nullptr;
        return &programmes[ch->programmesBegin + quint32(i)];
    }
    qint64 windowStart() const { return readAt - ProgrammeGuide::kKeepBehindSecs; }

    void makeMatchTables() const
    {
        byId.reserve(qsizetype(channels.size()));
        byName.reserve(qsizetype(names.size()));
        for (size_t c = 0; c < channels.size(); ++c) {
            const ChannelRecord& ch = channels[c];
            byId.insert(foldedId(pool.text(ch.id)), int(c)); // a later repeat is the same channel
            for (quint32 n = ch.namesBegin; n < ch.namesEnd; ++n) {
                // The first channel to claim a name keeps it. "BBC One" and "BBC One HD" both give
                // the key "bbc one", which then leads to whichever channel stands earlier in the
                // guide.
                const QString key = ProgrammeGuide::normalisedName(pool.text(names[n]));
                if (!key.isEmpty() && !byName.contains(key))
                    byName.insert(key, int(c));
            }
        }
    }
};

// ---- the guide ----

int ProgrammeGuide::channelCount() const
{
    // A guide without data answers like an empty one; the accessors below make the same test.
    return d ? int(d->channels.size()) : 0;
}

QString ProgrammeGuide::channelId(int channel) const
{
    const ChannelRecord* ch = d ? d->channel(channel) : nullptr;
    return ch ? d->pool.text(ch->id) : QString();
}

QStringList ProgrammeGuide::displayNames(int channel) const
{
    QStringList out;
    const ChannelRecord* ch = d ? d->channel(channel) : nullptr;
    if (!ch)
        return out;
    out.reserve(qsizetype(ch->namesEnd - ch->namesBegin));
    for (quint32 n = ch->namesBegin; n < ch->namesEnd; ++n)
        out.append(d->pool.text(d->names[n]));
    return out;
}

QString ProgrammeGuide::channelIcon(int channel) const
{
    const ChannelRecord* ch = d ? d->channel(channel) : nullptr;
    return ch ? d->pool.text(ch->icon) : QString();
}

int ProgrammeGuide::programmeCount(int channel) const
{
    const ChannelRecord* ch = d ? d->channel(channel) : nullptr;
    return ch ? int(ch->programmesEnd - ch->programmesBegin) : 0;
}

qint64 ProgrammeGuide::start(int channel, int index) const
{
    const ProgrammeRecord* p = d ? d->programme(channel, index) : nullptr;
    // Stored times are relative to the window start, which is added back here; 0 means there is no
    // such programme.
    return p ? d->windowStart() + p->start : 0;
}

qint64 ProgrammeGuide::stop(int channel, int index) const
{
    const ProgrammeRecord* p = d ? d->programme(channel, index) : nullptr;
    return p ? d->windowStart() + p->stop : 0;
}

QString ProgrammeGuide::title(int channel, int index) const
{
    const ProgrammeRecord* p = d ? d->programme(channel, index) : nullptr;
    return p ? d->pool.text(p->title) : QString();
}

GuideProgramme ProgrammeGuide::programme(int channel, int index) const
{
    GuideProgramme out;
    const ProgrammeRecord* p = d ? d->programme(channel, index) : nullptr;
    if (!p)
        return out;
    out.start = d->windowStart() + p->start;
    out.stop = d->windowStart() + p->stop;
    out.title = d->pool.text(p->title);
    out.subTitle = d->pool.text(p->subTitle);
    out.description = d->pool.text(p->description);
    out.category = d->pool.text(p->category);
    out.episode = d->pool.text(p->episode);
    out.icon = d->pool.text(p->icon);
    return out;
}

int ProgrammeGuide::programmeAt(int channel, qint64 utcSecs) const
{
    // Intervals are half open. With programmes from 10:00 to 11:00 and 12:00 to 13:00, 11:00 has
    // already left the first one. The search gives the second, which starts later than 11:00, so
    // the answer is -1 for the gap.
    const int i = firstEndingAfter(channel, utcSecs);
    if (i >= programmeCount(channel))
        return -1;
    return start(channel, i) <= utcSecs ? i : -1;
}

// A binary search over the channel's range. The result equals programmeCount() when everything has
// ended, and 0 for an unknown channel, whose count is 0 as well, so callers can compare with the
// count in both cases.
int ProgrammeGuide::firstEndingAfter(int channel, qint64 utcSecs) const
{
    const ChannelRecord* ch = d ? d->channel(channel) : nullptr;
    if (!ch)
        return 0;
    // programmes do not overlap, so their stops rise with their starts
    const qint64 t = utcSecs - d->windowStart();
    const auto begin = d->programmes.begin() + ch->programmesBegin;
    const auto end = d->programmes.begin() + ch->programmesEnd;
    // Valid only while the stops are in rising order, which build() produces and deserialise()
    // checks.
    const auto it = std::partition_point(begin, end, [t](const ProgrammeRecord& p) { return p.stop <= t; });
    return int(it - begin);
}

// Gives the key under which names are compared, both for the table and for the look-ups. "BBC-One
// (HD)" first becomes "bbc one hd" and then "bbc one".
QString ProgrammeGuide::normalisedName(QStringView name)
{
    // letters and digits in lower case, every run of anything else one space
    QString out;
    out.reserve(name.size());
    bool gap = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isLetterOrNumber()) {
            // The space is written only when another letter or digit follows, so the result has
            // none at the start or the end.
            if (gap && !out.isEmpty())
                out.append(u' ');
            gap = false;
            out.append(c.toCaseFolded());
        } else if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, name[i + 1]);
            if (QChar::isLetterOrNumber(u)) {
                if (gap && !out.isEmpty())
                    out.append(u' ');
                gap = false;
                // Characters beyond the 16-bit range are copied as they are, without case folding.
                out.append(c);
                out.append(name[i + 1]);
            } else {
                gap = true;
            }
            ++i;
        } else {
            gap = true;
        }
    }
    // a quality suffix is not part of the name ("BBC One HD" is "bbc one")
    const qsizetype space = out.lastIndexOf(u' ');
    // One suffix at most is removed: "Sky 4K HD" becomes "sky 4k". A name that is just "HD" has no
    // space and stays "hd", so it does not turn into an empty key.
    if (space > 0 && isSuffixToken(QStringView(out).mid(space + 1)))
        out.truncate(space);
    return out;
}

// Returns one guide channel index for each given channel, in the same order, with -1 for no match.
// The id is tried first, then the name, then tvgName; an id the guide does not have falls through
// to the names.
QList<int> ProgrammeGuide::match(const QList<IPTVChannel>& channels) const
{
    QList<int> out(channels.size(), -1);
    if (!d || d->channels.empty())
        return out;
    std::call_once(d->matchOnce, [this] { d->makeMatchTables(); });
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const IPTVChannel& c = channels[i];
        if (!c.tvgId.isEmpty()) {
            const auto it = d->byId.constFind(foldedId(c.tvgId));
            if (it != d->byId.constEnd()) {
                out[i] = *it;
                continue;
            }
        }
        auto byName = [this](const QString& name) {
            if (name.isEmpty())
                return -1;
            const QString key = normalisedName(name);
            const auto it = d->byName.constFind(key);
            return it == d->byName.constEnd() ? -1 : *it;
        };
        int found = byName(c.name);
        if (found < 0)
            found = byName(c.tvgName);
        out[i] = found;
    }
    return out;
}

qint64 ProgrammeGuide::readAt() const
{
    return d ? d->readAt : 0;
}

qint64 ProgrammeGuide::memoryBytes() const
{
    if (!d)
        return 0;
    // Counts capacity and not size, as unused reserve takes memory too. The tables made for
    // match() are not included.
    return qint64(sizeof(Data)) + d->pool.memoryBytes() + qint64(d->channels.capacity() * sizeof(ChannelRecord))
           + qint64(d->names.capacity() * sizeof(quint32)) + qint64(d->programmes.capacity() * sizeof(ProgrammeRecord));
}

// ---- the disk form ----
//
// All numbers little-endian:
//   "VELDOEPG" (8 bytes), version (u32), 0 (u32), readAt (i64),
//   block count, string count, channel count, name count, programme count (u32 each),
//   the blocks' sizes (u32 each), the blocks' bytes, the strings (offset, length),
//   the channels (6 x u32), the names (u32), the programmes (2 x i32, 6 x u32).

namespace {

constexpr char kMagic[8] = {'V', 'E', 'L', 'D', 'O', 'E', 'P', 'G'};
constexpr quint32 kVersion = 1;
// 44 bytes: the fixed part before the block sizes.
constexpr qsizetype kHeaderBytes = 8 + 4 + 4 + 8 + 5 * 4;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the disk form is written as the records lie in memory");

template <typename T>
void appendRaw(QByteArray& out, const T* data, size_t count)
{
    out.append(reinterpret_cast<const char*>(data), qsizetype(count * sizeof(T)));
}

template <typename T>
void appendValue(QByteArray& out, T value)
{
    appendRaw(out, &value, 1);
}

// Reads fixed-size pieces from the front of the data; every read is checked.
struct Cursor {
    QByteArrayView data;
    qsizetype at = 0;

    template <typename T>
    T value()
    {
        T v{};
        // Copied with memcpy because a value may start at an address that does not suit its type.
        // There is no length check here: deserialise() must have established that the bytes exist
        // before it calls this or array().
        std::memcpy(&v, data.data() + at, sizeof(T));
        at += qsizetype(sizeof(T));
        return v;
    }
    template <typename T>
    void array(std::vector<T>& out, quint32 count)
    {
        out.resize(count);
        // With count 0 the vector's data() may be null, which memcpy must not be given.
        if (count)
            std::memcpy(out.data(), data.data() + at, count * sizeof(T));
        at += qsizetype(count * sizeof(T));
    }
};

} // namespace

QByteArray ProgrammeGuide::serialise() const
{
    QByteArray out;
    if (!d)
        return out;
    const StringPool& pool = d->pool;
    qint64 blockBytes = 0;
    for (const QByteArray& b : pool.blocks)
        blockBytes += b.size();
    // This is the exact final size, so the appends below never have to move what is already
    // written. A new section has to be added here and to fixedBytes in deserialise().
    out.reserve(qsizetype(kHeaderBytes + qint64(pool.blocks.size()) * 4 + blockBytes
                          + qint64(pool.strings.size() * sizeof(StringRef))
                          + qint64(d->channels.size() * sizeof(ChannelRecord)) + qint64(d->names.size() * 4)
                          + qint64(d->programmes.size() * sizeof(ProgrammeRecord))));
    out.append(kMagic, sizeof(kMagic));
    appendValue(out, kVersion);
    appendValue(out, quint32(0));
    appendValue(out, qint64(d->readAt));
    appendValue(out, quint32(pool.blocks.size()));
    appendValue(out, quint32(pool.strings.size()));
    appendValue(out, quint32(d->channels.size()));
    appendValue(out, quint32(d->names.size()));
    appendValue(out, quint32(d->programmes.size()));
    for (const QByteArray& b : pool.blocks)
        appendValue(out, quint32(b.size()));
    for (const QByteArray& b : pool.blocks)
        out.append(b);
    appendRaw(out, pool.strings.data(), pool.strings.size());
    appendRaw(out, d->channels.data(), d->channels.size());
    appendRaw(out, d->names.data(), d->names.size());
    appendRaw(out, d->programmes.data(), d->programmes.size());
    return out;
}

std::shared_ptr<const ProgrammeGuide> ProgrammeGuide::deserialise(QByteArrayView data)
{
    // The header length is checked first, since the magic and all the counts are read without
    // further checks.
    if (data.size() < kHeaderBytes || std::memcmp(data.data(), kMagic, sizeof(kMagic)) != 0)
        return nullptr;
    Cursor in{data, sizeof(kMagic)};
    // The order matters: || reads the version first and then the zero word, each moving the cursor
    // by 4 bytes.
    if (in.value<quint32>() != kVersion || in.value<quint32>() != 0)
        return nullptr;
    auto out = std::make_shared<Data>();
    out->readAt = in.value<qint64>();
    const quint32 blockCount = in.value<quint32>();
    const quint32 stringCount = in.value<quint32>();
    const quint32 channelCount = in.value<quint32>();
    const quint32 nameCount = in.value<quint32>();
    const quint32 programmeCount = in.value<quint32>();
    // A string table has at least its empty entry 0, which is looked at below.
    if (blockCount > kMaxBlocks || stringCount == 0)
        return nullptr;
    // the sizes are known before anything is allocated: they must add up to the data
    const quint64 fixedBytes = quint64(kHeaderBytes) + quint64(blockCount) * 4
                               + quint64(stringCount) * sizeof(StringRef)
                               + quint64(channelCount) * sizeof(ChannelRecord) + quint64(nameCount) * 4
                               + quint64(programmeCount) * sizeof(ProgrammeRecord);
    // Five 32-bit counts times at most 32 bytes cannot overflow 64 bits. Passing this also shows
    // that the block sizes, read next, lie inside the data.
    if (fixedBytes > quint64(data.size()))
        return nullptr;
    std::vector<quint32> blockSizes;
    in.array(blockSizes, blockCount);
    quint64 poolBytes = 0;
    for (quint32 size : blockSizes) {
        if (size > kBlockBytes)
            return nullptr;
        poolBytes += size;
    }
    // Needs an exact match, so data cut short or with something appended is refused. From here on
    // the remaining reads cannot pass the end.
    if (fixedBytes + poolBytes != quint64(data.size()))
        return nullptr;

    StringPool& pool = out->pool;
    pool.blocks.reserve(blockCount);
    for (quint32 size : blockSizes) {
        // QByteArray copies the bytes, so the guide does not depend on the caller's buffer
        // afterwards.
        pool.blocks.emplace_back(data.data() + in.at, qsizetype(size));
        in.at += size;
    }
    in.array(pool.strings, stringCount);
    in.array(out->channels, channelCount);
    in.array(out->names, nameCount);
    in.array(out->programmes, programmeCount);

    // every offset inside what it points into
    if (pool.strings[0].length != 0)
        return nullptr;
    for (const StringRef& r : pool.strings) {
        const quint32 block = r.offset >> kBlockShift;
        const quint32 place = r.offset & (kBlockBytes - 1);
        if (r.length == 0)
            continue;
        if (block >= blockCount || quint64(place) + r.length > blockSizes[block])
            return nullptr;
    }
    for (quint32 n : out->names) {
        if (n >= stringCount)
            return nullptr;
    }
    quint32 nextProgramme = 0;
    for (const ChannelRecord& ch : out->channels) {
        // Programme ranges must follow one another without gaps: channels with 3 and 2 programmes
        // need [0,3) and [3,5). The check after the loop then makes sure the last range ends at
        // programmeCount, so no record is left without a channel.
        if (ch.id >= stringCount || ch.icon >= stringCount || ch.namesBegin > ch.namesEnd || ch.namesEnd > nameCount
            || ch.programmesBegin != nextProgramme || ch.programmesEnd < ch.programmesBegin
            || ch.programmesEnd > programmeCount)
            return nullptr;
        nextProgramme = ch.programmesEnd;
        // sorted, without overlaps: what the look-ups rely on
        qint32 previousStop = std::numeric_limits<qint32>::min();
        for (quint32 i = ch.programmesBegin; i < ch.programmesEnd; ++i) {
            const ProgrammeRecord& p = out->programmes[i];
            // A start equal to the previous stop is allowed, as programmes often run back to back;
            // an earlier one would overlap and break the binary search.
            if (p.start >= p.stop || p.start < previousStop)
                return nullptr;
            previousStop = p.stop;
            if (p.title >= stringCount || p.subTitle >= stringCount || p.description >= stringCount
                || p.category >= stringCount || p.episode >= stringCount || p.icon >= stringCount)
                return nullptr;
        }
    }
    if (nextProgramme != programmeCount)
        return nullptr;

    auto guide = std::make_shared<ProgrammeGuide>();
    guide->d = std::move(out);
    return guide;
}

// ---- the builder ----

struct ProgrammeGuideBuilder::State {
    struct Channel {
        quint32 id = 0;
        quint32 icon = 0;
        std::vector<quint32> names;
        std::vector<ProgrammeRecord> programmes;
        // times of programmes left out on arrival (outside the window), which still end
        // the programmes around them
        qint32 earliestBeyond = std::numeric_limits<qint32>::max();
        qint32 latestBefore = std::numeric_limits<qint32>::min();
        // Set by addChannel(). Programmes may arrive before their channel does, and a channel that
        // is never declared does not reach the built guide.
        bool declared = false;
    };

    qint64 readAt = 0;
    qint64 windowStart = 0;
    qint32 windowLength = 0;
    StringPool pool;
    QStringEncoder encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    // interning: open addressing over (string id, hash); id 0 marks a free slot
    struct Slot {
        quint32 id = 0;
        quint32 hash = 0;
    };
    // The size must stay a power of two, because slots are picked with size - 1 as a bit mask.
    std::vector<Slot> table = std::vector<Slot>(1024);
    size_t used = 0;

    std::vector<Channel> channels;
    QHash<QString, int> channelIndex;
    std::vector<int> declaredOrder;
    // The most recent look-up of channelFor(); addChannel() also reads lastChannel straight after
    // calling it.
    QString lastChannelId;
    int lastChannel = -1;

    static quint32 hashOf(QByteArrayView bytes) { return quint32(qHash(bytes, 0)); }

    // Doubles the table and places every entry anew. The stored hash is enough for that, so no
    // text is read again.
    void grow()
    {
        std::vector<Slot> bigger(table.size() * 2);
        const size_t mask = bigger.size() - 1;
        for (const Slot& s : table) {
            if (!s.id)
                continue;
            size_t i = s.hash & mask;
            while (bigger[i].id)
                i = (i + 1) & mask;
            bigger[i] = s;
        }
        table.swap(bigger);
    }

    // Returns the id of the text, adding it to the pool only if it is new, so equal texts get
    // equal ids and can be compared by number. Returns 0 for empty text, for text that cuts to
    // nothing and when the pool is full.
    quint32 intern(QStringView text, int maxBytes)
    {
        if (text.isEmpty())
            return 0;
        // every UTF-16 unit is at least one byte: more units than bytes are never needed
        if (text.size() > maxBytes)
            text = text.first(maxBytes);
        // One UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate pair needs 4 for its two
        // units. Text of 8192 units may thus need 24576 bytes, far less than a block.
        const qsizetype room = text.size() * 3;
        // Tests the worst case, so a block may be closed with a little space left at its end; that
        // space stays unused.
        if (pool.blocks.empty() || pool.blocks.back().size() + room > qsizetype(kBlockBytes)) {
            if (pool.blocks.size() >= kMaxBlocks)
                return 0; // the pool is full: the text is left out
            pool.blocks.emplace_back();
            pool.blocks.back().reserve(kBlockBytes);
        }
        // the text is written at the end of the pool, then kept or taken back
        QByteArray& block = pool.blocks.back();
        const qsizetype at = block.size();
        block.resize(at + room);
        char* begin = block.data() + at;
        char* end = encoder.appendToBuffer(begin, text);
        // The cut by units above does not bound the bytes: 8192 units of "é" make 16384 bytes,
        // which are cut to 8192 here.
        const qsizetype length = utf8Cut(begin, end - begin, maxBytes);
        block.resize(at + length);
        if (length == 0)
            return 0;
        const QByteArrayView bytes(begin, length);
        const quint32 h = hashOf(bytes);
        const size_t mask = table.size() - 1;
        size_t i = h & mask;
        // Ends at a free slot, and there always is one because the table is kept at most half
        // full.
        while (table[i].id) {
            // The cheap hash comparison comes first, but only equal bytes count as the same text.
            // The copy just written is then removed from the block.
            if (table[i].hash == h && pool.bytes(table[i].id) == bytes) {
                block.resize(at);
                return table[i].id;
            }
            i = (i + 1) & mask;
        }
        const quint32 id = quint32(pool.strings.size());
        // Block 2 and place 100 give 2 * 1048576 + 100 = 2097252; text() splits this again with
        // the shift and the mask.
        pool.strings.push_back(
            StringRef{quint32((pool.blocks.size() - 1) << kBlockShift) | quint32(at), quint32(length)});
        table[i] = Slot{id, h};
        // The first table of 1024 slots grows to 2048 with the 513th string.
        if (++used * 2 > table.size())
            grow();
        return id;
    }

    int channelFor(QStringView id)
    {
        // a guide lists a channel's programmes together: most look-ups are the last one's
        if (lastChannel >= 0 && id == lastChannelId)
            return lastChannel;
        // Reuses the string's buffer. The key stored in channelIndex is not affected, as Qt
        // strings are copied on write. Ids are compared exactly here, while match() ignores case.
        lastChannelId.truncate(0);
        lastChannelId.append(id);
        auto it = channelIndex.constFind(lastChannelId);
        int index;
        if (it == channelIndex.constEnd()) {
            index = int(channels.size());
            // May move the channels, so a reference to one must be taken after this call and not
            // held across another.
            channels.emplace_back();
            channels.back().id = intern(id, kMaxStringBytes);
            channelIndex.insert(lastChannelId, index);
        } else {
            index = *it;
        }
        lastChannel = index;
        return index;
    }
};

ProgrammeGuideBuilder::ProgrammeGuideBuilder(qint64 readAtUtcSecs) : s(std::make_unique<State>())
{
    s->readAt = readAtUtcSecs;
    s->windowStart = readAtUtcSecs - ProgrammeGuide::kKeepBehindSecs;
    // Offsets run from 0 at the window start to this length, where the window ends.
    s->windowLength = qint32(ProgrammeGuide::kKeepBehindSecs + ProgrammeGuide::kKeepAheadSecs);
}

ProgrammeGuideBuilder::~ProgrammeGuideBuilder() = default;

void ProgrammeGuideBuilder::addChannel(const QString& id, const QStringList& displayNames, const QString& icon)
{
    if (id.isEmpty())
        return;
    // Repeated calls for one id are merged: new names are added to the list, and the first icon
    // that is not empty stays.
    State::Channel& ch = s->channels[size_t(s->channelFor(id))];
    if (!ch.declared) {
        ch.declared = true;
        // Guide order is the order of first declaration, whatever programmes came before.
        s->declaredOrder.push_back(s->lastChannel);
    }
    for (const QString& name : displayNames) {
        const quint32 n = s->intern(name, kMaxStringBytes);
        // An id of 0 is a name that was empty or found no room. Comparing ids is enough to find
        // repeats because the names are interned.
        if (n && std::find(ch.names.begin(), ch.names.end(), n) == ch.names.end())
            ch.names.push_back(n);
    }
    if (!ch.icon)
        ch.icon = s->intern(icon, kMaxStringBytes);
}

void ProgrammeGuideBuilder::addProgramme(const QString& channelId, GuideProgramme programme)
{
    // Passes on to the overload below, so both forms follow the same window rules.
    addProgramme(QStringView(channelId), programme.start, programme.stop,
                 ProgrammeText{programme.title, programme.subTitle, programme.description, programme.category,
                               programme.episode, programme.icon});
}

void ProgrammeGuideBuilder::addProgramme(QStringView channelId, qint64 startUtc, qint64 stopUtc,
                                         const ProgrammeText& text)
{
    if (channelId.isEmpty())
        return;
    State::Channel& ch = s->channels[size_t(s->channelFor(channelId))];
    const qint32 start = clampOffset(startUtc - s->windowStart);
    // A negative stop, or one not after the start, counts as unknown and is worked out in build().
    const bool hasStop = stopUtc >= 0 && stopUtc > startUtc;
    const qint32 stop = hasStop ? clampOffset(stopUtc - s->windowStart) : kNoStop;
    // outside the window already: only its start is kept, for the programmes around it
    if (start >= s->windowLength) {
        // The earliest of these starts can close the channel's last programme inside the window,
        // so only the minimum is needed.
        ch.earliestBeyond = std::min(ch.earliestBeyond, start);
        return;
    }
    // A programme without a stop is not dropped here even if it starts before the window: it may
    // still be running, which only the next start can tell.
    if (hasStop && stop <= 0) {
        // With one left out that started at -300, a programme at -500 without a stop must have
        // ended by then. If this start were forgotten, build() would stretch that programme to the
        // next listed start, perhaps well inside the window.
        ch.latestBefore = std::max(ch.latestBefore, start);
        return;
    }
    ProgrammeRecord r;
    r.start = start;
    r.stop = stop;
    r.title = s->intern(text.title, kMaxStringBytes);
    r.subTitle = s->intern(text.subTitle, kMaxStringBytes);
    r.description = s->intern(text.description, ProgrammeGuide::kMaxDescriptionBytes);
    r.category = s->intern(text.category, kMaxStringBytes);
    r.episode = s->intern(text.episode, kMaxStringBytes);
    r.icon = s->intern(text.icon, kMaxStringBytes);
    ch.programmes.push_back(r);
}

// Consider starts 100 without a stop, 100 again, 400 with stop 900 and 700 with stop 1000. The
// first gets stop 400, the second is skipped, the third is cut to 700 and the last stays as it is.
// Later calls find an empty builder.
std::shared_ptr<const ProgrammeGuide> ProgrammeGuideBuilder::build()
{
    auto data = std::make_shared<ProgrammeGuide::Data>();
    data->readAt = s->readAt;

    // per channel: sorted by start (the first of equal starts stays), stops filled in and
    // cut at the next start, then the window
    size_t total = 0;
    size_t nameTotal = 0;
    for (int c : s->declaredOrder) {
        State::Channel& ch = s->channels[size_t(c)];
        auto& list = ch.programmes;
        // The sort must be stable, or it would be arbitrary which of several equal starts came
        // first and was kept.
        std::stable_sort(list.begin(), list.end(),
                         [](const ProgrammeRecord& a, const ProgrammeRecord& b) { return a.start < b.start; });
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // Survivors are packed into the front of the same list. kept never exceeds i, so a
            // write cannot touch entries still to be read, and list[i - 1] still has its own start
            // when it is compared.
            ProgrammeRecord r = list[i];
            if (i > 0 && list[i - 1].start == r.start)
                continue;
            // Skips the repeats of this start; taking one of them as the next programme would give
            // a length of zero.
            size_t next = i + 1;
            while (next < list.size() && list[next].start == r.start)
                ++next;
            const qint32 nextStart = next < list.size() ? list[next].start : ch.earliestBeyond;
            const bool hasNext = next < list.size() || ch.earliestBeyond != std::numeric_limits<qint32>::max();
            if (r.stop == kNoStop) {
                // With nothing after it, an open-ended programme has no stop to take and is
                // dropped.
                if (!hasNext)
                    continue;
                r.stop = nextStart;
            } else if (hasNext && r.stop > nextStart) {
                r.stop = nextStart;
            }
            // a programme left out before the window starts after this one: this one ends earlier still
            if (r.start < ch.latestBefore)
                continue;
            // Stops filled in above meet the window only now: a start at -7200 without a stop,
            // followed by one at -3600, gets stop -3600 and is dropped.
            if (r.stop <= 0 || r.start >= s->windowLength || r.stop <= r.start)
                continue;
            list[kept++] = r;
        }
        list.resize(kept);
        total += kept;
        nameTotal += ch.names.size();
    }

    data->channels.reserve(s->declaredOrder.size());
    data->programmes.reserve(total);
    data->names.reserve(nameTotal);
    for (int c : s->declaredOrder) {
        State::Channel& ch = s->channels[size_t(c)];
        ChannelRecord r;
        r.id = ch.id;
        r.icon = ch.icon;
        // Taking the array size before and after the insert gives the half-open range, and makes
        // the programme ranges adjoin as deserialise() requires.
        r.namesBegin = quint32(data->names.size());
        data->names.insert(data->names.end(), ch.names.begin(), ch.names.end());
        r.namesEnd = quint32(data->names.size());
        r.programmesBegin = quint32(data->programmes.size());
        data->programmes.insert(data->programmes.end(), ch.programmes.begin(), ch.programmes.end());
        r.programmesEnd = quint32(data->programmes.size());
        data->channels.push_back(r);
        // Frees the channel's records as soon as they are copied, so the guide is not held twice
        // in full; clear() would keep the memory.
        std::vector<ProgrammeRecord>().swap(ch.programmes);
    }

    // The pool moves as a whole, so the string ids already stored in the records remain valid.
    data->pool = std::move(s->pool);
    // The last block was reserved at full size and may be mostly empty; this gives the rest back.
    if (!data->pool.blocks.empty())
        data->pool.blocks.back().squeeze();
    data->pool.strings.shrink_to_fit();
    // the builder starts again, empty
    const qint64 readAt = s->readAt;
    // A fresh State also drops the interning table, whose ids belonged to the pool that has just
    // been moved away.
    s = std::make_unique<State>();
    s->readAt = readAt;
    s->windowStart = readAt - ProgrammeGuide::kKeepBehindSecs;
    s->windowLength = qint32(ProgrammeGuide::kKeepBehindSecs + ProgrammeGuide::kKeepAheadSecs);

    auto guide = std::make_shared<ProgrammeGuide>();
    guide->d = std::move(data);
    return guide;
}
