// Streaming server lists: any answer decodes to servers or fails with a format error.
#include "base/error.h"
#include "models/streaming_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QList<QVariantMap> servers = StreamingServer::decodeList(body);
        for (const QVariantMap& server : servers)
            (void)server.value(QStringLiteral("movie")).toString();
    } catch (const FormatError&) {
    }
    return 0;
}
