// Reading a wave file's header: where the format and the samples lie whatever the chunks around
// them, sizes that lie, and the reasons a user is given for a file that cannot be played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/formats/WaveHeader.h"

namespace riddled::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Chunk {
  std::string tag;
  Bytes body;
  // What the chunk's size field says, when it is not the body's size.
  std::optional<std::uint32_t> declared{};
};

// A RIFF/WAVE file of these chunks, each padded to an even length.
Bytes Riff(const std::vector<Chunk>& chunks, std::uint32_t riffSize = 0) {
  Bytes bytes = {'R', 'I', 'F', 'F'};
  Put(bytes, riffSize, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
  for (const Chunk& chunk : chunks) {
    bytes.insert(bytes.end(), chunk.tag.begin(), chunk.tag.end());
    Put(bytes, chunk.declared.value_or(static_cast<std::uint32_t>(chunk.body.size())), 4);
    bytes.insert(bytes.end(), chunk.body.begin(), chunk.body.end());
    if (chunk.body.size() % 2 == 1) bytes.push_back(0);
  }
  return bytes;
}

struct Format {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 44100;
  std::uint16_t blockAlign = 2;
  std::uint16_t bits = 16;
  Bytes extra{};  // cbSize and what follows
};

Chunk Fmt(const Format& format) {
  Bytes body;
  Put(body, format.tag, 2);
  Put(body, format.channels, 2);
  Put(body, format.rate, 4);
  Put(body, format.rate * format.blockAlign, 4);
  Put(body, format.blockAlign, 2);
  Put(body, format.bits, 2);
  body.insert(body.end(), format.extra.begin(), format.extra.end());
  return {"fmt ", body};
}

// WAVE_FORMAT_EXTENSIBLE's extra fields: cbSize 22, valid bits, channel mask, and the GUID of
// `tag` (or the given GUID's last fourteen bytes altered, for one of unknown kind).
Format Extensible(std::uint16_t tag, std::uint16_t bits, std::uint16_t blockAlign,
                  bool knownGuid = true) {
  Format format{.tag = 0xFFFE, .blockAlign = blockAlign, .bits = bits};
  Put(format.extra, 22, 2);
  Put(format.extra, bits, 2);
  Put(format.extra, 0x4, 4);
  Put(format.extra, tag, 2);
  format.extra.insert(format.extra.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00,
                                           0xAA, 0x00, 0x38, 0x9B, 0x71});
  if (!knownGuid) format.extra.back() ^= 0xFF;
  return format;
}

Chunk Data(std::size_t size) { return {"data", Bytes(size, 0x11)}; }

WaveHeader Read(const Bytes& file) {
  return ReadWaveHeader(file.size(), [&](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (offset >= file.size()) return std::size_t{0};
    const std::size_t count = std::min<std::size_t>(into.size(), file.size() - offset);
    std::memcpy(into.data(), file.data() + offset, count);
    return count;
  });
}

// Where the first sample lies in a file laid out as the chunks are: after the RIFF header and
// every chunk before the data chunk, each padded.
std::uint64_t DataOffsetIn(const std::vector<Chunk>& chunks) {
  std::uint64_t at = 12;
  for (const Chunk& chunk : chunks) {
    if (chunk.tag == "data") return at + 8;
    at += 8 + chunk.body.size() + chunk.body.size() % 2;
  }
  return 0;
}

TEST(WaveHeader, FindsTheFormatAndTheSamplesWhereverTheChunksLie) {
  const Chunk list{"LIST", Bytes{'I', 'N', 'F', 'O', 'a'}};  // odd: a pad byte follows
  const Chunk fact{"fact", Bytes{0x10, 0x27, 0, 0}};
  struct Case {
    std::string name;
    std::vector<Chunk> chunks;
    std::uint32_t riffSize = 0;
  };
  const Case cases[] = {
      {"canonical", {Fmt({}), Data(100)}},
      {"a list with a pad byte before the format", {list, Fmt({}), Data(100)}},
      {"chunks between format and samples", {Fmt({}), list, fact, list, Data(100)}},
      {"samples before the format", {Data(100), list, Fmt({})}},
      {"an odd-sized format chunk", {Fmt({.extra = {0}}), Data(100)}},
      {"a RIFF size that says far too much", {Fmt({}), Data(100)}, 0xFFFFFFFFu},
      {"a RIFF size that says too little", {list, Fmt({}), Data(100)}, 4},
  };
  for (const Case& c : cases) {
    const WaveHeader header = Read(Riff(c.chunks, c.riffSize));
    EXPECT_EQ(header.Encoding(), wave_encoding::kPcm) << c.name;
    EXPECT_EQ(header.Channels(), 1) << c.name;
    EXPECT_EQ(header.SampleRate(), 44100u) << c.name;
    EXPECT_EQ(header.BitsPerSample(), 16) << c.name;
    EXPECT_EQ(header.dataOffset, DataOffsetIn(c.chunks)) << c.name;
    EXPECT_EQ(header.dataSize, 100u) << c.name;
  }
}

// RF64: the data chunk's size of all ones stands for the 64-bit one in the ds64 chunk before it.
TEST(WaveHeader, ReadsAnRf64FileByTheSizesOfItsDs64Chunk) {
  auto rf64 = [](std::uint64_t dataSize, std::uint32_t declared, std::size_t held) {
    Bytes ds64;
    Put(ds64, 0xFFFFFFFFu, 4);
    Put(ds64, 0, 4);  // the RIFF size, which nothing trusts
    Put(ds64, static_cast<std::uint32_t>(dataSize), 4);
    Put(ds64, static_cast<std::uint32_t>(dataSize >> 32), 4);
    Put(ds64, 0, 8);  // the sample count
    Put(ds64, 0, 4);  // no table
    Bytes file =
        Riff({{"ds64", ds64}, Fmt({}), {"data", Bytes(held, 0x11), declared}}, 0xFFFFFFFFu);
    std::copy_n("RF64", 4, file.begin());
    return file;
  };
  struct Case {
    std::string name;
    Bytes file;
    std::uint64_t dataSize;
  };
  const Case cases[] = {
      {"its 64-bit size", rf64(100, 0xFFFFFFFFu, 100), 100},
      {"a 64-bit size beyond the file", rf64(1ull << 40, 0xFFFFFFFFu, 300), 300},
      {"a 32-bit size of its own", rf64(1ull << 40, 200, 200), 200},
  };
  for (const Case& c : cases) {
    const WaveHeader header = Read(c.file);
    EXPECT_EQ(header.Encoding(), wave_encoding::kPcm) << c.name;
    EXPECT_EQ(header.dataOffset, c.file.size() - c.dataSize) << c.name;
    EXPECT_EQ(header.dataSize, c.dataSize) << c.name;
  }
}

TEST(WaveHeader, SizesBeyondTheFileAreCutToWhatItHolds) {
  struct Case {
    std::string name;
    std::uint32_t declared;
    std::size_t held;
  };
  const Case cases[] = {
      {"a little more than there is", 1000, 600},
      {"the largest size there is", 0xFFFFFFFFu, 600},
      {"one that wraps 32-bit sums", 0xFFFFFFF8u, 30},
  };
  for (const Case& c : cases) {
    const Chunk data{"data", Bytes(c.held, 0x22), c.declared};
    const WaveHeader header = Read(Riff({Fmt({}), data}));
    EXPECT_EQ(header.dataSize, c.held) << c.name;
  }
  // Sizes that run past the end of the file before any samples leave none to play.
  const Chunk huge{"junk", Bytes(16, 0), 0xFFFFFFFFu};
  EXPECT_THROW(Read(Riff({Fmt({}), huge, Data(100)})), WaveRefusal);
}

TEST(WaveHeader, AHeaderThatClaimsGigabytesCostsAFewReads) {
  // Two gibibytes that read as zeros after a header whose data chunk claims them all.
  const Bytes head = Riff({Fmt({}), Chunk{"data", {}, 0xFFFFFFF0u}});
  const std::uint64_t size = 2ull << 30;
  std::uint64_t read = 0;
  const WaveHeader header =
      ReadWaveHeader(size, [&](std::uint64_t offset, std::span<std::uint8_t> into) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size - offset));
        for (std::size_t i = 0; i < count; ++i) {
          into[i] = offset + i < head.size() ? head[offset + i] : 0;
        }
        read += count;
        return count;
      });
  EXPECT_EQ(header.dataSize, size - head.size());
  EXPECT_LE(read, 64u * 1024);
}

TEST(WaveHeader, KnowsEveryEncodingThatPlaysUnderEitherHeader) {
  struct Case {
    std::string name;
    Format format;
    std::uint16_t encoding;
  };
  const Case cases[] = {
      {"8-bit", {.blockAlign = 1, .bits = 8}, wave_encoding::kPcm},
      {"24-bit", {.blockAlign = 3, .bits = 24}, wave_encoding::kPcm},
      {"32-bit", {.blockAlign = 4, .bits = 32}, wave_encoding::kPcm},
      {"float", {.tag = 3, .blockAlign = 4, .bits = 32}, wave_encoding::kFloat},
      {"64-bit float", {.tag = 3, .blockAlign = 8, .bits = 64}, wave_encoding::kFloat},
      {"GSM 6.10", {.tag = 0x31, .blockAlign = 65, .bits = 0}, wave_encoding::kGsm610},
      {"G.721", {.tag = 0x40, .blockAlign = 1, .bits = 4}, wave_encoding::kG721Adpcm},
      {"MP3", {.tag = 0x55, .blockAlign = 1, .bits = 0}, wave_encoding::kMpegLayer3},
      {"A-law", {.tag = 6, .blockAlign = 1, .bits = 8}, wave_encoding::kALaw},
      {"mu-law", {.tag = 7, .blockAlign = 1, .bits = 8}, wave_encoding::kMuLaw},
      {"MS ADPCM", {.tag = 2, .blockAlign = 256, .bits = 4}, wave_encoding::kMsAdpcm},
      {"IMA ADPCM", {.tag = 0x11, .blockAlign = 256, .bits = 4}, wave_encoding::kImaAdpcm},
      {"extensible 16-bit", Extensible(1, 16, 2), wave_encoding::kPcm},
      {"extensible 24-bit", Extensible(1, 24, 3), wave_encoding::kPcm},
      {"extensible float", Extensible(3, 32, 4), wave_encoding::kFloat},
      {"extensible mu-law", Extensible(7, 8, 1), wave_encoding::kMuLaw},
  };
  for (const Case& c : cases) {
    const WaveHeader header = Read(Riff({Fmt(c.format), Data(512)}));
    EXPECT_EQ(header.Encoding(), c.encoding) << c.name;
    EXPECT_NO_THROW(CheckDecodable(header)) << c.name;
  }
}

// A damaged header is refused whoever plays the file; an encoding libsndfile does not decode is
// named for the Linux back end, and left to a system's own wave device to play or to refuse.
TEST(WaveHeader, RefusesWhatCannotBePlayedWithAReasonForTheUser) {
  struct Case {
    std::string name;
    Bytes file;
    std::string reason;
    bool onlyUndecodable = false;
  };
  Bytes notWave = Riff({Fmt({}), Data(10)});
  notWave[8] = 'X';
  Bytes cutInFormat = Riff({Fmt({}), Data(10)});
  cutInFormat.resize(30);
  const std::string text = "This is not a sound, but it is long enough.";
  std::vector<Chunk> manyChunks(10001, Chunk{"junk", {}});
  manyChunks.push_back(Fmt({}));
  manyChunks.push_back(Data(10));
  const Case cases[] = {
      {"empty", {}, "an empty file"},
      {"text", Bytes(text.begin(), text.end()), "not a wave file"},
      {"RIFF of another kind", notWave, "not a wave file"},
      {"cut inside the format", cutInFormat, "a damaged wave file (its format is cut short)"},
      {"a format chunk too small", Riff({{"fmt ", Bytes(10, 1)}, Data(10)}),
       "a damaged wave file (its format is cut short)"},
      {"no format", Riff({Data(10)}), "a damaged wave file (it gives no format)"},
      {"no samples", Riff({Fmt({})}), "a wave file that holds no sound"},
      {"empty samples", Riff({Fmt({}), Data(0)}), "a wave file that holds no sound"},
      {"AAC", Riff({Fmt({.tag = 0xFF, .blockAlign = 1, .bits = 0}), Data(10)}),
       "a compressed format that cannot be played (AAC)", true},
      {"TrueSpeech", Riff({Fmt({.tag = 0x22, .blockAlign = 32, .bits = 1}), Data(10)}),
       "a compressed format that cannot be played (TrueSpeech)", true},
      {"a tag nobody knows", Riff({Fmt({.tag = 0x1234}), Data(10)}),
       "a format that cannot be played (number 0x1234)", true},
      {"an extensible GUID nobody knows", Riff({Fmt(Extensible(1, 16, 2, false)), Data(10)}),
       "a format that cannot be played (an extensible format of unknown kind)", true},
      {"extensible Dolby AC-3", Riff({Fmt(Extensible(0x2000, 0, 1)), Data(10)}),
       "a compressed format that cannot be played (Dolby AC-3)", true},
      {"12-bit", Riff({Fmt({.bits = 12}), Data(10)}), "12-bit samples, which cannot be played"},
      {"16-bit float", Riff({Fmt({.tag = 3, .blockAlign = 2, .bits = 16}), Data(16)}),
       "16-bit floating-point samples, which cannot be played", true},
      {"no channels", Riff({Fmt({.channels = 0}), Data(10)}),
       "a damaged wave file (it gives no channels)"},
      {"nine channels", Riff({Fmt({.channels = 9, .blockAlign = 18}), Data(18)}),
       "9 channels, more than the 8 that can be played"},
      {"no rate", Riff({Fmt({.rate = 0}), Data(10)}),
       "a damaged wave file (it gives no sample rate)"},
      {"a rate beyond a megahertz", Riff({Fmt({.rate = 2'000'000}), Data(10)}),
       "a sample rate of 2000000 Hz, which cannot be played"},
      {"no block size", Riff({Fmt({.blockAlign = 0}), Data(10)}),
       "a damaged wave file (it gives no block size)"},
      {"ten thousand chunks before the sound", Riff(manyChunks),
       "a damaged wave file (it holds too many chunks)"},
  };
  for (const Case& c : cases) {
    // As the Linux back end explains a file libsndfile refused: the encoding first, whose name
    // says most.
    try {
      const WaveHeader header = Read(c.file);
      CheckDecodable(header);
      CheckLayout(header);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const WaveRefusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), c.reason) << c.name;
    }
    // As a system's own wave device is handed a file.
    if (c.onlyUndecodable) {
      EXPECT_NO_THROW(CheckLayout(Read(c.file))) << c.name;
    }
  }
}

}  // namespace
}  // namespace riddled::platform
