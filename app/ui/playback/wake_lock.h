#pragma once

#include <QString>

#include <memory>

// Keeps the display awake while something plays. setActive(true) takes the lock,
// setActive(false) (or the end of the object) gives it back; repeated calls with the same
// value do nothing. On Linux the lock is an inhibition of the session's screen saver
// (org.freedesktop.ScreenSaver on the session bus; nothing happens without a bus or such
// a service); on Windows it is the thread's execution state.
//
//   WakeLock lock;                  // one per player
//   lock.setActive(isPlaying);      // follows the playing state
class WakeLock {
public:
    // `reason` is shown by the desktop where it lists what keeps the screen on.
    explicit WakeLock(QString reason = QStringLiteral("Playing video"));
    ~WakeLock();
    WakeLock(const WakeLock&) = delete;
    WakeLock& operator=(const WakeLock&) = delete;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // True while the system has granted the lock (on Linux: an inhibition cookie is held).
    bool isHeld() const;

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
    QString m_reason;
    bool m_active = false;
};
