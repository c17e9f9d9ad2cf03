#include "models/page_release.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

void PageRelease::upTo(const char* position)
{
#ifdef Q_OS_UNIX
    static const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
    constexpr qsizetype step = 256 * 1024;
    if (position < m_released)
        m_released = m_start; // the next walk through the text
    if (position - m_released < step)
        return;
    const qsizetype offset = (position - m_start) / page * page;
    const char* until = m_start + offset;
    if (until <= m_released)
        return;
    madvise(const_cast<char*>(m_released), size_t(until - m_released), MADV_DONTNEED);
    m_released = until;
#else
    // elsewhere the system trims clean file pages from the working set itself
    Q_UNUSED(position);
#endif
}
