#include "formats/sid/SidReadFile.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>

#include "formats/common/InternalAutoLock.h"
#include "formats/sid/SidRowIterator.h"
#include "sid/gen2/Gen2Status.h"
#include "sid/support/LevelMath.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kCorrelationName = 9104;
constexpr unsigned kCorrelationDescription = 9105;
constexpr unsigned kSampleFormatName = 9106;
constexpr unsigned kSampleFormatDescription = 9107;

bool isGray16(const SidLayout& layout)
{
    return layout.bitsUsed == 16;
}

} // namespace

std::string sidPathOf(const Ovin::FileSpecifier& file)
{
    Ovin::StringBuffer eight;
    Ovin::StringBuffer::convertString(file.string(), eight, Ovin::StringBuffer::kEightBitOther);
    const auto* bytes = reinterpret_cast<const char*>(eight.data());
    const std::size_t limit = eight.numDataBytes() > 0 ? std::size_t(eight.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

SidLayout sidLayoutOf(const Sid::ImageBase& image)
{
    using Ovin::DataModelAttributes;
    const Sid::ColorSpace space = image.getColorSpace();
    const Sid::SampleType type = image.getDataType();
    const unsigned short bands = image.getNumBands();
    if (space == Sid::kColorSpaceGrayscale && bands == 1 && type == Sid::kSampleUint8)
        return {DataModelAttributes::kModelGray, DataModelAttributes::kBits8, 8, 8};
    if (space == Sid::kColorSpaceGrayscale && bands == 1 && type == Sid::kSampleUint16)
        return {DataModelAttributes::kModelData, DataModelAttributes::kBits16, 16, 16};
    if (space == Sid::kColorSpaceRGB && bands == 3 && type == Sid::kSampleUint8)
        return {DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, 24, 32};
    return {};
}

SidCorrelation::SidCorrelation(const Sid::ImageBase& image)
    : height_(static_cast<int>(image.getHeight())), width_(static_cast<int>(image.getWidth()))
{
    identifier_ = Ovin::kPropertyCorrelation;
    valid_ = false;
    if (image.isGeoCoordImplicit())
        return;
    const Sid::GeoCoord& geo = image.getGeoCoord();
    const double xSize = std::abs(geo.getXRes());
    const double ySize = std::abs(geo.getYRes());
    usage_ = kUsageRead;
    setTexts(kCorrelationName, kCorrelationDescription);
    resolution_ = Ovin::Vector2d{xSize, ySize};
    insertionPoint_ = Ovin::Point3d(geo.getX() - xSize * 0.5, geo.getY() - ySize * (double(height_) - 0.5), 0.0);
    rotation_ = geo.getXRot();
    valid_ = std::isfinite(insertionPoint_.x) && std::isfinite(insertionPoint_.y) && std::isfinite(xSize) &&
             std::isfinite(ySize);
}

SidSampleFormat::SidSampleFormat(SampleFormat format) : CopyCloned(format, format)
{
    usage_ = kUsageRead;
    setTexts(kSampleFormatName, kSampleFormatDescription);
}

SidPropertySetIterator::SidPropertySetIterator(const Sid::ImageBase& image)
{
    const SidCorrelation correlation(image);
    if (correlation.isValid())
        appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(&correlation));
    if (isGray16(sidLayoutOf(image))) {
        const SidSampleFormat format(Ovin::FormatCodecSampleFormatProperty::kUnsignedInteger);
        appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(&format));
    }
}

SidReadFile::SidReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : RasterReadFile(codec, file, std::move(sideFiles))
{
    bool missingData = false;
    try {
        Sid::FileSpec spec;
        spec.setUTF8(sidPathOf(file).c_str(), nullptr, nullptr);
        auto reader =
            std::make_unique<Sid::SidImageReader>(spec, false, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
        const Sid::Status status = reader->initialize();
        if (status == Sid::kSuccess)
            reader_ = std::move(reader);
        else if (status == Sid::kGen2MissingData)
            missingData = true;
    } catch (const Sid::UtilException&) {
    } catch (const std::bad_alloc&) {
    }
    if (missingData)
        throw new Ovin::FormatCodecException(
            Ovin::AsciiStringBuffer("its data do not cover the picture that its header declares"),
            Ovin::FormatCodecException::kCorruptImageFile);
}

SidReadFile::~SidReadFile() = default;

Ovin::ReadImageFileFrameInterface* SidReadFile::getFrame(int)
{
    const InternalFormats::AutoMutexLocker lock;
    if (!reader_ || sidLayoutOf(*reader_).bitsUsed == 0)
        return nullptr;
    try {
        return new SidReadFileFrame(*reader_, sideFiles_.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const Sid::UtilException&) {
        return nullptr;
    }
}

SidReadFileFrame::SidReadFileFrame(Sid::SidImageReader& image, CorrelationPropertySetIterator* sideFiles)
    : RasterFrame(sideFiles), image_(image), layout_(sidLayoutOf(image)), correlation_(image)
{
    width_ = static_cast<int>(image.getWidth());
    height_ = static_cast<int>(image.getHeight());
    bitsUsed_ = layout_.bitsUsed;
    model_ = layout_.model;
    bitsCode_ = layout_.bits;
    readSideFiles();
}

SidReadFileFrame::~SidReadFileFrame() = default;

Ovin::RowIteratorInterface* SidReadFileFrame::getRowIterator()
{
    const InternalFormats::AutoMutexLocker lock;
    try {
        return new SidRowIteratorUC(&image_, height_, width_, layout_.depth);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ovin::FormatCodecPropertySetIterator* SidReadFileFrame::newPropertySetIterator()
{
    try {
        auto set = std::make_unique<SidPropertySetIterator>(image_);
        appendSideFiles(*set);
        return set.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ovin::FormatCodecPropertyInterface* SidReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    try {
        if (identifier == Ovin::kPropertySampleFormat)
            return isGray16(layout_) ? new SidSampleFormat(Ovin::FormatCodecSampleFormatProperty::kUnsignedInteger)
                                     : nullptr;
        return RasterFrame::getProperty(identifier);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool SidReadFileFrame::getAvailableResolution(const Ovin::Size& full, const Ovin::Size& wanted, Ovin::Size& lower,
                                              Ovin::Size& higher)
{
    const auto atLeastOne = [](Ovin::Size s) {
        return Ovin::Size{s.width < 1 ? 1 : s.width, s.height < 1 ? 1 : s.height};
    };
    const auto reduced = [&](int level) { return atLeastOne(Ovin::Size{full.width >> level, full.height >> level}); };
    if (wanted.width >= full.width || wanted.height >= full.height) {
        lower = higher = full;
        return true;
    }
    const double ratio = double(full.height) / double(wanted.height);
    const int deepest = std::min(Sid::LevelMath::magToLevel(image_.getMinMagnification()), 30);
    for (int i = 0; i <= deepest; ++i) {
        const double p = double(1 << i);
        // The level's width is the full width halved i times, rounded either way.
        const int narrow = full.width >> i;
        const int wide = static_cast<int>((std::int64_t{full.width} + (std::int64_t{1} << i) - 1) >> i);
        if (p == ratio && (wanted.width == narrow || wanted.width == wide)) {
            lower = higher = atLeastOne(wanted);
            return true;
        }
        if (p > ratio) {
            lower = reduced(i);
            higher = i > 0 ? reduced(i - 1) : full;
            return true;
        }
    }
    lower = higher = reduced(std::max(deepest, 0));
    return true;
}
