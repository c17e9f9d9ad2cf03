/*
 * Downloads a stream's address into a small in-memory device that can stop the transfer itself,
 * then sorts the answer into one of the result kinds. The device checks size and opening bytes as
 * data arrives and records in its flags why it refused a write. The reader looks at the text when
 * the download completes, and at those flags when it throws, so a deliberate stop is not reported
 * as a failure.
 */
#include "services/stream_list_reader.h"

#include "base/error.h"

#include <QIODevice>

namespace {
// Keeps an HLS list up to its limit; refuses the first write of anything else, and the
// write that would take it past the limit, which ends the download there.
class ListSink : public QIODevice {
public:
    explicit ListSink(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray text;
    bool notAList = false;
    bool tooLarge = false;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Checked before appending, so the text never exceeds the limit; a total exactly at the
        // limit is still accepted.
        if (text.size() + size > m_limit) {
            tooLarge = true;
            setErrorString(QStringLiteral("the list is too large"));
            return -1;
        }
        text.append(data, size);
        // enough of the beginning to tell (a byte order mark and blanks may come first);
        // a shorter answer is looked at once it has ended
        if (!m_checked && text.size() >= 64) {
            m_checked = true;
            if (!HlsMaster::looksLikeList(text.left(64))) {
                notAList = true;
                setErrorString(QStringLiteral("not an HLS list"));
                return -1;
            }
        }
        return size;
    }

private:
    qint64 m_limit;
    bool m_checked = false;
};
} // namespace

QString StreamListRead::tooLargeText(qint64 limit) const
{
    // Rounds to the nearest decimal megabyte: 4194304 bytes gives 4, 52600000 gives 53.
    const auto mb = [](qint64 b) { return QString::number((b + 500000) / 1000000); };
    return sizeAnnounced && bytes > limit
               ? QStringLiteral("This stream's list is too large (%1 MB)").arg(mb(bytes))
               : QStringLiteral("This stream's list is too large (more than %1 MB)").arg(mb(limit));
}

QCoro::Task<StreamListRead> readStreamList(QUrl url, QList<HttpHeader> headers, qint64 maxBytes, int timeoutMs)
{
    StreamListRead read;
    ListSink sink(maxBytes);
    // Stays -1 until progress is reported; a total of zero or less counts as unknown below.
    qint64 announced = -1;
    HttpOptions options;
    options.headers = std::move(headers);
    options.totalTimeoutMs = timeoutMs;
    options.stallTimeoutMs = timeoutMs;
    try {
        QCoro::Task<HttpResponse> getting = httpDownload(url, &sink, options,
                                                         [&announced](qint64, qint64 total) { announced = total; });
        const HttpResponse response = co_await getting;
        if (response.status < 200 || response.status > 299) {
            read.error = QStringLiteral("HTTP %1").arg(response.status);
            co_return read;
        }
        // Answers under 64 bytes were never checked by the sink, so they are judged here.
        if (!HlsMaster::looksLikeList(sink.text.left(64))) {
            read.kind = StreamListRead::Kind::NotAList;
            co_return read;
        }
        read.master = HlsMaster::parse(sink.text, response.url.isValid() ? response.url : url);
        read.kind = read.master ? StreamListRead::Kind::Master : StreamListRead::Kind::MediaList;
        co_return read;
    } catch (const TimeoutError& e) {
        read.timedOut = true;
        read.error = errorText(e);
    } catch (const std::exception& e) {
        read.error = errorText(e);
    }
    // Reached only after an exception. The sink's flags take precedence over the caught error,
    // whose text is cleared; with neither flag set, kind stays Failed and the error is kept.
    if (sink.notAList) {
        read.kind = StreamListRead::Kind::NotAList;
        read.error.clear();
    } else if (sink.tooLarge) {
        read.kind = StreamListRead::Kind::TooLarge;
        read.sizeAnnounced = announced > 0;
        // Without an announced size this excludes the refused write, so it is at most maxBytes and
        // tooLargeText names the limit instead.
        read.bytes = announced > 0 ? announced : sink.text.size();
        read.error.clear();
    }
    co_return read;
}
