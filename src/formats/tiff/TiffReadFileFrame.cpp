/*
 * Presents one plane of one TIFF directory as a frame: its rows, square tiles, palette,
 * orientation and properties. make builds the object and construct does what can fail: it takes a
 * handle, selects the directory, screens it, derives layout_ and reads the side files. The later
 * methods decide from layout_ what they can offer. Files also get tileHandles_, from which row
 * iterators and tile reads borrow handles of their own, while properties and georeferencing use
 * handle_ under lock_. The destructor returns a file's handle to the owner, which has to outlive
 * the frame.
 */
#include "formats/tiff/TiffReadFileFrame.h"

#include "formats/common/FilePath.h"
#include "formats/common/RgbVectors.h"
#include "formats/tiff/TiffFrameExtras.h"
#include "formats/tiff/TiffHandle.h"
#include "formats/tiff/TiffPrivateTags.h"
#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffPropertySet.h"
#include "formats/tiff/TiffReadFile.h"
#include "formats/tiff/TiffRowIterators.h"
#include "formats/tiff/TiffStrile.h"

#include <ovin/base/OVINException.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/OvinResourceFinder.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/runtime/AutoMutexLocker.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

using Ovin::DataModelAttributes;

namespace {

// 10,485,760 bytes: the largest strip with which an uncompressed picture still offers regions.
constexpr std::int64_t kLargeSubRegionStrip = 0xA00000;
constexpr unsigned kByteSwappedText = 14173;
constexpr unsigned kMachineOrderText = 14174;
constexpr unsigned short kQrmTag = 33535;

} // namespace

std::unique_ptr<TiffReadFileFrame>
TiffReadFileFrame::make(const TiffReadFile* owner, const TiffFormatCodec& codec, const Ovin::FileSpecifier& file,
                        std::shared_ptr<TiffStreamUse> stream, int directory, int plane, int frame,
                        Ovin::FormatCodecPropertySetIterator* correlations, bool lzwAllowed)
{
    std::unique_ptr<TiffReadFileFrame> made(new TiffReadFileFrame(owner, codec, file, std::move(stream), directory,
                                                                  plane, frame, correlations, lzwAllowed));
    // On failure the half-built frame is destroyed here, and its destructor still returns a handle
    // it has already taken to the owner.
    if (!made->construct())
        return nullptr;
    return made;
}

// file_ tests the parameter before it is moved from, and fileCorrelations_ tests the member after
// the move. Members are initialised in the order of their declaration, so the class has to declare
// file_, stream_ and fileCorrelations_ in that order. A frame of a stream gets neither a path nor
// side files.
TiffReadFileFrame::TiffReadFileFrame(const TiffReadFile* owner, const TiffFormatCodec& codec,
                                     const Ovin::FileSpecifier& file, std::shared_ptr<TiffStreamUse> stream,
                                     int directory, int plane, int frame,
                                     Ovin::FormatCodecPropertySetIterator* correlations, bool lzwAllowed)
    : owner_(owner),
      codec_(codec),
      file_(stream ? Ovin::FileSpecifier() : file),
      stream_(std::move(stream)),
      fileCorrelations_(stream_ ? nullptr : correlations),
      directory_(directory),
      plane_(plane),
      frame_(frame),
      lzwAllowed_(lzwAllowed)
{}

TiffReadFileFrame::~TiffReadFileFrame()
{
    // Only handles of files go back, because takeHandle serves files alone; a stream's handle ends
    // with its frame.
    if (owner_ && !stream_ && handle_)
        owner_->giveBack(std::move(handle_));
}

bool TiffReadFileFrame::construct()
{
    if (stream_)
        handle_ = TiffHandle::openStream(stream_->stream());
    else
        handle_ = owner_ ? owner_->takeHandle() : TiffHandle::openFile(InternalFormats::pathOf(file_).c_str());
    // A handle from the owner may stand at any directory, so it is positioned before anything is
    // read from it. The owner jumps to the recorded offset; without an owner libtiff seeks the
    // directory by number.
    if (!handle_ || !(owner_ ? owner_->selectDirectory(handle_->get(), directory_)
                             : TIFFSetDirectory(handle_->get(), tdir_t(directory_)) != 0))
        return false;
    const TiffDirectoryInfo info = TiffDirectoryInfo::read(handle_->get());
    bool reject = false;
    // The directory is screened again for this handle. The frame count has to exceed the plane: a
    // directory of 3 frames accepts planes 0 to 2, and one that cannot be read gives 0 and refuses
    // even plane 0.
    if (screenTiffDirectory(info, true, lzwAllowed_, reject) <= plane_ || !tiffDirectoryDamage(info).empty())
        return false;
    layout_ = TiffFrameLayout::make(info, plane_);
    // Asks libtiff's JPEG codec for RGB pixels. The setting belongs to the codec of the current
    // directory, so it can only follow the selection; the lender below is given the same flag for
    // the handles it lends.
    if (layout_.jpegColour && !TIFFSetField(handle_->get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return false;
    // Frames of streams get no lender, so getTileData refuses them and getRowIterator falls back
    // on the frame's own handle.
    if (!stream_)
        tileHandles_ =
            std::make_unique<TiffHandleLender>(InternalFormats::pathOf(file_), tdir_t(directory_), layout_.jpegColour);
    readSideFiles(fileCorrelations_);
    return true;
}

// Side files give a georeference for one image size, and frames of one file differ in size: each frame reads
// copies of its own, so no frame changes what another reports.
void TiffReadFileFrame::readSideFiles(Ovin::FormatCodecPropertySetIterator* correlations)
{
    if (!correlations)
        return;
    correlations_ = std::make_unique<Ovin::FormatCodecPropertySetIterator>(*correlations);
    for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
        if (auto* side = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(correlations_->openProperty())) {
            // The size comes before the reading, because the georeference is worked out for that
            // size; rows are passed first, then columns.
            side->setImageDimensions(int(layout_.info.height), int(layout_.info.width));
            side->readCorrelation();
        }
        correlations_->closeProperty();
    }
}

void TiffReadFileFrame::dimensions(int& rows, int& columns) const
{
    rows = int(layout_.info.height);
    columns = int(layout_.info.width);
}

bool TiffReadFileFrame::isSupportedAccessMethod(AccessMethod method) const
{
    const TiffDirectoryInfo& info = layout_.info;
    if (method == kAccessRows)
        return true;
    // From here on only files qualify: a stream offers rows and nothing else.
    if (stream_)
        return false;
    if (method == kAccessDirectTiles) {
        // getTileSize reports a single edge, so tiles that are not square cannot be offered.
        if (!info.tiled || info.tileWidth != info.tileLength)
            return false;
        // Only layouts whose tiles turn into the frame's rows one row at a time.
        const bool oneSample = info.samplesPerPixel == 1;
        const bool rgb8 = info.photometric == PHOTOMETRIC_RGB && info.planar == PLANARCONFIG_CONTIG &&
                          info.bitsPerSample == 8 && layout_.model == DataModelAttributes::kModelRgb;
        return oneSample || rgb8 || layout_.jpegColour;
    }
    if (method != kAccessSubRegion || layout_.rgbaImage)
        return false;
    // Regions of tiles decode the tiles that they touch, regions of compressed strips the strips, each once while
    // the frame's cache holds it.
    if (info.tiled)
        return layout_.bitsPerPixel != DataModelAttributes::kBits16 && info.sampleFormat != SAMPLEFORMAT_INT &&
               subRegionDepth();
    // Large compressed strips serve regions a scanline at a time, where their layout allows it.
    if (info.compression != COMPRESSION_NONE && layout_.largeStrips)
        return tiffRegionsByScanline(layout_);
    // Other compressed strips are decoded a whole strip at a time, as whole reads decode them, however large: a
    // region costs the strips that hold it, in memory, never the picture in swap.
    if (info.compression != COMPRESSION_NONE)
        return subRegionDepth();
    // Takes the larger of the strip's size at the frame's own depth and its stored size. Strips of
    // 64 rows of 3,000 pixels at 32 bits come to 768,000 bytes and pass; strips of 4,096 such rows
    // come to 49,152,000 and are refused.
    std::int64_t largest =
        std::max(std::int64_t(info.rowsPerStrip) * Ovin::DataModel::bytesPerRowLong(info.width, layout_.bitsPerPixel),
                 info.stripBytes());
    // With more than one strip, the byte counts in the file may be larger than the computed size,
    // and the largest of them decides.
    if (info.rowsPerStrip < info.height) {
        const std::uint32_t strips = TIFFNumberOfStrips(handle_->get());
        for (std::uint32_t s = 0; s < strips; ++s) {
            const std::uint64_t count = TIFFGetStrileByteCount(handle_->get(), s);
            // A count of 0 ends the scan, and the sizes found so far decide.
            if (count == 0)
                break;
            // Clamped before the cast, since a count above INT64_MAX would turn negative and pass
            // the limit.
            largest = std::max<std::int64_t>(largest, std::int64_t(std::min<std::uint64_t>(count, INT64_MAX)));
        }
    }
    return largest <= kLargeSubRegionStrip && subRegionDepth();
}

// Tells whether regions can be served at the frame's depth: 32 bits only for RGB that is not
// floating point, 8 bits only when all eight are used, 1 and 16 bits without further conditions.
// For tiled pictures the caller has already ruled out 16 bits.
bool TiffReadFileFrame::subRegionDepth() const
{
    const TiffDirectoryInfo& info = layout_.info;
    switch (layout_.bitsPerPixel) {
    case DataModelAttributes::kBits32:
        return info.sampleFormat != SAMPLEFORMAT_IEEEFP && info.photometric == PHOTOMETRIC_RGB;
    case DataModelAttributes::kBits16:
    case DataModelAttributes::kBits1: return true;
    case DataModelAttributes::kBits8: return layout_.bitsUsed == 8;
    default: return false;
    }
}

Ovin::Orientation TiffReadFileFrame::dataOrientation()
{
    {
        Ovin::Orientation geo = Ovin::kOrientationNormal;
        std::lock_guard<std::mutex> guard(lock_);
        // A georeference that yields an orientation wins over the tag. The lock covers only this
        // lookup, since the table below needs nothing but layout_.
        if (tiffGeoOrientation(*this, geo))
            return geo;
    }
    // The Orientation tag, as paste codes.
    static constexpr Ovin::Orientation kByTag[] = {
        Ovin::kOrientationNormal,
        Ovin::kOrientationNormal,
        Ovin::kOrientationMirrored,
        Ovin::kOrientationHalfTurn,
        Ovin::kOrientationFlipped,
        Ovin::kOrientationTransposed,
        Ovin::kOrientationQuarterTurnCounterClockwise,
        Ovin::kOrientationTransverse,
        Ovin::kOrientationQuarterTurnClockwise,
    };
    const unsigned tag = layout_.info.orientation;
    // The tag's values 1 to 8 index the table directly, so 3 gives the half turn. Index 0 only
    // fills the gap, and anything from 9 up counts as normal.
    return tag < std::size(kByTag) ? kByTag[tag] : Ovin::kOrientationNormal;
}

void TiffReadFileFrame::getPaletteEntries(int count, unsigned char* rgb)
{
    const TiffDirectoryInfo& info = layout_.info;
    if (!rgb || count <= 0)
        return;
    const int entries = std::min<int>(count, int(info.red.size()));
    // Palette entries have 16 bits. Normally the upper byte is the colour, so 0xFFFF becomes 255;
    // a palette that holds eight-bit values is taken unshifted, as shifting would turn it black.
    const int shift = layout_.paletteIsEightBit ? 0 : 8;
    for (int i = 0; i < entries; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(info.red[std::size_t(i)] >> shift);
        rgb[3 * i + 1] = static_cast<unsigned char>(info.green[std::size_t(i)] >> shift);
        rgb[3 * i + 2] = static_cast<unsigned char>(info.blue[std::size_t(i)] >> shift);
    }
    // The caller's buffer has to hold 3 * count bytes, and is filled to its end: with 256 asked
    // for and 16 present, the last 720 bytes become zero.
    if (entries < count)
        std::memset(rgb + 3 * entries, 0, std::size_t(3 * (count - entries)));
}

namespace {

/// Reads uncompressed tile `tile` whole, straight from the file in one read: the bytes that libtiff would give, for
/// bytes of one sample in the machine's bit order and a tile that the file holds whole. -1 when the file cannot be
/// read there; 0 for another tile, which libtiff reads instead.
tmsize_t readWholeUncompressedTile(TIFF* tiff, std::uint32_t tile, unsigned char* into, tmsize_t bytes)
{
    std::uint16_t compression = COMPRESSION_NONE, bitsPerSample = 1, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    const int descriptor = TIFFFileno(tiff);
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, tile);
    // Each condition excludes work that libtiff would have to do: decompression, swapping the
    // bytes of wider samples, reversing bits. The offset is compared with INT64_MAX less the
    // length, because adding the two first could overflow.
    if (compression != COMPRESSION_NONE || bitsPerSample != 8 || fillOrder != FILLORDER_MSB2LSB || descriptor < 0 ||
        bytes <= 0 || TIFFGetStrileByteCount(tiff, tile) < std::uint64_t(bytes) || offset == 0 ||
        offset > std::uint64_t(INT64_MAX) - std::uint64_t(bytes))
        return 0;
    // A short read counts as a failure, not as 0, so the caller does not try the same tile again
    // through libtiff.
    return readTiffFileAt(descriptor, into, std::size_t(bytes), offset) == std::size_t(bytes) ? bytes : -1;
}

} // namespace

Ovin::RowIteratorInterface* TiffReadFileFrame::getRowIterator()
{
    TiffFrameContext made = context();
    if (tileHandles_) {
        // The loan and its lock live in one shared object. The context keeps the shared pointer,
        // so the raw handle and lock pointers placed in it stay valid for as long as a copy of the
        // context holds it.
        std::shared_ptr<TiffLentHandle> lent(new TiffLentHandle{tileHandles_->borrow(), {}});
        if (TIFF* tiff = lent->loan.get()) {
            made.tiff = tiff;
            made.lock = &lent->lock;
            made.lent = std::move(lent);
        }
    }
    Ovin::AutoMutexLocker library;
    std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
    // The frame's lock is needed only when nothing was lent and the iterator is made on the
    // frame's own handle. It is taken after the library-wide lock; taking the two in the opposite
    // order elsewhere could deadlock.
    if (!made.lent)
        guard.lock();
    return newTiffRowIterator(made, int(layout_.info.height), int(layout_.info.width));
}

bool TiffReadFileFrame::canProvideTileSize(int, int*) const
{
    return handle_ && layout_.info.tiled;
}

int TiffReadFileFrame::getTileSize(int)
{
    const TiffDirectoryInfo& info = layout_.info;
    // Width and length are equal here, so the width stands for both. 0 means that the frame gives
    // no direct tiles.
    return isSupportedAccessMethod(kAccessDirectTiles) && info.tileWidth <= INT_MAX ? int(info.tileWidth) : 0;
}

bool TiffReadFileFrame::getTileData(unsigned tileRow, unsigned tileColumn, unsigned char* buffer)
{
    const int edge = getTileSize(0);
    // These refusals leave the buffer untouched, unlike the later failures, which fill it with
    // zeros.
    if (!buffer || edge <= 0 || !tileHandles_ || !isSupportedAccessMethod(kAccessDirectTiles))
        return false;
    const TiffDirectoryInfo& info = layout_.info;
    const int outRow = layout_.rowBytes(edge);
    // The buffer has to hold a whole tile even at the picture's right and bottom edges.
    const std::size_t outBytes = std::size_t(outRow) * std::size_t(edge);
    // A tile that cannot be read reads as zero.
    auto failed = [&] {
        std::memset(buffer, 0, outBytes);
        return false;
    };
    // Widened before multiplying, so a large tile number cannot wrap round to a position inside
    // the picture.
    const std::uint64_t x = std::uint64_t(tileColumn) * info.tileWidth;
    const std::uint64_t y = std::uint64_t(tileRow) * info.tileLength;
    if (x >= info.width || y >= info.height)
        return failed();
    const int rows = int(std::min<std::uint64_t>(edge, info.height - y));
    // At a width of 1,000 with tiles of 256, tile column 3 starts at x = 768 and has 232 columns
    // of picture.
    const int columns = int(std::min<std::uint64_t>(edge, info.width - x));
    const int used = layout_.rowBytes(columns);
    // Pixels right of the image and rows below it read as zero.
    auto clearOutside = [&] {
        for (int r = 0; r < rows && used < outRow; ++r)
            std::memset(buffer + std::size_t(r) * std::size_t(outRow) + used, 0, std::size_t(outRow - used));
        std::memset(buffer + std::size_t(rows) * std::size_t(outRow), 0,
                    std::size_t(edge - rows) * std::size_t(outRow));
    };
    // Handles of libtiff are independent of one another: a borrowed one serves this thread alone, and needs neither
    // the library-wide lock nor the frame's.
    TiffHandleLender::Loan loan = tileHandles_->borrow();
    TIFF* tiff = loan.get();
    if (!tiff)
        return failed();
    const std::uint32_t tile = TIFFComputeTile(tiff, std::uint32_t(x), std::uint32_t(y), 0, 0);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
    // Also makes sure that the tile holds edge full rows, so the row loops below stay inside the
    // decoded bytes.
    if (tile >= TIFFNumberOfTiles(tiff) || tileBytes <= 0 || tileRowBytes * tmsize_t(edge) > tileBytes)
        return failed();
    try {
        TiffRowEngine engine(TiffFrameContext{tiff, &layout_, nullptr, nullptr, nullptr},
                             TiffRowEngine::Source::kTiles);
        // Stored rows that are the caller's rows as they stand are read or decoded straight into its tile.
        // Three-sample pixels are read or decoded straight into the end of it and widened forwards into place: each
        // row's stored bytes lie at least a row of pixels above where the row goes, and widening stores below where
        // it loads next.
        const bool whole = tmsize_t(edge) * tileRowBytes == tileBytes;
        const bool asStored = whole && engine.copiesStoredRows() && tileRowBytes == outRow;
        const bool inPlace =
            whole && engine.widensPackedRgb() && tileRowBytes == tmsize_t(edge) * 3 && outRow == edge * 4;
        std::vector<unsigned char>& decoded = loan.scratch();
        // The scratch buffer is sized only when neither shortcut applies.
        if (!asStored && !inPlace)
            decoded.resize(std::size_t(tileBytes));
        // For three-sample tiles of 256, the caller's tile has 262,144 bytes and the stored one
        // 196,608, so the stored bytes start at 65,536. Row 255 is then read from 261,376 and
        // written from 261,120, still 256 bytes behind its source.
        unsigned char* stored = asStored  ? buffer
                                : inPlace ? buffer + outBytes - std::size_t(tileBytes)
                                          : decoded.data();
        // A tile without data, and what a short one leaves, read as zero.
        tmsize_t got = 0;
        // The direct read is tried first; 0 passes the tile on to libtiff, and a negative result
        // from either fails the tile. A byte count of 0 skips both and leaves got at 0, so the
        // next step clears the whole tile.
        if (TIFFGetStrileByteCount(tiff, tile) != 0 &&
            ((got = readWholeUncompressedTile(tiff, tile, stored, tileBytes)) < 0 ||
             (got == 0 && (got = readTiffStrile(tiff, true, tile, stored, tileBytes, &loan.raw())) < 0)))
            return failed();
        std::memset(stored + got, 0, std::size_t(tileBytes - got));
        if (asStored || inPlace) {
            // Rows have to be widened from the top down, since a row written out of turn would
            // overwrite stored rows that are still to be read.
            for (int r = 0; r < rows && inPlace; ++r)
                widenRgbVector(stored + std::size_t(r) * std::size_t(tileRowBytes),
                               buffer + std::size_t(r) * std::size_t(outRow), std::size_t(columns));
            // Comes after the widening, because the stored pixels occupy the end of the buffer,
            // and what is left of them outside the picture has to be cleared.
            clearOutside();
            return true;
        }
        for (int r = 0; r < rows; ++r) {
            unsigned char* out = buffer + std::size_t(r) * std::size_t(outRow);
            engine.formatStored(decoded.data() + std::size_t(r) * std::size_t(tileRowBytes), columns, out);
            // Clears the unused bits of the last byte, which clearOutside does not reach as it
            // works on whole bytes. With 13 columns, 5 bits remain: 0xFF00 >> 5 ends in 0xF8,
            // which keeps the top five.
            if (layout_.bitsPerPixel == DataModelAttributes::kBits1 && (columns & 7))
                out[used - 1] &= static_cast<unsigned char>(0xFF00 >> (columns & 7));
        }
        clearOutside();
    } catch (Ovin::OVINException* failure) {
        // The exception arrives as a pointer and is owned here. Rows already written are wiped, so
        // a failed tile is zero throughout.
        delete failure;
        std::memset(buffer, 0, outBytes);
        return false;
    }
    return true;
}

Ovin::FormatCodecPropertySetIterator* TiffReadFileFrame::newPropertySetIterator()
{
    // Held while the whole set is built: qrmCorrelation relies on it, and the side-file list has a
    // single position that two threads would disturb.
    std::lock_guard<std::mutex> guard(lock_);
    std::unique_ptr<TiffFormatCodecPropertySetIterator> set(
        createTiffIterator(handle_->get(), lzwAllowed_, false, &layout_));
    Ovin::StringBuffer order;
    OvinResourceFinder::formatLoadString(TIFFIsByteSwapped(handle_->get()) ? kByteSwappedText : kMachineOrderText,
                                         order);
    TiffText byteOrder(TiffFormatCodec::kTiffIdByteOrder, &order);
    // The set stores a clone, so a local object will do. The order of appending matters, because
    // getProperty returns the first match: the directory's own georeference comes before the block
    // behind the private tag, and that before the side files.
    set->appendProperty(&byteOrder);
    appendTiffGeoProperties(*this, *set);
    if (const TiffQrmCorrelation* qrm = qrmCorrelation())
        set->appendProperty(qrm);
    if (correlations_) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            auto* correlation = dynamic_cast<Ovin::FormatCodecCorrelation*>(correlations_->openProperty());
            if (correlation && correlation->isValid())
                set->appendProperty(correlation);
        }
    }
    appendUnusableTiffGeoProperty(*this, *set);
    // A side file that cannot be used comes last, to say why.
    if (correlations_) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            auto* correlation = dynamic_cast<Ovin::FormatCodecCorrelation*>(correlations_->openProperty());
            // Only the first unusable side file is reported. It is appended before it is closed,
            // and closed before the loop is left.
            const bool unusable = correlation && !correlation->isValid() && correlation->hasUnusableCause();
            if (unusable)
                set->appendProperty(correlation);
            correlations_->closeProperty();
            if (unusable)
                break;
        }
    }
    return set.release();
}

Ovin::FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        Ovin::FormatCodecPropertyInterface* property = set->openProperty();
        // The set is destroyed on return, so the caller gets a clone and owns it. Each call builds
        // the whole set anew, which makes newPropertySetIterator the cheaper way to several
        // properties.
        if (property && property->getIdentifier() == identifier)
            return property->clone();
    }
    return nullptr;
}

Ovin::FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(const Ovin::StringBuffer& name)
{
    if (TiffPrivateTagHandler::isPrivateTag(name)) {
        if (stream_)
            return nullptr;
        // Reads the tag by the file's path and uses neither handle_ nor lock_, which is why
        // qrmCorrelation can come this way with the lock held. A stream has no path and gives
        // null.
        return TiffPrivateTagHandler().getTag(file_.string(), name).release();
    }
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        Ovin::FormatCodecPropertyInterface* property = set->openProperty();
        if (property && isSameTiffString(property->getName(), name))
            return property->clone();
    }
    return nullptr;
}

TiffQrmCorrelation* TiffReadFileFrame::getQrmCorrelation()
{
    std::lock_guard<std::mutex> guard(lock_);
    const TiffQrmCorrelation* qrm = qrmCorrelation();
    // The clone belongs to the caller; the cached object stays with the frame.
    return qrm ? static_cast<TiffQrmCorrelation*>(qrm->clone()) : nullptr;
}

// The caller has to hold lock_. The block is looked up once and the result kept in qrm_, which the
// frame owns.
const TiffQrmCorrelation* TiffReadFileFrame::qrmCorrelation()
{
    if (qrmRead_)
        return qrm_.get();
    // Set before the lookup, so a missing or unusable block is remembered too and not searched for
    // again.
    qrmRead_ = true;
    if (!owner_)
        return nullptr;
    Ovin::StringBuffer name;
    codec_.getPrivateTagName(kQrmTag, name);
    // The name has to be one that getProperty takes as a private tag: its other branch builds the
    // property set, which locks lock_ a second time, and a std::mutex does not allow that.
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> property(getProperty(name));
    // A missing property or one of another type gives null here and leaves qrm_ empty.
    if (const auto* tag = dynamic_cast<const TiffPrivateTag*>(property.get()))
        qrm_ = readTiffQrmCorrelation(handle_->get(), *tag);
    return qrm_.get();
}
