/*
 * Finds and loads the coded bit planes of a planeset in a stream. A first pass walks the
 * plane-length codes in planeset order and stores, for each plane with data, where its code and
 * its record lie; later calls start from such a pair to load the planes of one subblock. The
 * layouts differ in where the codes sit: directly before each record, in a table behind all
 * records, or in a counted run of such sections. Codes and records share one stream position, so
 * read-ahead over a table has to be undone before anything else is read.
 */
#include "sid/gen3/Gen3FilePlaneReader.h"

#include "sid/gen3/Gen3PlaneStore.h"
#include "sid/gen3/Gen3Status.h"
#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Sid {

namespace {

// Sizes for reading ahead over codes: a large one for scanning a whole table, a small one for a
// walk that may stop after a few codes.
constexpr std::uint32_t kScanBuffer = 0x40000;
constexpr std::uint32_t kWalkBuffer = 64;
// The refill threshold, no shorter than the 8 bytes that `readPlaneLength` takes at most, so a
// code is cut off by the buffer's end only where the stream itself ends. Buffer sizes must stay
// above it.
constexpr std::uint32_t kLongestCode = 9;

// The stream is deleted with the reader when it owns it, and also when no reader is made.
void dropOwned(IOStreamInf& stream, bool owns)
{
    if (owns) {
        IOStreamInf* s = &stream;
        IOStreamUtils::closeStream(s);
    }
}

} // namespace

// ---- base

template <class Layout>
std::unique_ptr<Gen3FilePlaneReader> Gen3FilePlaneReader::make(const Gen3ImageInfo& info,
                                                               const Gen3PlanesetPacket& planeset, IOStreamInf& stream,
                                                               bool ownsStream, bool optimizable, bool keepOpen)
{
    std::unique_ptr<Layout> reader;
    try {
        reader.reset(new Layout(info, planeset, stream, ownsStream, optimizable, keepOpen));
    } catch (const std::bad_alloc&) {
        // No reader exists whose destructor could close the stream, so it is done here.
        dropOwned(stream, ownsStream);
        return nullptr;
    }
    // When `init` fails, the reader goes out of scope and its destructor closes an owned stream.
    return reader->init() == kSuccess ? std::move(reader) : nullptr;
}

// Minor version 1 selects the long form of both the plane-length codes and the table offset of a
// section. `reader_` works on the same stream as `stream_`, so typed reads move the position that
// `stream_` reports.
Gen3FilePlaneReader::Gen3FilePlaneReader(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset,
                                         IOStreamInf& stream, bool ownsStream, bool optimizable, bool keepOpen)
    : Gen3PlaneReader(info, planeset, optimizable),
      stream_(stream),
      ownsStream_(ownsStream),
      keepOpen_(keepOpen),
      reader_(stream),
      longCodes_(planeset.getVersionMinor() == 1)
{}

Gen3FilePlaneReader::~Gen3FilePlaneReader()
{
    dropOwned(stream_, ownsStream_);
}

// With `ownsStream` set, the stream is taken over whatever the outcome: an unknown style closes it
// too, so the caller must not use it after a null result.
std::unique_ptr<Gen3FilePlaneReader> Gen3FilePlaneReader::create(const Gen3ImageInfo& info,
                                                                 const Gen3PlanesetPacket& planeset,
                                                                 IOStreamInf& stream, bool ownsStream, bool optimizable,
                                                                 bool keepOpen)
{
    switch (planeset.getStyle()) {
    case kGen3StyleInterleaved:
        return Gen3InterleavedPlaneReader::create2(info, planeset, stream, ownsStream, optimizable, keepOpen);
    case kGen3StyleDataFirst:
        return Gen3DataFirstPlaneReader::create2(info, planeset, stream, ownsStream, optimizable, keepOpen);
    case kGen3StyleRasterBlock:
        return Gen3RasterBlockPlaneReader::create2(info, planeset, stream, ownsStream, optimizable, keepOpen);
    default: dropOwned(stream, ownsStream); return nullptr;
    }
}

Status Gen3FilePlaneReader::seekTo(std::int64_t position)
{
    return position >= 0 && stream_.seek(position, kSeekFromStart) == kSuccess ? kSuccess : kGen3ShortRead;
}

Status Gen3FilePlaneReader::fillLengthBuffer(std::uint32_t size)
{
    // The first call sets the size, and later ones ignore theirs until `flushLengthBuffer`.
    // Position and fill both start at the end, which makes the new buffer look used up and
    // triggers the first read below.
    if (!buffered_) {
        try {
            buffer_.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return kGen3NoMemory;
        }
        buffered_ = true;
        bufferPosition_ = bufferFill_ = size;
    }
    const std::uint32_t unread = bufferFill_ - bufferPosition_;
    // A fill below the buffer's size means that the last read came up short, so no other is tried.
    // With 64 bytes and 57 used, the last 7 move to the front and up to 57 new ones follow.
    // Running out of bytes is no error here; `readByte` reports it.
    if (unread <= kLongestCode && bufferFill_ == buffer_.size()) {
        std::memmove(buffer_.data(), buffer_.data() + bufferPosition_, unread);
        const std::uint32_t got =
            stream_.read(buffer_.data() + unread, static_cast<std::uint32_t>(buffer_.size()) - unread);
        bufferFill_ = unread + got;
        bufferPosition_ = 0;
    }
    return kSuccess;
}

// Undoes the read-ahead: with 7 bytes unread the stream goes back by 7 and stands right behind the
// last code taken. The fields are reset before the seek, so a failed seek still leaves buffering
// off.
Status Gen3FilePlaneReader::flushLengthBuffer()
{
    if (!buffered_)
        return kSuccess;
    const std::uint32_t unread = bufferFill_ - bufferPosition_;
    buffered_ = false;
    std::vector<std::uint8_t>().swap(buffer_);
    bufferPosition_ = bufferFill_ = 0;
    return unread ? stream_.seek(-static_cast<std::int64_t>(unread), kSeekFromCurrent) : kSuccess;
}

// Does not refill the buffer, so `fillLengthBuffer` has to run before each code while buffering is
// on.
bool Gen3FilePlaneReader::readByte(std::uint8_t& byte)
{
    if (buffered_) {
        if (bufferPosition_ >= bufferFill_)
            return false;
        byte = buffer_[bufferPosition_++];
        return true;
    }
    return stream_.read(&byte, 1) == 1;
}

// Decodes one code, low bits first. With data, `value` is the record's data length; without, it is
// the number of planes to skip. The bytes 0xA5 0x03 mean data, not raw, and 5 + (3 << 5) = 101
// bytes. A single 0x07 skips 7 planes.
Status Gen3FilePlaneReader::readPlaneLength(bool& hasData, bool& raw, std::uint64_t& value, std::uint32_t& bytes)
{
    std::uint8_t byte = 0;
    if (!readByte(byte))
        return kGen3ShortRead;
    bytes = 1;
    hasData = (byte & 0x80) != 0;
    raw = (byte & 0x40) != 0;
    value = byte & 0x1Fu;
    bool more = (byte & 0x20) != 0;
    int shift = 5;
    while (more) {
        // The short form thus ends after 4 bytes with 5 + 7 + 7 + 8 = 27 bits.
        if (!longCodes_ && bytes == 3) {
            // The short form's fourth byte holds eight bits and ends the code.
            if (!readByte(byte))
                return kGen3ShortRead;
            ++bytes;
            value |= std::uint64_t{byte} << shift;
            break;
        }
        // The long form holds at most 5 + 7 * 7 = 54 bits, so the shifts stay inside 64 bits.
        if (longCodes_ && bytes == 8)
            return kGen3Missing;
        if (!readByte(byte))
            return kGen3ShortRead;
        ++bytes;
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        shift += 7;
        more = (byte & 0x80) != 0;
    }
    // A skip of no planes would leave the callers' loops where they are, so it is refused.
    if (!hasData && value == 0)
        return kGen3ShortRead;
    return kSuccess;
}

Status Gen3FilePlaneReader::readPlaneData(Gen3PlaneData& plane, std::uint64_t length, bool raw)
{
    return readPlaneDataAt(plane, length, raw, stream_.tell());
}

// Reads from wherever the stream stands: `position` serves just the bounds check, and the caller
// must have brought the stream there.
Status Gen3FilePlaneReader::readPlaneDataAt(Gen3PlaneData& plane, std::uint64_t length, bool raw, std::int64_t position)
{
    // Emptied first, so a failure further down leaves no old data in the plane.
    plane.deleteBuffer();
    plane.clearFlags(Gen3PlaneData::kHasData | Gen3PlaneData::kHasValue);
    // Taking the smaller of position and data end keeps the difference from going negative, which
    // the cast would turn into a huge room. With the data end at 1000, position 1200 leaves 0
    // bytes. Testing the length first keeps the sum from wrapping.
    if (position < 0 || length > 0xFFFFFFFFu ||
        static_cast<std::uint64_t>(planeset_.getDataEnd() - std::min(position, planeset_.getDataEnd())) <
            length + headerBytes())
        return kGen3ShortRead;
    std::uint16_t value = 0;
    // An optimizable planeset has a 16-bit value in front of each plane's data, and it must be
    // taken off the stream before the data.
    if (optimizable_ && !reader_.read(value))
        return kGen3ShortRead;
    return plane.readOwned(reader_, static_cast<std::uint32_t>(length), raw, optimizable_, value);
}

// ---- interleaved

std::unique_ptr<Gen3FilePlaneReader> Gen3InterleavedPlaneReader::create2(const Gen3ImageInfo& info,
                                                                         const Gen3PlanesetPacket& planeset,
                                                                         IOStreamInf& stream, bool ownsStream,
                                                                         bool optimizable, bool keepOpen)
{
    return make<Gen3InterleavedPlaneReader>(info, planeset, stream, ownsStream, optimizable, keepOpen);
}

Status Gen3InterleavedPlaneReader::readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start)
{
    if (const Status status = seekTo(start))
        return status;
    Gen3PlaneDescIter iter;
    if (!iter.init(info_, planeset_.getOrder()))
        return kGen3BadRequest;
    // The codes do not name their plane. Its identity comes solely from counting along the
    // planeset's order, so each code has to move the iterator exactly once.
    iter.begin();
    std::int64_t position = start;
    std::uint64_t added = 0, skipped = 0;
    const std::int64_t end = planeset_.getDataEnd();
    while (iter.isValid()) {
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t bytes = 0;
        if (const Status status = readPlaneLength(hasData, raw, value, bytes))
            return status;
        if (position + bytes > end) // codes end with the planeset
            return kGen3ShortRead;
        if (hasData) {
            const std::uint64_t record = value + headerBytes();
            // The room left is compared with the record before the seek, because seeking past the
            // end of a stream need not fail.
            if (value > 0xFFFFFFFFu || static_cast<std::uint64_t>(end - position - bytes) < record)
                return kGen3ShortRead;
            store.addData(iter.desc(), {position + bytes, position});
            if (stream_.seek(static_cast<std::int64_t>(record), kSeekFromCurrent))
                return kGen3ShortRead;
            // `position` mirrors the stream by hand. A 2-byte code at 1000 puts the record at
            // 1002; with 101 data bytes and no header bytes, the next code is at 1103.
            position += bytes + static_cast<std::int64_t>(record);
            ++added;
            ++iter;
        } else {
            skipped += value;
            iter += value;
            position += bytes;
        }
    }
    // A skip run that overshoots the last plane also ends the loop, but then the sum is too large
    // and the scan fails.
    return skipped + added == planesInImage() ? kSuccess : kGen3ShortRead;
}

Status Gen3InterleavedPlaneReader::readPlanesFromSubblock(const Gen3PlaneOffset& offset, const Gen3PlaneDesc& from,
                                                          Gen3PlaneData* planes)
{
    if (const Status status = seekTo(offset.lengthPosition))
        return status;
    const std::uint64_t n = planesPerSubblock();
    // Index into `planes`, band by band: with 32 planes per band, band 2 and plane 5 give 69.
    // `offset` must belong to this very plane.
    std::uint64_t i = std::uint64_t{from.band} * info_.getPlanesPerBand() + from.plane;
    std::int64_t position = offset.lengthPosition;
    while (i < n) {
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t bytes = 0;
        if (const Status status = readPlaneLength(hasData, raw, value, bytes))
            return status;
        position += bytes;
        if (hasData) {
            if (const Status status = readPlaneDataAt(planes[i], value, raw, position))
                return status;
            position += static_cast<std::int64_t>(value + headerBytes());
            ++i;
        } else {
            // A skip run may cross into the next subblock, which ends this one. Entries passed
            // over by a run are not touched here.
            if (i + value > n)
                break;
            i += value;
        }
    }
    return kSuccess;
}

Status Gen3InterleavedPlaneReader::advanceToSubblock(const Gen3PlaneDesc&, std::int64_t, std::int64_t, std::uint32_t,
                                                     Gen3PlaneDesc&, std::int64_t&, std::int64_t&)
{
    // This layout offers no walk, and the output arguments stay as they were.
    return kGen3CannotWalk;
}

// ---- data-first

std::unique_ptr<Gen3FilePlaneReader> Gen3DataFirstPlaneReader::create2(const Gen3ImageInfo& info,
                                                                       const Gen3PlanesetPacket& planeset,
                                                                       IOStreamInf& stream, bool ownsStream,
                                                                       bool optimizable, bool keepOpen)
{
    return make<Gen3DataFirstPlaneReader>(info, planeset, stream, ownsStream, optimizable, keepOpen);
}

// Called by `make` before the reader is handed out. The arrays are sized once and reused for each
// subblock.
Status Gen3DataFirstPlaneReader::init()
{
    planesPerSubblock_ = static_cast<std::uint32_t>(planesPerSubblock());
    try {
        lengths_.assign(planesPerSubblock_, 0);
        hasData_.assign(planesPerSubblock_, 0);
        raw_.assign(planesPerSubblock_, 0);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3DataFirstPlaneReader::readSection(Gen3FilePlaneStore& store, std::int64_t start)
{
    // An error of the scan takes precedence over one of the flush.
    const Status status = scanSection(store, start);
    const Status flushed = flushLengthBuffer(); // on every path, so no later read takes stale codes
    return status ? status : flushed;
}

Status Gen3DataFirstPlaneReader::scanSection(Gen3FilePlaneStore& store, std::int64_t start)
{
    if (const Status status = seekTo(start))
        return status;
    std::int64_t x = 0;
    // The stored offset is 64 bits wide in the long form. In the short form it has 32 bits and the
    // packet header's length is taken off first. Either way the table is then found by the same
    // formula from `start`.
    if (longCodes_) {
        std::uint64_t stored = 0;
        if (!reader_.read(stored) || stored > 0x7FFFFFFFFFFFFFFFu)
            return kGen3ShortRead;
        x = static_cast<std::int64_t>(stored);
    } else {
        std::uint32_t stored = 0;
        if (!reader_.read(stored))
            return kGen3ShortRead;
        x = std::int64_t{stored} - planeset_.getPacketType().computeHeaderLength();
    }
    std::int64_t dataPosition = stream_.tell();
    if (dataPosition < 0)
        return kGen3ShortRead;
    // The table follows the section's records; one that points back would repeat them.
    const std::int64_t end = planeset_.getDataEnd();
    // Comparing distances from `start` avoids an overflow when the stored offset is near the
    // 64-bit limit. With `start` 1000, an 8-byte offset field and x = 510, the records begin at
    // 1008 and the table at 1500.
    if (x - 10 < dataPosition - start || x - 10 > end - start)
        return kGen3ShortRead;
    const std::int64_t table = start + x - 10;
    if (const Status status = seekTo(table))
        return status;
    std::int64_t lengthPosition = table;
    Gen3PlaneDescIter iter;
    if (!iter.init(info_, planeset_.getOrder()))
        return kGen3BadRequest;
    iter.begin();
    std::uint64_t added = 0, skipped = 0;
    while (iter.isValid()) {
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t bytes = 0;
        // Read-ahead pays here because the codes follow one another without gaps; the records are
        // counted past, not visited.
        if (const Status status = fillLengthBuffer(kScanBuffer))
            return status;
        if (const Status status = readPlaneLength(hasData, raw, value, bytes))
            return status;
        if (lengthPosition + bytes > end) // codes end with the planeset
            return kGen3ShortRead;
        // Two cursors run side by side: each code moves `lengthPosition`, but a code with data
        // alone moves `dataPosition`. The records must end before the table begins.
        if (hasData) {
            const std::uint64_t record = value + headerBytes();
            if (value > 0xFFFFFFFFu || static_cast<std::uint64_t>(table - dataPosition) < record)
                return kGen3ShortRead;
            store.addData(iter.desc(), {dataPosition, lengthPosition});
            ++iter;
            ++added;
            dataPosition += static_cast<std::int64_t>(record);
        } else {
            iter += value;
            skipped += value;
        }
        lengthPosition += bytes;
    }
    return skipped + added == planesInImage() ? kSuccess : kGen3ShortRead;
}

Status Gen3DataFirstPlaneReader::readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start)
{
    return readSection(store, start);
}

Status Gen3DataFirstPlaneReader::readPlanesFromSubblock(const Gen3PlaneOffset& offset, const Gen3PlaneDesc& from,
                                                        Gen3PlaneData* planes)
{
    // Works in two passes, since codes and records lie apart: all codes of the subblock are
    // collected first, then one seek leads to the records, which are read in sequence.
    if (const Status status = seekTo(offset.lengthPosition))
        return status;
    const std::uint32_t n = planesPerSubblock_;
    // The arrays still hold the previous subblock, and planes in a skip run are never written
    // below.
    std::fill(lengths_.begin(), lengths_.end(), 0);
    std::fill(hasData_.begin(), hasData_.end(), 0);
    std::fill(raw_.begin(), raw_.end(), 0);
    for (std::uint32_t j = 0; j < n; ++j) {
        planes[j].deleteBuffer();
        planes[j].clearFlags(Gen3PlaneData::kHasData | Gen3PlaneData::kHasValue);
    }
    const std::uint64_t first = std::uint64_t{from.band} * info_.getPlanesPerBand() + from.plane;
    std::uint64_t i = first, end = first;
    while (i < n) {
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t bytes = 0;
        if (const Status status = readPlaneLength(hasData, raw, value, bytes))
            return status;
        hasData_[i] = hasData;
        raw_[i] = raw;
        if (hasData) {
            if (value > 0xFFFFFFFFu)
                return kGen3ShortRead;
            lengths_[i] = static_cast<std::uint32_t>(value);
            // `end` stays one past the last plane with data, so the second pass leaves out
            // trailing skips. Data, a skip of 3 and data again from plane 0 fill entries 0 and 4,
            // and `end` is 5.
            end = ++i;
        } else {
            if (i + value >= n)
                break;
            i += value;
        }
    }
    if (const Status status = seekTo(offset.dataPosition))
        return status;
    std::int64_t position = offset.dataPosition;
    for (std::uint64_t j = first; j < end; ++j)
        if (hasData_[j]) {
            if (const Status status = readPlaneDataAt(planes[j], lengths_[j], raw_[j] != 0, position))
                return status;
            // Records lie back to back, so the position advances for planes with data alone, and
            // each read starts where the last one left the stream.
            position += std::int64_t{lengths_[j]} + headerBytes();
        }
    return kSuccess;
}

// Walks the codes from a known plane to a later subblock without loading data. Success with both
// positions 0 means that the subblock was not reached: a skip run jumped over it, or the row of
// subblocks ended first.
Status Gen3DataFirstPlaneReader::advanceToSubblock(const Gen3PlaneDesc& from, std::int64_t lengthPosition,
                                                   std::int64_t dataPosition, std::uint32_t subblock, Gen3PlaneDesc& at,
                                                   std::int64_t& atLengthPosition, std::int64_t& atDataPosition)
{
    at = Gen3PlaneDesc(0, 0, 0, 0);
    atLengthPosition = atDataPosition = 0;
    if (const Status status = seekTo(lengthPosition))
        return status;
    const std::uint32_t planes = info_.getPlanesPerBand(), bands = info_.getNumBands();
    // At least 1, as it is divided by next. With 8 columns, a start at subblock 10 gives a row end
    // of (10 / 8 + 1) * 8 = 16.
    const std::uint64_t columns = std::max<std::uint32_t>(info_.getSubband(from.subband).subblockColumns, 1);
    const std::uint64_t rowEnd = (from.subblock / columns + 1) * columns;
    std::uint64_t block = from.subblock, band = from.band, plane = from.plane;
    Status status = kSuccess;
    bool ended = false;
    while (block < subblock) {
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t bytes = 0;
        // Filling comes first on each round, as `readPlaneLength` does not refill. The first fill
        // reads from the position sought above.
        if ((status = fillLengthBuffer(kWalkBuffer)) || (status = readPlaneLength(hasData, raw, value, bytes)))
            break;
        if (hasData) {
            if (++plane == planes) {
                plane = 0;
                if (++band == bands) {
                    band = 0;
                    ++block;
                }
            }
            dataPosition += static_cast<std::int64_t>(value + headerBytes());
        } else {
            // Carries a skip from planes into bands into subblocks. With 32 planes and 3 bands, a
            // skip of 5 from band 2, plane 30 gives q = 35: plane 3, band 0, next subblock.
            const std::uint64_t q = plane + value;
            plane = q % planes;
            if (q / planes != 0) {
                const std::uint64_t b = band + q / planes;
                band = b % bands;
                block += b / bands;
            }
        }
        lengthPosition += bytes;
        if (block >= rowEnd) {
            ended = true;
            break;
        }
    }
    // A skip run can land in the middle of the subblock, so `at` may name a later band or plane
    // than its first.
    if (status == kSuccess && !ended && block == subblock) {
        at = Gen3PlaneDesc(from.subband, subblock, static_cast<std::uint16_t>(band), static_cast<std::uint8_t>(plane));
        atLengthPosition = lengthPosition;
        atDataPosition = dataPosition;
    }
    // Runs after a failed walk too, so the next read of codes does not come from the leftover
    // buffer.
    const Status flushed = flushLengthBuffer();
    return status ? status : flushed;
}

// ---- raster-block

std::unique_ptr<Gen3FilePlaneReader> Gen3RasterBlockPlaneReader::create2(const Gen3ImageInfo& info,
                                                                         const Gen3PlanesetPacket& planeset,
                                                                         IOStreamInf& stream, bool ownsStream,
                                                                         bool optimizable, bool keepOpen)
{
    return make<Gen3RasterBlockPlaneReader>(info, planeset, stream, ownsStream, optimizable, keepOpen);
}

Status Gen3RasterBlockPlaneReader::readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start)
{
    if (const Status status = seekTo(start))
        return status;
    // The count is not checked in advance; one that is too high fails at the first section that
    // cannot be read.
    std::uint64_t sections = 0;
    if (!reader_.read(sections))
        return kGen3ShortRead;
    for (std::uint64_t k = 0; k < sections; ++k) {
        // Sections follow each other directly. The flush at the end of `readSection` puts the
        // stream right behind the table just read, and that is where the next section starts.
        const std::int64_t position = stream_.tell();
        if (position < 0)
            return kGen3ShortRead;
        // Each section's table runs over all planes of the image, since the scan starts a new
        // iterator and demands the full count; planes a section does not hold are skip runs in it.
        if (const Status status = readSection(store, position))
            return status;
    }
    return kSuccess;
}

Status Gen3RasterBlockPlaneReader::advanceToSubblock(const Gen3PlaneDesc&, std::int64_t, std::int64_t, std::uint32_t,
                                                     Gen3PlaneDesc&, std::int64_t&, std::int64_t&)
{
    // Sections cannot be walked from one subblock to another either, and the outputs stay
    // untouched.
    return kGen3CannotWalk;
}

} // namespace Sid
