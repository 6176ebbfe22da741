// Finding the user's session bus, and keeping libraries from starting one when there is none.
#pragma once

#include <optional>
#include <string>

namespace riddled::platform::portal {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, or the socket that systemd and
// dbus-user-session make in XDG_RUNTIME_DIR. Empty when there is none.
std::optional<std::string> SessionBusAddress();

// When there is no session bus, libdbus's answer is to start one ("autolaunch": dbus-launch
// and a daemon that outlives the program), and SDL asks it for the bus at start-up. This points
// the process's DBUS_SESSION_BUS_ADDRESS at an address that fails at once instead, so nothing
// is started; SessionBusAddress still reports no bus. Call before any thread is started.
void KeepLibrariesFromStartingASessionBus();

}  // namespace riddled::platform::portal
