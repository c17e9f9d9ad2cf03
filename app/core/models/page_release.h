#pragma once

#include <QByteArrayView>

#include <functional>

// Lets go of the pages of a mapped text behind a decoder, so a playlist or list read from
// a file never stands whole in memory. The pages are clean copies of the file: the system
// reads them again should anything look back.
class PageRelease {
public:
    explicit PageRelease(QByteArrayView text) : m_start(text.data()), m_released(text.data()) {}
    PageRelease(const PageRelease&) = delete;
    PageRelease& operator=(const PageRelease&) = delete;

    // The decoder has passed `position`: the pages well behind it go.
    void upTo(const char* position);
    // upTo as a decoder's progress hook (JsonScan::setProgress, M3uPlaylist::decode).
    const std::function<void(const char*)>* progress() const { return &m_progress; }

private:
    const char* m_start;
    const char* m_released;
    const std::function<void(const char*)> m_progress = [this](const char* position) { upTo(position); };
};
