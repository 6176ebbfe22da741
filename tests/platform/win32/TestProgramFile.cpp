// The resources linked into riddled.exe: its icon is the hole at each size Explorer shows, its
// version is the project's (1.00, as Windows shows it) with the licence's copyright, and its
// manifest asks for real pixels on every monitor and names every Windows it runs on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/formats/EnlargeIcon.h"
#include "resources/Pictures.h"

namespace {

// riddled.exe is built beside the test program.
std::filesystem::path ProgramFile() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / L"riddled.exe";
}

class ProgramFileTest : public ::testing::Test {
 protected:
  ProgramFileTest()
      : module_(LoadLibraryExW(ProgramFile().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ProgramFileTest() override {
    if (module_) {
      FreeLibrary(module_);
    }
  }

  std::span<const std::uint8_t> Resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) {
      return {};
    }
    const auto* bytes =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, found)));
    return {bytes, SizeofResource(module_, found)};
  }

  HMODULE module_;
};

// The icon group's layout (GRPICONDIR and its entries), packed as stored.
#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

// At 16, 32, 48 and 256 pixels, each the two-colour hole with every pixel a copy of one of the
// 32×32 picture's; at 32 the picture itself.
TEST_F(ProgramFileTest, ItsIconIsTheHoleAtEverySizeExplorerShows) {
  ASSERT_NE(module_, nullptr) << ProgramFile().string();
  const std::span<const std::uint8_t> group = Resource(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(IconGroup));
  const auto& directory = *reinterpret_cast<const IconGroup*>(group.data());
  const int sizes[] = {16, 32, 48, 256};
  ASSERT_EQ(directory.count, std::size(sizes));
  ASSERT_GE(group.size(), 6 + sizeof(IconGroupEntry) * directory.count);
  for (std::size_t index = 0; index < std::size(sizes); ++index) {
    const IconGroupEntry& entry = directory.entries[index];
    const int size = sizes[index];
    // A size byte of 0 stands for 256.
    EXPECT_EQ(entry.width == 0 ? 256 : entry.width, size);
    EXPECT_EQ(entry.height == 0 ? 256 : entry.height, size);
    EXPECT_EQ(entry.bitCount, 1) << size;
    const std::span<const std::uint8_t> image = Resource(MAKEINTRESOURCEW(entry.id), RT_ICON);
    const std::vector<std::uint8_t> enlarged =
        riddled::platform::formats::EnlargeIcon(riddled::resources::HolePicture(), size, size);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), enlarged.begin() + 22, enlarged.end()))
        << size;
  }
  const std::span<const std::uint8_t> image =
      Resource(MAKEINTRESOURCEW(directory.entries[1].id), RT_ICON);
  const std::span<const std::uint8_t> hole = riddled::resources::HolePicture().subspan(22);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), hole.begin(), hole.end()));
}

TEST_F(ProgramFileTest, ItsVersionIsTheProjects) {
  const std::wstring file = ProgramFile().wstring();
  DWORD ignored = 0;
  std::vector<std::uint8_t> info(GetFileVersionInfoSizeW(file.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  const DWORD high = (DWORD{RIDDLED_VERSION_MAJOR} << 16) | RIDDLED_VERSION_MINOR;
  const DWORD low = DWORD{RIDDLED_VERSION_PATCH} << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  // Shown as Windows shows a version: the major number, then two digits of the minor one.
  wchar_t shown[16];
  std::swprintf(shown, std::size(shown), L"%d.%02d", RIDDLED_VERSION_MAJOR, RIDDLED_VERSION_MINOR);
  auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    return VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &size)
               ? std::wstring(text)
               : std::wstring(L"(none)");
  };
  EXPECT_EQ(value(L"FileVersion"), shown);
  EXPECT_EQ(value(L"ProductVersion"), shown);
  // The licence's own line.
  EXPECT_EQ(value(L"LegalCopyright"), L"" RIDDLED_COPYRIGHT);
}

TEST_F(ProgramFileTest, ItsManifestDeclaresPerMonitorDpiAwareness) {
  const std::span<const std::uint8_t> manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  const std::string text(manifest.begin(), manifest.end());
  EXPECT_NE(text.find("<dpiAwareness"), std::string::npos);
  EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
  // Windows before 10 1607 read only the older element.
  EXPECT_NE(text.find(">true/pm</dpiAware>"), std::string::npos);
  // Windows 7, 8, 8.1, and 10 and 11.
  for (const char* id :
       {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(text.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos) << id;
  }
}

}  // namespace
