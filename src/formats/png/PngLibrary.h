#pragma once

// The one door to libpng. Its errors jump back to the call made through the door, which throws
// `FormatCodecException*` "Corrupt image file" (type 8); warnings are dropped. Short or failed stream reads and
// writes are errors too.

#include "runtime/StdioFile.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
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

    /// What the read callback jumps back with once the picture's last row is decoded.
    static constexpr int kPictureDone = 2;

    /// Runs `call` within libpng's error frame; an error there throws "Corrupt image file". A read that ends
    /// with the picture returns.
    template <class Call> void guarded(Call&& call)
    {
        switch (setjmp(png_jmpbuf(png_))) {
        case 0: break;
        case kPictureDone: return;
        default: throwCorrupt();
        }
        call();
    }

private:
    void destroy() noexcept;

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

/// Follows the chunks of a PNG as its bytes are read, in whatever pieces, and checks the CRC of each critical
/// chunk (the header, palette, image data and end) as its last byte arrives; libpng checks the others itself.
class ChunkCheck {
public:
    /// Takes the next bytes of the file; false when they end a critical chunk whose CRC is wrong.
    bool take(const unsigned char* bytes, std::size_t count);
    /// Bytes to the end of the current chunk's CRC; 0 between chunks.
    std::uint64_t leftOfChunk() const;
    /// The compression, filter and interlace methods of the image header once its bytes have been taken, -1
    /// before.
    int compressionMethod() const { return methods_[0]; }
    int filterMethod() const { return methods_[1]; }
    int interlaceMethod() const { return methods_[2]; }

private:
    enum Stage : int { kSignature, kHeader, kData, kCrc };

    Stage stage_ = kSignature;
    /// Bytes left of the current stage.
    std::uint32_t left_ = 8;
    /// The chunk's length and type, then its stored CRC.
    unsigned char field_[8] = {};
    bool critical_ = false;
    std::uint32_t crc_ = 0;
    /// Bytes of the current chunk's data taken so far, and whether it is the image header.
    std::uint32_t taken_ = 0;
    bool header_ = false;
    int methods_[3] = {-1, -1, -1};
};

/// A read structure over a file it owns or a stream it borrows, with everything before the image data read.
class PngReader : public PngStructs<false> {
public:
    /// Throws "Corrupt image file" when the header cannot be read, when a chunk before the image data claims
    /// more bytes than the file holds, or when the header declares more pixels than the rest of the file can
    /// inflate to; `kUnsupportedDataModel`, naming it, for a compression or filter method other than the one
    /// that is defined.
    explicit PngReader(Ovin::StdioFile file);
    explicit PngReader(Ovin::DataStreamInterface* stream);
    ~PngReader();

    /// Where the bytes come from: the file or the stream, checked on their way to libpng. Once the picture's
    /// last row is decoded, libpng would inflate whatever image data follows, however much; the source reads
    /// only to the end of the chunk in hand, to check its CRC, and jumps back to the read.
    struct Source {
        std::FILE* file = nullptr;
        Ovin::DataStreamInterface* stream = nullptr;
        ChunkCheck check;
        /// Rows of image data, of every pass, still to decode; unknown until the header is read.
        std::uint64_t rowsLeft = std::numeric_limits<std::uint64_t>::max();
    };

private:
    void start();
    void readHeader();

    Ovin::StdioFile file_;
    Source source_;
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
