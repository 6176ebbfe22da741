// Synthesises the program's gunshot and writes it as a 16-bit mono 44.1 kHz WAV file.
//
// The shot is built from four layers that all start on the first sample:
//   - a crack: a sub-millisecond N-shaped pressure wave plus a few milliseconds of bright noise,
//   - the blast: noise shaped to a 200 Hz .. 2.5 kHz band that dies away in tens of milliseconds,
//   - the thump: a sine sweeping from 120 Hz down to 50 Hz that dies away more slowly,
//   - a tail: darker noise that swells for a moment and fades, like the shot ringing in a room.
// The sum goes through a DC blocker, fades to exact silence, and is scaled to peak at -1 dBFS.
//
// The output must be the same bytes on every run and every machine, because the committed
// Boom.wav is checked against it. So the noise comes from a PCG32 generator written out here
// (the standard distributions may give other numbers with another library), the arithmetic is
// plain double precision with no fused multiply-adds, and only std::sin, std::cos and std::exp
// come from the maths library.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace riddled::resources {
namespace {

constexpr int kSampleRate = 44100;
constexpr double kSeconds = 0.4;
constexpr int kSampleCount = static_cast<int>(kSampleRate * kSeconds);
// -1 dBFS as a fraction of full scale, 10^(-1/20), written out so no pow() is involved.
constexpr double kPeak = 0.8912509381337456;
constexpr double kFullScale = 32768.0;

// PCG32 (O'Neill's XSH-RR variant) with a fixed seed.
class Pcg32 {
 public:
  explicit Pcg32(std::uint64_t seed) {
    Next();
    state_ += seed;
    Next();
  }

  std::uint32_t Next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + kIncrement;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
  }

  // A uniform value in [-1, 1), built from the top 24 bits so it is exact in a double.
  double NextSigned() { return static_cast<double>(Next() >> 8) / 8388608.0 - 1.0; }

 private:
  static constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
  std::uint64_t state_ = 0;
};

// A one-pole low-pass filter; two in a row give a 12 dB per octave slope.
class LowPass {
 public:
  explicit LowPass(double cutoff_hz)
      : gain_(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff_hz / kSampleRate)) {}

  double Step(double in) {
    out_ += gain_ * (in - out_);
    return out_;
  }

 private:
  double gain_;
  double out_ = 0.0;
};

// A one-pole high-pass filter (the discrete RC circuit).
class HighPass {
 public:
  explicit HighPass(double cutoff_hz) {
    const double rc = 1.0 / (2.0 * std::numbers::pi * cutoff_hz);
    const double dt = 1.0 / kSampleRate;
    keep_ = rc / (rc + dt);
  }

  double Step(double in) {
    out_ = keep_ * (out_ + in - last_in_);
    last_in_ = in;
    return out_;
  }

 private:
  double keep_ = 0.0;
  double last_in_ = 0.0;
  double out_ = 0.0;
};

// Noise pushed through a band of filters.
class ShapedNoise {
 public:
  ShapedNoise(std::uint64_t seed, double low_hz, double high_hz)
      : random_(seed), low1_(high_hz), low2_(high_hz), high1_(low_hz), high2_(low_hz) {}

  double Step() { return high2_.Step(high1_.Step(low2_.Step(low1_.Step(random_.NextSigned())))); }

 private:
  Pcg32 random_;
  LowPass low1_;
  LowPass low2_;
  HighPass high1_;
  HighPass high2_;
};

std::vector<double> SynthesiseShot() {
  std::vector<double> shot(kSampleCount);

  // The crack: the N-wave of the shock front, then bright noise gone within a few milliseconds.
  constexpr double kNWaveSeconds = 0.0007;
  HighPass crack_filter(1800.0);
  Pcg32 crack_noise(0x6a09e667f3bcc908ULL);
  // The blast: the bulk of the bang.
  ShapedNoise blast(0xbb67ae8584caa73bULL, 200.0, 2500.0);
  // The tail: lower and softer, and lasting longest of the noise layers.
  ShapedNoise tail(0x3c6ef372fe94f82bULL, 90.0, 900.0);
  // The thump's phase is summed sample by sample because its frequency keeps changing.
  double thump_phase = 0.0;

  for (int n = 0; n < kSampleCount; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;

    double crack = 0.6 * crack_filter.Step(crack_noise.NextSigned()) * std::exp(-t / 0.0015);
    if (t < kNWaveSeconds) {
      crack += 0.7 * (1.0 - 2.0 * t / kNWaveSeconds);
    }

    // The blast reaches full strength within a third of a millisecond.
    const double blast_envelope = (1.0 - std::exp(-t / 0.0003)) * std::exp(-t / 0.030);
    const double blast_sample = 3.2 * blast.Step() * blast_envelope;

    const double thump_hz = 50.0 + 70.0 * std::exp(-t / 0.030);
    thump_phase += 2.0 * std::numbers::pi * thump_hz / kSampleRate;
    const double thump_envelope = (1.0 - std::exp(-t / 0.002)) * std::exp(-t / 0.065);
    const double thump = 0.9 * std::sin(thump_phase) * thump_envelope;

    const double tail_envelope = (1.0 - std::exp(-t / 0.012)) * std::exp(-t / 0.075);
    const double tail_sample = 2.4 * tail.Step() * tail_envelope;

    shot[static_cast<std::size_t>(n)] = crack + blast_sample + thump + tail_sample;
  }

  // Remove any DC the layers left behind, so the speaker cone is not pushed off centre.
  HighPass dc_blocker(15.0);
  for (double& sample : shot) {
    sample = dc_blocker.Step(sample);
  }

  // Fade the last 80 ms with a half cosine so the file ends on exact silence, with no click.
  constexpr int kFadeSamples = static_cast<int>(kSampleRate * 0.08);
  for (int i = 0; i < kFadeSamples; ++i) {
    const double gain =
        0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i + 1) / kFadeSamples);
    shot[static_cast<std::size_t>(kSampleCount - kFadeSamples + i)] *= gain;
  }
  return shot;
}

std::vector<std::int16_t> Quantise(const std::vector<double>& shot) {
  double loudest = 0.0;
  for (const double sample : shot) {
    loudest = std::max(loudest, std::abs(sample));
  }
  const double scale = kPeak * kFullScale / loudest;
  std::vector<std::int16_t> pcm;
  pcm.reserve(shot.size());
  for (const double sample : shot) {
    pcm.push_back(static_cast<std::int16_t>(std::lround(sample * scale)));
  }
  return pcm;
}

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void PutTag(std::vector<std::uint8_t>& bytes, const char (&tag)[5]) {
  bytes.insert(bytes.end(), tag, tag + 4);
}

std::vector<std::uint8_t> WaveFile(const std::vector<std::int16_t>& pcm) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBitsPerSample = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
  const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * kBlockAlign);

  std::vector<std::uint8_t> bytes;
  PutTag(bytes, "RIFF");
  PutLittleEndian(bytes, 36 + data_bytes, 4);
  PutTag(bytes, "WAVE");
  PutTag(bytes, "fmt ");
  PutLittleEndian(bytes, 16, 4);
  PutLittleEndian(bytes, 1, 2);  // PCM
  PutLittleEndian(bytes, kChannels, 2);
  PutLittleEndian(bytes, kSampleRate, 4);
  PutLittleEndian(bytes, kSampleRate * kBlockAlign, 4);
  PutLittleEndian(bytes, kBlockAlign, 2);
  PutLittleEndian(bytes, kBitsPerSample, 2);
  PutTag(bytes, "data");
  PutLittleEndian(bytes, data_bytes, 4);
  for (const std::int16_t sample : pcm) {
    PutLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
  }
  return bytes;
}

}  // namespace
}  // namespace riddled::resources

int main(int argc, char** argv) {
  using namespace riddled::resources;
  if (argc != 2) {
    std::cerr << "usage: riddled_make_boom OUTPUT.wav\n";
    return EXIT_FAILURE;
  }
  const std::vector<std::uint8_t> bytes = WaveFile(Quantise(SynthesiseShot()));
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "riddled_make_boom: cannot write " << argv[1] << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
