// Playing sounds through mciSendStringW.
#include "platform/win32/MciSoundDevice.h"

#include <windows.h>

#include <vector>

#include "platform/PlatformError.h"
#include "platform/WaveFile.h"
#include "platform/win32/Report.h"
#include "platform/win32/Utf16.h"

namespace riddled::platform::win32 {

namespace {

// Far more than any bang; a larger file is not worth reading.
constexpr DWORD kLargestFile = 16 * 1024 * 1024;

class MciSound : public Sound {
 public:
  explicit MciSound(std::wstring path) : file(std::move(path)) {}
  std::wstring file;
};

// Closes a file handle on every path.
struct FileCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file) {
  const std::string name = Utf8FromWide(file.wstring());
  std::unique_ptr<void, FileCloser> handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                       nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    handle.release();
    throw PlatformError(name, LastErrorText("CreateFileW"));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle.get(), &size)) {
    throw PlatformError(name, LastErrorText("GetFileSizeEx"));
  }
  if (size.QuadPart > kLargestFile) {
    throw PlatformError(name, "too large for a sound");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  if (!::ReadFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size()) {
    throw PlatformError(name, "cannot be read");
  }
  return bytes;
}

// The file's 8.3 name, or empty where the volume keeps none.
std::wstring ShortPathOf(const std::wstring& file) {
  const DWORD length = GetShortPathNameW(file.c_str(), nullptr, 0);
  if (length == 0) {
    return {};
  }
  std::wstring shortName(length, L'\0');
  const DWORD written = GetShortPathNameW(file.c_str(), shortName.data(), length);
  if (written == 0 || written >= length) {
    return {};
  }
  shortName.resize(written);
  return shortName;
}

}  // namespace

MciSoundDevice::~MciSoundDevice() { Close(); }

std::optional<std::string> MciSoundDevice::Send(const std::wstring& command) {
  const unsigned long error = winmm_->sendString(command.c_str(), nullptr, 0, nullptr);
  if (error == 0) {
    return std::nullopt;
  }
  wchar_t text[256] = L"";
  if (!winmm_->getErrorString(error, text, 256) || text[0] == L'\0') {
    return "MCI error " + std::to_string(error);
  }
  return Utf8FromWide(text);
}

std::optional<std::string> MciSoundDevice::Open(const std::wstring& file) {
  Close();
  // The path is quoted: a program directory may hold spaces. Windows file names hold no quote.
  auto open = [this](const std::wstring& name) {
    return Send(L"open \"" + name + L"\" type waveaudio alias mmc");
  };
  std::optional<std::string> failure = open(file);
  if (failure) {
    // The wave device may open files by their name in the ANSI code page (Wine's does), which
    // cannot spell every directory a user has; the short name of the same file is plain ASCII.
    const std::wstring shortName = ShortPathOf(file);
    if (!shortName.empty() && shortName != file && !open(shortName)) {
      failure.reset();
    }
  }
  if (failure) {
    return failure;
  }
  open_ = file;
  return std::nullopt;
}

void MciSoundDevice::Close() {
  if (open_) {
    Send(L"close mmc");
    open_.reset();
  }
}

std::unique_ptr<Sound> MciSoundDevice::Load(const std::filesystem::path& file) {
  // Checked here, strictly, because MCI would take a damaged file and play noise or nothing.
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file);
  try {
    ParseWave(bytes);
  } catch (const WaveError& error) {
    throw PlatformError(Utf8FromWide(file.wstring()), error.what());
  }
  if (!winmm_) {
    winmm_.emplace();
  }
  // MCI opens a wave file even with no device to play it on, and then stays silent.
  if (winmm_->waveOutDevices() == 0) {
    throw PlatformError("no sound device", "the system has no wave output device");
  }
  if (std::optional<std::string> failure = Open(file.wstring())) {
    throw PlatformError(Utf8FromWide(file.wstring()), *failure);
  }
  return std::make_unique<MciSound>(file.wstring());
}

void MciSoundDevice::Play(const Sound& sound) {
  const auto& file = static_cast<const MciSound&>(sound).file;
  if (open_ != file && Open(file)) {
    // It opened when it was loaded; if it no longer does, the shot goes on in silence.
    return;
  }
  // A seek also stops what is playing, so the sound starts over from its first sample.
  Send(L"seek mmc to start");
  Send(L"play mmc");
}

void MciSoundDevice::Stop() { Close(); }

}  // namespace riddled::platform::win32
