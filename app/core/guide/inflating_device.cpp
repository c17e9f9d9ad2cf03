/*
 * Turns a compressed source into plain bytes on demand, with zlib writing straight into the
 * reader's buffer. open() prepares the zlib stream and clears the counters, readData() alternates
 * between refilling the input chunk and inflating it, and close() or the destructor releases the
 * stream. The flags in State carry the position between reads, so a read may stop at any byte,
 * inside a member or between two.
 */
#include "guide/inflating_device.h"

#include <zlib.h>

#include <vector>

namespace {
constexpr qint64 kInputChunk = 256 * 1024;
constexpr int kAutoHeader = 32 + MAX_WBITS; // gzip or zlib, by the header
} // namespace

struct InflatingDevice::State {
    QIODevice* source = nullptr;
    z_stream z{};
    bool initialised = false;
    std::vector<Bytef> input = std::vector<Bytef>(size_t(kInputChunk));
    bool inMember = false; // a member begun and not yet ended
    int membersEnded = 0;
    bool sourceDone = false; // the source gave all it has
    bool finished = false;   // nothing more to give (the end, or a failure)
    bool failed = false;
    qint64 compressed = 0;

    // More compressed bytes in the input, or false at the source's end.
    bool refill()
    {
        // After one empty or failed read the source is not asked again until the next open().
        if (sourceDone)
            return false;
        const qint64 n = source->read(reinterpret_cast<char*>(input.data()), kInputChunk);
        if (n <= 0) {
            sourceDone = true;
            return false;
        }
        compressed += n;
        z.next_in = input.data();
        z.avail_in = uInt(n);
        return true;
    }
};

InflatingDevice::InflatingDevice(QIODevice* source, QObject* parent) : QIODevice(parent), s(std::make_unique<State>())
{
    s->source = source;
}

InflatingDevice::~InflatingDevice()
{
    if (s->initialised)
        inflateEnd(&s->z);
}

bool InflatingDevice::isGzip(QIODevice* source)
{
    char magic[2];
    return source && source->peek(magic, 2) == 2 && uchar(magic[0]) == 0x1f && uchar(magic[1]) == 0x8b;
}

bool InflatingDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !s->source || !s->source->isReadable())
        return false;
    if (s->initialised)
        inflateEnd(&s->z);
    s->z = z_stream{};
    if (inflateInit2(&s->z, kAutoHeader) != Z_OK) {
        setErrorString(QStringLiteral("the inflater could not start"));
        return false;
    }
    s->initialised = true;
    s->inMember = false;
    s->membersEnded = 0;
    s->sourceDone = false;
    s->finished = false;
    s->failed = false;
    s->compressed = 0;
    return QIODevice::open(mode | Unbuffered);
}

void InflatingDevice::close()
{
    if (s->initialised)
        inflateEnd(&s->z);
    s->initialised = false;
    QIODevice::close();
}

bool InflatingDevice::atEnd() const
{
    // Bytes put back into QIODevice's own buffer still count as unread after inflating has ended.
    return s->finished && QIODevice::atEnd();
}

qint64 InflatingDevice::bytesAvailable() const
{
    return QIODevice::bytesAvailable();
}

bool InflatingDevice::hasFailed() const
{
    return s->failed;
}

qint64 InflatingDevice::compressedRead() const
{
    return s->compressed;
}

qint64 InflatingDevice::readData(char* data, qint64 maxSize)
{
    if (s->finished || !s->initialised)
        return s->failed ? -1 : 0;
    z_stream& z = s->z;
    z.next_out = reinterpret_cast<Bytef*>(data);
    // zlib counts in 32 bits, so one call gives at most 1 GiB; a larger request gets a short read
    // and the caller asks again.
    z.avail_out = uInt(std::min<qint64>(maxSize, 1 << 30));
    const uInt wanted = z.avail_out;
    // Bytes inflated before the error are delivered first; as finished and failed are now set, the
    // next call returns -1.
    auto fail = [this, wanted](const QString& why) -> qint64 {
        s->finished = true;
        s->failed = true;
        setErrorString(why);
        const qint64 produced = qint64(wanted - s->z.avail_out);
        return produced > 0 ? produced : -1;
    };
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && !s->refill()) {
            // Running out of input between members is the normal end, and so is a source with no
            // bytes at all.
            if (s->inMember)
                return fail(QStringLiteral("the compressed guide is cut short"));
            s->finished = true;
            break;
        }
        if (!s->inMember) {
            // after a member, another may follow; anything else (padding) ends the data
            if (s->membersEnded > 0 && z.next_in[0] != 0x1f) {
                s->finished = true;
                break;
            }
            s->inMember = true;
        }
        const int ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            s->inMember = false;
            ++s->membersEnded;
            // inflateReset leaves next_in and avail_in alone, so the next member starts at the
            // bytes left over from this one.
            inflateReset(&z);
        } else if (ret == Z_BUF_ERROR) {
            // With the input used up this is no error: the loop goes round and refills.
            if (z.avail_in != 0)
                break; // no room left for output
        } else if (ret != Z_OK) {
            return fail(QStringLiteral("the compressed guide is damaged (%1)")
                            .arg(QString::fromLatin1(z.msg ? z.msg : "inflate failed")));
        }
    }
    return qint64(wanted - z.avail_out);
}

qint64 InflatingDevice::writeData(const char*, qint64)
{
    return -1;
}
