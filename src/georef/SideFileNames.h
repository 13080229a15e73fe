#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>

#include <string>
#include <string_view>

// Texts and paths of the side-file classes, as 8-bit terminated texts.

/// Every path that the side-file classes make fits this many bytes with its terminator.
inline constexpr int kSidePathBytes = 2048;

Ovin::StringBuffer textBuffer(std::string_view text);
/// The 8-bit text of `buffer` up to its first NUL; empty for no text or wide text.
std::string textOf(const Ovin::StringBuffer& buffer);
Ovin::FileSpecifier pathSpecifier(std::string_view path);

/// The parts of a path as `splitpath` gives them; all empty when a part does not fit.
struct PathParts {
    std::string dir;
    std::string name;
    std::string ext;
};
PathParts splitPath(const std::string& path);
/// The joined path, or empty when it does not fit.
std::string makePath(const std::string& dir, const std::string& name, const std::string& ext);

/// `text` with its ASCII letters in capitals, or in small letters.
std::string lettersIn(std::string text, bool capitals);

/// Whether both name one file: the same file on disk, or the same path once made absolute and normal.
bool isSameFile(const Ovin::FileSpecifier& a, const Ovin::FileSpecifier& b);

/// Why the side file that `file` names gives no georeference: `cause`, and the file ("a term of its map is not a
/// finite number, in the world file /data/a.tfw").
std::string sideFileCause(std::string_view cause, std::string_view kind, const Ovin::FileSpecifier& file);
