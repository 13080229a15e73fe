#include "formats/jpeg2000/Jpeg2000ReadFile.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include "formats/common/InternalFormatsResourceFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

[[noreturn]] void throwCorrupt()
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

bool isRaw(const std::string& text)
{
    return strcasecmp(text.c_str(), "RAW") == 0;
}

std::string pathOf(const Ovin::FileSpecifier& file)
{
    const Ovin::StringBuffer& s = file.string();
    const auto* bytes = reinterpret_cast<const char*>(s.data());
    const std::size_t limit = s.numDataBytes() > 0 ? std::size_t(s.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

} // namespace

// Georeference

Jpeg2000Correlation::Jpeg2000Correlation()
{
    identifier_ = Ovin::kPropertyCorrelation;
    usage_ = kUsageReadWrite;
}

Jpeg2000Correlation::Jpeg2000Correlation(const InternalFormats::RasterDescription& d)
    : height_(d.height), width_(d.width)
{
    identifier_ = Ovin::kPropertyCorrelation;
    usage_ = kUsageRead;
    setTexts(17111, 17112);
    const double yStep = std::abs(d.yIncrement);
    resolution_ = Ovin::Vector2d{d.xIncrement, yStep};
    switch (d.units) {
    case InternalFormats::CellUnits::Meters: resolutionUnits_ = Units(4); break;
    case InternalFormats::CellUnits::Feet: resolutionUnits_ = Units(7); break;
    case InternalFormats::CellUnits::Degrees: resolutionUnits_ = Units(25); break;
    default: resolutionUnits_ = kUnitsNone;
    }
    insertionPoint_ = Ovin::Point3d(d.originX, d.originY - double(d.height) * yStep, 0.0);
    if (!isRaw(d.datum)) {
        description_ = d.datum;
        if (!isRaw(d.projection))
            description_ += " / " + d.projection;
    }
}

void Jpeg2000Correlation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = Ovin::AsciiStringBuffer(description_.c_str());
}

Jpeg2000StringProperty::Jpeg2000StringProperty(const std::string& text, TypeId type)
    : FormatCodecStringProperty(Ovin::AsciiStringBuffer(text.c_str()), int(text.size()) + 1), type_(type)
{
    identifier_ = Ovin::kPropertyAssociation;
    usage_ = kUsageReadWrite;
    setTexts(type == kDatum ? 17117 : 17118, type == kDatum ? 17117 : 17118);
    setValue(Ovin::AsciiStringBuffer(text.c_str()));
}

// Read file

Jpeg2000ReadFile::Jpeg2000ReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                                   CorrelationPropertySetIterator* sideFiles)
    : codec_(&codec), file_(file), sideFiles_(sideFiles)
{}

Jpeg2000ReadFile::~Jpeg2000ReadFile() = default;

Ovin::ReadImageFileFrameInterface* Jpeg2000ReadFile::getFrame(int)
{
    return new Jpeg2000ReadFileFrame(file_, sideFiles_.get());
}

// Frame

Jpeg2000ReadFileFrame::Jpeg2000ReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles)
    : file_(file), sideFiles_(sideFiles)
{
    if (!reader_.open(pathOf(file_)))
        throwCorrupt();
    const InternalFormats::RasterDescription& d = reader_.describe();
    if (d.bands == 1) {
        model_ = Ovin::DataModelAttributes::kModelGray;
        bitsCode_ = Ovin::DataModelAttributes::kBits8;
        bitsUsed_ = 8;
    } else if (d.bands == 3 || d.bands == 4) {
        model_ = Ovin::DataModelAttributes::kModelRgb;
        bitsCode_ = Ovin::DataModelAttributes::kBits32;
        bitsUsed_ = 24;
    } else {
        throwCorrupt();
    }
    width_ = d.width;
    height_ = d.height;
    if (!isRaw(d.datum)) {
        correlation_ = std::make_unique<Jpeg2000Correlation>(d);
        datum_ = std::make_unique<Jpeg2000StringProperty>(d.datum, Jpeg2000StringProperty::kDatum);
    }
    if (!isRaw(d.projection))
        projection_ = std::make_unique<Jpeg2000StringProperty>(d.projection, Jpeg2000StringProperty::kProjection);
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            if (auto* external = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(sideFiles_->openProperty())) {
                external->setImageDimensions(height_, width_);
                external->readCorrelation();
            }
            sideFiles_->closeProperty();
        }
}

Jpeg2000ReadFileFrame::~Jpeg2000ReadFileFrame() = default;

Ovin::RowIteratorInterface* Jpeg2000ReadFileFrame::getRowIterator()
{
    return new Jpeg2000RowIteratorUC(reader_, height_, width_, bitsUsed_);
}

Ovin::FormatCodecPropertySetIterator* Jpeg2000ReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<Jpeg2000PropertySetIterator>();
    if (correlation_ && correlation_->isValid())
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(correlation_.get()));
    if (datum_)
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(datum_.get()));
    if (projection_)
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(projection_.get()));
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles_->openProperty());
            if (c && c->isValid())
                set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(c));
        }
    return set.release();
}

Ovin::FormatCodecPropertyInterface* Jpeg2000ReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    if (identifier != Ovin::kPropertyCorrelation)
        return nullptr;
    if (correlation_ && correlation_->isValid())
        return correlation_->clone();
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles_->openProperty());
            if (c && c->isValid())
                return c->clone();
        }
    return nullptr;
}

bool Jpeg2000ReadFileFrame::getAvailableResolution(const Ovin::Size& region, const Ovin::Size& wanted,
                                                   Ovin::Size& available, Ovin::Size& readSize)
{
    const bool smaller = wanted.width < region.width && wanted.height < region.height;
    available = readSize = smaller ? wanted : region;
    return true;
}

// Row iterator

Jpeg2000RowIteratorUC::Jpeg2000RowIteratorUC(Jpeg2000::Jpeg2000Reader& reader, int rows, int columns, int bits)
    : reader_(reader), rows_(rows), columns_(columns), bits_(bits)
{
    setRegionToExtents();
}

void Jpeg2000RowIteratorUC::setRegionToExtents()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void Jpeg2000RowIteratorUC::setStart(int row, int column)
{
    startRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    startColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

void Jpeg2000RowIteratorUC::setEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    endColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

bool Jpeg2000RowIteratorUC::setScaledSize(const Ovin::Size& size)
{
    if (size.width < 1 || size.height < 1)
        return false;
    scaledWidth_ = size.width;
    scaledHeight_ = size.height;
    scaled_ = true;
    return true;
}

void Jpeg2000RowIteratorUC::beginReadingRows()
{
    currentRow_ = startRow_;
    viewSet_ = false;
    static constexpr int kRgb[] = {0, 1, 2};
    static constexpr int kGray[] = {0};
    const std::span<const int> bands = bits_ == 24 ? std::span<const int>(kRgb) : std::span<const int>(kGray);
    if (numColumns() < 1 || numRows() < 1 ||
        !reader_.setView(bands, startColumn_, startRow_, endColumn_, endRow_, numColumns(), numRows()))
        throwCorrupt();
    lines_.assign(bands.size(), std::vector<std::uint8_t>(std::size_t(numColumns())));
    viewSet_ = true;
}

void Jpeg2000RowIteratorUC::getRow(Ovin::DataBuffer* row)
{
    if (!viewSet_)
        throwCorrupt();
    std::uint8_t* pointers[3] = {};
    for (std::size_t b = 0; b < lines_.size(); ++b)
        pointers[b] = lines_[b].data();
    if (!reader_.readLine(std::span<std::uint8_t* const>(pointers, lines_.size())))
        throwCorrupt();
    if (!row || !row->dataPtr())
        return;
    unsigned char* out = row->dataPtr();
    const int pixels = std::min(numColumns(), row->numBytes() / (bits_ == 24 ? 4 : 1));
    if (bits_ == 24) {
        for (int x = 0; x < pixels; ++x) {
            out[4 * x] = lines_[0][std::size_t(x)];
            out[4 * x + 1] = lines_[1][std::size_t(x)];
            out[4 * x + 2] = lines_[2][std::size_t(x)];
            out[4 * x + 3] = 255;
        }
    } else {
        std::memcpy(out, lines_[0].data(), std::size_t(pixels));
    }
}
