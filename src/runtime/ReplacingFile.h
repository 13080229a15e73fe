#pragma once

#include <cstdio>
#include <string>

namespace Ovin {

/// A file written under a new name in the folder of `path` and moved over `path` only by `commit()`, so that what
/// stood at `path` stays as it was until the new file is whole. Dropped uncommitted, the new file goes. A path
/// that is a link to a file, or to nothing, is replaced by the new file, the link's target left as it was; a path
/// that names a device or a pipe, itself or through a link, or a link that stands for a descriptor of the process
/// (/dev/stdout), is written in place. The new file is made exclusively and private, and gets its mode only when
/// it is moved.
class ReplacingFile {
public:
    /// A new file (where none stood) gets `mode` less the process's creation mask.
    explicit ReplacingFile(std::string path, unsigned mode = 0666);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    /// Where to write; empty when no file could be made there.
    const std::string& writePath() const { return writing_; }
    /// A stream on the file to write: the new file itself, never a name that could since have been taken over
    /// by something else; the path itself where it is written in place. A mode of "w" empties the file, one of
    /// "a" adds to its end. Null when there is no file to write; the caller closes it.
    std::FILE* open(const char* mode) const;
    /// The same as a descriptor, emptied or for adding to the end; -1 when there is no file to write.
    int openDescriptor(bool emptied = true) const;
    /// Moves the written file over the path, with the mode the old file had or a new file would get; false,
    /// removing it, when that fails. Once committed, the file is the caller's.
    bool commit();

private:
    std::string path_;
    std::string writing_;
    unsigned mode_;
    bool replacing_ = false;
    bool link_ = false;   ///< what stands at the path is a link
    int descriptor_ = -1; ///< the new file, open since it was made
    bool done_ = false;
};

} // namespace Ovin
