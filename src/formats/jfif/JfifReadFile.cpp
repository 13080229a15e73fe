/*
 * Reads a JPEG from a path or a data stream. The frame parses the header once, copies the size,
 * pixel model, density and comments out of it and passes size and resolution on to the side files.
 * The decoder that read the header then moves into the first row iterator, and later iterators get
 * a new one. An iterator decodes rows in batches into its own buffer, or singly into the caller's,
 * and needs beginReadingRows before rows are asked for. Frames borrow the side files from the file
 * object, which must outlive them.
 */
#include "formats/jfif/JfifReadFile.h"

#include <ovin/base/Vector2d.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include "base/Rounding.h"
#include "formats/common/FilePath.h"
#include "formats/common/SideFiles.h"
#include "formats/jfif/JfifTexts.h"

#include <algorithm>
#include <cstring>

using Ovin::DataModelAttributes;
using Ovin::FormatCodecCorrelation;
using Ovin::FormatCodecPropertyInterface;
using Ovin::FormatCodecPropertySetIterator;
using Ovin::StringBuffer;

JfifReadFile::JfifReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : RasterReadFile(codec, file, std::move(sideFiles))
{}

JfifReadFile::JfifReadFile(const Ovin::ImageFormatCodec& codec, Ovin::DataStreamInterface* stream)
    : RasterReadFile(codec, Ovin::FileSpecifier(Ovin::AsciiStringBuffer(""), Ovin::FileSpecifier::kDefault), nullptr),
      stream_(stream)
{}

JfifReadFile::~JfifReadFile() = default;

Ovin::ReadImageFileFrameInterface* JfifReadFile::getFrame(int index)
{
    if (index != 0)
        return nullptr;
    // A stream takes precedence over the path. The caller owns the frame in both cases.
    if (stream_)
        return new JfifReadFileFrame(stream_);
    return new JfifReadFileFrame(InternalFormats::pathOf(file_), sideFiles_.get());
}

JfifReadFileFrame::JfifReadFileFrame(std::string path, CorrelationPropertySetIterator* sideFiles)
    : path_(std::move(path)), sideFiles_(sideFiles)
{
    Ovin::StdioFile file(std::fopen(path_.c_str(), "rb"));
    // A file that does not open still gives a frame, but one without data, for which
    // getRowIterator returns null.
    if (!file)
        return;
    hasData_ = true;
    decoder_ = std::make_unique<Jfif::JpegDecoder>(std::move(file), true);
    takeHeader();
}

JfifReadFileFrame::JfifReadFileFrame(Ovin::DataStreamInterface* stream) : stream_(stream)
{
    hasData_ = stream != nullptr;
    if (!hasData_)
        return;
    decoder_ = std::make_unique<Jfif::JpegDecoder>(stream, true);
    takeHeader();
}

JfifReadFileFrame::~JfifReadFileFrame() = default;

// Fills the frame from the parsed header. It must run while decoder_ is still here, since
// getRowIterator gives the decoder away; afterwards the frame answers from its own members.
void JfifReadFileFrame::takeHeader()
{
    jpeg_decompress_struct& info = decoder_->info();
    // Scans past the limit are refused before any is decoded; the decoder refuses them as it reads them where
    // they cannot be counted here.
    if (info.progressive_mode) {
        // The limit depends on the number of components, and a count equal to it is still
        // accepted. Only progressive files are counted.
        const int scans = decoder_->countScans();
        const int limit = Jfif::scanLimit(info.num_components);
        if (scans > limit)
            throw new Ovin::FormatCodecException(
                Ovin::AsciiStringBuffer(
                    (std::to_string(scans) + " progressive scans, more than any encoder writes for " +
                     std::to_string(info.num_components) +
                     (info.num_components == 1 ? " component (" : " components (") + std::to_string(limit) + ")")
                        .c_str()),
                Ovin::FormatCodecException::kCorruptImageFile);
    }
    rows_ = int(info.image_height);
    columns_ = int(info.image_width);
    // Reading the header makes libjpeg choose a default output space: RGB for a YCbCr file, CMYK
    // for a YCCK one. Colour of either kind is described as RGB with 24 of 32 bits used, because
    // JfifRowIterator delivers four bytes a pixel and turns CMYK into RGB.
    switch (info.out_color_space) {
    case JCS_GRAYSCALE:
        model_ = DataModelAttributes::kModelGray;
        bitsPerPixel_ = DataModelAttributes::kBits8;
        bitsUsed_ = 8;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK:
        model_ = DataModelAttributes::kModelRgb;
        bitsPerPixel_ = DataModelAttributes::kBits32;
        bitsUsed_ = 24;
        break;
    default: break;
    }

    // JFIF density units: 1 per inch, 2 per centimetre. Side files speak of resolution units 6 and 3.
    int units = 0;
    int resolutionUnits = 0;
    // The density property numbers its units the other way round from the file: 1 in the file
    // becomes 2, and 2 becomes 1. Any other unit leaves both numbers at 0.
    if (info.density_unit == 1) {
        units = 2;
        resolutionUnits = 6;
    } else if (info.density_unit == 2) {
        units = 1;
        resolutionUnits = 3;
    }
    const unsigned short x = info.X_density;
    const unsigned short y = info.Y_density;
    // A density of 1 by 1 without a unit says nothing beyond square pixels, so no property is made
    // for it. Without a unit, 2 by 1 still is kept, as it gives the pixel's aspect ratio; a zero
    // on either axis drops the density.
    if (x != 0 && y != 0 && !(info.density_unit == 0 && x == 1 && y == 1)) {
        JfifDensity density;
        density.setUnits(Ovin::FormatCodecDensity::Units(units));
        density.setValues(x, y);
        properties_.appendProperty(&density);
    }

    // The list holds the markers that libjpeg was told to save, in file order, application markers
    // possibly among them. Each comment marker becomes a property of its own.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_COM)
            continue;
        // Marker data has no terminating zero, so the length goes with it. data_length counts the
        // bytes that were saved, which can be fewer than the marker had in the file.
        JfifComment comment(StringBuffer(int(marker->data_length), marker->data, StringBuffer::kEightBit),
                            Jfif::kReadCommentBytes);
        comment.setValue(StringBuffer(int(marker->data_length), marker->data, StringBuffer::kEightBit));
        properties_.appendProperty(&comment);
    }

    if (sideFiles_) {
        sideFiles_->start();
        for (; !sideFiles_->endOfList(); sideFiles_->step()) {
            auto* side = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(sideFiles_->openProperty());
            if (!side)
                continue;
            // Size, resolution and units are handed over first, so that they are in place when
            // readCorrelation runs.
            side->setImageDimensions(rows_, columns_);
            side->setResolution(Ovin::Vector2d(x, y));
            side->setResolutionUnits(FormatCodecCorrelation::Units(resolutionUnits));
            side->readCorrelation();
        }
    }
}

std::unique_ptr<Jfif::JpegDecoder> JfifReadFileFrame::newDecoder()
{
    if (stream_) {
        // The stream has a single position, already moved by the decoder that read the header, so
        // it is reset before another decoder reads the header again.
        stream_->reset();
        return std::make_unique<Jfif::JpegDecoder>(stream_, false);
    }
    // Every iterator reads through a file position of its own.
    Ovin::StdioFile file(std::fopen(path_.c_str(), "rb"));
    if (!file)
        return nullptr;
    return std::make_unique<Jfif::JpegDecoder>(std::move(file), false);
}

Ovin::RowIteratorInterface* JfifReadFileFrame::getRowIterator()
{
    if (!hasData_ || model_ == DataModelAttributes::kModelData)
        return nullptr;
    // The first iterator takes the decoder that has already read the header, which saves opening
    // and parsing the file a second time. decoder_ is null from then on, so the next call makes a
    // new one.
    std::unique_ptr<Jfif::JpegDecoder> decoder = decoder_ ? std::move(decoder_) : newDecoder();
    if (!decoder)
        return nullptr;
    return new JfifRowIterator(std::move(decoder));
}

FormatCodecPropertySetIterator* JfifReadFileFrame::newPropertySetIterator()
{
    // The list starts with the frame's own properties, and the side files' georeferences are added
    // after them. Unlike the getProperty calls, this never returns null: a file without properties
    // gives an empty list, which the caller owns.
    auto* list = new JfifPropertySetIterator(properties_);
    InternalFormats::appendSideFiles(sideFiles_, *list, true);
    return list;
}

FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    if (identifier == Ovin::kPropertyDensity) {
        FormatCodecPropertyInterface* density = properties_.openProperty(identifier);
        // A clone is returned, so the caller can delete it without touching the frame's list.
        // Comments are not found by identifier, only by name.
        return density ? density->clone() : nullptr;
    }
    if (identifier == Ovin::kPropertyCorrelation)
        return InternalFormats::sideFileGeoreference(sideFiles_);
    return nullptr;
}

FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(const StringBuffer& name)
{
    // The search moves the list's own cursor, so it starts from the beginning each time. With
    // several comments the first one is returned, and the side files are not searched.
    for (properties_.start(); !properties_.endOfList(); properties_.step()) {
        FormatCodecPropertyInterface* property = properties_.openProperty();
        if (JfifLocal::isSameString(property->getName(), name))
            return property->clone();
    }
    return nullptr;
}

// Chooses the output format from the colour space stored in the file. libjpeg takes these settings
// only between reading the header and starting decompression, so they are made here, before
// beginReadingRows.
JfifRowIterator::JfifRowIterator(std::unique_ptr<Jfif::JpegDecoder> decoder) : decoder_(std::move(decoder))
{
    jpeg_decompress_struct& info = decoder_->info();
    columns_ = int(info.image_width);
    rows_ = int(info.image_height);
    switch (info.jpeg_color_space) {
    case JCS_RGB:
    case JCS_YCbCr:
        // libjpeg fills the fourth byte with 255 itself.
        info.out_color_space = JCS_EXT_RGBX;
        rowBytes_ = decoderRowBytes_ = 4 * columns_;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg converts YCCK to CMYK but not CMYK to RGB, so readRows does that last step, in
        // place, as both pixels take four bytes.
        info.out_color_space = JCS_CMYK;
        cmyk_ = true;
        rowBytes_ = decoderRowBytes_ = 4 * columns_;
        break;
    // One byte a pixel, for gray files.
    default: rowBytes_ = decoderRowBytes_ = columns_; break;
    }
    // The accurate integer inverse DCT: the fast one rounds each coefficient to eight bits of precision and
    // overflows on the large coefficients of high-quality files, turning white pixels black. The accurate one
    // costs no more here and gives the pixels other decoders give.
    info.dct_method = JDCT_ISLOW;
    // Room for a full batch: with 100 colour pixels a row, kBatch times 400 bytes.
    buffer_.resize(std::size_t(kBatch) * std::size_t(rowBytes_));
}

JfifRowIterator::~JfifRowIterator() = default;

void JfifRowIterator::beginReadingRows()
{
    // Reset before readRows, which works out from it how many rows are left.
    currentRow_ = 0;
    decoder_->startDecompress();
    started_ = true;
    index_ = 0;
    rowsInBuffer_ = 0;
    readRows();
}

// Decodes the next batch over the previous one. currentRow_ must already be the row that the batch
// starts with.
void JfifRowIterator::readRows()
{
    JSAMPROW pointers[kBatch];
    for (int i = 0; i < kBatch; ++i)
        pointers[i] = buffer_.data() + std::size_t(i) * std::size_t(decoderRowBytes_);
    // The last batch is cut to the rows left: with 3 rows to go and a larger batch, 3 are asked
    // for. The decoder may deliver fewer, and rowsInBuffer_ keeps the number that it did.
    const int asked = std::min(kBatch, rows_ - currentRow_);
    rowsInBuffer_ = decoder_->readScanlines(pointers, asked);
    if (cmyk_) {
        const std::size_t bytes = std::size_t(rowsInBuffer_) * std::size_t(rowBytes_);
        for (std::size_t i = 0; i < bytes; i += 4) {
            unsigned char* p = buffer_.data() + i;
            // The samples are taken as inverted, 255 meaning no ink, so each is subtracted from
            // 255 to give an ink amount between 0 and 1.
            const double k = (255.0 - p[3]) / 255.0;
            for (int channel = 0; channel < 3; ++channel) {
                const double c = (255.0 - p[channel]) / 255.0;
                // This comes to the channel times p[3] divided by 255. For a channel of 255 and
                // p[3] of 51, c is 0 and k is 0.8, which leaves 0.2 * 255 = 51 before the half is
                // added for rounding.
                p[channel] = Ovin::saturate<unsigned char>(((1.0 - c * (1.0 - k)) - k) * 255.0 + 0.5);
            }
            // Overwritten only after the three channels, which need its old value as black. The
            // pixel is now opaque, like those of RGB files.
            p[3] = 255;
        }
    }
    index_ = 0;
}

// Copies the current row without moving on, so repeated calls give the same row until
// incrementRowPointer.
void JfifRowIterator::getRow(Ovin::DataBuffer* row)
{
    if (!row || !row->dataPtr())
        return;
    if (currentRow_ < rows_ && index_ < rowsInBuffer_) {
        // A buffer shorter than the row receives its left part only.
        std::memcpy(row->dataPtr(), buffer_.data() + std::size_t(index_) * std::size_t(rowBytes_),
                    std::size_t(std::min(rowBytes_, row->numBytes())));
    } else {
        // Past the last row, or where the decoder delivered fewer rows than asked for, the buffer
        // is cleared so that it does not keep old pixels.
        std::memset(row->dataPtr(), 0, std::size_t(row->numBytes()));
    }
}

// Delivers the current row and moves to the next, doing the work of getRow and incrementRowPointer
// together. Unlike the latter, it does not decode the following batch in advance.
void JfifRowIterator::takeRow(Ovin::DataBuffer& row)
{
    // Rows are decoded as they are taken. RGB and gray rows go straight into a buffer that holds them; CMYK rows
    // are turned in the iterator's own.
    if (currentRow_ < rows_ && index_ >= rowsInBuffer_) {
        // Gray and RGB rows need no conversion, so a buffer of at least a full row can take the
        // decoder's output directly. A smaller one goes through the batch buffer, where getRow
        // cuts the row.
        if (!cmyk_ && row.dataPtr() && row.numBytes() >= decoderRowBytes_) {
            JSAMPROW pointer = row.dataPtr();
            // A row that the decoder cannot deliver is returned as zeros and still counts as
            // taken.
            if (decoder_->readScanlines(&pointer, 1) < 1)
                std::memset(row.dataPtr(), 0, std::size_t(row.numBytes()));
            // index_ stays at rowsInBuffer_ or beyond, so the next call finds the buffer used up
            // and decodes directly again.
            ++currentRow_;
            return;
        }
        readRows();
    }
    getRow(&row);
    ++currentRow_;
    ++index_;
}

bool JfifRowIterator::incrementRowPointer()
{
    ++currentRow_;
    ++index_;
    // A new batch is read once the buffer is used up, but not after the last row; from there
    // getRow gives zeros.
    if (currentRow_ < rows_ && index_ >= rowsInBuffer_)
        readRows();
    return true;
}

void JfifRowIterator::doneReadingRows()
{
    // Decompression is aborted only if it was started, so a second call, or one without
    // beginReadingRows, leaves the decoder alone.
    if (started_)
        decoder_->abort();
    started_ = false;
    // Places the iterator after the last row, so that later getRow and takeRow calls clear the
    // buffer and do not use the aborted decoder.
    currentRow_ = rows_;
}
