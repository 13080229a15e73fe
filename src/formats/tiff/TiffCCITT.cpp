/*
 * Decodes CCITT-coded TIFF data row by row, either a whole strip or tile into a caller's buffer or
 * one row at a time through an iterator. Both ways fetch the raw bytes with libtiff, check their
 * extent against the file size first, and feed them to the same row decoder, which is started anew
 * for each strip or tile. The decoder's stream reads the raw buffer in place, so that buffer must
 * stay unchanged until the stream is dropped.
 */
#include "formats/tiff/TiffCCITT.h"

#include "formats/tiff/TiffStrile.h"

#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/formats/ccitt/CCITTDecoder.h>
#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <climits>
#include <cstring>

// Rows are padded to whole bytes: 1728 pixels take 216 bytes, 1729 take 217.
TiffCcittRows::TiffCcittRows(const TiffCcittCoding& info, int width, std::int64_t height)
    : decoder_(CCITTDecoder::construct()), rowBytes_((width + 7) / 8), height_(height)
{
    if (!decoder_ || width < 1)
        throwCorruptTiff();
    // Group 4 stands for whatever is neither of the two codings below. The T.4 options matter to
    // Group 3 alone, where one bit chooses between one- and two-dimensional rows.
    CCITT::EncodeMethod method = CCITT::Group4;
    unsigned mode = 0;
    if (info.compression == COMPRESSION_CCITTRLE) {
        // In this TIFF coding each row begins on a byte boundary, so the decoder has to skip the
        // leftover bits.
        method = CCITT::Rle;
        mode = CCITT::ByteAlign;
    } else if (info.compression == COMPRESSION_CCITTFAX3) {
        method = (info.t4Options & GROUP3OPT_2DENCODING) ? CCITT::Group3TwoD : CCITT::Group3OneD;
    }
    const CCITT::FillOrder order = info.fillOrder == FILLORDER_LSB2MSB ? CCITT::LsbToMsb : CCITT::MsbToLsb;
    decoder_->setupDecoder(method, order, mode, width);
}

TiffCcittRows::~TiffCcittRows() = default;

void TiffCcittRows::start(const unsigned char* data, int count, std::int64_t firstRow)
{
    // The stream reads the caller's bytes: the old one goes before they may.
    stream_.reset();
    row_ = firstRow;
    stream_ = std::make_unique<DecodeBlockStream>(data, count);
    if (!stream_->open(Ovin::DataStreamInterface::kStreamRead))
        damaged("the CCITT data holds no rows from row " + std::to_string(firstRow));
    decoder_->decodeByRow(stream_.get());
}

// The row number moves on only after a success, so a message names the row that failed. After a
// failure the stream is gone, and further calls throw until start is called again.
void TiffCcittRows::decode(unsigned char* out)
{
    if (!stream_)
        damaged("the CCITT data holds no rows from row " + std::to_string(row_));
    bool whole = false;
    try {
        whole = decoder_->decodeRow(out, rowBytes_);
    } catch (Ovin::OVINException* failure) {
        // The message is a reference into the exception, so its text is copied before the delete.
        // The copy stops at a NUL or at the byte count, whichever comes first.
        const Ovin::StringBuffer& message = failure->getMessage();
        std::string cause;
        if (message.data() && message.numDataBytes() > 0)
            cause.assign(reinterpret_cast<const char*>(message.data()),
                         strnlen(reinterpret_cast<const char*>(message.data()), std::size_t(message.numDataBytes())));
        delete failure;
        // The decoder goes on only from a new code stream.
        stream_.reset();
        damaged("the CCITT data is damaged in row " + std::to_string(row_) + ": " + cause);
    }
    if (!whole) {
        stream_.reset();
        damaged("the CCITT data ends before row " + std::to_string(row_) + " of " + std::to_string(height_));
    }
    ++row_;
}

void TiffCcittRows::damaged(const std::string& what) const
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(what.c_str()),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

void decodeTiffCcittStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                           std::vector<unsigned char>& raw)
{
    TiffCcittCoding coding;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &coding.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &coding.fillOrder);
    // A missing tag leaves the options at 0, which means one-dimensional rows.
    if (coding.compression == COMPRESSION_CCITTFAX3)
        TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &coding.t4Options);
    // The first row of the strip or tile in the image is for what is thrown.
    const TiffStrileShape shape = tiffStrileShape(tiff, tiled, index);
    if (shape.width == 0 || shape.width > INT_MAX || bytes < 0)
        throwCorruptTiff();
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, index);
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, index);
    const std::uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    // The offset is compared first so that the subtraction cannot wrap: in a file of 1000 bytes,
    // offset 900 allows a count of at most 100. All this precedes the resize, so a false count
    // cannot ask for a huge buffer.
    if (count == 0 || offset > fileSize || count > fileSize - offset || count > std::uint64_t(INT_MAX))
        throwCorruptTiff();
    raw.resize(std::size_t(count));
    const tmsize_t got = tiled ? TIFFReadRawTile(tiff, index, raw.data(), tmsize_t(count))
                               : TIFFReadRawStrip(tiff, index, raw.data(), tmsize_t(count));
    if (got <= 0)
        throwCorruptTiff();
    TiffCcittRows rows(coding, int(shape.width), shape.imageHeight);
    rows.start(raw.data(), int(got), shape.firstRow);
    const std::int64_t rowBytes = rows.rowBytes();
    // Only whole rows are decoded; a remainder shorter than a row would be left untouched.
    for (std::int64_t at = 0; at + rowBytes <= bytes; at += rowBytes)
        rows.decode(into + at);
}

TiffRowIterator1BitCCITT::TiffRowIterator1BitCCITT(const TiffFrameContext& context, int rows, int columns)
    : context_(context),
      rows_(rows),
      columns_(columns),
      rowBytes_((columns + 7) / 8),
      rowsPerStrip_(int(std::max<std::uint32_t>(context.layout->info.rowsPerStrip, 1))),
      decoder_({context.layout->info.compression, context.layout->info.t4Options, context.layout->info.fillOrder},
               columns, rows)
{
    if (!getNextStrip())
        throwCorruptTiff();
}

// Members go in reverse order of declaration, so the decoder and its stream are destroyed before
// the raw bytes they read.
TiffRowIterator1BitCCITT::~TiffRowIterator1BitCCITT() = default;

// False also stands for a strip that lies outside the file or cannot be read, and the callers
// throw for either. The strip number has moved on by then, so a failed strip is not tried again.
bool TiffRowIterator1BitCCITT::getNextStrip()
{
    TIFF* tiff = context_.tiff;
    sparseStrip_ = false;
    if (nextStrip_ >= TIFFNumberOfStrips(tiff))
        return false;
    const std::uint32_t strip = nextStrip_++;
    const std::int64_t firstRow = std::int64_t(strip) * rowsPerStrip_;
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, strip);
    // A strip without stored bytes is valid: the decoder is left alone and getRow supplies zero
    // rows for it.
    if (count == 0) {
        sparseStrip_ = true;
        return true;
    }
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, strip);
    const std::uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    if (offset > fileSize || count > fileSize - offset || count > std::uint64_t(INT_MAX))
        return false;
    // The decoder's stream reads the buffer: it lets go of it first.
    decoder_.stop();
    raw_.resize(std::size_t(count));
    const tmsize_t got = TIFFReadRawStrip(tiff, strip, raw_.data(), tmsize_t(count));
    if (got <= 0)
        return false;
    decoder_.start(raw_.data(), int(got), firstRow);
    return true;
}

void TiffRowIterator1BitCCITT::getRow(Ovin::DataBuffer* row)
{
    if (!row || row->numBytes() < rowBytes_)
        throwCorruptTiff();
    // The lock is held for the read and the decoding alike, since a row may need the next strip
    // from the shared handle.
    std::lock_guard<std::mutex> guard(*context_.lock);
    // The next strip is fetched only when a row of it is wanted, so delivering the last row does
    // not run past the last strip.
    if (rowWithinStrip_ >= rowsPerStrip_) {
        if (!getNextStrip())
            throwCorruptTiff();
        rowWithinStrip_ = 0;
    }
    unsigned char* out = row->dataPtr();
    if (sparseStrip_)
        std::memset(out, 0, std::size_t(rowBytes_));
    else
        decoder_.decode(out);
    // Sparse rows are inverted too, so their zeros become 0xFF, as do clear padding bits at the
    // end of a row.
    if (context_.layout->invert)
        for (int i = 0; i < rowBytes_; ++i)
            out[i] = static_cast<unsigned char>(~out[i]);
    ++rowWithinStrip_;
}

// getRow itself moves on to the next row, so there is nothing to do here. The result does not
// signal the end of the image.
bool TiffRowIterator1BitCCITT::incrementRowPointer()
{
    return true;
}
