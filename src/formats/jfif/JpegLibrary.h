#pragma once

// The one door to libjpeg. Its errors never return into the library: the error exit jumps back to the call
// that was made through the door, which then throws `FormatCodecException*` "Corrupt image file" (type 8).
// Warnings that the entropy-coded data ran out or is damaged count as errors; other warnings and trace
// messages are dropped silently.

#include "runtime/StdioFile.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <memory>
#include <string>

namespace Ovin {
class DataStreamInterface;
}

namespace Jfif {

constexpr int kStreamBufferBytes = 4096;
/// What a decoder reads at a time from a file, or from a stream of known length.
constexpr int kDecodeBufferBytes = 64 * 1024;

/// Throws the codec's "Corrupt image file".
[[noreturn]] void throwCorrupt();

/// libjpeg's error manager with the point that its error exit jumps back to.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};

    /// Runs `call` with the error exit jumping back here; an error throws "Corrupt image file".
    template <class Call> void guarded(Call&& call)
    {
        if (setjmp(jump) != 0)
            throwCorrupt();
        call();
    }
};

/// The most scans that a progressive file of `components` components may have. A scan holds the DC of the
/// components, one bit plane at a time (at most 11 planes for 8-bit samples), or one band of one component's AC at
/// one bit plane. libjpeg's own script writes 4 to 6 scans a component, and encoders that search for the smallest
/// script a few dozen in all; 14 for the DC and 32 for each component leave room to spare. A file of more is
/// hostile: every scan is a pass over the coefficients of the whole picture, which can make a file of a few
/// hundred kilobytes cost minutes.
constexpr int scanLimit(int components)
{
    return 14 + 32 * components;
}

/// A decompressor over a file it owns or a stream it borrows, with its header read.
class JpegDecoder {
public:
    /// Reads the header. Throws "Corrupt image file" when it cannot be read, and `kUnsupportedDataModel` with words
    /// for the layout when it is of a precision or coding process that is not read.
    JpegDecoder(Ovin::StdioFile file, bool saveComments);
    JpegDecoder(Ovin::DataStreamInterface* stream, bool saveComments);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    jpeg_decompress_struct& info() { return info_; }
    /// The scans of the file, counted by walking its markers from the start without decoding them, the source's
    /// position kept; -1 for a stream that cannot seek.
    int countScans();
    void startDecompress();
    /// Rows decoded into `rows`, at most `count`.
    int readScanlines(JSAMPARRAY rows, int count);
    /// Stops decoding; never throws.
    void abort() noexcept;

private:
    void open(bool saveComments);
    void begin(bool saveComments);
    /// Words for the layout of a file whose header failed for a precision or a coding process that libjpeg does
    /// not read, such as "a 12-bit JPEG (extended sequential, 3 components)"; empty for any other failure.
    std::string unreadLayout() const;
    /// The cause of a file whose frame header failed for its size: larger than libjpeg decodes, of a height that
    /// a DNL marker gives, or damaged ("a damaged JPEG file: ...") for a side or a component count of 0; empty for
    /// any other failure.
    std::string sizeCause() const;

    static void monitor(j_common_ptr info);

    JpegErrors errors_;
    jpeg_decompress_struct info_{};
    // Refuses a progressive file of too many scans as it is read, where the scans could not be counted first.
    jpeg_progress_mgr progress_{};
    Ovin::StdioFile file_;
    struct StreamSource;
    std::unique_ptr<StreamSource> source_;
};

/// A compressor onto a file it owns or a stream it borrows.
class JpegEncoder {
public:
    explicit JpegEncoder(Ovin::StdioFile file);
    explicit JpegEncoder(Ovin::DataStreamInterface* stream);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    jpeg_compress_struct& info() { return info_; }
    void setDefaults();
    void setQuality(int quality);
    void simpleProgression();
    void startCompress();
    void writeMarker(int marker, const unsigned char* data, unsigned bytes);
    void writeScanline(JSAMPROW row);
    /// Finishes the data and closes the target. Throws "Corrupt image file" when the data cannot be stored.
    void finish();
    /// Drops the compression and closes the target; never throws.
    void abort() noexcept;

private:
    void closeTarget();

    JpegErrors errors_;
    jpeg_compress_struct info_{};
    Ovin::StdioFile file_;
    struct StreamDestination;
    std::unique_ptr<StreamDestination> destination_;
};

} // namespace Jfif
