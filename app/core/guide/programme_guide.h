#pragma once

#include "models/iptv_channel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

// One programme as the guide hands it out. Times are UTC seconds since the epoch.
struct GuideProgramme {
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString subTitle;
    QString description; // at most ProgrammeGuide::kMaxDescriptionBytes of UTF-8
    QString category;
    QString episode; // the episode number as the guide writes it ("S01E02", "0.1.")
    QString icon;
};

// A read programme guide: its channels (id, display names, icon) and, per channel, its
// programmes sorted by start, without overlaps, inside the kept window (from
// kKeepBehindSecs before the time it was read to kKeepAheadSecs after). Immutable once
// built, so one copy is shared by every thread and painter (std::shared_ptr<const ...>).
// Strings are interned: a title or category that repeats is stored once.
class ProgrammeGuide {
public:
    static constexpr qint64 kKeepBehindSecs = 6 * 3600;
    static constexpr qint64 kKeepAheadSecs = 7 * 24 * 3600;
    static constexpr int kMaxDescriptionBytes = 4096;

    int channelCount() const;
    QString channelId(int channel) const;
    QStringList displayNames(int channel) const;
    QString channelIcon(int channel) const;

    int programmeCount(int channel) const;
    qint64 start(int channel, int index) const;
    qint64 stop(int channel, int index) const;
    QString title(int channel, int index) const;
    GuideProgramme programme(int channel, int index) const;
    // The programme on at `utcSecs` (start <= t < stop), or -1.
    int programmeAt(int channel, qint64 utcSecs) const;
    // The first programme that ends after `utcSecs` (the one on, else the next), or
    // programmeCount() when none does.
    int firstEndingAfter(int channel, qint64 utcSecs) const;

    // For each playlist channel, the guide channel it is matched to, or -1: by tvg-id,
    // then by a normalised display name (case, white space, an "HD"/"SD"/"FHD"/"UHD"
    // suffix), then by tvg-name.
    QList<int> match(const QList<IPTVChannel>& channels) const;
    static QString normalisedName(QStringView name);

    // When the guide was read (UTC seconds), and the kept window.
    qint64 readAt() const;
    qint64 windowStart() const { return readAt() - kKeepBehindSecs; }
    qint64 windowEnd() const { return readAt() + kKeepAheadSecs; }
    // Bytes held (for the benchmarks and the memory tests).
    qint64 memoryBytes() const;

    // The compact disk form, and reading it back (nullptr for a file that is not one,
    // cut short or of another version).
    QByteArray serialise() const;
    static std::shared_ptr<const ProgrammeGuide> deserialise(QByteArrayView data);

private:
    friend class ProgrammeGuideBuilder;
    struct Data;
    std::shared_ptr<const Data> d;
};

// Gathers channels and programmes as a reader meets them, then builds the guide: sorts
// each channel's programmes, gives a programme without stop the next one's start (the
// last one without stop is dropped), cuts overlaps (a later start ends the earlier
// programme), drops what lies outside the window and programmes of unknown channels
// (a programme may come before its channel element).
class ProgrammeGuideBuilder {
public:
    explicit ProgrammeGuideBuilder(qint64 readAtUtcSecs);
    ~ProgrammeGuideBuilder();
    // A second channel element of the same id adds its names (and icon when it had none).
    void addChannel(const QString& id, const QStringList& displayNames, const QString& icon);
    // stop < 0: not given.
    void addProgramme(const QString& channelId, GuideProgramme programme);
    // The same from views of texts the caller holds (a reader's buffers): nothing is
    // copied but what the guide keeps.
    struct ProgrammeText {
        QStringView title;
        QStringView subTitle;
        QStringView description;
        QStringView category;
        QStringView episode;
        QStringView icon;
    };
    void addProgramme(QStringView channelId, qint64 start, qint64 stop, const ProgrammeText& text);
    std::shared_ptr<const ProgrammeGuide> build();

private:
    struct State;
    std::unique_ptr<State> s;
};
