// Finding the session bus, and the address that keeps libdbus from starting one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/portal/SessionBus.h"
#include "tests/support/MuteSocket.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::platform::portal {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(SessionBus, PointsLibrariesAwayOnlyWhenThereIsNoBus) {
  TempDir withBus;
  const std::string socketPath = (withBus.Path() / "bus").string();
  const test::MuteSocket bus(socketPath);
  TempDir withoutBus;
  const struct {
    const char* name;
    std::optional<std::string> address;  // DBUS_SESSION_BUS_ADDRESS before
    std::string runtime;                 // XDG_RUNTIME_DIR
    std::optional<std::string> found;    // what SessionBusAddress gives after
    std::optional<std::string> after;    // DBUS_SESSION_BUS_ADDRESS after
  } cases[] = {
      {"an exported address", "unix:path=/run/user/1000/bus", withoutBus.Path().string(),
       "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"the runtime folder's socket", std::nullopt, withBus.Path().string(),
       "unix:path=" + socketPath, std::nullopt},
      {"no bus at all", std::nullopt, withoutBus.Path().string(), std::nullopt, "disabled:"},
      // libdbus reads an empty address as none, and would start a bus.
      {"an empty address", "", withoutBus.Path().string(), std::nullopt, "disabled:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv addressEnv("DBUS_SESSION_BUS_ADDRESS", c.address);
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtime);
    KeepLibrariesFromStartingASessionBus();
    EXPECT_EQ(SessionBusAddress(), c.found);
    const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.after);
  }
}

}  // namespace
}  // namespace riddled::platform::portal
