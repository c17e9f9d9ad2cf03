/*
 * Has ffmpeg make a fixed set of test streams and clips, one at a time, and finds their files for
 * the callers. ensure() queues a variant, _startNext() runs ffmpeg into a ".part" folder, and
 * _finished() stamps that folder, renames it and starts the next. state() takes readiness from the
 * stamp on disk, so finished variants are found again in a later run. For live HLS, _segments()
 * reads the finished playlist; liveHlsPlaylist() loops over its segments under rising numbers, and
 * liveSegmentFile() turns such a number back into a file.
 */
#include "demo_media.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

// Bump when the way variants are made changes, so old folders are made again.
const QByteArray kStamp = "veldo-demo-media 1\n";
constexpr int kWindow = 4; // segments listed in the live HLS playlist

struct Recipe {
    QString video; // lavfi source
    int tone;      // Hz
};

// The names have to match variantNames(). An unknown name yields an empty recipe, but ensure()
// does not queue one, since state() calls it Unavailable.
Recipe recipe(const QString& variant)
{
    static const QHash<QString, Recipe> recipes = {
        {"hls-a", {"testsrc2=size=640x360:rate=25", 440}},
        {"hls-b", {"smptehdbars=size=640x360:rate=25", 523}},
        {"hls-c", {"testsrc=size=640x360:rate=25", 659}},
        {"hls-d", {"life=size=640x360:rate=25:mold=10:ratio=0.12:death_color=#1a1d3a:life_color=#00ff88", 784}},
        {"dash-a", {"testsrc2=size=640x360:rate=25", 880}},
        {"dash-b", {"smptebars=size=640x360:rate=25", 330}},
        {"dash-c", {"testsrc=size=640x360:rate=25", 392}},
        {"dash-drm", {"life=size=640x360:rate=25:mold=6:ratio=0.1:death_color=#2a0f1d:life_color=#ffcc00", 554}},
        {"clip-mp4", {"testsrc2=size=640x360:rate=25", 440}},
        {"clip-webm", {"testsrc2=size=480x270:rate=25", 660}},
    };
    return recipes.value(variant);
}

// Without a slash in the pattern a name cannot lead into another folder, and the ban on a leading
// dot keeps the ".complete" stamp from being served.
const QRegularExpression& plainFileName()
{
    static const QRegularExpression re("^[A-Za-z0-9_][A-Za-z0-9_.-]*$");
    return re;
}

} // namespace

DemoMedia::DemoMedia(QObject* parent) : QObject(parent)
{
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/media";
    setFfmpegProgram("ffmpeg");
}

DemoMedia::~DemoMedia()
{
    if (m_process) {
        // Disconnected before the kill, or the process's end would call _finished() and start the
        // next variant during destruction. The ".part" folder stays behind until _startNext()
        // clears it.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

// Call it while nothing is being made: _startNext() and _finished() each build their paths from
// m_dir. The segment cache is keyed by variant name alone, so it has to go with the old folder.
void DemoMedia::setMediaDir(const QString& dir)
{
    m_dir = QDir(dir).absolutePath();
    m_segmentCache.clear();
}

// A program with a slash is taken as a path, a bare name is looked up in PATH. An empty result
// means that no variant can be made, though finished ones stay Ready.
void DemoMedia::setFfmpegProgram(const QString& program)
{
    m_ffmpeg = program.isEmpty()       ? QString()
               : program.contains('/') ? (QFileInfo(program).isExecutable() ? program : QString())
                                       : QStandardPaths::findExecutable(program);
}

qint64 DemoMedia::elapsedMs() const
{
    return QDateTime::currentMSecsSinceEpoch() - m_startMs;
}

QStringList DemoMedia::variantNames()
{
    return {"hls-a", "hls-b", "hls-c", "hls-d", "dash-a", "dash-b", "dash-c", "dash-drm", "clip-mp4", "clip-webm"};
}

DemoMedia::State DemoMedia::state(const QString& variant) const
{
    if (!variantNames().contains(variant))
        return State::Unavailable;
    // Checked ahead of the rest, so files made earlier are usable without ffmpeg. A stamp with
    // other content does not count, which makes the variant Missing and lets ensure() make it
    // again.
    QFile stamp(m_dir + '/' + variant + "/.complete");
    if (stamp.open(QIODevice::ReadOnly) && stamp.readAll() == kStamp)
        return State::Ready;
    if (m_running == variant)
        return State::Generating;
    if (m_queue.contains(variant))
        return State::Queued;
    if (m_failures.contains(variant))
        return State::Failed;
    if (m_ffmpeg.isEmpty())
        return State::Unavailable;
    return State::Missing;
}

// Accepts a variant in state Missing, so repeated calls do not queue it twice and a Failed one is
// not tried again. While another variant runs it just waits in the queue.
void DemoMedia::ensure(const QString& variant)
{
    if (state(variant) != State::Missing)
        return;
    m_queue.append(variant);
    if (m_running.isEmpty())
        _startNext();
}

void DemoMedia::ensureAll()
{
    for (const QString& v : variantNames())
        ensure(v);
}

QStringList DemoMedia::_arguments(const QString& variant, const QString& out) const
{
    const Recipe r = recipe(variant);
    QStringList args = {"-hide_banner",
                        "-loglevel",
                        "error",
                        "-nostdin",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        r.video,
                        "-f",
                        "lavfi",
                        "-i",
                        QStringLiteral("sine=frequency=%1:sample_rate=48000:beep_factor=3").arg(r.tone)};
    // The sources run at 25 frames a second, so a key frame every 50 frames falls every 2 seconds,
    // where the segments are cut. The zero scene-change threshold keeps extra key frames out.
    const QStringList h264 = {"-map",        "0:v",        "-map",          "1:a",      "-c:v",    "libx264", "-preset",
                              "veryfast",    "-profile:v", "main",          "-pix_fmt", "yuv420p", "-g",      "50",
                              "-keyint_min", "50",         "-sc_threshold", "0",        "-b:v",    "700k",    "-c:a",
                              "aac",         "-b:a",       "96k",           "-ac",      "2"};
    if (isHls(variant)) {
        // 12 seconds in 2-second pieces give about six segments. List size 0 keeps them all in
        // index.m3u8, which _segments() relies on.
        args << "-t"
             << "12" << h264 << "-f"
             << "hls"
             << "-hls_time"
             << "2"
             << "-hls_list_size"
             << "0"
             << "-hls_playlist_type"
             << "vod"
             << "-hls_segment_filename" << out + "/seg_%03d.ts" << out + "/index.m3u8";
    } else if (isDash(variant)) {
        args << "-t"
             << "30" << h264 << "-f"
             << "dash"
             << "-seg_duration"
             << "2"
             << "-use_template"
             << "1"
             << "-use_timeline"
             << "1"
             << "-adaptation_sets"
             << "id=0,streams=v id=1,streams=a"
             << "-init_seg_name"
             << "init-$RepresentationID$.m4s"
             << "-media_seg_name"
             << "chunk-$RepresentationID$-$Number%05d$.m4s" << out + "/manifest.mpd";
    } else if (variant == "clip-mp4") {
        // Moves the index to the front of the file, so that playback can start before the whole
        // clip has arrived.
        args << "-t"
             << "20" << h264 << "-movflags"
             << "+faststart" << out + "/clip.mp4";
    } else {
        args << "-t"
             << "20"
             << "-map"
             << "0:v"
             << "-map"
             << "1:a"
             << "-c:v"
             << "libvpx-vp9"
             << "-deadline"
             << "realtime"
             << "-cpu-used"
             << "8"
             << "-b:v"
             << "500k"
             << "-c:a"
             << "libopus"
             << "-b:a"
             << "96k" << out + "/clip.webm";
    }
    return args;
}

// Expects that nothing is running, as it overwrites m_running and m_process.
void DemoMedia::_startNext()
{
    if (m_queue.isEmpty() || m_ffmpeg.isEmpty())
        return;
    m_running = m_queue.takeFirst();
    const QString tmp = m_dir + '/' + m_running + ".part";
    QDir(tmp).removeRecursively();
    if (!QDir().mkpath(tmp)) {
        m_failures.insert(m_running, "cannot create " + tmp);
        // m_running is still set here, so a directly connected slot that calls ensure() just adds
        // to the queue, which the call below continues.
        emit variantFailed(m_running, m_failures.value(m_running));
        m_running.clear();
        _startNext();
        return;
    }
    auto* process = new QProcess(this);
    m_process = process;
    // Puts ffmpeg's error output where _finished() reads it for the failure message.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(tmp);
    connect(process, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { _finished(status == QProcess::NormalExit ? code : -1); });
    // A process that fails to start does not emit finished(), so it is reported here. Other errors
    // are left out because a crash also emits finished() and would be handled twice.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            _finished(-2);
    });
    process->start(m_ffmpeg, _arguments(m_running, tmp));
}

// Besides ffmpeg's own exit code, -1 stands for a crash and -2 for a failed start.
void DemoMedia::_finished(int exitCode)
{
    QProcess* process = m_process;
    if (!process || m_running.isEmpty())
        return;
    const QString variant = m_running;
    const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
    // This runs inside a signal of the process itself, so it must not be deleted at once.
    process->deleteLater();
    m_process.clear();
    m_running.clear();
    const QString tmp = m_dir + '/' + variant + ".part";
    const QString final = m_dir + '/' + variant;
    bool ok = exitCode == 0;
    if (ok) {
        // Stamped before the rename, so the final folder appears with its stamp and a half-made
        // one is not taken for Ready.
        QFile stamp(tmp + "/.complete");
        ok = stamp.open(QIODevice::WriteOnly) && stamp.write(kStamp) == kStamp.size();
        stamp.close();
        // QDir::rename() does not replace an existing folder, so an outdated one has to go first.
        QDir(final).removeRecursively();
        ok = ok && QDir().rename(tmp, final);
    }
    if (ok) {
        m_segmentCache.remove(variant);
        emit variantReady(variant);
    } else {
        QDir(tmp).removeRecursively();
        const QString error = exitCode == -2     ? QStringLiteral("ffmpeg could not be started")
                              : output.isEmpty() ? QStringLiteral("ffmpeg failed")
                                                 : output.right(400);
        m_failures.insert(variant, error);
        emit variantFailed(variant, error);
    }
    _startNext();
}

// Returns an empty string unless the variant is Ready, the name is plain and the file exists. The
// state check also turns away unknown variant names.
QString DemoMedia::filePath(const QString& variant, const QString& fileName) const
{
    if (state(variant) != State::Ready || !plainFileName().match(fileName).hasMatch() || fileName.contains(".."))
        return {};
    const QString path = m_dir + '/' + variant + '/' + fileName;
    return QFileInfo(path).isFile() ? path : QString();
}

// Pairs a duration line with the next line that is not a tag: "#EXTINF:2.000000," and then
// "seg_000.ts" become one segment of 2 seconds. When the playlist cannot be opened nothing is
// cached, so a later call tries again.
QList<DemoMedia::Segment> DemoMedia::_segments(const QString& variant) const
{
    const auto it = m_segmentCache.constFind(variant);
    if (it != m_segmentCache.constEnd())
        return *it;
    QList<Segment> out;
    QFile f(filePath(variant, "index.m3u8"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // -1 means that no duration is waiting. Entries without a positive duration are dropped, so
    // the average in liveHlsPlaylist() cannot be zero.
    double pending = -1;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith("#EXTINF:"))
            pending = line.mid(8).section(',', 0, 0).toDouble();
        else if (!line.isEmpty() && !line.startsWith('#') && pending > 0) {
            out.append({line, pending});
            pending = -1;
        }
    }
    m_segmentCache.insert(variant, out);
    return out;
}

// Takes the numbers that liveHlsPlaylist() writes as file names: with six segments, 8 is the third
// one. A negative number would give a negative index and is refused.
QString DemoMedia::liveSegmentFile(const QString& variant, qint64 sequence) const
{
    const QList<Segment> segs = _segments(variant);
    if (segs.isEmpty() || sequence < 0)
        return {};
    return filePath(variant, segs[int(sequence % segs.size())].file);
}

QByteArray DemoMedia::liveHlsPlaylist(const QString& variant, qint64 elapsedMs) const
{
    const QList<Segment> segs = _segments(variant);
    if (segs.isEmpty())
        return {};
    double loop = 0, longest = 0;
    for (const Segment& s : segs) {
        loop += s.duration;
        longest = std::max(longest, s.duration);
    }
    // Counting in average lengths keeps the numbers in step with the clock over a whole loop, even
    // when the segments differ in length.
    const double average = loop / segs.size();
    const qint64 now = qint64(double(elapsedMs) / 1000.0 / average);
    // Shortly after the start fewer segments are listed; at 0 ms it is just 0.ts.
    const qint64 first = std::max<qint64>(0, now - (kWindow - 1));
    const qint64 n = segs.size();
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n";
    // Rounded up, since HLS allows no segment longer than the target duration.
    out += "#EXT-X-TARGETDURATION:" + QByteArray::number(int(std::ceil(longest))) + '\n';
    out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + '\n';
    // Counts the loop starts that have left the list. When first is 6 of six, the tag before 6.ts
    // is no longer written and this number becomes 1 instead.
    out += "#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(first / n) + '\n';
    for (qint64 k = first; k <= now; ++k) {
        if (k != first && k % n == 0)
            out += "#EXT-X-DISCONTINUITY\n";
        out += "#EXTINF:" + QByteArray::number(segs[int(k % n)].duration, 'f', 3) + ",\n";
        out += QByteArray::number(k) + ".ts\n";
    }
    return out;
}
