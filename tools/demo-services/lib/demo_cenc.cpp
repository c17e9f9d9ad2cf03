/*
 * Parses MP4 boxes into offset ranges, encrypts the samples and builds replacement boxes around
 * them. The byte helpers and box() write big-endian fields and sizes, while children() and find()
 * read the structure. For an initialisation segment, protectBoxes() recurses to the sample
 * descriptions and rebuilds each container from the inside out. For a media segment,
 * encryptSegment() works in two passes: the first encrypts samples in a same-sized copy and
 * records each new moof with its growth, the second joins the pieces and adjusts the index.
 * Failure anywhere yields an empty result, not a partial one.
 */
#include "demo_cenc.h"

#include <QCryptographicHash>
#include <QList>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace {

// Goes through quint8 first because char may be signed: a byte 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil the higher bytes. The caller must make sure that four bytes exist at the
// offset.
quint32 rd32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

quint64 rd64(const QByteArray& b, qsizetype at)
{
    return (quint64(rd32(b, at)) << 32) | rd32(b, at + 4);
}

// Overwrites four bytes in place, so the array keeps its length and offsets taken earlier stay
// valid. The data offset and index patches in encryptSegment() depend on that.
void wr32(QByteArray& b, qsizetype at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    wr32(b, 0, v);
    return b;
}

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

// The size field counts its own 8-byte header: a 20-byte payload gives a size of 28. Nested boxes
// have to be complete before they are passed in, since the size is taken from the payload here.
QByteArray box(const QByteArray& type, const QByteArray& payload)
{
    return be32(quint32(8 + payload.size())) + type + payload;
}

// Version and flags share one 32-bit word, version in the top byte: version 1 with flags 2 becomes
// 0x01000002.
QByteArray fullBox(const QByteArray& type, quint8 version, quint32 flags, const QByteArray& payload)
{
    return box(type, be32((quint32(version) << 24) | (flags & 0xFFFFFF)) + payload);
}

// A box as offsets into the buffer it was parsed from, holding no payload bytes. It only makes
// sense together with that buffer or with a copy whose layout is the same.
struct Box {
    qsizetype start = 0;  // of the size field
    qsizetype size = 0;   // whole box
    qsizetype header = 8; // size (and large size) and type
    QByteArray type;
    qsizetype payload() const { return start + header; }
    qsizetype end() const { return start + size; }
};

// The boxes in [from, to); false when they do not tile that range.
bool children(const QByteArray& d, qsizetype from, qsizetype to, QList<Box>& out)
{
    qsizetype at = from;
    while (at < to) {
        if (to - at < 8)
            return false;
        Box b;
        b.start = at;
        b.type = d.mid(at + 4, 4);
        // The 32-bit size has two special values: 1 means that a 64-bit size follows the type,
        // making the header 16 bytes long, and 0 means that the box runs to the end of the range.
        quint64 size = rd32(d, at);
        if (size == 1) {
            if (to - at < 16)
                return false;
            size = rd64(d, at + 8);
            b.header = 16;
        } else if (size == 0) {
            size = quint64(to - at);
        }
        // A size below the header length would let the loop stall or step into the header, and one
        // above the remaining bytes would reach outside the parent. The comparison is made
        // unsigned, before the narrowing to qsizetype.
        if (size < quint64(b.header) || size > quint64(to - at))
            return false;
        b.size = qsizetype(size);
        out << b;
        at += b.size;
    }
    return true;
}

// Returns the first match as a pointer into the list, so the list must outlive the pointer and
// must not change meanwhile.
const Box* find(const QList<Box>& boxes, const char* type)
{
    for (const Box& b : boxes)
        if (b.type == type)
            return &b;
    return nullptr;
}

// The 16 bytes of a key id in the 8-4-4-4-12 form of a UUID.
QByteArray uuidForm(const QByteArray& kid)
{
    // Sixteen bytes give 32 hex digits, and the groups start at digits 0, 8, 12, 16 and 20.
    const QByteArray h = kid.toHex();
    return h.mid(0, 8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' + h.mid(20, 12);
}

// AES-128-CTR over the protected ranges of one sample, the counter running on across them.
class SampleCipher {
public:
    explicit SampleCipher(const QByteArray& key) : m_ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free), m_key(key) {}

    // Called once per sample, before apply(). The 8-byte IV forms the upper half of the counter
    // block and the block count starts at zero in the lower half. It also reports a context that
    // could not be allocated. The key must be 16 bytes long, which encryptSegment() checks.
    bool start(const QByteArray& iv8)
    {
        const QByteArray counter = iv8 + QByteArray(8, '\0');
        return m_ctx
               && EVP_EncryptInit_ex(m_ctx.get(), EVP_aes_128_ctr(), nullptr,
                                     reinterpret_cast<const unsigned char*>(m_key.constData()),
                                     reinterpret_cast<const unsigned char*>(counter.constData()))
                      == 1;
    }

    // Encrypts in place; counter mode gives as many bytes as it takes, so the sample keeps its
    // size. Successive calls continue the same key stream, which is why the clear bytes between
    // two protected ranges must not be passed in.
    bool apply(char* data, int length)
    {
        int written = 0;
        auto* p = reinterpret_cast<unsigned char*>(data);
        return EVP_EncryptUpdate(m_ctx.get(), p, &written, p, length) == 1 && written == length;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> m_ctx;
    QByteArray m_key;
};

// One clear run followed by one protected run. The clear count is written as 16 bits in "senc", so
// it must not exceed 0xFFFF, although the field here is wider.
struct Subsample {
    quint32 clear = 0;
    quint32 protectedBytes = 0;
};

// The subsamples of one length-prefixed (4 bytes) H.264 sample: the length and header of every
// NAL unit clear, the tail of each slice protected in whole AES blocks; clear runs merge into
// the next protected one. Empty when the sample is not a clean run of NAL units.
std::optional<QList<Subsample>> videoSubsamples(const char* data, qsizetype size)
{
    QList<Subsample> out;
    quint64 pendingClear = 0;
    qsizetype at = 0;
    while (at < size) {
        if (size - at < 5)
            return std::nullopt;
        const quint32 n = (quint32(quint8(data[at])) << 24) | (quint32(quint8(data[at + 1])) << 16)
                          | (quint32(quint8(data[at + 2])) << 8) | quint32(quint8(data[at + 3]));
        // The length must be nonzero and fit in what is left after its own four bytes; otherwise
        // the walk would read past the sample.
        if (n == 0 || n > quint64(size - at - 4))
            return std::nullopt;
        const int nalType = quint8(data[at + 4]) & 0x1F;
        const bool slice = nalType >= 1 && nalType <= 5;
        // Using n - 1 keeps at least the NAL header byte clear, and the remainder of the division
        // goes to the clear part in front. With n = 100, 96 bytes are protected and 4 + 100 - 96 =
        // 8 are clear; with n = 17, 16 are protected and 5 clear. Slices of 16 bytes or less stay
        // wholly clear.
        const quint32 protectedBytes = slice && n > 16 ? ((n - 1) / 16) * 16 : 0;
        pendingClear += 4 + n - protectedBytes;
        if (protectedBytes > 0) {
            // Longer clear runs are cut into entries without protected bytes. A run of 70000
            // becomes 65535 with 0 protected, then 4465 with the protected size.
            while (pendingClear > 0xFFFF) {
                out << Subsample{0xFFFF, 0};
                pendingClear -= 0xFFFF;
            }
            out << Subsample{quint32(pendingClear), protectedBytes};
            pendingClear = 0;
        }
        at += 4 + qsizetype(n);
    }
    // Clear bytes after the last protected slice need entries too, so that the subsample sizes add
    // up to the whole sample.
    while (pendingClear > 0) {
        const quint32 chunk = quint32(std::min<quint64>(pendingClear, 0xFFFF));
        out << Subsample{chunk, 0};
        pendingClear -= chunk;
    }
    return out;
}

// The slash keeps seed and index apart: seed "a1" with index 2 and seed "a" with index 12 hash
// different texts. The first 8 bytes of the digest are the IV.
QByteArray sampleIv(const QByteArray& seed, int index)
{
    return QCryptographicHash::hash(seed + '/' + QByteArray::number(index), QCryptographicHash::Sha256).left(8);
}

// Rewrites the sample entries of an "stsd" payload; empty on an unknown entry.
QByteArray protectSampleEntries(const QByteArray& d, const Box& stsd, const QByteArray& kid)
{
    const qsizetype entriesAt = stsd.payload() + 8; // version/flags, entry count
    QList<Box> entries;
    if (entriesAt > stsd.end() || !children(d, entriesAt, stsd.end(), entries))
        return {};
    // The entry count is copied unchanged, which is right because each entry is replaced by
    // exactly one other. It also means that a successful result holds at least 8 bytes, so empty
    // can stand for failure.
    QByteArray out = d.mid(stsd.payload(), 8);
    for (const Box& e : entries) {
        // Length of the fixed fields that precede the child boxes of a sample entry: 78 bytes for
        // video, 28 for audio. An entry shorter than that is refused.
        qsizetype fixed = 0;
        QByteArray protectedType;
        if (e.type == "avc1" || e.type == "avc3") {
            fixed = 78;
            protectedType = "encv";
        } else if (e.type == "mp4a") {
            fixed = 28;
            protectedType = "enca";
        } else {
            return {};
        }
        if (e.size < e.header + fixed)
            return {};
        // After two zero bytes come the protection flag 1, the IV size 8 and the key id. The 8
        // must agree with the length that sampleIv() returns and the 8 bytes per IV counted in
        // "saiz".
        const QByteArray tenc = fullBox("tenc", 0, 0, QByteArray(2, '\0') + char(1) + char(8) + kid);
        const QByteArray sinf = box("sinf", box("frma", e.type)
                                                + fullBox("schm", 0, 0, QByteArray("cenc") + be32(0x00010000))
                                                + box("schi", tenc));
        // The old fields and child boxes stay as they were, and "sinf" is added behind them. Its
        // "frma" keeps the former type, which a player needs to choose the decoder after
        // decryption.
        out += box(protectedType, d.mid(e.payload(), e.size - e.header) + sinf);
    }
    return out;
}

// Rewrites the boxes of [from, to), descending into the containers down to "stsd".
std::optional<QByteArray> protectBoxes(const QByteArray& d, qsizetype from, qsizetype to, const QByteArray& kid,
                                       bool& done)
{
    static const QList<QByteArray> containers = {"moov", "trak", "mdia", "minf", "stbl"};
    QList<Box> boxes;
    if (!children(d, from, to, boxes))
        return std::nullopt;
    QByteArray out;
    for (const Box& b : boxes) {
        if (containers.contains(b.type)) {
            const std::optional<QByteArray> inner = protectBoxes(d, b.payload(), b.end(), kid, done);
            if (!inner)
                return std::nullopt;
            QByteArray payload = *inner;
            if (b.type == "moov") // the common system's box, naming the key id
                payload += fullBox("pssh", 1, 0,
                                   QByteArray::fromHex("1077efecc0b24d02ace33c1e52e2fb4b") + be32(1) + kid + be32(0));
            out += box(b.type, payload);
        } else if (b.type == "stsd") {
            const QByteArray payload = protectSampleEntries(d, b, kid);
            if (payload.isEmpty())
                return std::nullopt;
            out += box("stsd", payload);
            done = true;
        } else {
            // Other boxes are copied with their original header, so a large-size header survives
            // here; rebuilt containers get the short 8-byte one.
            out += d.mid(b.start, b.size);
        }
    }
    return out;
}

struct Fragment {
    QByteArray moof; // rewritten
    qsizetype grownBy = 0;
};

} // namespace

namespace DemoCenc {

std::optional<QByteArray> fromHex(const QString& hex)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{32}$"));
    // The check comes before decoding because QByteArray::fromHex() skips characters that are not
    // hex digits and would turn bad input into a shorter array.
    if (!re.match(hex).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

std::optional<std::pair<QByteArray, QByteArray>> parseLicense(const QString& license)
{
    // White space is trimmed only around the whole text, and exactly one colon is allowed: a third
    // part is refused, not ignored.
    const QStringList parts = license.trimmed().split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    const auto kid = fromHex(parts[0]);
    const auto key = fromHex(parts[1]);
    if (!kid || !key)
        return std::nullopt;
    return std::make_pair(*kid, *key);
}

bool isVideoTrack(const QByteArray& init)
{
    const qsizetype hdlr = init.indexOf("hdlr");
    // The offset is counted from the type: 4 bytes of type, 4 of version and flags and 4
    // predefined ones put the handler type at 12. When the data ends early, mid() returns fewer
    // bytes and the comparison fails.
    return hdlr >= 0 && init.mid(hdlr + 12, 4) == "vide";
}

QByteArray protectInit(const QByteArray& init, const QByteArray& kid)
{
    if (kid.size() != 16)
        return {};
    bool done = false;
    const std::optional<QByteArray> out = protectBoxes(init, 0, init.size(), kid, done);
    return out && done ? *out : QByteArray();
}

QByteArray encryptSegment(const QByteArray& segment, const QByteArray& key, bool video, const QByteArray& ivSeed)
{
    if (key.size() != 16)
        return {};
    QList<Box> top;
    if (!children(segment, 0, segment.size(), top))
        return {};
    // Encryption does not change the length, so the box offsets parsed from `segment` also hold
    // for this copy. Headers are read from the former and payloads are changed in the latter.
    QByteArray data = segment; // samples are encrypted in place here
    SampleCipher cipher(key);
    QList<Fragment> fragments;
    // Runs on over the fragments of the segment instead of restarting in each, so no two samples
    // here share the same IV input.
    int sampleIndex = 0;

    for (int i = 0; i < top.size(); ++i) {
        const Box& moof = top[i];
        if (moof.type != "moof")
            continue;
        // The samples are expected in the "mdat" directly behind the "moof"; with anything else in
        // between the segment is refused.
        const Box* mdat = i + 1 < top.size() && top[i + 1].type == "mdat" ? &top[i + 1] : nullptr;
        QList<Box> moofKids;
        if (!mdat || !children(segment, moof.payload(), moof.end(), moofKids))
            return {};
        const Box* traf = find(moofKids, "traf");
        const Box* mfhd = find(moofKids, "mfhd");
        QList<Box> trafKids;
        // Exactly one "mfhd" and one "traf" are accepted, because only these two are carried into
        // the new "moof" and the offset sums below count nothing else.
        if (!traf || !mfhd || moofKids.size() != 2 || !children(segment, traf->payload(), traf->end(), trafKids))
            return {};
        const Box* tfhd = find(trafKids, "tfhd");
        const Box* trun = find(trafKids, "trun");
        // A "senc" already present means that the samples are described as encrypted, so the
        // fragment is refused rather than encrypted twice.
        if (!tfhd || !trun || find(trafKids, "senc"))
            return {};

        // the defaults of the track fragment header
        const quint32 tfFlags = rd32(segment, tfhd->payload()) & 0xFFFFFF;
        if (tfFlags & 0x1) // an absolute base offset would move with the larger fragment
            return {};
        // Optional fields are present only when their flag is set, in a fixed order: description
        // index (0x2), default duration (0x8), then default size (0x10). The absent ones take no
        // space, so each one present moves the position by 4.
        qsizetype at = tfhd->payload() + 8; // version/flags, track id
        if (tfFlags & 0x2)
            at += 4;
        if (tfFlags & 0x8)
            at += 4;
        std::optional<quint32> defaultSize;
        if (tfFlags & 0x10)
            defaultSize = rd32(segment, at);

        // the samples of the track run
        const quint32 trFlags = rd32(segment, trun->payload()) & 0xFFFFFF;
        const quint32 count = rd32(segment, trun->payload() + 4);
        at = trun->payload() + 8;
        std::optional<qsizetype> dataOffsetAt;
        qint32 dataOffset = 0;
        if (trFlags & 0x1) {
            // Kept relative to the start of the "moof", since the field is patched later in the
            // rebuilt box, where the old track fragment content still precedes the added boxes.
            dataOffsetAt = at - moof.start;
            dataOffset = qint32(rd32(segment, at));
            at += 4;
        }
        if (trFlags & 0x4)
            at += 4;
        // Each sample has up to four 4-byte fields: duration, size, flags and composition offset.
        // Flags 0x701 give 12 bytes per sample, so 10 samples need 120 bytes in the run.
        const int perSample = ((trFlags & 0x100) ? 4 : 0) + ((trFlags & 0x200) ? 4 : 0) + ((trFlags & 0x400) ? 4 : 0)
                              + ((trFlags & 0x800) ? 4 : 0);
        if (at + qsizetype(count) * perSample > trun->end() || (!(trFlags & 0x200) && !defaultSize))
            return {};
        QList<quint32> sizes;
        for (quint32 s = 0; s < count; ++s) {
            // The size comes second in the record, after the duration if there is one.
            qsizetype field = at + qsizetype(s) * perSample + ((trFlags & 0x100) ? 4 : 0);
            sizes << ((trFlags & 0x200) ? rd32(segment, field) : *defaultSize);
        }
        qsizetype sampleAt = dataOffsetAt ? moof.start + dataOffset : mdat->payload();

        // encrypt each sample and note its IV and subsamples
        QByteArray senc = be32(count);
        QByteArray infoSizes;
        for (quint32 s = 0; s < count; ++s) {
            const qsizetype size = sizes[int(s)];
            // Every sample has to lie inside the "mdat" payload before a pointer into it is
            // formed, as offset and sizes come from the input.
            if (sampleAt < mdat->payload() || sampleAt + size > mdat->end())
                return {};
            const QByteArray iv = sampleIv(ivSeed, sampleIndex++);
            if (!cipher.start(iv))
                return {};
            senc += iv;
            char* sample = data.data() + sampleAt;
            if (video) {
                const std::optional<QList<Subsample>> subs = videoSubsamples(sample, size);
                if (!subs)
                    return {};
                senc += be16(quint16(subs->size()));
                qsizetype within = 0;
                for (const Subsample& sub : *subs) {
                    senc += be16(quint16(sub.clear)) + be32(sub.protectedBytes);
                    within += sub.clear;
                    if (sub.protectedBytes > 0 && !cipher.apply(sample + within, int(sub.protectedBytes)))
                        return {};
                    within += sub.protectedBytes;
                }
                // IV, subsample count and 6 bytes per subsample. "saiz" stores this in one byte,
                // so 40 subsamples (250 bytes) are the most that fit; 41 would need 256.
                const qsizetype infoSize = 8 + 2 + 6 * subs->size();
                if (infoSize > 255)
                    return {};
                infoSizes += char(quint8(infoSize));
            } else {
                if (size > 0 && !cipher.apply(sample, int(size)))
                    return {};
                infoSizes += char(8);
            }
            sampleAt += size;
        }

        // the new boxes go at the end of the track fragment; saio points at the first IV
        const QByteArray sencBox = fullBox("senc", 0, video ? 0x2 : 0x0, senc);
        // With equal sizes "saiz" carries one default size and no table. Otherwise the default is
        // 0 and one byte per sample follows, which is also the form used for a run without
        // samples.
        const bool sameSize = infoSizes.count(infoSizes.isEmpty() ? char(0) : infoSizes.at(0)) == infoSizes.size();
        const QByteArray saiz = sameSize && !infoSizes.isEmpty()
                                    ? fullBox("saiz", 0, 0, QByteArray(1, infoSizes.at(0)) + be32(count))
                                    : fullBox("saiz", 0, 0, QByteArray(1, '\0') + be32(count) + infoSizes);
        const qsizetype saioSize = 8 + 4 + 4 + 4;
        const qsizetype newTrafSize = traf->size + saiz.size() + saioSize + sencBox.size();
        // Position of the first IV from the start of the new "moof": its header, "mfhd", the
        // "traf" header and old content, "saiz" and "saio", then 16 bytes of "senc" (header 8,
        // version and flags 4, sample count 4). "saio" has a fixed size, so the sum is known
        // before that box is built.
        const qsizetype firstIvInMoof = 8 + mfhd->size + 8 + (traf->size - 8) + saiz.size() + saioSize + 16;
        const QByteArray saio = fullBox("saio", 0, 0, be32(1) + be32(quint32(firstIvInMoof)));
        QByteArray newTraf = box("traf", segment.mid(traf->payload(), traf->size - 8) + saiz + saio + sencBox);
        Q_ASSERT(newTraf.size() == newTrafSize);
        QByteArray newMoof = box("moof", segment.mid(mfhd->start, mfhd->size) + newTraf);
        const qsizetype grownBy = newMoof.size() - moof.size;
        // Without an explicit offset there is nothing to patch. With one, a "moof" grown from 500
        // to 700 bytes turns an offset of 508 into 708.
        if (dataOffsetAt) // the samples moved on by what the fragment grew
            wr32(newMoof, *dataOffsetAt, quint32(dataOffset + qint32(grownBy)));
        fragments << Fragment{newMoof, grownBy};
    }
    if (fragments.isEmpty())
        return {};

    // the segment again: each fragment rewritten, the index's references grown alike
    QByteArray out;
    int fragment = 0;
    for (const Box& b : top) {
        if (b.type == "moof") {
            // The first pass either recorded a fragment for each "moof" or returned, so the
            // counter stays in step with this loop.
            out += fragments[fragment++].moof;
        } else if (b.type == "sidx") {
            QByteArray sidx = data.mid(b.start, b.size);
            const quint8 version = quint8(sidx[8]);
            // The 64-bit times of later versions take 16 bytes instead of 8. For version 0 the
            // reference count is therefore at byte 30 and the first 12-byte reference at 32.
            qsizetype refAt = 8 + 4 + 4 + 4 + (version == 0 ? 8 : 16) + 2;
            const int refs = (quint8(sidx[refAt]) << 8) | quint8(sidx[refAt + 1]);
            refAt += 2;
            // the references are the fragments that follow, in order
            for (int r = 0; r < refs && r < fragments.size(); ++r) {
                const qsizetype field = refAt + qsizetype(r) * 12;
                if (field + 4 > sidx.size())
                    break;
                const quint32 word = rd32(sidx, field);
                // The top bit is the reference type and must survive; only the lower 31 bits are
                // the size, which grows with the fragment's "moof".
                wr32(sidx, field, (word & 0x80000000u) | ((word & 0x7FFFFFFFu) + quint32(fragments[r].grownBy)));
            }
            out += sidx;
        } else {
            out += data.mid(b.start, b.size);
        }
    }
    return out;
}

QByteArray protectManifest(const QByteArray& mpd, const QByteArray& kid)
{
    if (kid.size() != 16)
        return {};
    QByteArray out = mpd;
    // the cenc namespace on the root element
    const qsizetype root = out.indexOf("<MPD");
    if (root < 0)
        return {};
    out.insert(root + 4, " xmlns:cenc=\"urn:mpeg:cenc:2013\"");
    const QByteArray protection =
        "\n\t\t\t<ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\" cenc:default_KID=\""
        + uuidForm(kid)
        + "\" />"
          "\n\t\t\t<ContentProtection schemeIdUri=\"urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e\" "
          "value=\"ClearKey1.0\" />";
    qsizetype at = 0;
    int sets = 0;
    while ((at = out.indexOf("<AdaptationSet", at)) >= 0) {
        const qsizetype close = out.indexOf('>', at);
        if (close < 0)
            return {};
        out.insert(close + 1, protection);
        // Continues behind the inserted text, so the same set is not found again and the search
        // always moves forward.
        at = close + 1 + protection.size();
        ++sets;
    }
    // A manifest without adaptation sets counts as failure, since nothing in it would announce the
    // protection.
    return sets > 0 ? out : QByteArray();
}

} // namespace DemoCenc
