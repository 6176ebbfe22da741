// Playing sounds through mciSendStringW.
#include "platform/win32/MciSoundDevice.h"

#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <system_error>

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

MciSoundDevice::~MciSoundDevice() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    commands_.clear();
    held_.clear();
    ending_ = true;
  }
  waiting_.notify_one();
  thread_.join();
}

void MciSoundDevice::Queue(Command command) {
  {
    std::lock_guard lock(mutex_);
    // A close cuts off whatever the commands still waiting would have started: they are dropped,
    // so that a device that fell behind a quick series of shots starts the last bang at once.
    if (command.order == Order::kClose) {
      commands_.clear();
      held_.clear();
    }
    held_.push_back(std::move(command));
  }
}

void MciSoundDevice::Release() {
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) {
      return;
    }
    std::move(held_.begin(), held_.end(), std::back_inserter(commands_));
    held_.clear();
  }
  waiting_.notify_one();
}

void MciSoundDevice::Run() {
  for (;;) {
    Command command;
    {
      std::unique_lock lock(mutex_);
      waiting_.wait(lock, [this] { return ending_ || !commands_.empty(); });
      if (ending_) {
        break;
      }
      command = std::move(commands_.front());
      commands_.pop_front();
    }
    Carry(command);
  }
  Close();
}

void MciSoundDevice::Carry(const Command& command) {
  switch (command.order) {
    case Order::kOpen:
      if (std::optional<std::string> failure = Open(command.file)) {
        // The device cannot play the file (its codecs may not take the format): said in the
        // system's words, and the shooting goes on in silence.
        warn_(Utf8FromWide(command.file) + ": " + *failure + "; carrying on without sound");
      }
      return;
    case Order::kPlay: {
      if (open_ != command.file && Open(command.file)) {
        // It opened when it was loaded; if it no longer does, the shot goes on in silence.
        return;
      }
      std::optional<std::string> failure = Send(L"seek mmc to start");
      if (!failure) {
        failure = Send(play_);
      }
      if (failure) {
        warn_(Utf8FromWide(command.file) + ": " + *failure + "; carrying on without sound");
      }
      return;
    }
    case Order::kClose:
      Close();
      return;
  }
}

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
  // Every shot loads the file again: its header is read again only when the file changed.
  WIN32_FILE_ATTRIBUTE_DATA seen{};
  std::optional<FileStamp> stamp;
  if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &seen)) {
    stamp = FileStamp{file.wstring(), seen.nFileSizeHigh, seen.nFileSizeLow,
                      seen.ftLastWriteTime.dwHighDateTime, seen.ftLastWriteTime.dwLowDateTime};
  }
  if (!stamp || stamp != checked_) {
    checked_.reset();
    CheckHeader(file, name);
    checked_ = stamp;
  }
  if (!winmm_) {
    winmm_.emplace();
  }
  // MCI opens a wave file even with no device to play it on, and then stays silent. A device
  // once found is not looked for again at every shot.
  if (!deviceFound_) {
    if (winmm_->waveOutDevices() == 0) {
      throw PlatformError("no sound device", "the system has no wave output device");
    }
    deviceFound_ = true;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
      throw PlatformError("no sound device",
                          std::string("failed to start its thread: ") + error.what());
    }
  }
  Queue({Order::kOpen, file.wstring()});
  return std::make_unique<MciSound>(file.wstring());
}

void MciSoundDevice::Play(const Sound& sound) {
  Queue({Order::kPlay, static_cast<const MciSound&>(sound).file});
}

void MciSoundDevice::Stop() { Queue({Order::kClose, {}}); }

}  // namespace riddled::platform::win32
