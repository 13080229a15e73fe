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

/// A read structure over a file it owns or a stream it borrows, with everything before the image data read.
class PngReader {
public:
    /// Throws "Corrupt image file" when the header cannot be read, or when a chunk before the image data claims
    /// more bytes than the file holds.
    explicit PngReader(Ovin::StdioFile file);
    explicit PngReader(Ovin::DataStreamInterface* stream);
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader();

    png_structp png() const { return structs_.png; }
    png_infop info() const { return structs_.info; }

    template <class Call> void guarded(Call&& call)
    {
        if (setjmp(png_jmpbuf(structs_.png)) != 0)
            throwCorrupt();
        call();
    }

private:
    void create();
    struct Structs {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~Structs();
    };
    Structs structs_;
    Ovin::StdioFile file_;
};

/// A write structure; the target is attached when writing starts.
class PngWriter {
public:
    PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();

    png_structp png() const { return structs_.png; }
    png_infop info() const { return structs_.info; }
    void attach(Ovin::StdioFile file);
    void attach(Ovin::DataStreamInterface* stream);
    /// Closes the target; throws "Corrupt image file" when a file cannot be closed cleanly.
    void close();
    /// Closes the target; never throws.
    void abandon() noexcept;

    template <class Call> void guarded(Call&& call)
    {
        if (setjmp(png_jmpbuf(structs_.png)) != 0)
            throwCorrupt();
        call();
    }

private:
    struct Structs {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~Structs();
    };
    Structs structs_;
    Ovin::StdioFile file_;
    Ovin::DataStreamInterface* stream_ = nullptr;
};

} // namespace Png
