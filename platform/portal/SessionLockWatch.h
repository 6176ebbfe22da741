// Telling when the session is about to lock or to sleep, from what the desktop and logind say on
// D-Bus: a desktop's own locker takes the keyboard once, and fails for good while another
// program holds it.
#pragma once

#include <functional>
#include <thread>

namespace riddled::platform::portal {

class SessionLockWatch {
 public:
  // Watches the session bus and the system bus, each where there is one, on a thread of its own,
  // and calls `aboutToLock` once, from that thread, when
  //  - GNOME's idle lock is a second away (an idle watch of our own on Mutter's IdleMonitor,
  //    a little short of org.gnome.desktop.session idle-delay: GNOME grabs in the very
  //    millisecond it says the session is idle);
  //  - KDE's screen locker says AboutToLock (it grabs about 30 ms later);
  //  - the session manager says the session is idle (MATE's, and GNOME's too late);
  //  - a screen saver turns active (freedesktop's, GNOME's, MATE's);
  //  - logind tells a session to lock, or the machine is about to sleep.
  // Without either bus it watches nothing, and says nothing.
  explicit SessionLockWatch(std::function<void()> aboutToLock);
  ~SessionLockWatch();
  SessionLockWatch(const SessionLockWatch&) = delete;
  SessionLockWatch& operator=(const SessionLockWatch&) = delete;

 private:
  void Run();

  std::function<void()> aboutToLock_;
  // Written to end the thread, which waits on the buses and on this pipe together.
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace riddled::platform::portal
