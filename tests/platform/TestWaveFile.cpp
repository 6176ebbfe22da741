// Reading wave files: what plays, and every way a file can be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WaveFile.h"

namespace riddled::platform {
namespace {

// Wave files are little-endian: the lowest byte goes first whatever the host's own order, so 16
// becomes 10 00 00 00 in hex.
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}
void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Takes exactly four characters and no terminator, so a shorter tag needs its trailing space, as
// "fmt " has.
void PutTag(std::vector<std::uint8_t>& bytes, const char* tag) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The defaults make a playable file of four 16-bit mono frames. Tests override fields by
// designated initializers, which must keep the order of declaration here.
struct WaveLayout {
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;
  // What the data chunk's size field says, apart from the bytes that follow it, so that a test can
  // make the two disagree.
  std::uint32_t declaredData = 8;
  std::uint32_t actualData = 8;
  bool extraChunk = false;
};

std::vector<std::uint8_t> MakeWave(const WaveLayout& layout) {
  std::vector<std::uint8_t> bytes;
  PutTag(bytes, "RIFF");
  Put32(bytes, 0);  // readers do not depend on the RIFF size
  PutTag(bytes, "WAVE");
  if (layout.extraChunk) {
    PutTag(bytes, "LIST");
    // The size field leaves out the pad byte: a reader that skips 3 bytes instead of 4 lands on
    // the zero and misses the "fmt " tag.
    Put32(bytes, 3);
    bytes.insert(bytes.end(), {'a', 'b', 'c', 0});  // odd size, padded
  }
  PutTag(bytes, "fmt ");
  Put32(bytes, 16);
  Put16(bytes, layout.formatTag);
  Put16(bytes, layout.channels);
  Put32(bytes, layout.rate);
  // Bytes a second, then bytes a frame: 88200 and 2 for the defaults.
  Put32(bytes, layout.rate * layout.channels * layout.bits / 8);
  Put16(bytes, static_cast<std::uint16_t>(layout.channels * layout.bits / 8));
  Put16(bytes, layout.bits);
  PutTag(bytes, "data");
  Put32(bytes, layout.declaredData);
  // Each byte holds its own index, so a start or an end that is off shows in the values read.
  for (std::uint32_t i = 0; i < layout.actualData; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

TEST(WaveFile, ReadsPcmSamplesPastOtherChunks) {
  const std::vector<std::uint8_t> bytes = MakeWave({.extraChunk = true});
  const WaveData wave = ParseWave(bytes);
  EXPECT_EQ(wave.format, SampleFormat::S16);
  EXPECT_EQ(wave.channels, 1);
  EXPECT_EQ(wave.sampleRate, 44100);
  // Stops the test here on a wrong size, before the indexing below could run past the end.
  ASSERT_EQ(wave.samples.size(), 8u);
  EXPECT_EQ(wave.samples[0], 0);
  EXPECT_EQ(wave.samples[7], 7);
}

TEST(WaveFile, ReadsEverySampleFormatItPlays) {
  struct Case {
    std::uint16_t tag;
    std::uint16_t bits;
    SampleFormat format;
  };
  // The last two cases share a width of 32 bits, so the tag alone tells integers from floats.
  for (const Case& c : {Case{1, 8, SampleFormat::U8}, Case{1, 16, SampleFormat::S16},
                        Case{1, 32, SampleFormat::S32}, Case{3, 32, SampleFormat::F32}}) {
    EXPECT_EQ(ParseWave(MakeWave({.formatTag = c.tag, .bits = c.bits})).format, c.format);
  }
}

TEST(WaveFile, RefusesWhatCannotBePlayedWithAReason) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  std::vector<std::uint8_t> notWave = MakeWave({});
  // Byte 8 is the W of "WAVE", after the RIFF tag and its size.
  notWave[8] = 'X';
  std::vector<std::uint8_t> truncatedHeader = MakeWave({});
  // 12 bytes of RIFF header and 8 of chunk header leave 10 of the format's 16.
  truncatedHeader.resize(30);
  const Case cases[] = {
      {"empty", {}, "empty file"},
      {"text",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
       "not a RIFF/WAVE file"},
      {"not WAVE", notWave, "not a RIFF/WAVE file"},
      {"cut inside fmt", truncatedHeader, "damaged fmt chunk"},
      {"compressed", MakeWave({.formatTag = 2}),
       "unsupported sample format (format tag 2, 16 bits)"},
      {"24-bit", MakeWave({.bits = 24}), "unsupported sample format (format tag 1, 24 bits)"},
      {"no channels", MakeWave({.channels = 0}), "unsupported layout (0 channels at 44100 Hz)"},
      {"absurd rate", MakeWave({.rate = 5}), "unsupported layout (1 channels at 5 Hz)"},
      {"declares more than it holds", MakeWave({.declaredData = 800}),
       "data chunk declares 800 bytes but the file holds 8"},
      {"half a frame", MakeWave({.declaredData = 7, .actualData = 7}),
       "data chunk ends inside a sample frame"},
      {"no samples", MakeWave({.declaredData = 0, .actualData = 0}), "no samples"},
  };
  for (const Case& c : cases) {
    try {
      ParseWave(c.bytes);
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const WaveError& error) {
      EXPECT_EQ(std::string(error.what()), c.reason) << c.name;
    }
  }
}

TEST(WaveFile, RefusesAChunkThatRunsPastTheEnd) {
  std::vector<std::uint8_t> bytes;
  PutTag(bytes, "RIFF");
  Put32(bytes, 0);
  PutTag(bytes, "WAVE");
  PutTag(bytes, "junk");
  // The body would begin at byte 20, the file's end. Added to 20 in 32 bits, this size wraps round
  // to 4, which would pass for an offset inside the file.
  Put32(bytes, 0xFFFFFFF0u);
  EXPECT_THROW(ParseWave(bytes), WaveError);
}

}  // namespace
}  // namespace riddled::platform
