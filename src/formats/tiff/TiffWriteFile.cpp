/*
 * Writes frames to a newly created TIFF file, one directory a frame. The writer creates the file
 * and hands out frame objects, which gather dimensions, palette and properties without putting
 * them in the file. When a frame comes back with its rows, the writer may first reopen the empty
 * file as BigTIFF, then has the frame set its tags, sends the rows out as tiles, strips or
 * scanlines, flushes, and writes the side files last. Frames refer to the writer's own libtiff
 * pointer, so they follow a reopening and must not be used after the writer is gone.
 */
#include "formats/tiff/TiffWriteFile.h"

#include "codec/CorrelationCopy.h"
#include "codec/WriteFailure.h"
#include "formats/common/FilePath.h"
#include "formats/common/SideFileEntry.h"
#include "formats/common/SideFiles.h"
#include "formats/tiff/GeoTiffUtils.h"
#include "formats/tiff/TiffComposers.h"
#include "formats/tiff/TiffFrameExtras.h"
#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffPropertySet.h"

#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using Ovin::DataModelAttributes;

using enum Ovin::FormatCodecCorrelation::Units;

// Names match when type, length and bytes agree. Empty names skip memcmp, which may not be given a
// null pointer even for a length of zero.
bool sameName(const Ovin::StringBuffer& a, const Ovin::StringBuffer& b)
{
    return a.type() == b.type() && a.numDataBytes() == b.numDataBytes() &&
           (a.numDataBytes() == 0 || std::memcmp(a.data(), b.data(), a.numDataBytes()) == 0);
}

} // namespace

Ovin::WriteImageFileInterface* newTiffWriteFile(const TiffFormatCodec& codec)
{
    return new TiffWriteFile(codec);
}

TiffWriteFile::TiffWriteFile(const TiffFormatCodec& codec) : codec_(codec) {}

TiffWriteFile::~TiffWriteFile()
{
    // Taken before the reset clears the handle. A file still open here that holds no whole frame
    // is deleted once both its descriptors are closed.
    const bool made = handle_ != nullptr;
    handle_.reset();
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (made && framesWritten_ == 0)
        std::remove(path_.c_str());
}

// Estimates from above how large the file can get and compares that with `limit`. A frame of 40000
// x 40000 pixels at 24 bits has rows of 120000 bytes and 4.8 billion bytes of data; the extras
// bring the bound to 4876688576, beyond what 32-bit offsets reach.
bool TiffWriteFile::needsBigTiff(std::int64_t width, std::int64_t height, int bitsPerPixel, std::int64_t limit)
{
    if (width < 1 || height < 1 || bitsPerPixel < 1)
        return false;
    // Rows end on whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const std::int64_t rowBytes = (width * bitsPerPixel + 7) / 8;
    // Above 2^63 the product does not matter: such a file passes any limit.
    if (rowBytes > INT64_MAX / 2 / height)
        return true;
    // After the check above this is at most half the 64-bit range, which leaves room for the
    // additions below at the heights a frame can have.
    const std::int64_t data = rowBytes * height;
    // A little for compression that grows the data, two table entries a row (a strip of one row, the worst),
    // and the directory with its tags.
    const std::int64_t bound = data + data / 64 + 16 * height + (1 << 20);
    return bound > limit;
}

// The kind of header is fixed when a TIFF is opened, so changing it means emptying the file and
// opening it anew. Whatever the file held is lost, which is why this runs only before the first
// whole frame.
bool TiffWriteFile::reopenAsBigTiff()
{
    // Closed before the truncation, so that nothing the old handle still writes lands in the
    // emptied file.
    handle_.reset();
    tiff_ = nullptr;
    if (descriptor_ < 0 || ::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0)
        return false;
    // The new handle takes over the duplicate, while `descriptor_` stays with the writer. Both
    // share one file offset, so the seek to 0 holds for the duplicate too.
    const int descriptor = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    handle_ = TiffHandle::openDescriptorForWriting(descriptor, path_.c_str(), true);
    if (!handle_) {
        ::close(descriptor);
        return false;
    }
    // Frames hold a reference to this member, so one made before the reopening now works on the
    // new handle.
    tiff_ = handle_->get();
    // Keeps a second attempt, after a first frame that failed, from emptying and reopening the
    // file again.
    big_ = true;
    return true;
}

const Ovin::ImageFormatCodec* TiffWriteFile::formatCodec() const
{
    return &codec_;
}

// Takes a path only, and only while no file is open. On failure nothing stays open and the name
// can be set again.
bool TiffWriteFile::setFileName(const Ovin::FileSpecifier& file)
{
    if (file.type() != Ovin::FileSpecifier::kPath || handle_)
        return false;
    const std::string path = InternalFormats::pathOf(file);
    if (path.empty())
        return false;
    // O_EXCL makes this fail when the path exists, so an existing file is never overwritten, and
    // the removal on failure below can only hit the file made here.
    const int descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    // A second descriptor for the same open file. The handle closes the one it is given, and
    // reopenAsBigTiff needs one that outlives it.
    descriptor_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    handle_ = descriptor_ < 0 ? nullptr : TiffHandle::openDescriptorForWriting(descriptor, path.c_str());
    if (!handle_) {
        ::close(descriptor);
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
        std::remove(path.c_str());
        return false;
    }
    tiff_ = handle_->get();
    file_ = file;
    path_ = path;
    return true;
}

// The frame receives `tiff_` by reference, not its present value. Returns null before a file is
// set and after a failure that left the file unusable.
Ovin::WriteImageFileFrameInterface* TiffWriteFile::newWriteImageFileFrameInterface()
{
    if (!handle_ || broken_)
        return nullptr;
    return new TiffWriteFileFrame(tiff_, codec_, file_, codec_.patentedEncodingEnabled() == 2);
}

// Checks come first, while the file is untouched. A refusal there leaves the writer usable,
// whereas `broken_` ends it for good.
bool TiffWriteFile::writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frameInterface,
                                        Ovin::RowIteratorInterface* rows)
{
    auto* frame = dynamic_cast<TiffWriteFileFrame*>(frameInterface);
    // The frame's `tiff_` is a reference, so comparing addresses tells whether this very writer
    // made the frame; comparing the pointers' values would not tell two closed writers apart.
    if (!handle_ || broken_ || !frame || &frame->tiff_ != &tiff_ || !rows) {
        Ovin::WriteFailure::note(broken_ ? "the file takes no more frames after a failed one"
                                         : "the frame belongs to no open TIFF file of this writer");
        return false;
    }
    if (frame->width_ < 1 || frame->height_ < 1 || rows->numColumns() != frame->width_ ||
        rows->numRows() != frame->height_) {
        Ovin::WriteFailure::note("the rows do not fit the frame");
        return false;
    }
    // Two-bit rows have no packer.
    if (frame->bitsUsed_ == 2 && frame->bitsPerPixel_ == 8) {
        Ovin::WriteFailure::note("two-bit samples in bytes are not written");
        return false;
    }
    // The file can be emptied only while it holds no whole frame, so the choice between classic
    // TIFF and BigTIFF falls here. The layout comes from the frame itself, as its tags are not set
    // yet.
    if (framesWritten_ == 0 && !big_) {
        const auto [bitsPerSample, samples] = frame->sampleLayout();
        if (needsBigTiff(frame->width_, frame->height_, bitsPerSample * samples, classicLimit_) && !reopenAsBigTiff()) {
            broken_ = true;
            return false;
        }
    }
    // Fetched only now, since a reopening replaces the handle.
    TIFF* tiff = handle_->get();
    // Directories are unlinked by numbers that start at 1: after two whole frames the failed one
    // is number 3, `framesWritten_ + 1`.
    if (!writeFrame(*frame, *rows)) {
        // A failed frame's directory is closed and taken out of the chain again, so that the file keeps only
        // whole frames. When even that fails the file takes no more frames.
        if (TIFFWriteDirectory(tiff) != 1 || TIFFUnlinkDirectory(tiff, tdir_t(framesWritten_ + 1)) != 1 ||
            !handle_->flush())
            broken_ = true;
        return false;
    }
    // The frame is whole only once its bytes are in the file.
    if (!handle_->flush()) {
        Ovin::WriteFailure::note("the file could not be written");
        broken_ = true;
        return false;
    }
    // Side files wait until the frame is safely flushed, so a frame that fails leaves none behind.
    for (const auto& property : frame->sideFiles_)
        InternalFormats::writeSideFile(property.get(), frame->height_, frame->width_, frame->bitsUsed_);
    ++framesWritten_;
    return true;
}

// Sets the tags, then passes each row through the same steps: fetch, convert, complement, hand on.
// Returns false at the first failure and leaves the cleaning up of the directory to
// writeImageFileFrame.
bool TiffWriteFile::writeFrame(TiffWriteFileFrame& frameRef, Ovin::RowIteratorInterface& rowsRef)
{
    TiffWriteFileFrame* frame = &frameRef;
    Ovin::RowIteratorInterface* rows = &rowsRef;
    TIFF* tiff = handle_->get();
    if (!frame->applyTags()) {
        Ovin::WriteFailure::note("the frame's settings could not be stored together");
        return false;
    }

    // Read back from the directory rather than from the frame, so that the row sizes follow the
    // tags as they were really set.
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::int64_t pixelBits = std::int64_t(bitsPerSample) * samples;
    const std::int64_t fileRowBytes = (frame->width_ * pixelBits + 7) / 8;
    // Stays null when the source rows already have the file's layout. Otherwise it repacks them:
    // five 4-bit samples held in bytes are 5 bytes in the source and (5 * 4 + 7) / 8 = 3 in the
    // file.
    std::unique_ptr<TiffPrepareRow> preparer;
    if (frame->bitsUsed_ == 24 && pixelBits == 24)
        preparer = std::make_unique<TiffCompress32to24>(frame->width_);
    else if (frame->bitsUsed_ == 4 && pixelBits == 4 && frame->bitsPerPixel_ == 8)
        preparer = std::make_unique<TiffCompress8to4>(frame->width_);
    // A row holds what the source gives and what the file takes, whichever is longer.
    const std::int64_t sourceBytes = (std::int64_t(frame->width_) * frame->bitsPerPixel_ + 7) / 8;
    const std::int64_t bufferBytes = std::max({fileRowBytes, sourceBytes, std::int64_t(rows->rowBytes())});
    // DataBuffer is given its size as an int, so a longer row is refused here, before the cast
    // below could cut it.
    if (bufferBytes > INT32_MAX)
        return false;

    // Rows of the reader's sense are complemented when the caller asked for the other photometric value.
    std::uint16_t photometric = 0;
    // The rows come in the sense of basicPhotometric, while a property may have set the opposite
    // one. For gray rows stored as MINISWHITE, a black 0x00 is then written as 0xFF.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool complement =
        (frame->model_ == DataModelAttributes::kModelBitonal || frame->model_ == DataModelAttributes::kModelGray) &&
        photometric != frame->basicPhotometric();

    // At most one of the two is made. With neither, rows go out through TIFFWriteScanline.
    std::unique_ptr<TiffStripComposer> strips;
    std::unique_ptr<TiffTileComposer> tiles;
    if (frame->tiled_) {
        std::uint32_t tileWidth = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        // The row length of a tile is rounded up to whole bytes like that of the frame.
        tiles = std::make_unique<TiffTileComposer>(tiff, fileRowBytes, (tileWidth * pixelBits + 7) / 8);
        if (tiles->failed())
            return false;
    } else {
        // Gives libtiff a raw buffer that holds at least one whole row, and no less than 8192
        // bytes.
        if (!TIFFWriteBufferSetup(tiff, nullptr, tmsize_t(std::max<std::int64_t>(8192, fileRowBytes))))
            return false;
        // Rows are gathered into strips only when the frame has more than one strip; a frame in a
        // single strip is written by scanline.
        std::uint32_t rowsPerStrip = 0;
        if (TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) && rowsPerStrip >= 1 &&
            rowsPerStrip < std::uint32_t(frame->height_))
            strips = std::make_unique<TiffStripComposer>(tiff, fileRowBytes);
    }

    Ovin::DataBuffer buffer(static_cast<int>(bufferBytes));
    bool ok = true;
    // From here to doneReadingRows the loop ends through `ok` and not by a return, so that the
    // source is told it is done after a failure as well.
    rows->beginReadingRows();
    for (int row = 0; row < frame->height_ && ok; ++row) {
        // Rows fill the buffer unless it is longer than they are.
        if (rows->rowBytes() < bufferBytes)
            std::memset(buffer.dataPtr(), 0, static_cast<std::size_t>(bufferBytes));
        rows->getRow(&buffer);
        unsigned char* data = buffer.dataPtr();
        // A row of strips is converted straight into its place in the strip.
        unsigned char* out = strips ? strips->nextRow() : data;
        if (preparer)
            preparer->prepareRow(data, out);
        else if (out != data)
            std::memcpy(out, data, static_cast<std::size_t>(fileRowBytes));
        // Done on the converted row, over the file's bytes only, so whatever the buffer holds
        // beyond them is left alone.
        if (complement)
            for (std::int64_t i = 0; i < fileRowBytes; ++i)
                out[i] = static_cast<unsigned char>(~out[i]);
        if (tiles)
            ok = tiles->appendRow(out);
        else if (strips)
            ok = strips->commitRow();
        else
            ok = TIFFWriteScanline(tiff, out, std::uint32_t(row), 0) == 1;
        // The source is not moved on after the last row, where there is no next one to go to.
        if (ok && row + 1 < frame->height_)
            ok = rows->incrementRowPointer();
    }
    rows->doneReadingRows();
    // The composers finish only when all rows have gone in, and before the directory is written,
    // because it records where the strips or tiles lie.
    if (ok && tiles)
        ok = tiles->finish();
    if (ok && strips)
        ok = strips->finish();
    return ok && TIFFWriteDirectory(tiff) == 1;
}

// Binds to the writer's pointer member itself, which is what lets the frame follow a reopening and
// lets the writer recognise its own frames.
TiffWriteFileFrame::TiffWriteFileFrame(TIFF* const& tiff, const TiffFormatCodec& codec, const Ovin::FileSpecifier& file,
                                       bool lzwAllowed)
    : tiff_(tiff),
      codec_(codec),
      file_(file),
      lzwAllowed_(lzwAllowed),
      ownSideFiles_(std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::kWriting, codec,
                                                                     file, nullptr))
{}

TiffWriteFileFrame::~TiffWriteFileFrame() = default;

// Rows come first, columns second. Nothing is checked here: writeImageFileFrame refuses values
// below 1.
void TiffWriteFileFrame::setDimensions(int rows, int columns)
{
    height_ = rows;
    width_ = columns;
}

// Works from the model, the bits per pixel and the number of entries as they are now, so these
// must be set first. `rgb` holds three bytes for each palette entry.
void TiffWriteFileFrame::setPaletteEntries(const unsigned char* rgb)
{
    if (model_ != DataModelAttributes::kModelPalette || !rgb)
        return;
    const int bits = std::clamp(bitsPerPixel_, 1, 8);
    const int entries = 1 << bits;
    // Laid out as libtiff wants it, all reds, then all greens, then all blues. With 4 bits there
    // are 16 entries, and the green of entry 2 goes from rgb[7] to index 1 * 16 + 2 = 18. Entries
    // that the palette lacks stay black.
    colourMap_.assign(std::size_t(entries) * 3, 0);
    // Multiplying by 257 stretches 8 bits over the full 16: 255 becomes 65535 and 128 becomes
    // 32896.
    for (int i = 0; i < std::min(paletteEntries_, entries); ++i)
        for (int c = 0; c < 3; ++c)
            colourMap_[std::size_t(c) * entries + i] = std::uint16_t(rgb[3 * i + c] * 257);
}

// The sense in which the source delivers its rows. It is stored as the default tag, and writeFrame
// compares the final tag with it to decide on complementing.
std::uint16_t TiffWriteFileFrame::basicPhotometric() const
{
    switch (model_) {
    case DataModelAttributes::kModelGray:
    case DataModelAttributes::kModelData: return PHOTOMETRIC_MINISBLACK;
    case DataModelAttributes::kModelPalette: return PHOTOMETRIC_PALETTE;
    case DataModelAttributes::kModelRgb: return PHOTOMETRIC_RGB;
    default: return PHOTOMETRIC_MINISWHITE;
    }
}

// Gives bits per sample and samples per pixel. Gray in 8 bits with 4 used is packed as {4, 1},
// gray in 16 bits with 12 used stays {16, 1}, and RGB is {8, 3}, or {8, 4} with 32 bits used or
// transparency.
std::pair<std::uint16_t, std::uint16_t> TiffWriteFileFrame::sampleLayout() const
{
    const int bits = bitsPerPixel_;
    const int used = transparency_ ? 32 : bitsUsed_;
    switch (model_) {
    case DataModelAttributes::kModelGray: return {std::uint16_t(used == 4 || used == 2 ? used : bits), 1};
    case DataModelAttributes::kModelRgb: return {8, used == 32 ? 4 : 3};
    case DataModelAttributes::kModelBitonal:
    case DataModelAttributes::kModelPalette: return {std::uint16_t(bits), 1};
    default: return {std::uint16_t(bits == 8 && (used == 4 || used == 2) ? used : bits), 1};
    }
}

bool TiffWriteFileFrame::setBasicTags() const
{
    // A fresh directory: the tags of an earlier list or of a frame never written go.
    TIFFFreeDirectory(tiff_);
    TIFFCreateDirectory(tiff_);
    const int bits = bitsPerPixel_;
    const int used = transparency_ ? 32 : bitsUsed_;
    const auto [bitsPerSample, samples] = sampleLayout();
    bool ok = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, std::uint32_t(std::max(width_, 0))) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, std::uint32_t(std::max(height_, 0))) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
    // Applies to samples that fill only part of their container in the file, such as 12 bits in
    // 16. Bytes with 4 or 2 bits used are left out, since sampleLayout already gives those their
    // true size.
    if (used != bits && !(bits == 8 && (used == 4 || used == 2)) && used > 0 && used < 32) {
        // The largest value that `used` bits hold; the reader takes the bits used back from it.
        const double top = std::ldexp(1.0, used) - 1;
        // MINSAMPLEVALUE and MAXSAMPLEVALUE are 16-bit tags, so the top is cut to its low 16 bits
        // in both pairs: 12 used bits give 4095, and 20 give 65535.
        if (model_ == DataModelAttributes::kModelData) {
            ok = ok && TIFFSetField(tiff_, TIFFTAG_MINSAMPLEVALUE, std::uint16_t(0)) == 1 &&
                 TIFFSetField(tiff_, TIFFTAG_MAXSAMPLEVALUE, std::uint16_t(std::uint32_t(top) & 0xFFFF)) == 1 &&
                 TIFFSetField(tiff_, TIFFTAG_SMINSAMPLEVALUE, 0.0) == 1 &&
                 TIFFSetField(tiff_, TIFFTAG_SMAXSAMPLEVALUE, double(std::uint32_t(top) & 0xFFFF)) == 1;
        } else if (model_ != DataModelAttributes::kModelRgb) {
            ok = ok && TIFFSetField(tiff_, TIFFTAG_SMINSAMPLEVALUE, 0.0) == 1 &&
                 TIFFSetField(tiff_, TIFFTAG_SMAXSAMPLEVALUE, top) == 1;
        }
    }
    ok = ok && TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, basicPhotometric()) == 1 &&
         TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, bitsPerSample) == 1 &&
         TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, samples) == 1;
    // The fourth sample of RGB is declared, as readers would otherwise take it for an undefined band.
    if (ok && model_ == DataModelAttributes::kModelRgb && samples == 4) {
        const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), alpha) == 1;
    }
    if (ok && model_ == DataModelAttributes::kModelPalette && !colourMap_.empty()) {
        // The map holds three runs of equal length, and libtiff takes a pointer to the start of
        // each.
        const std::size_t entries = colourMap_.size() / 3;
        ok = TIFFSetField(tiff_, TIFFTAG_COLORMAP, colourMap_.data(), colourMap_.data() + entries,
                          colourMap_.data() + 2 * entries) == 1;
    }
    return ok;
}

// Builds the directory anew from the frame's state: basic tags, compression, the other properties,
// then the strip height. Later steps may override earlier ones, so a property can replace a basic
// tag such as the photometric value.
bool TiffWriteFileFrame::applyTags()
{
    if (!setBasicTags())
        return false;
    // Compression first: the layout's strip height depends on it.
    for (const auto& property : properties_)
        if (dynamic_cast<const TiffCompression*>(property.get()) &&
            !dynamic_cast<const TiffProperty*>(property.get())->write(tiff_))
            return false;
    // A georeference, sample format or no-data value that cannot be stored fails the frame, since
    // the pixels would be misread without it. Other properties do not stop the frame.
    for (const auto& property : properties_) {
        const auto* p = property.get();
        if (dynamic_cast<const TiffCompression*>(p))
            continue;
        if (const auto* geo = dynamic_cast<const GeoTiffCorrelation*>(p)) {
            if (!geo->write(tiff_))
                return false;
        } else if (const auto* sampleFormat = dynamic_cast<const TiffSampleFormatProperty*>(p)) {
            if (!sampleFormat->write(tiff_))
                return false;
        } else if (const auto* voidData = dynamic_cast<const TiffVoidDataProperty*>(p)) {
            if (!voidData->write(tiff_))
                return false;
        } else if (const auto* tiffProperty = dynamic_cast<const TiffProperty*>(p)) {
            tiffProperty->write(tiff_);
        }
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (!tiled_) {
        // Asked without defaults, so that the call fails when no property has set a strip height.
        // A frame of up to 480 rows then becomes one strip, a taller one strips of 100 rows.
        std::uint32_t rowsPerStrip = 0;
        if (!TIFFGetField(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
            rowsPerStrip = height_ > 480 ? 100 : std::uint32_t(height_);
        // JPEG strips hold whole blocks of eight rows, unless one strip holds the whole frame.
        if (compression == COMPRESSION_JPEG && rowsPerStrip < std::uint32_t(height_))
            rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
        // The rounding for JPEG can pass the foot of the frame: with 101 rows, 100 becomes 104 and
        // is cut back to 101.
        rowsPerStrip = std::min(rowsPerStrip, std::uint32_t(height_));
        if (TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) != 1)
            return false;
    }
    return true;
}

// Lists what the frame can take with its present model, bits and size, so the list changes when
// these do. The caller owns the result, which may be null.
Ovin::FormatCodecPropertySetIterator* TiffWriteFileFrame::newPropertySetIterator()
{
    // The defaults of a directory holding only the frame's own tags; nothing here reaches the file.
    setBasicTags();
    TiffFormatCodecPropertySetIterator* set = createTiffIterator(tiff_, lzwAllowed_, true);
    std::unique_ptr<GeoTiffCorrelation> geo(createGeoTiffProperty(tiff_, codec_, true));
    if (set && geo && geo->isValid())
        set->appendProperty(geo.get());
    for (ownSideFiles_->start(); set && !ownSideFiles_->endOfList(); ownSideFiles_->step())
        if (auto* side = dynamic_cast<const Ovin::FormatCodecCorrelation*>(ownSideFiles_->openProperty()))
            set->appendProperty(side);
    return set;
}

// Builds the whole list for one lookup and returns a clone, because the list and its properties go
// when the function returns. The caller owns the clone; null means nothing matched.
Ovin::FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    if (!set)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step()) {
        Ovin::FormatCodecPropertyInterface* property = set->openProperty();
        if (property && property->getIdentifier() == identifier)
            return property->clone();
    }
    return nullptr;
}

Ovin::FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(const Ovin::StringBuffer& name)
{
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    if (!set)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step()) {
        Ovin::FormatCodecPropertyInterface* property = set->openProperty();
        if (property && sameName(property->getName(), name))
            return property->clone();
    }
    return nullptr;
}

// Sorts a property by its kind and returns whether the frame takes it. Accepted ones are held as
// copies until the frame is written, so the caller may drop its own at once. The order of the
// tests matters, as the last one accepts whatever TiffProperty is left.
bool TiffWriteFileFrame::setProperty(const Ovin::FormatCodecPropertyInterface* property)
{
    if (!property)
        return false;
    auto keep = [&] {
        properties_.emplace_back(property->clone());
        return true;
    };
    if (property->getIdentifier() == Ovin::kPropertyCorrelation) {
        if (const auto* correlation = dynamic_cast<const Ovin::FormatCodecCorrelation*>(property);
            correlation && correlation->isValid()) {
            // A georeference of GeoTIFF's kind, from any codec, goes into the keys; angles are kept in degrees.
            if (dynamic_cast<const Ovin::FormatCodecGeoCorrelation*>(property) && !correlation->namesSourceSideFile() &&
                !dynamic_cast<const Ovin::FormatCodecExternalCorrelation*>(property)) {
                // Filled from the given correlation instead of cloning it, because applyTags
                // writes only georeferences of this class into the keys.
                std::unique_ptr<GeoTiffCorrelation> geo(createGeoTiffProperty(tiff_, codec_, true));
                Ovin::copyGeoreference(*correlation, *geo);
                Ovin::angleUnitsToDegrees(*geo);
                Ovin::FormatCodecCorrelation::Units units;
                geo->getResolutionUnits(units);
                const int u = static_cast<int>(units);
                // Keys carry the system whole, whatever its units; without them, only units the keys can name.
                if (!geo->keysHold() && u != kUnitsMetre && u != kUnitsFoot && u != kUnitsSurveyFoot &&
                    u != kUnitsDegree)
                    return false;
                // One georeference a frame: a later one replaces the earlier.
                std::erase_if(properties_, [](const auto& held) {
                    return dynamic_cast<const GeoTiffCorrelation*>(held.get()) != nullptr;
                });
                properties_.push_back(std::move(geo));
                return true;
            }
            if (dynamic_cast<const Ovin::FormatCodecExternalCorrelation*>(correlation) &&
                !correlation->namesSourceSideFile()) {
                // Kept apart from `properties_`: it sets no tag and is written beside the image
                // after the frame is flushed.
                sideFiles_.emplace_back(property->clone());
                return true;
            }
            // Another georeference, or the side file of an image being read, which must not be written over.
            std::unique_ptr<Ovin::FormatCodecCorrelation> entry = sideFileEntryFor(*correlation, ownSideFiles_.get());
            if (!entry)
                return false;
            sideFiles_.push_back(std::move(entry));
            return true;
        }
    }
    if (const auto* organization = dynamic_cast<const TiffDataOrganization*>(property)) {
        // Noted here as well as in the kept property, since applyTags and writeFrame choose
        // between tiles and strips by this flag.
        tiled_ = organization->getOrganization() == Ovin::FormatCodecDataOrganization::kTiles;
        return keep();
    }
    if (dynamic_cast<const TiffTransparency*>(property)) {
        // A fourth sample makes sense only beside three colour samples of eight bits.
        if (bitsUsed_ < 24 || model_ != DataModelAttributes::kModelRgb)
            return false;
        transparency_ = true;
        // With 32 bits used, sampleLayout gives four samples, and writeFrame no longer reduces the
        // rows to 24 bits.
        bitsUsed_ = 32;
        return true;
    }
    // A no-data value of any codec, as a short, an int or a float; one without a value has nothing to write. The
    // last one given holds.
    if (const auto* noData = dynamic_cast<const Ovin::FormatCodecVoidDataProperty*>(property)) {
        using Void = Ovin::FormatCodecVoidDataProperty;
        TiffVoidDataProperty own;
        short h = 0;
        int i = 0;
        float f = 0;
        double d = 0;
        bool held = false;
        // The first getter that answers decides the stored type. A double is narrowed to float
        // only when it is within float's range or is not finite: 1e300 is refused, because
        // converting it would be undefined, while NaN passes.
        if (noData->getValue(h))
            held = own.setDataType(Void::kShort) && own.setValue(h);
        else if (noData->getValue(i))
            held = own.setDataType(Void::kInt) && own.setValue(i);
        else if (noData->getValue(f))
            held = own.setDataType(Void::kFloat) && own.setValue(f);
        else if (noData->getValue(d) &&
                 (!std::isfinite(d) || std::fabs(d) <= double(std::numeric_limits<float>::max())))
            held = own.setDataType(Void::kFloat) && own.setValue(float(d));
        if (!held || !own.hasValue())
            return false;
        // Earlier values go only once the new one has proved usable, so a refused property leaves
        // the previous one in force.
        std::erase_if(properties_, [](const auto& kept) {
            return dynamic_cast<const TiffVoidDataProperty*>(kept.get()) != nullptr;
        });
        properties_.push_back(std::make_unique<TiffVoidDataProperty>(own));
        return true;
    }
    // A sample format of any source, or of the rows' own model; the last one given holds.
    if (const auto* format = dynamic_cast<const Ovin::FormatCodecSampleFormatProperty*>(property)) {
        Ovin::FormatCodecSampleFormatProperty::SampleFormat value{};
        format->getValue(value);
        std::erase_if(properties_, [](const auto& held) {
            return dynamic_cast<const TiffSampleFormatProperty*>(held.get()) != nullptr;
        });
        // Rebuilt as this codec's own class whatever the source was, since applyTags recognises a
        // sample format by that class.
        properties_.push_back(std::make_unique<TiffSampleFormatProperty>(value));
        return true;
    }
    // Only a compression that the frame's layout offers: another could not be written.
    if (const auto* compression = dynamic_cast<const TiffCompression*>(property)) {
        // The selection is tried on a copy of what the frame offers just now, and the caller's
        // property is the one kept. Model, bits and dimensions should therefore be set before the
        // compression.
        std::unique_ptr<Ovin::FormatCodecPropertyInterface> offered(getProperty(Ovin::kPropertyCompression));
        auto* own = dynamic_cast<TiffCompression*>(offered.get());
        return own && own->selectCompression(compression->getCompressionType(compression->getSelectedIndex())) &&
               keep();
    }
    if (dynamic_cast<const TiffProperty*>(property))
        return keep();
    // Reached by properties that have no place in a TIFF file, such as the private ones of another
    // codec.
    return false;
}

// Drops all that setProperty gathered, while dimensions, model and palette stay.
void TiffWriteFileFrame::resetProperties()
{
    properties_.clear();
    sideFiles_.clear();
    tiled_ = false;
    if (transparency_) {
        transparency_ = false;
        // Back to three samples: sampleLayout leaves out the alpha, and rows of 32 bits are
        // reduced to 24 again.
        bitsUsed_ = 24;
    }
}
