#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

// Test streams and clips made with ffmpeg: a few HLS and DASH variants of a moving test
// pattern with a tone, and two short clips (H.264/AAC MP4 and VP9/Opus WebM) for the embed
// pages. Each variant is made once into the media folder and reused on later starts; making
// them runs one ffmpeg at a time in the background.
class DemoMedia : public QObject {
    Q_OBJECT
public:
    enum class State { Missing, Queued, Generating, Ready, Failed, Unavailable };

    explicit DemoMedia(QObject* parent = nullptr);
    ~DemoMedia() override;

    // Folder the variants are written to (created when needed).
    void setMediaDir(const QString& dir);
    QString mediaDir() const { return m_dir; }
    // The ffmpeg program to run; a bare name is looked up in PATH. Empty disables making media.
    void setFfmpegProgram(const QString& program);
    bool ffmpegAvailable() const { return !m_ffmpeg.isEmpty(); }

    static QStringList variantNames();
    static bool isHls(const QString& variant) { return variant.startsWith("hls-"); }
    static bool isDash(const QString& variant) { return variant.startsWith("dash-"); }

    State state(const QString& variant) const;
    // Starts making the variant unless it is present, queued or being made.
    void ensure(const QString& variant);
    void ensureAll();
    // Last error text of a failed variant (ffmpeg's own message).
    QString failure(const QString& variant) const { return m_failures.value(variant); }

    // The absolute path of a file of a ready variant, or empty when the name is not a plain
    // file name of that variant or the file does not exist.
    QString filePath(const QString& variant, const QString& fileName) const;
    // An endless live HLS playlist over the variant's segments at the given moment (ms since
    // this object started): a sliding window with discontinuities where the loop restarts.
    // Segment k of the live stream is served by liveSegmentFile(variant, k).
    QByteArray liveHlsPlaylist(const QString& variant, qint64 elapsedMs) const;
    QString liveSegmentFile(const QString& variant, qint64 sequence) const;
    qint64 elapsedMs() const;

signals:
    void variantReady(const QString& variant);
    void variantFailed(const QString& variant, const QString& error);

private:
    struct Segment {
        QString file;
        double duration = 0;
    };
    QStringList _arguments(const QString& variant, const QString& outDir) const;
    void _startNext();
    void _finished(int exitCode);
    QList<Segment> _segments(const QString& variant) const;

    QString m_dir;
    QString m_ffmpeg;
    QStringList m_queue;
    QString m_running;
    QPointer<QProcess> m_process;
    QHash<QString, QString> m_failures;
    qint64 m_startMs = 0;
    mutable QHash<QString, QList<Segment>> m_segmentCache;
};
