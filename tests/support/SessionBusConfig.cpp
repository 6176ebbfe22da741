// The configuration of a private session dbus-daemon.
#include "tests/support/SessionBusConfig.h"

#include <fstream>

namespace riddled::test {

// Streams the XML around the socket's path, which goes in unescaped and so must hold no XML markup
// characters; the temporary stream closes with the statement, so a daemon can read the file on
// return.
void WriteSessionBusConfig(const std::filesystem::path& file, const std::filesystem::path& socket) {
  std::ofstream(file)
      << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)"
      << socket.string() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace riddled::test
