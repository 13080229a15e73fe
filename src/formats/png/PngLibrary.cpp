/*
 * Joins libpng to files and streams and turns its error jumps into exceptions. Bytes being read
 * pass from the source through ChunkCheck to libpng, so each critical chunk's CRC is verified on
 * the way. A reader limits the chunk sizes of a file, parses the header, then compares the
 * declared size with the bytes that remain. The header also sets the row count that countRow
 * lowers and readSource consults to stop at the end of the picture. A writer is attached to a
 * target first and closed or abandoned last.
 */
#include "formats/png/PngLibrary.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/FormatCodecException.h>

#include "base/ByteOrder.h"
#include "formats/common/DecodedSize.h"
#include "formats/png/CrcVectors.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/types.h>

using Ovin::DataStreamInterface;

namespace Png {

namespace {

// Wider than libpng's default limit of a million pixels a side.
constexpr png_uint_32 kSideLimit = 0x7FFFFFFF;

void onError(png_structp png, png_const_charp)
{
    // libpng does not allow an error handler to return. The value 1 reaches the default case in
    // guarded, which throws; kPictureDone is kept apart as 2.
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readChecked(png_structp png, PngReader::Source& source, png_bytep data, size_t length)
{
    if (source.file) {
        if (std::fread(data, 1, length, source.file) != length)
            png_error(png, "short read");
    } else {
        int got = 0;
        // Streams count in int, so a longer request is refused before the cast could change it. A
        // partial read is an error too.
        if (length > 0x7FFFFFFF || !source.stream->read(int(length), data, got) || got != int(length))
            png_error(png, "short read");
    }
    // The check has to see each byte once and in file order, which is why both sources pass
    // through this one place.
    if (!source.check.take(data, length))
        png_error(png, "CRC error");
}

void readSource(png_structp png, png_bytep data, size_t length)
{
    // While rows are outstanding this is a plain checked read. After the last one libpng's request
    // is left unfilled: the current chunk is finished instead, and the jump makes guarded return
    // normally.
    auto* source = static_cast<PngReader::Source*>(png_get_io_ptr(png));
    if (source->rowsLeft > 0) {
        readChecked(png, *source, data, length);
        return;
    }
    unsigned char rest[4096];
    for (std::uint64_t left = source->check.leftOfChunk(); left > 0;) {
        // With 10000 bytes left the steps are 4096, 4096 and 1808; the last one brings the stored
        // CRC, so a mismatch still raises an error.
        const auto step = std::size_t(std::min<std::uint64_t>(left, sizeof rest));
        readChecked(png, *source, rest, step);
        left -= step;
    }
    png_longjmp(png, PngReader::kPictureDone);
}

/// Counts the rows of image data as libpng decodes them.
void countRow(png_structp png, png_row_infop, png_bytep)
{
    auto* source = static_cast<PngReader::Source*>(png_get_io_ptr(png));
    // The test keeps the unsigned counter from wrapping to a huge value, which would make
    // readSource resume ordinary reading.
    if (source->rowsLeft > 0)
        --source->rowsLeft;
}

/// The rows of image data that the picture takes: of every pass that has pixels, in an interlaced one.
std::uint64_t dataRows(png_structp png, png_infop info)
{
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE)
        return height;
    std::uint64_t rows = 0;
    // A picture 1 pixel wide and 8 high has pixels in passes 0, 2, 4 and 6, giving 1 + 1 + 2 + 4 =
    // 8 rows. Passes 1, 3 and 5 have no columns; counting their 7 rows would leave the counter
    // above zero at the end of the picture.
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(width, pass) > 0)
            rows += PNG_PASS_ROWS(height, pass);
    return rows;
}

void writeStream(png_structp png, png_bytep data, size_t length)
{
    auto* stream = static_cast<DataStreamInterface*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || !stream->write(int(length), data))
        png_error(png, "write failed");
}

// Must exist although it does nothing: given a null flush function, libpng falls back to one that
// treats the stream pointer as a FILE.
void flushStream(png_structp) {}

/// Whether every chunk before the image data fits in the file. libpng allocates a chunk's stated length before it
/// reads the chunk, so a few damaged bytes could otherwise ask for gigabytes. The file is left where it was.
bool chunksFit(std::FILE* file)
{
    const off_t start = ::ftello(file);
    // A file that cannot be measured is let through, and reading it decides.
    if (start < 0 || ::fseeko(file, 0, SEEK_END) != 0)
        return true;
    const off_t end = ::ftello(file);
    bool fit = true;
    // The walk starts after the 8-byte signature and needs a whole length and type field in front
    // of it.
    for (off_t at = start + 8; at + 8 <= end;) {
        unsigned char header[8];
        if (::fseeko(file, at, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != sizeof header)
            break;
        const auto length = Ovin::loadBigEndian<std::uint32_t>(header);
        if (std::memcmp(header + 4, "IDAT", 4) == 0 || std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        // Length, type, data and CRC.
        if (off_t{length} > end - at - 12) {
            // In a 100-byte file a chunk at byte 33 can hold at most 100 - 33 - 12 = 55 bytes of
            // data, so a stated 56 ends here.
            fit = false;
            break;
        }
        // Widening first keeps a length near 4 GB from wrapping. The braces also refuse to compile
        // where off_t is too narrow for it.
        at += 12 + off_t{length};
    }
    // Reading continues from this position, so failing to restore it counts as a failure of the
    // file.
    if (::fseeko(file, start, SEEK_SET) != 0)
        fit = false;
    return fit;
}

/// Bytes between the file's position and its end; -1 when unknown.
long long remainingBytes(std::FILE* file)
{
    const off_t here = ::ftello(file);
    if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ::ftello(file);
    if (::fseeko(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

long long remainingBytes(DataStreamInterface* stream)
{
    // A stream that cannot seek has no known length; the -1 makes checkDeclaredSize skip its test.
    auto* seekable = dynamic_cast<Ovin::SeekableDataStreamInterface*>(stream);
    if (!seekable)
        return -1;
    const int here = seekable->seek(0, Ovin::SeekableDataStreamInterface::kSeekCurrent);
    const int end = here < 0 ? -1 : seekable->seek(0, Ovin::SeekableDataStreamInterface::kSeekEnd);
    // The position must be back where it was, since libpng goes on reading the image data from
    // there.
    if (here < 0 || seekable->seek(here, Ovin::SeekableDataStreamInterface::kSeekStart) != here || end < here)
        return -1;
    return end - here;
}

/// Refuses a header that declares more rows than the image data after it can inflate to: each row is at least
/// its filter byte and its pixels' whole bytes, in an interlaced file too, where every row is in some pass.
void checkDeclaredSize(png_structp png, png_infop info, long long remaining)
{
    if (remaining < 0)
        return;
    const std::uint64_t rows = png_get_image_height(png, info);
    // For 1000 pixels of 8-bit RGB this is 24000 bits, so a row counts as 1 + 3000 bytes. Part
    // bytes are rounded down, which keeps the estimate a lower bound.
    const std::uint64_t bits = std::uint64_t(png_get_image_width(png, info)) * png_get_channels(png, info) *
                               std::uint64_t(png_get_bit_depth(png, info));
    if (!InternalFormats::decodedSizeFits(std::uint64_t(remaining), rows * (1 + bits / 8),
                                          InternalFormats::kDeflateExpansion))
        throwCorrupt();
}

} // namespace

void throwCorrupt()
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

template <bool kWrite> PngStructs<kWrite>::PngStructs()
{
    png_ = kWrite ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning)
                  : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png_)
        info_ = png_create_info_struct(png_);
    // A constructor that throws gets no destructor call, so a structure already made has to be
    // freed here.
    if (!info_) {
        destroy();
        throw std::bad_alloc();
    }
    png_set_user_limits(png_, kSideLimit, kSideLimit);
}

template <bool kWrite> PngStructs<kWrite>::~PngStructs()
{
    destroy();
}

template <bool kWrite> void PngStructs<kWrite>::destroy() noexcept
{
    // The libpng destroy calls set the pointers to null, so a repeated call ends here.
    if (!png_)
        return;
    if constexpr (kWrite)
        png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    else
        png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
}

// The member bodies are defined in this source file, so both variants are instantiated here for
// other files to link to.
template class PngStructs<false>;
template class PngStructs<true>;

// A state machine over signature, header, data and CRC, where left_ counts the bytes the current
// stage still needs. Input may be cut anywhere, because all progress is kept in members between
// calls.
bool ChunkCheck::take(const unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        // A step never crosses into the next stage, so one call may loop through several chunks.
        const auto step = std::uint32_t(std::min<std::size_t>(count, left_));
        switch (stage_) {
        case kSignature: break;
        case kHeader:
        // The write position follows from what is missing: with 5 of 8 header bytes left, the next
        // byte goes to field_[3].
        case kCrc: std::memcpy(field_ + (stage_ == kHeader ? 8 : 4) - left_, bytes, step); break;
        case kData:
            if (critical_)
                crc_ = crc32Vector(crc_, bytes, step);
            // The methods are the image header's bytes 10 to 12.
            for (std::uint32_t i = 0; header_ && i < step; ++i)
                if (taken_ + i >= 10 && taken_ + i <= 12)
                    methods_[taken_ + i - 10] = bytes[i];
            // Advanced after the loop, which uses the old value as the offset of bytes[0]: with 8
            // bytes taken before, bytes[2] is the compression method.
            taken_ += step;
            break;
        }
        bytes += step;
        count -= step;
        left_ -= step;
        // The stage is incomplete, so the input has run out; the next call carries on from here.
        if (left_ > 0)
            break;
        switch (stage_) {
        case kSignature:
        case kCrc:
            if (stage_ == kCrc && critical_ && Ovin::loadBigEndian<std::uint32_t>(field_) != crc_)
                return false;
            stage_ = kHeader;
            left_ = 8;
            break;
        case kHeader:
            // A lower-case first letter marks an ancillary chunk.
            critical_ = (field_[4] & 0x20) == 0;
            // A PNG CRC covers the type and the data but not the length, so it starts with the
            // four type bytes.
            crc_ = critical_ ? crc32Vector(0, field_ + 4, 4) : 0;
            header_ = std::memcmp(field_ + 4, "IHDR", 4) == 0;
            taken_ = 0;
            left_ = Ovin::loadBigEndian<std::uint32_t>(field_);
            // A chunk without data, such as IEND, goes straight to its 4 CRC bytes.
            stage_ = left_ > 0 ? kData : kCrc;
            if (left_ == 0)
                left_ = 4;
            break;
        case kData:
            stage_ = kCrc;
            left_ = 4;
            break;
        }
    }
    return true;
}

std::uint64_t ChunkCheck::leftOfChunk() const
{
    switch (stage_) {
    // The CRC follows the data: 100 data bytes left give 104.
    case kData: return std::uint64_t(left_) + 4;
    case kCrc: return left_;
    default: return 0;
    }
}

PngReader::PngReader(Ovin::StdioFile file) : file_(std::move(file))
{
    // Has to run before libpng sees the file, because libpng allocates by the stated lengths.
    if (!chunksFit(file_.get()))
        throwCorrupt();
    source_.file = file_.get();
    start();
    checkDeclaredSize(png(), info(), remainingBytes(file_.get()));
}

PngReader::PngReader(DataStreamInterface* stream)
{
    source_.stream = stream;
    start();
    checkDeclaredSize(png(), info(), remainingBytes(stream));
}

void PngReader::start()
{
    // libpng refuses a method that is not defined as an invalid header; it is a layout that is not read.
    try {
        readHeader();
    } catch (Ovin::FormatCodecException* exception) {
        const int compression = source_.check.compressionMethod(), filter = source_.check.filterMethod();
        const int interlace = source_.check.interlaceMethod();
        // The methods stay -1 until their bytes arrive, so a file that fails earlier keeps its
        // original exception. The plain throw passes on the same pointer, which is why the delete
        // comes after it.
        if (compression <= 0 && filter <= 0 && interlace <= 1)
            throw;
        delete exception;
        std::vector<std::string> named;
        if (compression > 0)
            named.push_back("compression method " + std::to_string(compression));
        if (filter > 0)
            named.push_back("filter method " + std::to_string(filter));
        if (interlace > 1)
            named.push_back("interlace method " + std::to_string(interlace));
        // At least one method was named, or the test above would have rethrown. Three are joined
        // as "compression method 1, filter method 2 and interlace method 3".
        std::string methods = named.front();
        for (std::size_t i = 1; i < named.size(); ++i)
            methods += (i + 1 == named.size() ? " and " : ", ") + named[i];
        throw new Ovin::FormatCodecException(
            Ovin::AsciiStringBuffer(("a PNG of " + methods + " that no codec reads").c_str()),
            Ovin::FormatCodecException::kUnsupportedDataModel);
    }
}

void PngReader::readHeader()
{
    guarded([&] {
        png_set_read_fn(png(), &source_, readSource);
        // The critical chunks' CRCs are checked on the way in, by a quicker CRC than libpng's.
        png_set_crc_action(png(), PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
        png_read_info(png(), info());
        // Until this is set the counter holds its maximum, so readSource serves the whole header
        // as ordinary reads.
        source_.rowsLeft = dataRows(png(), info());
        png_set_read_user_transform_fn(png(), countRow);
    });
}

PngReader::~PngReader() = default;

PngWriter::~PngWriter()
{
    // Closes the target of an unfinished write without reporting errors, since a destructor must
    // not throw; after close() there is nothing left to do.
    abandon();
}

void PngWriter::attach(Ovin::StdioFile file)
{
    // libpng receives just the raw pointer; ownership stays with the writer.
    file_ = std::move(file);
    png_init_io(png(), file_.get());
}

void PngWriter::attach(DataStreamInterface* stream)
{
    stream_ = stream;
    png_set_write_fn(png(), stream, writeStream, flushStream);
}

void PngWriter::close()
{
    if (file_) {
        // Both results are gathered before either is judged, so the file is closed even when
        // flushing failed. release() keeps the owner from closing it a second time.
        const bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
        const bool closed = std::fclose(file_.release()) == 0;
        if (!flushed || !closed)
            throwCorrupt();
    }
    abandon();
}

void PngWriter::abandon() noexcept
{
    file_.reset();
    if (stream_) {
        stream_->close();
        stream_ = nullptr;
    }
}

} // namespace Png
