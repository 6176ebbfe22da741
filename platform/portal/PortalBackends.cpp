// Reading the portal's back end descriptions: small INI files with a [portal] group.
#include "platform/portal/PortalBackends.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace riddled::platform::portal {

namespace {

// Finds which installed back ends offer one interface on the current desktop. InstalledBackends
// goes through the .portal files of a folder, Read turns each into a Description, and a back end
// is listed when it offers the interface, is meant for one of the desktops and has a bus name.
// Split cuts both the desktop list and the files' semicolon lists, dropping empty parts, so "a;b;"
// gives two. Desktop names are compared in lower case, interface names exactly.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    if (const std::string_view part = text.substr(0, end); !part.empty()) {
      parts.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct Description {
  std::string name;
  std::vector<std::string> interfaces;
  std::vector<std::string> useIn;
};

Description Read(const std::filesystem::path& file) {
  Description description;
  // A file that cannot be opened yields no lines, and so a Description without a name, which
  // InstalledBackends leaves out.
  std::ifstream in(file);
  bool inPortal = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      // Another group header turns this off again, so the same keys in other groups are ignored.
      inPortal = line == "[portal]";
    } else if (inPortal && line.starts_with("DBusName=")) {
      description.name = line.substr(9);
    } else if (inPortal && line.starts_with("Interfaces=")) {
      description.interfaces = Split(std::string_view(line).substr(11), ';');
    } else if (inPortal && line.starts_with("UseIn=")) {
      description.useIn = Split(std::string_view(line).substr(6), ';');
    }
  }
  return description;
}

}  // namespace

std::filesystem::path BackendFolder() {
  // A variable set to nothing counts as unset.
  if (const char* folder = std::getenv("XDG_DESKTOP_PORTAL_DIR"); folder && *folder) {
    return folder;
  }
  return "/usr/share/xdg-desktop-portal/portals";
}

std::vector<std::string> InstalledBackends(const std::filesystem::path& folder,
                                           std::string_view currentDesktop,
                                           std::string_view interface) {
  std::vector<std::string> desktops;
  for (const std::string& name : Split(currentDesktop, ':')) desktops.push_back(Lower(name));
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code, a folder that cannot be opened gives an empty range instead of an
  // exception, so the result is an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".portal") continue;
    const Description description = Read(entry.path());
    const bool offers = std::find(description.interfaces.begin(), description.interfaces.end(),
                                  interface) != description.interfaces.end();
    const bool meant = std::any_of(
        description.useIn.begin(), description.useIn.end(), [&](const std::string& use) {
          return std::find(desktops.begin(), desktops.end(), Lower(use)) != desktops.end();
        });
    if (offers && meant && !description.name.empty()) names.push_back(description.name);
  }
  // Directory order is unspecified; sorting keeps the result the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace riddled::platform::portal
