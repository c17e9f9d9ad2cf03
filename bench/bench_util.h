#pragma once
// Helpers of the benchmark programs: the figure lines scripts/bench.sh collects, medians,
// and a child process timed from its spawn through the start-up trace descriptor
// (VELDO_STARTUP_TRACE_FD, see app/core/platform/startup_trace.h).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// "FIGURE<TAB>name<TAB>value<TAB>unit<TAB>goal": one measured figure, for scripts/bench.sh.
// `goal` is free text ("<= 1.2", "< 200", "-" when there is none).
inline void figure(const char* name, double value, const char* unit, const char* goal = "-")
{
    const int decimals = std::abs(value) >= 100 ? 0 : std::abs(value) >= 10 ? 1 : 2;
    std::printf("FIGURE\t%s\t%.*f\t%s\t%s\n", name, decimals, value, unit, goal);
    std::fflush(stdout);
}

template <typename T>
T median(QList<T> v)
{
    if (v.isEmpty())
        return T(-1);
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A child process whose start-up trace lines arrive on a pipe. The spawn time is read
// from CLOCK_MONOTONIC just before the spawn, the clock the child stamps its lines with.
class TracedChild {
public:
    // Starts `program` with `env` ("NAME=value" entries; VELDO_STARTUP_TRACE_FD is added),
    // its standard output and error appended to `logPath`. False when it cannot start.
    bool start(const QString& program, const QStringList& env, const QString& logPath)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_read = fds[0];
        constexpr int childFd = 3;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray log = logPath.toLocal8Bit();
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_adddup2(&actions, fds[1], childFd); // dup2 clears close-on-exec
        QList<QByteArray> envBytes;
        for (const QString& e : env) {
            if (!e.startsWith(QLatin1String("VELDO_STARTUP_TRACE_FD=")))
                envBytes << e.toLocal8Bit();
        }
        envBytes << QByteArray("VELDO_STARTUP_TRACE_FD=") + QByteArray::number(childFd);
        QList<char*> envp;
        for (QByteArray& e : envBytes)
            envp << e.data();
        envp << nullptr;
        QByteArray prog = program.toLocal8Bit();
        char* argv[] = {prog.data(), nullptr};
        m_spawnedAt = monotonicNs();
        const int rc = posix_spawn(&m_pid, prog.constData(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // Reads trace lines until every event of `events` arrived or `timeoutMs` passed.
    // Milliseconds from the spawn to each event that arrived.
    QHash<QByteArray, double> waitFor(const QList<QByteArray>& events, int timeoutMs)
    {
        const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
        auto allSeen = [&] {
            return std::all_of(events.begin(), events.end(), [&](const QByteArray& e) { return m_seen.contains(e); });
        };
        while (!allSeen() && m_read >= 0) {
            const qint64 left = (deadline - monotonicNs()) / 1000000;
            if (left <= 0)
                break;
            pollfd p{m_read, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(m_read, buffer, sizeof buffer);
            if (n <= 0) { // the child ended
                ::close(m_read);
                m_read = -1;
                break;
            }
            m_pending.append(buffer, n);
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> parts = m_pending.left(end).split(' ');
                m_pending.remove(0, end + 1);
                if (parts.size() == 2 && !m_seen.contains(parts[0])) {
                    m_seen.insert(parts[0], double(parts[1].toLongLong() - m_spawnedAt) / 1e6);
                    const double cpu = mainThreadCpuMs();
                    if (cpu >= 0)
                        m_cpu.insert(parts[0], cpu);
                }
            }
        }
        return m_seen;
    }

    pid_t pid() const { return m_pid; }

    // Processor time of the child's main thread when each event was read, in ms (from the
    // scheduler's count, far steadier than wall-clock times on a busy machine; read a
    // fraction of a millisecond after the event, while the child goes on).
    QHash<QByteArray, double> mainThreadCpuAtEvents() const { return m_cpu; }

    // Ends the child: SIGTERM, then SIGKILL after 5 s.
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            for (int i = 0; i < 500; ++i) {
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;
                    break;
                }
                usleep(10000);
            }
            if (m_pid > 0) {
                ::kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = -1;
            }
        }
        if (m_read >= 0) {
            ::close(m_read);
            m_read = -1;
        }
    }

    ~TracedChild() { stop(); }

private:
    double mainThreadCpuMs() const
    {
        const QString path = QStringLiteral("/proc/%1/task/%1/schedstat").arg(m_pid);
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "r");
        if (!f)
            return -1;
        unsigned long long ns = 0;
        const bool ok = std::fscanf(f, "%llu", &ns) == 1;
        std::fclose(f);
        return ok ? double(ns) / 1e6 : -1;
    }

    pid_t m_pid = -1;
    int m_read = -1;
    QHash<QByteArray, double> m_cpu;
    qint64 m_spawnedAt = 0;
    QByteArray m_pending;
    QHash<QByteArray, double> m_seen;
};

// Resident and proportional set size of a process in kB (-1 when unreadable).
inline long procKb(qint64 pid, const char* file, const char* field)
{
    const QString path = QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file));
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, len) == 0) {
            value = std::atol(line + len);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// A field of this process's /proc/self/status in kB ("VmHWM:", "VmRSS:"; -1 when unreadable).
inline long selfKb(const char* field)
{
    return procKb(getpid(), "status", field);
}

// Sets this process's peak (VmHWM) back to what it holds now.
inline bool resetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// Processor time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace bench
