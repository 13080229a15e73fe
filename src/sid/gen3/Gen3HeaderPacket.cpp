/*
 * Holds the image header packet and converts it to and from its stream form: a 64-bit flag word,
 * the fixed image fields, then a support rectangle with a scale offset when its flag is set. The
 * reader builds the image info from those fields, completes it from the flags, checks that the
 * rest of the decoder can work with it and hands it to the packet. The writer emits the same
 * sequence, so field order and widths must change on both sides together. Shifted images are
 * refused in both directions.
 */
#include "sid/gen3/Gen3HeaderPacket.h"

#include "sid/gen3/Gen3Status.h"

#include <limits>

namespace Sid {

// The image info is duplicated, so the copy and the source can change independently. Shift and
// flags are copied directly rather than through the setters, which would adjust the flags.
std::unique_ptr<DBObject> Gen3HeaderPacket::createCopy() const
{
    auto copy = std::make_unique<Gen3HeaderPacket>(getPacketType());
    if (info_)
        copy->info_ = std::make_unique<Gen3ImageInfo>(*info_);
    copy->shift_ = shift_;
    copy->flags_ = flags_;
    return copy;
}

// The type test must come first, as it is what makes the downcast below valid.
bool Gen3HeaderPacket::operator==(const Gen3Packet& other) const
{
    if (other.getPacketTypeEnum() != kGen3HeaderPacket)
        return false;
    const auto& o = static_cast<const Gen3HeaderPacket&>(other);
    // The negations compare presence: one packet with an info and one without are unequal. Past
    // this line either both have one or neither does, so testing one pointer is enough before both
    // are dereferenced.
    if (shift_ != o.shift_ || flags_ != o.flags_ || !info_ != !o.info_)
        return false;
    return !info_ || *info_ == *o.info_;
}

void Gen3HeaderPacket::setImageInfo(const Gen3ImageInfo& info)
{
    setImageInfo(std::make_unique<Gen3ImageInfo>(info));
}

// Takes ownership; null leaves the packet without an info. A cropped or scaled image raises the
// support flag so that the writer stores its rectangle, but a plain image does not clear a flag
// already set.
void Gen3HeaderPacket::setImageInfo(std::unique_ptr<Gen3ImageInfo> info)
{
    info_ = std::move(info);
    if (info_ && info_->isCroppedOrScaled())
        flags_ |= kFlagSupport;
}

// Keeps the flag in step with the value: it is set exactly when the shift is not 0.
void Gen3HeaderPacket::setShift(std::int8_t shift)
{
    shift_ = shift;
    if (shift)
        flags_ |= kFlagShifted;
    else
        flags_ &= ~kFlagShifted;
}

namespace {

// What the rest of the decoder relies on: sizes that fit signed 32 bits, a sub-block grid whose rows and
// columns fit 16 bits and whose total fits 32, 32-bit band and level arithmetic, and a sane support.
bool isUsable(const Gen3ImageInfo& info)
{
    constexpr std::uint32_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    if (info.getWidth() == 0 || info.getHeight() == 0 || info.getWidth() > kMaxSide || info.getHeight() > kMaxSide)
        return false;
    // The block size must be known not to be 0 before the loop below divides by it.
    if (info.getBlockSize() == 0 || info.getNumBands() == 0 || info.getPlanesPerBand() == 0 || info.getNumLevels() > 63)
        return false;
    // Held in 64 bits so that the rounding sum below cannot wrap for a side near the 32-bit limit.
    const std::uint64_t size = info.getBlockSize();
    for (std::uint8_t s = 0; s < info.getNumSubbands(); ++s) {
        const Gen3SubbandInfo& b = info.getSubband(s);
        // Rounds up to whole blocks: a width of 100 with blocks of 64 gives (100 + 63) / 64 = 2
        // columns.
        if ((b.width + size - 1) / size > 0xFFFF || (b.height + size - 1) / size > 0xFFFF)
            return false;
    }
    // Needed besides the check of each side, since 65535 x 65535 blocks in one sub-band nearly
    // fill 32 bits and the total runs over all of them.
    if (info.getTotalNumSubblocks64() > std::numeric_limits<std::uint32_t>::max())
        return false;
    const GeomRect<int, true>& support = info.getSupport();
    return support.x0 >= 0 && support.y0 >= 0 && support.x1 >= support.x0 && support.y1 >= support.y0;
}

} // namespace

// Reads the fixed fields, 32 bytes by their types, in stored order. Only version 0.0 of the layout
// is known. False covers an unknown version and a bad coder value as well as a short stream, and
// `info` is then left untouched.
bool Gen3HeaderPacketReader::readImageInfo(std::unique_ptr<Gen3ImageInfo>& info, IOStreamReader<true>& reader,
                                           std::uint8_t major, std::uint8_t minor, std::uint32_t imageNumber)
{
    if (major != 0 || minor != 0)
        return false;
    std::uint32_t width, height, boundary;
    std::uint8_t levels, planes, precision, color, color2, transform, wavelet, bac;
    std::uint16_t bands, blockSize;
    std::int32_t rangeMin, rangeMax;
    if (!reader.read(width) || !reader.read(height) || !reader.read(levels) || !reader.read(bands) ||
        !reader.read(planes) || !reader.read(blockSize) || !reader.read(precision) || !reader.read(rangeMin) ||
        !reader.read(rangeMax) || !reader.read(color) || !reader.read(color2) || !reader.read(transform) ||
        !reader.read(boundary) || !reader.read(wavelet) || !reader.read(bac))
        return false;
    // The other enumerations are cast below without a range test.
    if (bac < kGen3BacFirst || bac > kGen3BacLast)
        return false;
    // A block size of 0 is refused later; the table is built with it counted as 1.
    info = std::make_unique<Gen3ImageInfo>(
        imageNumber, width, height, levels, bands, planes, blockSize, Gen3Type::getDataTypeFromBitsPrecision(precision),
        rangeMin, rangeMax, static_cast<Gen3ColorSpace>(color), static_cast<Gen3ColorSpace>(color2),
        static_cast<Gen3ColorTransform>(transform), static_cast<Gen3WaveletType>(wavelet), kGen3SubblockPlain, 0,
        static_cast<Gen3BacType>(bac), static_cast<Gen3BoundaryCondition>(boundary), false, kGen3OrderNone,
        kGen3StyleNotSet);
    // Support and the optimizable setting are still at their defaults here; the caller fills them
    // in from the flags.
    return true;
}

// A failure before the info is handed over leaves the packet as it was; later refusals leave it
// holding the info just read.
Status Gen3HeaderPacketReader::read(IOStreamReader<true>& reader, std::int64_t)
{
    auto& packet = static_cast<Gen3HeaderPacket&>(object_);
    std::uint64_t flags = 0;
    if (!reader.read(flags))
        return kGen3ShortRead;
    // Tested before anything else is parsed, so a stream with such a flag is reported as
    // incompatible even when it is also short.
    if (flags & Gen3HeaderPacket::kForbiddenFlags)
        return kGen3Incompatible;
    std::unique_ptr<Gen3ImageInfo> info;
    const Gen3PacketType& type = packet.getPacketType();
    if (!readImageInfo(info, reader, type.getMajorVersion(), type.getMinorVersion(), type.getImageNumber()))
        return kGen3ShortRead;
    if (flags & Gen3HeaderPacket::kFlagSupport) {
        std::int32_t x0, y0, x1, y1;
        std::int8_t scaleOffset;
        if (!reader.read(x0) || !reader.read(y0) || !reader.read(x1) || !reader.read(y1) || !reader.read(scaleOffset))
            return kGen3ShortRead;
        info->setSupport(GeomRect<int, true>(x0, y0, x1, y1), scaleOffset);
    }
    info->setOptimizable((flags & Gen3HeaderPacket::kFlagOptimizable) != 0);
    // Must run after the support is set, which it checks, and before the move below, which empties
    // `info`.
    const bool usable = isUsable(*info);
    packet.setImageInfo(std::move(info));
    // Comes after the info is stored, so a caller that gets this status can still look at the
    // image's fields.
    if (flags & Gen3HeaderPacket::kFlagShifted)
        return kGen3Incompatible;
    // The shifted flag is known to be clear at this point, so a shift of 0 agrees with the flags
    // set next.
    packet.setShift(0);
    packet.setFlags(flags);
    return usable ? kSuccess : kGen3Incompatible;
}

// The chain stops at the first failed write. The casts fix the stored widths: the boundary
// condition takes 32 bits, while the level count and the other enumerations take 8, as
// readImageInfo expects.
bool Gen3HeaderPacketWriter::writeImageInfo(const Gen3ImageInfo& info, IOStreamWriter<true>& writer)
{
    return writer.write(info.getWidth()) && writer.write(info.getHeight()) &&
           writer.write(static_cast<std::uint8_t>(info.getNumLevels())) && writer.write(info.getNumBands()) &&
           writer.write(info.getPlanesPerBand()) && writer.write(info.getBlockSize()) &&
           writer.write(info.getDomainBitsOfPrecision()) && writer.write(info.getRangeMin()) &&
           writer.write(info.getRangeMax()) && writer.write(static_cast<std::uint8_t>(info.getColorSpace())) &&
           writer.write(static_cast<std::uint8_t>(info.getSecondColorSpace())) &&
           writer.write(static_cast<std::uint8_t>(info.getColorTransform())) &&
           writer.write(static_cast<std::uint32_t>(info.getBoundaryCondition())) &&
           writer.write(static_cast<std::uint8_t>(info.getWaveletType())) &&
           writer.write(static_cast<std::uint8_t>(info.getBacType()));
}

// Without an image info nothing is written at all.
Status Gen3HeaderPacketWriter::write(IOStreamWriter<true>& writer)
{
    const auto& packet = static_cast<const Gen3HeaderPacket&>(object_);
    const Gen3ImageInfo* info = packet.getImageInfo();
    if (!info)
        return kGen3Missing;
    // The image info decides this bit, not the packet's own flags, so a stale bit there cannot
    // reach the stream.
    std::uint64_t flags = packet.getFlags() & ~Gen3HeaderPacket::kFlagOptimizable;
    if (info->isOptimizable())
        flags |= Gen3HeaderPacket::kFlagOptimizable;
    if (!writer.write(flags) || !writeImageInfo(*info, writer))
        return kGen3ShortWrite;
    // Follows the flag rather than the info, because the reader looks for these 17 bytes exactly
    // when the flag is set.
    if (flags & Gen3HeaderPacket::kFlagSupport) {
        const GeomRect<int, true>& s = info->getSupport();
        if (!writer.write(std::int32_t{s.x0}) || !writer.write(std::int32_t{s.y0}) ||
            !writer.write(std::int32_t{s.x1}) || !writer.write(std::int32_t{s.y1}) ||
            !writer.write(info->getScaleOffset()))
            return kGen3ShortWrite;
    }
    // Reported only after the fields have gone out; the shift value itself is not among them.
    return (flags & Gen3HeaderPacket::kFlagShifted) ? kGen3NotSupported : kSuccess;
}

} // namespace Sid
