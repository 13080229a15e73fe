#pragma once

// The one door to libpng. Its errors jump back to the call made through the door, which throws
// `FormatCodecException*` "Corrupt image file" (type 8); warnings are dropped. Short or failed stream reads and
// writes are errors too.

#include "runtime/StdioFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace Ovin {
class DataStreamInterface;
}

namespace Png {

[[noreturn]] void throwCorrupt();

/// libpng's read (`kWrite` false) or write structure with its info structure, made and destroyed together.
template <bool kWrite> class PngStructs {
public:
    /// Throws `std::bad_alloc` when libpng cannot make them.
    PngStructs();
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;
    ~PngStructs();

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

    /// Runs `call` within libpng's error frame; an error there throws "Corrupt image file".
    template <class Call> void guarded(Call&& call)
    {
        if (setjmp(png_jmpbuf(png_)) != 0)
            throwCorrupt();
        call();
    }

private:
    void destroy() noexcept;

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

/// A read structure over a file it owns or a stream it borrows, with everything before the image data read.
class PngReader : public PngStructs<false> {
public:
    /// Throws "Corrupt image file" when the header cannot be read, when a chunk before the image data claims
    /// more bytes than the file holds, or when the header declares more pixels than the rest of the file can
    /// inflate to.
    explicit PngReader(Ovin::StdioFile file);
    explicit PngReader(Ovin::DataStreamInterface* stream);
    ~PngReader();

private:
    Ovin::StdioFile file_;
};

/// A write structure; the target is attached when writing starts.
class PngWriter : public PngStructs<true> {
public:
    ~PngWriter();

    void attach(Ovin::StdioFile file);
    void attach(Ovin::DataStreamInterface* stream);
    /// Closes the target; throws "Corrupt image file" when a file cannot be closed cleanly.
    void close();
    /// Closes the target; never throws.
    void abandon() noexcept;

private:
    Ovin::StdioFile file_;
    Ovin::DataStreamInterface* stream_ = nullptr;
};

} // namespace Png
