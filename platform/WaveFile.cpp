// Reading a RIFF/WAVE file of PCM samples, strictly.
#include "platform/WaveFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace riddled::platform {

namespace {

// Puts the bytes together one at a time, so neither the host's byte order nor the alignment of
// `at` matters. Nothing is checked here: the caller makes sure that four bytes exist from `at`.
std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Compares exactly four bytes, so a tag must have four characters, as "fmt " does with its space.
bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4) == tag;
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;

// Both fields must match: 24-bit PCM or 64-bit float throws.
SampleFormat FormatOf(std::uint16_t tag, std::uint16_t bits) {
  if (tag == kFormatPcm && bits == 8) return SampleFormat::U8;
  if (tag == kFormatPcm && bits == 16) return SampleFormat::S16;
  if (tag == kFormatPcm && bits == 32) return SampleFormat::S32;
  if (tag == kFormatFloat && bits == 32) return SampleFormat::F32;
  throw WaveError("unsupported sample format (format tag " + std::to_string(tag) + ", " +
                  std::to_string(bits) + " bits)");
}

}  // namespace

WaveData ParseWave(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || !HasTag(bytes, 0, "RIFF") || !HasTag(bytes, 8, "WAVE")) {
    throw WaveError(bytes.empty() ? "empty file" : "not a RIFF/WAVE file");
  }
  std::optional<WaveData> format;
  std::size_t frameSize = 0;
  std::size_t at = 12;
  // A whole chunk header must fit, which keeps `left` from wrapping below zero; up to seven stray
  // bytes at the end are ignored.
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = Read32(bytes, at + 4);
    const std::size_t body = at + 8;
    const std::size_t left = bytes.size() - body;
    if (HasTag(bytes, at, "fmt ")) {
      // The fields read below end at byte 16 of the body.
      if (size < 16 || size > left) {
        throw WaveError("damaged fmt chunk");
      }
      WaveData data;
      const std::uint16_t tag = Read16(bytes, body);
      data.channels = Read16(bytes, body + 2);
      // A rate above the range of int turns negative here and fails the lower limit below.
      data.sampleRate = static_cast<int>(Read32(bytes, body + 4));
      const std::uint16_t bits = Read16(bytes, body + 14);
      data.format = FormatOf(tag, bits);
      if (data.channels < 1 || data.channels > 8 || data.sampleRate < 1000 ||
          data.sampleRate > 384000) {
        throw WaveError("unsupported layout (" + std::to_string(data.channels) + " channels at " +
                        std::to_string(data.sampleRate) + " Hz)");
      }
      // 16-bit stereo gives 2 * 2 = 4 bytes. It is at least 1 after the checks above, so the
      // remainder taken for the data chunk never divides by zero.
      frameSize = static_cast<std::size_t>(data.channels) * (bits / 8);
      // A later fmt chunk ahead of the data replaces this one.
      format = data;
    } else if (HasTag(bytes, at, "data")) {
      if (!format) {
        throw WaveError("data chunk before the fmt chunk");
      }
      if (size > left) {
        throw WaveError("data chunk declares " + std::to_string(size) +
                        " bytes but the file holds " + std::to_string(left));
      }
      if (size == 0 || size % frameSize != 0) {
        throw WaveError(size == 0 ? "no samples" : "data chunk ends inside a sample frame");
      }
      // A view, not a copy: the caller's bytes must outlive the result.
      format->samples = bytes.subspan(body, size);
      return *format;
    }
    // With `size` within `left`, the next position is at most one past the end, and the loop
    // stops.
    if (size > left) {
      throw WaveError("damaged chunk");
    }
    // Chunks are padded to an even length.
    at = body + size + (size & 1);
  }
  throw WaveError(format ? "no data chunk" : "no fmt chunk");
}

}  // namespace riddled::platform
