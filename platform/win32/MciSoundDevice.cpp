// Playing sounds through mciSendStringW.
#include "platform/win32/MciSoundDevice.h"

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <span>

#include "platform/PlatformError.h"
#include "platform/formats/WaveHeader.h"
#include "platform/win32/Report.h"
#include "platform/win32/Utf16.h"

namespace riddled::platform::win32 {

namespace {

class MciSound : public Sound {
 public:
  explicit MciSound(std::wstring path) : file(std::move(path)) {}
  std::wstring file;
};

// Closes a file handle on every path.
struct FileCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};

// Reads the file's header, a few small reads wherever its chunks lie, and refuses what no wave
// device should be handed: not a wave file, or a header so damaged that a device could divide by
// its zeros, trust its channel count too far, or walk its chunks for ever. What encoding the
// samples are in is left to the device, which plays what the system's codecs play.
void CheckHeader(const std::filesystem::path& file, const std::string& name) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw PlatformError(name, LastErrorText("GetFileAttributesW"));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw PlatformError(name, "a directory, not a sound file");
  }
  std::unique_ptr<void, FileCloser> handle(CreateFileW(
      file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    handle.release();
    throw PlatformError(name, LastErrorText("CreateFileW"));
  }
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    throw PlatformError(name, "not a regular file");
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle.get(), &size)) {
    throw PlatformError(name, LastErrorText("GetFileSizeEx"));
  }
  auto readAt = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    // The reader asks for at most a window of the file at a time, far below a DWORD.
    if (!::ReadFile(handle.get(), into.data(), static_cast<DWORD>(into.size()), &read, &at)) {
      return 0;
    }
    return read;
  };
  try {
    CheckLayout(ReadWaveHeader(static_cast<std::uint64_t>(size.QuadPart), readAt));
  } catch (const WaveRefusal& refusal) {
    throw PlatformError(name, refusal.what());
  }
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

MciSoundDevice::MciSoundDevice(std::function<void(std::string_view)> warn)
    : warn_(std::move(warn)) {}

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
    // Where the device does find it by that name, its reason for not playing it is the one to
    // give.
    const std::wstring shortName = ShortPathOf(file);
    if (!shortName.empty() && shortName != file) {
      failure = open(shortName);
    }
  }
  if (failure) {
    return failure;
  }
  open_ = file;
  // A seek also stops what is playing, so the sound starts over from its first sample. A sound
  // longer than a minute plays its first minute; a shorter one plays to its own end, which the
  // device knows to the sample, where a time would be rounded.
  play_ = L"play mmc";
  wchar_t length[32] = L"";
  if (!Send(L"set mmc time format milliseconds") &&
      winmm_->sendString(L"status mmc length", length, 32, nullptr) == 0 &&
      std::wcstol(length, nullptr, 10) > kLongestMilliseconds) {
    play_ = L"play mmc from 0 to " + std::to_wstring(kLongestMilliseconds);
  }
  return std::nullopt;
}

void MciSoundDevice::Close() {
  if (open_) {
    Send(L"close mmc");
    open_.reset();
  }
}

std::unique_ptr<Sound> MciSoundDevice::Load(const std::filesystem::path& file) {
  const std::string name = Utf8FromWide(file.wstring());
  CheckHeader(file, name);
  if (!winmm_) {
    winmm_.emplace();
  }
  // MCI opens a wave file even with no device to play it on, and then stays silent.
  if (winmm_->waveOutDevices() == 0) {
    throw PlatformError("no sound device", "the system has no wave output device");
  }
  if (std::optional<std::string> failure = Open(file.wstring())) {
    throw PlatformError(name, *failure);
  }
  return std::make_unique<MciSound>(file.wstring());
}

void MciSoundDevice::Play(const Sound& sound) {
  const auto& file = static_cast<const MciSound&>(sound).file;
  if (open_ != file && Open(file)) {
    // It opened when it was loaded; if it no longer does, the shot goes on in silence.
    return;
  }
  std::optional<std::string> failure = Send(L"seek mmc to start");
  if (!failure) {
    failure = Send(play_);
  }
  // The device opened the file but cannot play it (its codecs may not take the format): said
  // once, in the system's words, and the shooting goes on in silence.
  if (failure && !warned_) {
    warned_ = true;
    warn_(Utf8FromWide(file) + ": " + *failure + "; carrying on without sound");
  }
}

void MciSoundDevice::Stop() { Close(); }

}  // namespace riddled::platform::win32
