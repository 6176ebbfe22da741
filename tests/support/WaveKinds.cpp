// Writing the tests' own kinds of wave file.
#include "tests/support/WaveKinds.h"

#include <sndfile.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace riddled::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Replaces a sound file with another kind under the same path, either by assembling the chunks
// byte by byte or by having libsndfile encode the samples again. The byte helpers append and read
// numbers in little-endian order whatever the machine's own order is. The RF64 route picks the
// format and sample chunks out of the old file and builds a new one around them. The MP3 route
// first lets libsndfile leave a bare MPEG stream at the path, then reads that back and wraps it.
// Both read the whole file into memory before writing over it.
void Put(Bytes& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void PutTag(Bytes& bytes, const char* tag) {
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(tag[i]));
  }
}

// The caller makes sure that four bytes are there. Each is widened before its shift, so a top byte
// of 0x80 or more does not land in a signed int's sign bit. Bytes 24 08 00 00 (hex) give 0x824, or
// 2084.
std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

void RewriteAsRf64(const std::filesystem::path& wav) {
  const Bytes bytes = ReadBytes(wav);
  Bytes format;
  Bytes samples;
  // Starts after the 12 bytes of RIFF tag, size and WAVE tag, and stops when no whole chunk header
  // is left.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = Little32(bytes, at + 4);
    const std::string tag(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const auto body = bytes.begin() + static_cast<std::ptrdiff_t>(at + 8);
    // Cut at the end of the file, since a chunk may claim more bytes than follow it.
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(
                                         std::min<std::size_t>(at + 8 + size, bytes.size()));
    if (tag == "fmt ") format.assign(body, end);
    if (tag == "data") samples.assign(body, end);
    // Chunks start at even offsets: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + size + size % 2;
  }
  Bytes file;
  PutTag(file, "RF64");
  Put(file, 0xFFFFFFFFu, 4);
  PutTag(file, "WAVE");
  PutTag(file, "ds64");
  Put(file, 28, 4);
  // Counts what follows this file's first 8 bytes: the WAVE tag, the ds64 chunk (8 + 28), then the
  // format and data chunks. A 16-byte format and 1000 bytes of samples give 1072.
  Put(file, 4 + 36 + 8 + format.size() + format.size() % 2 + 8 + samples.size(), 8);
  Put(file, samples.size(), 8);
  Put(file, 0, 8);  // the sample count, which only a fact chunk would need
  Put(file, 0, 4);  // no table
  PutTag(file, "fmt ");
  Put(file, format.size(), 4);
  file.insert(file.end(), format.begin(), format.end());
  if (format.size() % 2 == 1) file.push_back(0);
  PutTag(file, "data");
  Put(file, 0xFFFFFFFFu, 4);
  file.insert(file.end(), samples.begin(), samples.end());
  WriteBytes(wav, file);
}

void RewriteWithLibsndfile(const std::filesystem::path& wav, int format) {
  SF_INFO in{};
  SNDFILE* source = sf_open(wav.c_str(), SFM_READ, &in);
  if (!source) {
    throw std::runtime_error(wav.string() + ": " + sf_strerror(nullptr));
  }
  std::vector<float> samples(static_cast<std::size_t>(in.frames * in.channels));
  sf_readf_float(source, samples.data(), in.frames);
  sf_close(source);
  // Written beside the original and renamed over it at the end, so a target that cannot be opened
  // leaves the original as it was.
  const std::filesystem::path encoded = wav.string() + ".encoded";
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = in.channels;
  out.format = format;
  SNDFILE* target = sf_open(encoded.c_str(), SFM_WRITE, &out);
  if (!target) {
    throw std::runtime_error(encoded.string() + ": " + sf_strerror(nullptr));
  }
  sf_writef_float(target, samples.data(), in.frames);
  sf_close(target);
  std::filesystem::rename(encoded, wav);
}

void RewriteAsMp3InWave(const std::filesystem::path& wav) {
  RewriteWithLibsndfile(wav, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  const Bytes stream = ReadBytes(wav);
  Bytes format;
  Put(format, 0x55, 2);  // WAVE_FORMAT_MPEGLAYER3
  Put(format, 1, 2);     // mono
  Put(format, 44100, 4);
  Put(format, 16000, 4);  // bytes a second, as near as a variable rate says
  Put(format, 1, 2);      // block align
  Put(format, 0, 2);      // bits per sample
  // Counts the 12 bytes of fields after this one; the whole format chunk body is 18 + 12 = 30
  // bytes.
  Put(format, 12, 2);     // cbSize
  Put(format, 1, 2);      // MPEGLAYER3_ID_MPEG
  Put(format, 2, 4);      // MPEGLAYER3_FLAG_PADDING_OFF
  Put(format, 418, 2);    // block size
  Put(format, 1, 2);      // frames per block
  Put(format, 1393, 2);   // codec delay
  Bytes file;
  PutTag(file, "RIFF");
  Put(file, 4 + 8 + format.size() + 8 + stream.size() + stream.size() % 2, 4);
  PutTag(file, "WAVE");
  PutTag(file, "fmt ");
  Put(file, format.size(), 4);
  file.insert(file.end(), format.begin(), format.end());
  PutTag(file, "data");
  Put(file, stream.size(), 4);
  file.insert(file.end(), stream.begin(), stream.end());
  if (stream.size() % 2 == 1) file.push_back(0);
  WriteBytes(wav, file);
}

}  // namespace riddled::test
