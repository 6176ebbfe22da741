// Whole files read and written at once, as the tests look at what a program left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace riddled::test {

// Throws std::runtime_error when the file cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// What the file holds, empty when there is no such file: a log that was never written.
std::string ReadText(const std::filesystem::path& file);

}  // namespace riddled::test
