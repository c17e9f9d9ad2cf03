/*
 * Errors record raw return addresses when they are built, and the addresses become readable lines
 * only when a trace is requested. currentFrames() collects them, namedFrames() resolves them and
 * demangledFrame() rewrites each line. The free functions at the end accept any std::exception and
 * use a dynamic_cast to reach what AppError adds.
 */
#include "base/error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <QStringList>
#include <cstdlib>
#include <memory>

namespace {
QString demangledFrame(const char* symbol)
{
    // backtrace_symbols gives "lib(mangled+0x12) [0xaddr]"
    const QString line = QString::fromLocal8Bit(symbol);
    const int open = line.indexOf(QLatin1Char('('));
    const int plus = line.indexOf(QLatin1Char('+'), open);
    // Also catches a frame with no symbol name: in "lib(+0x12)" open is 3 and plus is 4, so the
    // line is returned as it came.
    if (open < 0 || plus <= open + 1)
        return line;
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status),
                                                std::free);
    if (status != 0 || !name)
        return line;
    return line.left(open + 1) + QString::fromLocal8Bit(name.get()) + line.mid(plus);
}
} // namespace

namespace {
// The return addresses on the stack, leaving out this function and `skip` callers.
Q_NEVER_INLINE QList<void*> currentFrames(int skip)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    QList<void*> list;
    // Frame 0 is this function itself, hence the 1.
    for (int i = 1 + skip; i < count; ++i)
        list << frames[i];
    return list;
}

QString namedFrames(const QList<void*>& frames)
{
    // backtrace_symbols returns one malloc block holding both pointers and text, so a single free
    // releases it; a null result gives an empty trace.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames.data(), int(frames.size())), std::free);
    QStringList lines;
    for (int i = 0; i < frames.size() && symbols; ++i)
        lines << QStringLiteral("#%1 %2").arg(i).arg(demangledFrame(symbols.get()[i]));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

Q_NEVER_INLINE QString currentStackTrace()
{
    return namedFrames(currentFrames(1)); // from the caller of this function
}

AppError::AppError() : m_frames(currentFrames(0)) {}

QString AppError::stackTrace() const
{
    return namedFrames(m_frames);
}

const char* AppError::what() const noexcept
{
    // Kept in a member because the returned pointer must outlive this call; the next what()
    // replaces the text.
    m_what = text().toStdString();
    return m_what.c_str();
}

// 1500 gives "1.500 s" and 2000 gives "2 s": decimals appear only when the time is not whole
// seconds.
TimeoutError::TimeoutError(int milliseconds)
    : m_text(QStringLiteral("TimeoutException after %1 s: Future not completed")
                 .arg(QString::number(milliseconds / 1000.0, 'f', milliseconds % 1000 ? 3 : 0)))
{
}

QString errorText(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromLocal8Bit(e.what());
}

QString errorStackTrace(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->stackTrace();
    return currentStackTrace();
}
