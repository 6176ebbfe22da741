// The SDL sound device playing through SDL's disk driver into a pipe: every kind of wave file a
// user may drop in, played by the device and compared with the same file converted by sox; and
// files that must cost nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/sdl/SdlSoundDevice.h"
#include "tests/support/Audio.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DiskAudioRecorder.h"
#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/SoxSounds.h"
#include "tests/support/TempDir.h"

namespace riddled::platform::sdl {
namespace {

using test::PrintTo;

using test::DiskAudioRecorder;
using test::MakeWave;
using test::ReadBytes;
using test::RunSox;
using test::StereoFrame;
using test::TempDir;
using test::Tones;
using test::WaveKind;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// What sox makes of a file for the device: 16-bit stereo at 44.1 kHz, not dithered.
std::vector<StereoFrame> ConvertedBySox(const std::filesystem::path& wav,
                                        const std::filesystem::path& raw) {
  RunSox({"-D", wav.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "2", "-r",
          "44100", raw.string()});
  const Bytes bytes = ReadBytes(raw);
  std::vector<StereoFrame> frames(bytes.size() / 4);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i] = {static_cast<std::int16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8),
                 static_cast<std::int16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8)};
  }
  return frames;
}

void Put(Bytes& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A WAVE_FORMAT_EXTENSIBLE file of our own making around 16-bit mono samples at 44.1 kHz.
Bytes ExtensibleWave(const Bytes& samples) {
  Bytes format;
  Put(format, 0xFFFE, 2);
  Put(format, 1, 2);
  Put(format, 44100, 4);
  Put(format, 88200, 4);
  Put(format, 2, 2);
  Put(format, 16, 2);
  Put(format, 22, 2);
  Put(format, 16, 2);
  Put(format, 0x4, 4);
  format.insert(format.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00,
                               0xAA, 0x00, 0x38, 0x9B, 0x71});
  Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  auto chunk = [&](const char* tag, const Bytes& body) {
    file.insert(file.end(), tag, tag + 4);
    Put(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
  };
  chunk("fmt ", format);
  chunk("data", samples);
  const auto riff = static_cast<std::uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i)
    file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
  return file;
}

// Plays the file once on a device of its own and returns what the device played for it, from
// the bang's first frame to the device's closing; and what the device said.
struct Played {
  std::vector<StereoFrame> frames;
  std::vector<std::string> warnings;
};

Played Play(const std::filesystem::path& wav, const TempDir& dir) {
  DiskAudioRecorder recorder(dir / "device.pipe");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", recorder.Pipe().c_str(), 1);
  // Unpaced: the device's closing is counted in the frames it plays, not in time.
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  Played played;
  {
    SdlSoundDevice device([&](std::string_view line) { played.warnings.emplace_back(line); });
    const std::unique_ptr<Sound> sound = device.Load(wav);
    if (!test::WaitUntil([&] { return device.Ready(*sound) || !played.warnings.empty(); })) {
      ADD_FAILURE() << wav << " was never decoded";
      return played;
    }
    if (!played.warnings.empty()) {
      return played;
    }
    // First the device was opened to learn its format; the bang opens it again.
    EXPECT_TRUE(test::WaitUntil([&] { return recorder.Closes() >= 1; }));
    device.Play(*sound);
    EXPECT_TRUE(test::WaitUntil([&] { return recorder.Closes() >= 2; }));
  }
  recorder.Settle();
  const std::vector<std::vector<StereoFrame>> sessions = recorder.Sessions();
  EXPECT_EQ(sessions.size(), 2u);
  if (sessions.size() >= 2) {
    // SDL's audio thread may hand out a buffer of silence before the bang, when it starts
    // before the bang is in place; every test sound begins loud.
    const std::vector<StereoFrame>& bang = sessions[1];
    played.frames.assign(
        bang.begin() + static_cast<std::ptrdiff_t>(test::FirstSound(bang).value_or(bang.size())),
        bang.end());
  }
  return played;
}

// How many frames there are up to the last one louder than `quiet`.
std::size_t SoundLength(const std::vector<StereoFrame>& frames, int quiet) {
  std::size_t length = frames.size();
  while (length > 0 && std::abs(frames[length - 1].left) <= quiet &&
         std::abs(frames[length - 1].right) <= quiet) {
    --length;
  }
  return length;
}

enum class Match {
  kExactly,      // sample for sample
  kWithinSteps,  // each sample within a few steps: another converter's rounding
  kResampled,    // the same waveform, resampled by another filter
};

::testing::AssertionResult SameSound(const std::vector<StereoFrame>& played,
                                     const std::vector<StereoFrame>& reference, Match match) {
  // Two resamplers may round the length a frame apart, and at the end of a sound that fades out
  // one may round to nothing what the other keeps as a step or two. The 512 frames SDL's audio
  // stream keeps back are far beyond that.
  const bool resampled = match == Match::kResampled;
  const std::size_t length = SoundLength(played, resampled ? 16 : 0);
  const std::size_t expected = SoundLength(reference, resampled ? 16 : 0);
  const std::size_t slack = resampled ? 2 : 0;
  if (length + slack < expected || length > expected + slack) {
    return ::testing::AssertionFailure()
           << "played " << length << " frames of sound, sox makes " << expected;
  }
  double difference = 0;
  double signal = 0;
  int worst = 0;
  std::size_t worstAt = 0;
  const std::size_t common = std::min(length, expected);
  for (std::size_t i = 0; i < common; ++i) {
    for (const auto& [ours, theirs] : {std::pair{played[i].left, reference[i].left},
                                       std::pair{played[i].right, reference[i].right}}) {
      const int step = std::abs(ours - theirs);
      if (step > worst) {
        worst = step;
        worstAt = i;
      }
      difference += static_cast<double>(step) * step;
      signal += static_cast<double>(theirs) * theirs;
    }
  }
  const double relative = std::sqrt(difference / std::max(signal, 1.0));
  // SDL's resampler and sox's differ by under 1 % of the signal, mostly where a sound stops
  // dead; a frame's shift is 10 % at these tones, and a lost end more.
  const bool same = match == Match::kExactly       ? worst == 0
                    : match == Match::kWithinSteps ? worst <= 2
                                                   : relative <= 0.02;
  if (!same) {
    return ::testing::AssertionFailure()
           << "the waveforms differ: at most by " << worst << " at frame " << worstAt << " of "
           << common << ", in all by " << relative * 100 << " % of the signal";
  }
  return ::testing::AssertionSuccess();
}

// A kind of file, and how close the device plays it to sox's own conversion.
struct FormatCase : WaveKind {
  Match match;
};

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

// Every encoding the Windows wave device plays, at rates and with channels of every kind: played
// whole, and as sox hears it.
TEST_P(EveryFormat, PlaysWholeAndAsSoxConvertsIt) {
  const FormatCase& c = GetParam();
  TempDir dir("riddled-sound");
  const std::filesystem::path wav = dir / "Boom.wav";
  MakeWave(c, wav);

  const Played played = Play(wav, dir);
  EXPECT_TRUE(played.warnings.empty()) << played.warnings.front();
  // The reference: what sox makes of the same file, cut to a minute as the device cuts it, and
  // to the sound's own length where compressed blocks pad it out.
  const std::filesystem::path cut = dir / "cut.wav";
  const double seconds = std::min(std::stod(c.seconds), 60.0);
  RunSox({"-D", wav.string(), "-e", "signed-integer", "-b", "16", cut.string(), "trim", "0",
          std::to_string(seconds)});
  EXPECT_TRUE(SameSound(played.frames, ConvertedBySox(cut, dir / "sox.raw"), c.match));
}

// Rewrites sox's 16-bit mono 44.1 kHz samples into an extensible file of the test's own making.
void Extensible(const std::filesystem::path& wav) {
  const std::filesystem::path raw = wav.parent_path() / "samples.raw";
  RunSox({wav.string(), "-t", "raw", raw.string()});
  WriteBytes(wav, ExtensibleWave(ReadBytes(raw)));
}

// The kinds both devices play, and the Linux device's own: the extensible header on a mono
// file, and rates that share no short grid with the device's.
std::vector<FormatCase> FormatCases() {
  // At the device's rate the samples reach it as they are, exactly at 16 bits and within a
  // converter's rounding at others; at any other rate they are resampled.
  auto match = [](const WaveKind& kind) {
    auto argument = [&](const char* option) {
      const auto at = std::find(kind.format.begin(), kind.format.end(), option);
      return at == kind.format.end() ? std::string() : *(at + 1);
    };
    if (argument("-r") != "44100") {
      return Match::kResampled;
    }
    return argument("-b") == "16" ? Match::kExactly : Match::kWithinSteps;
  };
  std::vector<FormatCase> cases;
  for (const WaveKind& kind : test::WaveKinds()) {
    cases.push_back({kind, match(kind)});
  }
  cases.push_back({{"Pcm16Extensible", {"-r", "44100", "-c", "1", "-b", "16"}, "0.3", Extensible},
                   Match::kExactly});
  cases.push_back({{"Pcm16At44099", {"-r", "44099", "-c", "2", "-b", "16"}}, Match::kResampled});
  cases.push_back({{"Pcm16At7919", {"-r", "7919", "-c", "1", "-b", "16"}}, Match::kResampled});
  cases.push_back({{"Pcm16At192001", {"-r", "192001", "-c", "1", "-b", "16"}}, Match::kResampled});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, EveryFormat, ::testing::ValuesIn(FormatCases()), test::kCaseName);

// From mono to eight channels, each carrying the same tones: SDL mixes them down for the device in
// its own proportions, so only the waveform's shape and its length are sox's.
TEST(SdlSoundDevice, EveryChannelCountPlaysItsWholeSound) {
  TempDir dir("riddled-sound");
  const std::filesystem::path mono = dir / "mono.wav";
  RunSox([&] {
    std::vector<std::string> make = {"-n", "-r", "48000", "-c", "1", "-b", "16", mono.string()};
    const std::vector<std::string> tones = Tones("0.3");
    make.insert(make.end(), tones.begin(), tones.end());
    return make;
  }());
  const std::vector<StereoFrame> reference = ConvertedBySox(mono, dir / "sox.raw");
  for (int channels = 1; channels <= 8; ++channels) {
    const std::filesystem::path wav = dir / ("channels" + std::to_string(channels) + ".wav");
    std::vector<std::string> remix = {mono.string(), wav.string(), "remix"};
    remix.insert(remix.end(), static_cast<std::size_t>(channels), "1");
    RunSox(remix);
    const Played played = Play(wav, dir);
    EXPECT_TRUE(played.warnings.empty()) << channels << " channels";
    EXPECT_NEAR(static_cast<double>(SoundLength(played.frames, 16)),
                static_cast<double>(SoundLength(reference, 16)), 2)
        << channels << " channels";
    EXPECT_GT(test::Likeness(test::LeftChannel(played.frames), test::LeftChannel(reference)), 0.999)
        << channels << " channels";
  }
}

}  // namespace
}  // namespace riddled::platform::sdl
