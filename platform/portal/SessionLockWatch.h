// Telling when the session is about to lock or to sleep, from what the desktop and logind say on
// D-Bus: a desktop's own locker takes the keyboard once, and fails for good while another
// program holds it.
#pragma once

#include <functional>
#include <memory>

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
  // Returns at once, also while a silent bus keeps the thread waiting: from then on
  // `aboutToLock` is never called, and the thread ends by itself or with the process.
  ~SessionLockWatch();
  SessionLockWatch(const SessionLockWatch&) = delete;
  SessionLockWatch& operator=(const SessionLockWatch&) = delete;

 private:
  // What the thread and the watch share; the thread keeps it for as long as it runs.
  struct Shared;
  static void Run(Shared& shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace riddled::platform::portal
