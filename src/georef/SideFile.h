#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Every byte that the side-file readers take from a file comes through here.

namespace Ovin {
class FileSpecifier;
}

/// The 8-bit path of a file-system specifier, or nothing for another type or text the system cannot take.
std::optional<std::string> sideFilePath(const Ovin::FileSpecifier& file);

/// Whether the process may read the file that `file` names.
bool isReadableSideFile(const Ovin::FileSpecifier& file);

/// A side file opened for reading; closed with the object.
class SideFileReader {
public:
    explicit SideFileReader(const Ovin::FileSpecifier& file);
    ~SideFileReader();
    SideFileReader(const SideFileReader&) = delete;
    SideFileReader& operator=(const SideFileReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    /// The size of the file in bytes, or nothing when it cannot be told.
    std::optional<std::int64_t> size() const;
    /// The whole file, when its size lies between `minimum` and `maximum` bytes and it reads completely.
    std::optional<std::string> readWhole(std::int64_t minimum, std::int64_t maximum) const;
    /// Fills `into` from `offset`; false for a short read.
    bool readAt(std::int64_t offset, std::span<std::uint8_t> into) const;

private:
    int fd_ = -1;
};
