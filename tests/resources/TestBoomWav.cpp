// Tests the committed gunshot, Boom.wav: its format, its loudness and shape, and that the
// generator still makes exactly these bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace riddled::resources {
namespace {

constexpr int kSampleRate = 44100;
constexpr std::size_t kHeaderBytes = 44;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at,
                               std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
  }
  return value;
}

std::string ReadTag(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

double Decibels(double fraction_of_full_scale) { return 20.0 * std::log10(fraction_of_full_scale); }

class BoomWav : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = ReadBytes(RIDDLED_COMMITTED_BOOM);
    ASSERT_GT(bytes_.size(), kHeaderBytes) << "cannot read " << RIDDLED_COMMITTED_BOOM;
    for (std::size_t at = kHeaderBytes; at + 1 < bytes_.size(); at += 2) {
      samples_.push_back(static_cast<std::int16_t>(ReadLittleEndian(bytes_, at, 2)));
    }
  }

  // Root mean square of samples [first, last), as a fraction of full scale.
  double Rms(std::size_t first, std::size_t last) const {
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
      sum += static_cast<double>(samples_[i]) * samples_[i];
    }
    return std::sqrt(sum / static_cast<double>(last - first)) / 32768.0;
  }

  double Peak(std::size_t first, std::size_t last) const {
    int peak = 0;
    for (std::size_t i = first; i < last; ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(samples_[i])));
    }
    return peak / 32768.0;
  }

  std::vector<std::uint8_t> bytes_;
  std::vector<std::int16_t> samples_;
};

TEST_F(BoomWav, IsCanonicalSixteenBitMonoPcmAt44100Hz) {
  struct Field {
    const char* what;
    std::size_t at;
    std::size_t bytes;
    std::uint32_t value;
  };
  const auto data_bytes = static_cast<std::uint32_t>(bytes_.size() - kHeaderBytes);
  const Field fields[] = {
      {"RIFF size", 4, 4, 36 + data_bytes},
      {"fmt size", 16, 4, 16},
      {"format: PCM", 20, 2, 1},
      {"channels", 22, 2, 1},
      {"sample rate", 24, 4, kSampleRate},
      {"byte rate", 28, 4, 2 * kSampleRate},
      {"block align", 32, 2, 2},
      {"bits per sample", 34, 2, 16},
      {"data size", 40, 4, data_bytes},
  };
  EXPECT_EQ(ReadTag(bytes_, 0), "RIFF");
  EXPECT_EQ(ReadTag(bytes_, 8), "WAVE");
  EXPECT_EQ(ReadTag(bytes_, 12), "fmt ");
  EXPECT_EQ(ReadTag(bytes_, 36), "data");
  for (const Field& field : fields) {
    EXPECT_EQ(ReadLittleEndian(bytes_, field.at, field.bytes), field.value) << field.what;
  }
  EXPECT_EQ(data_bytes % 2, 0u);
}

// Long enough to be a bang, short enough that rapid shots do not pile up into a roar.
TEST_F(BoomWav, LastsAFewTenthsOfASecond) {
  const double seconds = static_cast<double>(samples_.size()) / kSampleRate;
  EXPECT_GE(seconds, 0.2);
  EXPECT_LE(seconds, 0.45);
}

TEST_F(BoomWav, PeaksNearMinusOneDecibelWithoutClipping) {
  const double peak = Peak(0, samples_.size());
  EXPECT_GE(Decibels(peak), -1.5);
  EXPECT_LE(Decibels(peak), -0.5);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    ASSERT_LT(std::abs(static_cast<int>(samples_[i])), 32767) << "sample " << i;
  }
}

TEST_F(BoomWav, HasNoDcOffset) {
  double sum = 0.0;
  for (const std::int16_t sample : samples_) {
    sum += sample;
  }
  const double mean = sum / static_cast<double>(samples_.size()) / 32768.0;
  EXPECT_LT(std::abs(mean), 0.0005);
}

// A shot is loudest at once: the first millisecond is already loud, the loudest sample comes
// within 20 ms, and from there every 50 ms is quieter than the one before until the sound has
// died to silence in its last tenth and on its very last sample.
TEST_F(BoomWav, StartsAtOnceAndDiesAwayToSilence) {
  const std::size_t ms = kSampleRate / 1000;
  const std::size_t count = samples_.size();
  EXPECT_GE(Peak(0, ms), 0.25);
  EXPECT_GE(Decibels(Rms(0, 20 * ms)), -15.0);
  EXPECT_EQ(Peak(0, 20 * ms), Peak(0, count));

  double previous = Rms(0, 50 * ms);
  for (std::size_t start = 50 * ms; start + 50 * ms <= count; start += 50 * ms) {
    const double rms = Rms(start, start + 50 * ms);
    EXPECT_LT(rms, previous) << "at " << start / ms << " ms";
    previous = rms;
  }

  EXPECT_LE(Decibels(Peak(count - count / 10, count)), -50.0);
  EXPECT_EQ(samples_.back(), 0);
}

// A beep puts its energy in one narrow band. The shot carries a low thump (40..150 Hz) and a
// broad burst of noise (400 Hz..5 kHz) in its first tenth of a second, and little above 8 kHz.
TEST_F(BoomWav, MixesALowThumpWithABroadBurstOfNoise) {
  const std::size_t n = kSampleRate / 10;  // 10 Hz per frequency bin
  ASSERT_GE(samples_.size(), n);
  std::vector<std::complex<double>> turn(n);
  for (std::size_t k = 0; k < n; ++k) {
    turn[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / n);
  }
  double thump = 0.0;
  double noise = 0.0;
  double loudest_noise_bin = 0.0;
  double high = 0.0;
  double total = 0.0;
  for (std::size_t bin = 1; bin < n / 2; ++bin) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < n; ++i) {
      sum += static_cast<double>(samples_[i]) * turn[(bin * i) % n];
    }
    const double power = std::norm(sum);
    const std::size_t hz = bin * 10;
    total += power;
    thump += hz >= 40 && hz <= 150 ? power : 0.0;
    if (hz >= 400 && hz <= 5000) {
      noise += power;
      loudest_noise_bin = std::max(loudest_noise_bin, power);
    }
    high += hz > 8000 ? power : 0.0;
  }
  EXPECT_GE(thump / total, 0.10);
  EXPECT_GE(noise / total, 0.25);
  EXPECT_LE(high / total, 0.05);
  // Spread across the noise band rather than piled into one tone within it.
  EXPECT_LE(loudest_noise_bin / noise, 0.10);
}

TEST(BoomGenerator, ReproducesTheCommittedFile) {
  const std::filesystem::path made = std::filesystem::path(RIDDLED_TEST_OUTPUT_DIR) / "Boom.wav";
  const std::string command =
      std::string("\"") + RIDDLED_MAKE_BOOM + "\" \"" + made.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::uint8_t> fresh = ReadBytes(made);
  std::filesystem::remove(made);
  const std::vector<std::uint8_t> committed = ReadBytes(RIDDLED_COMMITTED_BOOM);
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(fresh.size(), committed.size());
  EXPECT_TRUE(fresh == committed) << "run riddled_make_boom resources/Boom.wav and commit it";
}

}  // namespace
}  // namespace riddled::resources
