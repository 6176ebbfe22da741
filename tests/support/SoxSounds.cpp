// Making wave files with sox, changing them where sox does not write what a test needs, and
// comparing sounds.
#include "tests/support/SoxSounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/WaveKinds.h"

namespace riddled::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds sox command lines for a table of wave kinds, rewrites some of the files byte by byte, and
// measures how alike two sounds are. MakeWave drives the first part: it runs sox on the tones,
// keeps a copy if asked, then applies the kind's change in place. The changes work on the RIFF
// layout, where a chunk is a four-byte tag, a little-endian size and a body padded to an even
// length. The little-endian helpers serve those sizes, and reading past the end throws.
std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
                                    bytes.at(at + 3) << 24);
}

// Overwrites four bytes that must already exist; the vector is not grown here.
void PutLittle32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The size field leaves out the pad byte: a 13-byte body is stored with size 13 but takes 8 + 13 +
// 1 = 22 bytes. The tag must have at least four characters.
void AppendChunk(Bytes& file, const char* tag, std::span<const std::uint8_t> body) {
  file.insert(file.end(), tag, tag + 4);
  file.resize(file.size() + 4);
  PutLittle32(file, file.size() - 4, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) {
    file.push_back(0);
  }
}

}  // namespace

void RunSox(const std::vector<std::string>& arguments) {
  ChildOptions options;
  options.argv = {"sox", "-V1"};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.environment = {"PATH=/usr/bin:/bin"};
  ChildProcess sox(options);
  if (sox.WaitForExit(std::chrono::seconds(60)) != 0) {
    // The message names the last argument, so the list must not be empty.
    throw std::runtime_error("sox failed: " + arguments.back());
  }
}

std::vector<std::string> Tones(const std::string& seconds) {
  // The 25 after each tone's frequency and offset is its phase in percent of a cycle: a quarter
  // cycle on, a sine starts at its peak instead of at zero. The second sine is mixed into the
  // first.
  return {"synth", seconds, "sine", "440", "0",   "25",  "sine",
          "mix",   "1500",  "0",    "25",  "vol", "0.45"};
}

const std::vector<WaveKind>& WaveKinds() {
  // Each row gives name, format, seconds, change and soxReads in that order; what a row leaves out
  // takes the default in WaveKind, so most sounds last 0.3 seconds.
  static const std::vector<WaveKind> kinds = {
      {"Pcm16AtTheDeviceRate", {"-r", "44100", "-c", "1", "-b", "16"}},
      {"Pcm16StereoAtTheDeviceRate", {"-r", "44100", "-c", "2", "-b", "16"}},
      {"Pcm8", {"-r", "44100", "-c", "1", "-b", "8"}},
      {"Pcm24Extensible", {"-r", "44100", "-c", "2", "-b", "24"}},
      {"Pcm24Plain", {"-r", "44100", "-c", "1", "-b", "24", "-t", "wavpcm"}},
      {"Pcm32Extensible", {"-r", "44100", "-c", "2", "-b", "32"}},
      {"Float32", {"-r", "44100", "-c", "1", "-e", "floating-point", "-b", "32"}},
      {"ChunksOfOddSizesAroundTheSamples",
       {"-r", "44100", "-c", "1", "-b", "16"},
       "0.3",
       AddOddChunks},
      {"CutShortInsideAFrame", {"-r", "44100", "-c", "1", "-b", "16"}, "0.3", CutShort},
      {"MuLaw", {"-r", "8000", "-c", "1", "-e", "mu-law"}},
      {"ALaw", {"-r", "8000", "-c", "1", "-e", "a-law"}},
      {"ImaAdpcm", {"-r", "22050", "-c", "1", "-e", "ima-adpcm"}},
      {"MsAdpcm", {"-r", "22050", "-c", "2", "-e", "ms-adpcm"}},
      {"Gsm610", {"-r", "8000", "-c", "1", "-e", "gsm-full-rate"}},
      {"Float64", {"-r", "44100", "-c", "2", "-e", "floating-point", "-b", "64"}},
      {"Mp3InAWave", {"-r", "44100", "-c", "1", "-b", "16"}, "0.3", RewriteAsMp3InWave, false},
      {"Pcm16At11025", {"-r", "11025", "-c", "1", "-b", "16"}},
      {"Pcm16At48000", {"-r", "48000", "-c", "2", "-b", "16"}},
      {"Pcm16At96000", {"-r", "96000", "-c", "1", "-b", "16"}},
      {"A50MillisecondClick", {"-r", "11025", "-c", "1", "-b", "16"}, "0.05"},
      {"LongerThanAMinutePlaysItsFirst", {"-r", "8000", "-c", "1", "-b", "8"}, "61"},
  };
  return kinds;
}

void MakeWave(const WaveKind& kind, const std::filesystem::path& wav,
              const std::filesystem::path& made) {
  // Order matters to sox: -n stands for the input, the format options apply to the file named
  // after them, and the effects come last.
  std::vector<std::string> make = {"-n"};
  make.insert(make.end(), kind.format.begin(), kind.format.end());
  make.push_back(wav.string());
  const std::vector<std::string> tones = Tones(kind.seconds);
  make.insert(make.end(), tones.begin(), tones.end());
  RunSox(make);
  if (!made.empty()) {
    // Must come before the change, which overwrites wav itself.
    std::filesystem::copy_file(wav, made, std::filesystem::copy_options::overwrite_existing);
  }
  if (kind.change) {
    kind.change(wav);
  }
}

void AddOddChunks(const std::filesystem::path& wav) {
  const Bytes made = ReadBytes(wav);
  // The first 12 bytes are the RIFF tag, the file's size and the WAVE tag; the chunks start after
  // them.
  Bytes file(made.begin(), made.begin() + 12);
  const Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'};
  AppendChunk(file, "LIST", list);
  for (std::size_t at = 12; at + 8 <= made.size();) {
    // A size field that claims more than the file holds is cut to the bytes that are left.
    const std::size_t size = std::min<std::size_t>(Little32(made, at + 4), made.size() - at - 8);
    AppendChunk(file, reinterpret_cast<const char*>(&made[at]),
                std::span(made).subspan(at + 8, size));
    if (std::memcmp(&made[at], "fmt ", 4) == 0) {
      AppendChunk(file, "junk", Bytes(7, 0xEE));
    }
    // Steps over the pad byte too, which size doesn't count; AppendChunk writes a new one.
    at += 8 + size + size % 2;
  }
  AppendChunk(file, "id3 ", Bytes(11, 0xDD));
  // Done last, when the length is final; the RIFF size leaves out its own tag and size field, 8
  // bytes.
  PutLittle32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
  WriteBytes(wav, file);
}

void CutShort(const std::filesystem::path& wav) {
  Bytes bytes = ReadBytes(wav);
  // An odd number, so 16-bit mono loses 1000 samples and half of another. The sizes in the headers
  // stay as they were and now promise more than is there.
  bytes.resize(bytes.size() - 2001);
  WriteBytes(wav, bytes);
}

std::vector<std::int16_t> Samples16(std::span<const std::uint8_t> bytes) {
  // An odd last byte is dropped.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first, and the cast restores the sign: FF FF is 65535, which becomes -1.
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
}

std::vector<std::int16_t> LeftChannel(std::span<const StereoFrame> frames) {
  std::vector<std::int16_t> left(frames.size());
  std::transform(frames.begin(), frames.end(), left.begin(),
                 [](const StereoFrame& frame) { return frame.left; });
  return left;
}

double Likeness(std::span<const std::int16_t> a, std::span<const std::int16_t> b) {
  double ab = 0;
  double aa = 0;
  double bb = 0;
  // Compares sample by sample from the start over the shorter length, so a shift in time lowers
  // the result and a longer tail has no effect.
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  // The sum of products over the root of both energies cancels loudness: a sound against itself at
  // half volume still gives about 1, and against its inverse -1. The floor of 1.0 makes silence
  // give 0 instead of dividing by zero.
  return ab / std::sqrt(std::max(aa * bb, 1.0));
}

}  // namespace riddled::test
