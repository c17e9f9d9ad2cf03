#pragma once

#include "guide/programme_guide.h"

#include <QIODevice>
#include <QString>
#include <QStringView>

#include <atomic>

struct XmltvReadResult {
    bool complete = false; // false: reading stopped at `error`; what came before is kept
    QString error;         // "line L, column C: <what>" (empty when complete)
    qint64 channels = 0;   // channel elements read
    qint64 programmes = 0; // programme elements read
};

// Reads an XMLTV programme guide as a stream (never a document tree): <channel id> with
// its <display-name>s and <icon src>, and <programme start stop channel> with <title>,
// <sub-title>, <desc>, <category>, <episode-num> (the "onscreen" system's, else the first)
// and <icon src>; of repeated elements the first counts. Texts are cut while read (at
// kMaxTextChars; descriptions further by the guide), so one huge element costs no memory.
// External entities are never read, and an entity may expand to kMaxEntityChars at most.
class XmltvReader {
public:
    static constexpr int kMaxTextChars = 64 * 1024;
    static constexpr int kMaxEntityChars = 1024;

    // Reads an XMLTV document (plain, or gzip told by its first two bytes and
    // inflated while reading, never whole in memory) into `builder`. `cancel` is
    // polled; when set, reading stops (complete=false, error "cancelled").
    static XmltvReadResult read(QIODevice* source, ProgrammeGuideBuilder& builder,
                                const std::atomic<bool>* cancel = nullptr);
    // "20261215183000 +0200" (offset optional: UTC; seconds optional) -> UTC seconds,
    // or -1 when it is not such a time.
    static qint64 parseTime(QStringView text);
};
