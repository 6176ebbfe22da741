// The SDL sound device playing through SDL's disk driver into a pipe: every kind of wave file a
// user may drop in, played by the device and compared with the same file converted by sox; and
// files that must cost nothing.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/SdlSoundDevice.h"
#include "tests/support/Audio.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DiskAudioRecorder.h"
#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/SoxSounds.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveKinds.h"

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
  kLossy,        // the same waveform through a lossy codec: alike in shape, as long
};

::testing::AssertionResult SameSound(const std::vector<StereoFrame>& played,
                                     const std::vector<StereoFrame>& reference, Match match) {
  // Two resamplers may round the length a frame apart, and at the end of a sound that fades out
  // one may round to nothing what the other keeps as a step or two. The 512 frames SDL's audio
  // stream keeps back are far beyond that.
  const bool resampled = match == Match::kResampled || match == Match::kLossy;
  const std::size_t length = SoundLength(played, resampled ? 16 : 0);
  const std::size_t expected = SoundLength(reference, resampled ? 16 : 0);
  // A lossy codec's last frame may fade into the noise it adds.
  const std::size_t slack = match == Match::kLossy ? 64 : resampled ? 2 : 0;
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
                    : match == Match::kResampled   ? relative <= 0.02
                                                   : relative <= 0.10;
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
  const std::filesystem::path made = dir / "made.wav";
  MakeWave(c, wav, made);

  const Played played = Play(wav, dir);
  EXPECT_TRUE(played.warnings.empty()) << played.warnings.front();
  // The reference: what sox makes of the same file, cut to a minute as the device cuts it, and
  // to the sound's own length where compressed blocks pad it out.
  const std::filesystem::path cut = dir / "cut.wav";
  const double seconds = std::min(std::stod(c.seconds), 60.0);
  RunSox({"-D", (c.soxReads ? wav : made).string(), "-e", "signed-integer", "-b", "16",
          cut.string(), "trim", "0", std::to_string(seconds)});
  EXPECT_TRUE(SameSound(played.frames, ConvertedBySox(cut, dir / "sox.raw"), c.match));
}

// Rewrites sox's 16-bit mono 44.1 kHz samples into an extensible file of the test's own making.
void Extensible(const std::filesystem::path& wav) {
  const std::filesystem::path raw = wav.parent_path() / "samples.raw";
  RunSox({wav.string(), "-t", "raw", raw.string()});
  WriteBytes(wav, ExtensibleWave(ReadBytes(raw)));
}

// The sound sox made, written again in a kind of file sox does not write.
std::function<void(const std::filesystem::path&)> EncodedAs(int format) {
  return [=](const std::filesystem::path& wav) { test::RewriteWithLibsndfile(wav, format); };
}

// The kinds both devices play, and the Linux device's own: the extensible header on a mono
// file, the kinds libsndfile reads beyond the wave device's (G.721, RF64, Wave64), and rates
// that share no short grid with the device's.
std::vector<FormatCase> FormatCases() {
  // At the device's rate the samples reach it as they are, exactly at 16 bits and within a
  // converter's rounding at others; at any other rate they are resampled; through a lossy
  // codec only the shape stays.
  auto match = [](const WaveKind& kind) {
    if (std::string_view(kind.name) == "Mp3InAWave") {
      return Match::kLossy;
    }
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
  cases.push_back({{"G721Adpcm",
                    {"-r", "8000", "-c", "1", "-b", "16"},
                    "0.3",
                    EncodedAs(SF_FORMAT_WAV | SF_FORMAT_G721_32),
                    false},
                   Match::kLossy});
  cases.push_back(
      {{"Rf64", {"-r", "44100", "-c", "1", "-b", "16"}, "0.3", test::RewriteAsRf64, false},
       Match::kExactly});
  cases.push_back({{"Wave64",
                    {"-r", "48000", "-c", "2", "-b", "24"},
                    "0.3",
                    EncodedAs(SF_FORMAT_W64 | SF_FORMAT_PCM_24),
                    false},
                   Match::kResampled});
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

// A device on SDL's disk driver, unpaced, into a pipe of its own; and sounds made by sox.
class DeviceOnPipe {
 public:
  explicit DeviceOnPipe(const TempDir& dir) : recorder_(dir / "device.pipe") {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recorder_.Pipe().c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    device_.emplace([this](std::string_view line) { warnings_.emplace_back(line); });
  }

  SdlSoundDevice& Device() { return *device_; }
  const DiskAudioRecorder& Recorder() const { return recorder_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // Ends the device and returns what it played each time it was opened.
  std::vector<std::vector<StereoFrame>> End() {
    device_.reset();
    recorder_.Settle();
    return recorder_.Sessions();
  }

 private:
  DiskAudioRecorder recorder_;
  std::vector<std::string> warnings_;
  std::optional<SdlSoundDevice> device_;
};

// A 16-bit mono sound at the device's rate, which the device plays exactly as it is: a tone of
// its own frequency, so that one sound is never taken for another.
std::vector<StereoFrame> MakeTone(const std::filesystem::path& wav, int frequency,
                                  const char* seconds = "0.2") {
  RunSox({"-n", "-r", "44100", "-c", "1", "-b", "16", wav.string(), "synth", seconds, "sine",
          std::to_string(frequency), "vol", "0.5"});
  return ConvertedBySox(wav, wav.string() + ".raw");
}

// The frames from the first that is not silence.
std::vector<StereoFrame> FromItsStart(const std::vector<StereoFrame>& session) {
  return {session.begin() +
              static_cast<std::ptrdiff_t>(test::FirstSound(session).value_or(session.size())),
          session.end()};
}

// A sound asked to play while it is still being decoded plays once it is ready, whole; one
// stopped before then never plays.
TEST(SdlSoundDevice, ASoundPlayedBeforeItIsDecodedPlaysOnceReadyUnlessStopped) {
  for (const bool stopped : {false, true}) {
    TempDir dir("riddled-sound");
    const std::filesystem::path wav = dir / "Boom.wav";
    // Half a minute at another rate: some tens of milliseconds to decode.
    RunSox({"-n", "-r", "48000", "-c", "2", "-b", "16", wav.string(), "synth", "30", "sine", "440",
            "vol", "0.5"});
    DeviceOnPipe pipe(dir);
    const std::unique_ptr<Sound> sound = pipe.Device().Load(wav);
    pipe.Device().Play(*sound);
    const bool early = !pipe.Device().Ready(*sound);
    if (stopped) {
      pipe.Device().Stop();
    }
    ASSERT_TRUE(test::WaitUntil([&] { return pipe.Device().Ready(*sound); }));
    // The bang plays in the device's first opening, kept open while the sound decodes, or in a
    // second one; either way all of it, or nothing.
    const std::size_t whole = 30 * 44100;
    // Within 10 ms of it: the sine starts from nothing, and the dither sox adds to the file
    // leaves its first frame silent now and then, so that the sound is heard from its second.
    const std::size_t slack = 441;
    auto heard = [&] { return SoundLength(FromItsStart(pipe.Recorder().Frames()), 16); };
    if (stopped) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else {
      EXPECT_TRUE(
          test::WaitUntil([&] { return heard() + slack >= whole; }, std::chrono::seconds(60)));
    }
    pipe.End();
    if (!early) {
      GTEST_SKIP() << "the sound was decoded before it was played";
    }
    EXPECT_TRUE(pipe.Warnings().empty());
    EXPECT_NEAR(static_cast<double>(heard()), stopped ? 0 : whole, stopped ? 0 : slack)
        << (stopped ? "a stopped sound was played" : "the sound was not played whole");
  }
}

// A stop silences what plays, without a word to the device's thread, and what a shot sends next
// (stop, load, play) starts the bang from its first frame, whole.
TEST(SdlSoundDevice, AStopCutsOffWhatPlaysAndTheNextBangStartsFromItsBeginning) {
  TempDir dir("riddled-sound");
  const std::filesystem::path drone = dir / "drone.wav";
  const std::filesystem::path boom = dir / "Boom.wav";
  MakeTone(drone, 441, "30");
  const std::vector<StereoFrame> bang = MakeTone(boom, 882, "0.3");
  DeviceOnPipe pipe(dir);
  // Paced as a sound card would be, so that the drone is still playing when it is stopped.
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  SdlSoundDevice& device = pipe.Device();
  const std::unique_ptr<Sound> first = device.Load(drone);
  ASSERT_TRUE(test::WaitUntil([&] { return device.Ready(*first); }, std::chrono::seconds(10)));
  device.Play(*first);
  auto heard = [&] { return SoundLength(pipe.Recorder().Frames(), 16); };
  ASSERT_TRUE(test::WaitUntil([&] { return heard() > 44100 / 4; }, std::chrono::seconds(10)));
  device.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::size_t cut = heard();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(heard(), cut) << "the drone played on after the stop";
  EXPECT_LT(cut, std::size_t{5 * 44100});

  const std::unique_ptr<Sound> loaded = device.Load(boom);
  ASSERT_TRUE(test::WaitUntil([&] { return device.Ready(*loaded); }, std::chrono::seconds(10)));
  device.Stop();
  const std::unique_ptr<Sound> second = device.Load(boom);
  device.Play(*second);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::vector<std::vector<StereoFrame>> sessions = pipe.End();
  ASSERT_FALSE(sessions.empty());
  std::vector<StereoFrame> all;
  for (const auto& session : sessions) all.insert(all.end(), session.begin(), session.end());
  ASSERT_GT(all.size(), cut);
  const std::vector<StereoFrame> after =
      FromItsStart({all.begin() + static_cast<std::ptrdiff_t>(cut), all.end()});
  EXPECT_NEAR(static_cast<double>(SoundLength(after, 16)),
              static_cast<double>(SoundLength(bang, 16)), 2);
  EXPECT_GT(test::Likeness(test::LeftChannel(after), test::LeftChannel(bang)), 0.999);
  EXPECT_TRUE(pipe.Warnings().empty());
}

// However Boom.wav is changed, its new sound is decoded as soon as it is there, so that it is
// ready at the very next shot; each time, the new sound is the one that plays.
TEST(SdlSoundDevice, ANewVersionOfTheFileIsReadyBeforeItIsAskedFor) {
  struct Change {
    const char* name;
    std::function<void(const std::filesystem::path& made, const std::filesystem::path& wav)> make;
  };
  const Change changes[] = {
      {"renamed over it",
       [](const auto& made, const auto& wav) { std::filesystem::rename(made, wav); }},
      {"written over it in place",
       [](const auto& made, const auto& wav) { WriteBytes(wav, ReadBytes(made)); }},
      {"removed, then copied back",
       [](const auto& made, const auto& wav) {
         std::filesystem::remove(wav);
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         std::filesystem::copy_file(made, wav);
       }},
  };
  TempDir dir("riddled-sound");
  const std::filesystem::path wav = dir / "Boom.wav";
  MakeTone(wav, 300);
  DeviceOnPipe pipe(dir);
  {
    const std::unique_ptr<Sound> first = pipe.Device().Load(wav);
    ASSERT_TRUE(test::WaitUntil([&] { return pipe.Device().Ready(*first); }));
  }
  std::vector<std::vector<StereoFrame>> expected;
  int frequency = 400;
  for (int round = 0; round < 3; ++round) {
    for (const Change& change : changes) {
      const std::filesystem::path made = dir / "made.wav";
      expected.push_back(MakeTone(made, frequency += 100));
      change.make(made, wav);
      // Long after a decode of some milliseconds, and before the next shot.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::unique_ptr<Sound> sound = pipe.Device().Load(wav);
      EXPECT_TRUE(pipe.Device().Ready(*sound)) << change.name << ", round " << round;
      pipe.Device().Play(*sound);
      const int closes = static_cast<int>(expected.size()) + 1;
      ASSERT_TRUE(test::WaitUntil([&] { return pipe.Recorder().Closes() >= closes; }))
          << change.name;
    }
  }
  const std::vector<std::vector<StereoFrame>> sessions = pipe.End();
  EXPECT_TRUE(pipe.Warnings().empty()) << pipe.Warnings().front();
  ASSERT_EQ(sessions.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(SameSound(FromItsStart(sessions[i + 1]), expected[i], Match::kExactly))
        << changes[i % std::size(changes)].name << ", round " << i / std::size(changes);
  }
}

// Surround sounds on a stereo device that does not mix them itself: the front channels at their own
// loudness, the centre and surround ones at -3 dB, the low-frequency channel left out, as sox
// mixes them down with the same coefficients. Each channel has a tone of its own, so that one in
// the wrong place or at the wrong level shows.
TEST(SdlSoundDevice, SurroundIsMixedDownAsSoxMixesItWithTheStandardCoefficients) {
  struct Case {
    const char* name;
    int channels;
    // sox's remix of the left and the right channel.
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"5.1", 6, "1v1,3v0.7071,5v0.7071", "2v1,3v0.7071,6v0.7071"},
      {"7.1", 8, "1v1,3v0.7071,5v0.7071,7v0.7071", "2v1,3v0.7071,6v0.7071,8v0.7071"},
  };
  for (const Case& c : cases) {
    TempDir dir("riddled-sound");
    const std::filesystem::path wav = dir / "Boom.wav";
    std::vector<std::string> make = {"-n", "-r", "44100",      "-c",    std::to_string(c.channels),
                                     "-b", "16", wav.string(), "synth", "0.3"};
    for (int channel = 0; channel < c.channels; ++channel) {
      make.insert(make.end(), {"sine", std::to_string(300 + 170 * channel)});
    }
    // Loud, and below full scale once mixed.
    make.insert(make.end(), {"vol", "0.24"});
    RunSox(make);
    const std::filesystem::path mixed = dir / "mixed.wav";
    RunSox({wav.string(), mixed.string(), "remix", "-m", c.left, c.right});
    const Played played = Play(wav, dir);
    EXPECT_TRUE(played.warnings.empty()) << c.name;
    EXPECT_TRUE(
        SameSound(played.frames, ConvertedBySox(mixed, dir / "sox.raw"), Match::kWithinSteps))
        << c.name;
  }
}

// A mix down that would go beyond full scale is turned down only where it would: the quiet
// half of the sound, the front channels alone, keeps its level, and the loud half, every channel
// at once, reaches full scale without a clipped top.
TEST(SdlSoundDevice, AMixDownThatWouldClipIsLimitedWhereItWouldAlone) {
  TempDir dir("riddled-sound");
  const std::filesystem::path quiet = dir / "quiet.wav";
  const std::filesystem::path loud = dir / "loud.wav";
  const std::filesystem::path wav = dir / "Boom.wav";
  // 0.2 s of the front pair alone, then 0.2 s of all six channels near full scale.
  RunSox({"-n",    "-r",  "44100", "-c",  "6",    "-b",  "16",   quiet.string(),
          "synth", "0.2", "sine",  "440", "sine", "440", "sine", "0",
          "sine",  "0",   "sine",  "0",   "sine", "0",   "vol",  "0.5"});
  RunSox({"-n", "-r", "44100", "-c", "6", "-b", "16", loud.string(), "synth", "0.2", "sine", "440",
          "vol", "0.9"});
  RunSox({quiet.string(), loud.string(), wav.string()});
  const Played played = Play(wav, dir);
  ASSERT_TRUE(played.warnings.empty());
  const std::filesystem::path fronts = dir / "fronts.wav";
  RunSox({quiet.string(), fronts.string(), "remix", "1", "2"});
  const std::vector<StereoFrame> reference = ConvertedBySox(fronts, dir / "fronts.raw");
  ASSERT_GE(played.frames.size(), 2 * reference.size());
  const std::vector<StereoFrame> first(
      played.frames.begin(),
      played.frames.begin() + static_cast<std::ptrdiff_t>(reference.size()) - 100);
  EXPECT_TRUE(SameSound(first, {reference.begin(), reference.end() - 100}, Match::kWithinSteps));
  int peak = 0;
  int longestFlatTop = 0;
  int flat = 0;
  for (std::size_t i = reference.size(); i + 1 < 2 * reference.size(); ++i) {
    const int sample = played.frames[i].left;
    peak = std::max(peak, std::abs(sample));
    flat = std::abs(sample) > 30000 && sample == played.frames[i + 1].left ? flat + 1 : 0;
    longestFlatTop = std::max(longestFlatTop, flat);
  }
  EXPECT_GT(peak, 31000) << "the loud half was turned down further than full scale";
  EXPECT_LT(longestFlatTop, 2) << "the loud half was clipped";
}

}  // namespace
}  // namespace riddled::platform::sdl
