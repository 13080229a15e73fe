/*
 * Gives tests scratch directories, whole-file reading and writing, repeatable random bytes and the
 * paths of test data. The byte functions go through the text ones, which open files in binary
 * mode, so contents pass unchanged. Failures to create, read or write throw, while a missing
 * corpus gives an empty list.
 */
#include "support/Files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Testing {

TempDir::TempDir()
{
    // mkdtemp() replaces the six X in place, so the string must be modifiable and holds the real
    // name afterwards.
    std::string pattern = fs::temp_directory_path() / "ovin-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not report failures by throwing, which a destructor
    // must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), {}};
}

Bytes readBytes(const fs::path& path)
{
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

void writeText(const fs::path& path, std::string_view text)
{
    std::ofstream file(path, std::ios::binary);
    // Flushing here brings out errors that would otherwise surface in the stream's destructor,
    // unnoticed.
    if (!file.write(text.data(), static_cast<std::streamsize>(text.size())).flush())
        throw std::runtime_error("cannot write " + path.string());
}

void writeBytes(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    writeText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

Bytes randomBytes(std::size_t count, std::uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    Bytes bytes(count);
    std::ranges::generate(bytes, [&] { return static_cast<std::uint8_t>(random()); });
    return bytes;
}

fs::path sourcePath(std::string_view relative)
{
    return fs::path(OVIN_SOURCE_DIR) / relative;
}

std::vector<fs::path> corpusFiles(std::string_view folder)
{
    const char* chosen = std::getenv("OVIN_CORPUS");
    const fs::path root = chosen ? fs::path(chosen) : sourcePath("../shared/corpus");

    std::vector<fs::path> files;
    // With an error code, a missing folder yields an end iterator and the loop does not run.
    std::error_code absent;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder, absent)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

} // namespace Testing
