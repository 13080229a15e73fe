#pragma once

// The one door to libtiff: every handle of the TIFF codec is opened and closed here, with libgeotiff's extended
// open so that the GeoTIFF tags are known.

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ovin {
class SeekableDataStreamInterface;
}

/// Owns one libtiff handle and closes it with itself.
class TiffHandle {
public:
    /// Opens a file for reading, without memory mapping, so that a file cut while open gives read errors rather
    /// than a fault. Null when libtiff cannot open it.
    static std::unique_ptr<TiffHandle> openFile(const char* path);
    /// Opens a seekable stream for reading. The stream must be open for reading and outlive the handle; closing
    /// the handle leaves the stream as it is. Null when libtiff cannot read the header.
    static std::unique_ptr<TiffHandle> openStream(Ovin::SeekableDataStreamInterface* stream);
    /// Opens an existing descriptor for writing a classic TIFF, or a BigTIFF when `big`; the handle closes the
    /// descriptor. libtiff's short writes are gathered in memory and reach the descriptor in large ones: when the
    /// buffer is full, before any other write or read, at `flush` and at closing.
    static std::unique_ptr<TiffHandle> openDescriptorForWriting(int descriptor, const char* name, bool big = false);

    explicit TiffHandle(TIFF* tiff);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tiff_; }
    /// Writes out what a writing handle holds; false when that, or any earlier write, failed. True for a reading
    /// handle.
    bool flush();

    class WriteBuffer;

private:
    TiffHandle(TIFF* tiff, std::unique_ptr<WriteBuffer> buffer);

    std::unique_ptr<WriteBuffer> buffer_;
    TIFF* tiff_;
};

/// Reads up to `bytes` bytes of the descriptor's file from `offset` on into `into`, leaving the file position as it
/// is, and returns how many it read: fewer at the end of the file or when reading fails.
std::size_t readTiffFileAt(int descriptor, unsigned char* into, std::size_t bytes, std::uint64_t offset);

/// The stream procedures behind a stream handle, for callers that open stream handles themselves.
namespace TiffStreamProcedures {
tmsize_t read(thandle_t client, void* buffer, tmsize_t size);
tmsize_t write(thandle_t client, void* buffer, tmsize_t size);
toff_t seek(thandle_t client, toff_t offset, int whence);
int close(thandle_t client);
toff_t size(thandle_t client);
int map(thandle_t client, void** base, toff_t* size);
void unmap(thandle_t client, void* base, toff_t size);
} // namespace TiffStreamProcedures
