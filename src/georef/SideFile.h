#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Every byte that the side-file readers take from a file comes through here. Only regular files are opened: a
// pipe, a device or a folder where a side file is looked for is passed over at once, never waited on.

namespace Ovin {
class FileSpecifier;
}

/// The 8-bit path of a file-system specifier, or nothing for another type or text the system cannot take.
std::optional<std::string> sideFilePath(const Ovin::FileSpecifier& file);

/// Whether `file` names a regular file (through links) that the process may read.
bool isReadableSideFile(const Ovin::FileSpecifier& file);

/// A side file opened for reading; closed with the object. It is open only when it is a regular file.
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
    /// The file's leading lines: the whole file when it has at most `maximum` bytes, else its first `maximum`
    /// bytes up to the end of their last whole line (a CR or LF), so that no line is read cut. Nothing for an
    /// empty file or one that does not read.
    std::optional<std::string> readLeadingLines(std::int64_t maximum) const;
    /// Fills `into` from `offset`; false for a short read.
    bool readAt(std::int64_t offset, std::span<std::uint8_t> into) const;

private:
    int fd_ = -1;
};
