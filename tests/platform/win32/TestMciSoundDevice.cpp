// Loading sounds for the MCI device: a file that is no wave file, or whose header is damaged, is
// refused with its name and the reason; a file cut short, or in a directory whose name is not
// ASCII, is played all the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/win32/MciSoundDevice.h"

namespace riddled::platform::win32 {
namespace {

// A canonical 16-bit mono 44.1 kHz wave file with a few samples.
std::vector<std::uint8_t> SmallWave() {
  std::vector<std::uint8_t> bytes;
  auto put = [&](std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  // Byte by byte: GCC 12 takes a range insert here for an overflow.
  auto tag = [&](const char* name) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(name[i]));
    }
  };
  const std::uint32_t dataBytes = 8;
  tag("RIFF");
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(44100, 4);
  put(88200, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (std::uint32_t i = 0; i < dataBytes; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i * 30));
  }
  return bytes;
}

class MciSoundDeviceTest : public ::testing::Test {
 protected:
  MciSoundDeviceTest() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Cyrillic and a space, as a user's own folder may have.
    directory_ = std::filesystem::path(temp) /
                 (L"riddled \u0437\u0432\u0443\u043A " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(directory_);
  }
  ~MciSoundDeviceTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::filesystem::path Write(const wchar_t* name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path file = directory_ / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  std::filesystem::path directory_;
  // Written on the device's thread.
  std::mutex warned_;
  std::vector<std::string> warnings_;
  MciSoundDevice device_{[this](std::string_view line) {
    std::lock_guard lock(warned_);
    warnings_.emplace_back(line);
  }};
};

TEST_F(MciSoundDeviceTest, RefusesAFileThatIsMissingOrNoWaveFileOrDamaged) {
  std::vector<std::uint8_t> noChannels = SmallWave();
  noChannels[22] = 0;
  std::filesystem::create_directories(directory_ / L"folder.wav");
  struct Case {
    const char* name;
    std::filesystem::path file;
    const char* why;  // part of the reason given
  };
  const Case cases[] = {
      {"missing", directory_ / L"Boom.wav", ""},
      {"a directory", directory_ / L"folder.wav", "a directory, not a sound file"},
      {"empty", Write(L"empty.wav", {}), "an empty file"},
      {"not a wave file",
       Write(L"text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}),
       "not a wave file"},
      // A header the system's own device would divide by.
      {"no channels", Write(L"none.wav", noChannels), "it gives no channels"},
  };
  for (const Case& test : cases) {
    try {
      device_.Load(test.file);
      ADD_FAILURE() << test.name << " was loaded";
    } catch (const PlatformError& error) {
      // The message names the file as the user's system spells it.
      EXPECT_NE(error.What().find("riddled \xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA"), std::string::npos)
          << test.name << ": " << error.what();
      EXPECT_FALSE(error.Why().empty()) << test.name;
      EXPECT_NE(error.Why().find(test.why), std::string::npos) << test.name << ": " << error.what();
    }
  }
}

TEST_F(MciSoundDeviceTest, LoadsAGoodFileFromANonAsciiDirectoryOrSaysThereIsNoDevice) {
  std::vector<std::uint8_t> cut = SmallWave();
  cut.resize(cut.size() - 3);
  for (const std::filesystem::path& file :
       {Write(L"Boom.wav", SmallWave()), Write(L"cut.wav", cut)}) {
    try {
      // Each command released at once, as the window releases a shot's once its hole shows.
      const std::unique_ptr<Sound> sound = device_.Load(file);
      device_.Release();
      device_.Play(*sound);
      device_.Release();
      device_.Stop();
      device_.Release();
      // Played again after a stop, it is opened again rather than lost.
      device_.Play(*sound);
      device_.Release();
      // The device's thread carries them out meanwhile.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      device_.Stop();
    } catch (const PlatformError& error) {
      // Only a machine without a sound card may refuse it, and not because of the file.
      EXPECT_EQ(error.What(), "no sound device") << error.what();
    }
  }
  std::lock_guard lock(warned_);
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
}

}  // namespace
}  // namespace riddled::platform::win32
