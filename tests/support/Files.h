#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

using Bytes = std::vector<std::uint8_t>;

/// A new empty directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The path of `name` in this directory; nothing is created.
    std::string file(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

Bytes readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeText(const std::filesystem::path& path, std::string_view text);

/// The same `count` pseudo-random bytes for the same seed.
Bytes randomBytes(std::size_t count, std::uint32_t seed = 1);

/// A path in the source tree.
std::filesystem::path sourcePath(std::string_view relative);

/// The files under one folder of the corpus of real images ($OVIN_CORPUS, or ../shared/corpus), sorted.
/// Empty where there is no corpus; the test then skips itself.
std::vector<std::filesystem::path> corpusFiles(std::string_view folder);

} // namespace Testing
