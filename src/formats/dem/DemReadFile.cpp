/*
 * Opens a DEM file and presents it as two frames of the same raster, float elevations and a gray
 * thumbnail. The constructor wraps the stream and its data set in an Opened, which copies share
 * and the last owner closes; if that fails, the file reports no frames. getFrame checks the raster
 * before it makes a frame, and the frame borrows the data set and the georeference list to supply
 * dimensions, row iterators and properties.
 */
#include "formats/dem/DemReadFile.h"

#include "formats/common/FilePath.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DemLocal.h"
#include "formats/dem/DemPropertySetIterator.h"
#include "formats/dem/DemRowIterators.h"

#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

#include <climits>
#include <cstring>
#include <new>

using Model = Ovin::DataModelAttributes;

namespace {

/// Profiles and span of a data set's raster; false when its profiles form none, or when a row of four-byte
/// samples along the span would hold more bytes than an int counts.
bool rasterOf(const DEMDataSet* dataSet, int& profiles, int& span)
{
    // Zeroed first, so a null or invalid data set leaves a size that the row iterators treat as
    // empty.
    profiles = span = 0;
    if (!dataSet || !dataSet->isValid())
        return false;
    dataSet->rasterSize(span, profiles);
    // INT_MAX / 4 is 536870911, the longest span whose row of 4-byte floats still has a byte count
    // that fits the int of rowBytes().
    return profiles >= 1 && span >= 1 && span <= INT_MAX / 4;
}

} // namespace

// Owns the stream once its constructor has completed. If construction throws, the destructor does
// not run and the caller still has to close the stream.
struct DemReadFile::Opened {
    FILE* stream = nullptr;
    std::unique_ptr<DEMDataSet> dataSet;

    explicit Opened(FILE* opened) : stream(opened)
    {
        // The file is read from start to end in records of 1024 bytes: fewer, larger reads.
        std::setvbuf(stream, nullptr, _IOFBF, std::size_t(1) << 16);
        // A failed allocation of the object leaves dataSet null, which makes numFrames() 0 instead
        // of raising an error.
        dataSet.reset(new (std::nothrow) DEMDataSet(stream));
        if (dataSet)
            dataSet->keepEveryProfile();
    }
    ~Opened()
    {
        // The data set reads through the stream, so it has to go before the stream is closed.
        dataSet.reset();
        std::fclose(stream);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

// `correlations` is owned from the initializer list on, so it is freed with this object even when
// an early return leaves the file unopened.
DemReadFile::DemReadFile(const DemFormatCodec* codec, const Ovin::FileSpecifier& file,
                         CorrelationPropertySetIterator* correlations)
    : codec_(codec), file_(file), correlations_(correlations)
{
    if (file_.type() != Ovin::FileSpecifier::kPath)
        return;
    const std::string path = InternalFormats::pathOf(file_);
    if (path.empty())
        return;
    FILE* stream = std::fopen(path.c_str(), "r");
    if (!stream)
        return;
    try {
        opened_ = std::make_shared<const Opened>(stream);
    } catch (const std::bad_alloc&) {
        // Reached only when no Opened came into being, so no destructor has closed the stream and
        // this is its single fclose.
        std::fclose(stream);
    }
}

DemReadFile::DemReadFile(const DemReadFile& source, CorrelationPropertySetIterator* correlations)
    : codec_(source.codec_), file_(source.file_), opened_(source.opened_), correlations_(correlations)
{}

// Defined here because unique_ptr needs the complete CorrelationPropertySetIterator, which the
// header only declares. The stream closes after this, unless a copy still holds opened_.
DemReadFile::~DemReadFile()
{
    correlations_.reset();
}

const DEMDataSet* DemReadFile::dataSet() const
{
    return opened_ ? opened_->dataSet.get() : nullptr;
}

const Ovin::ImageFormatCodec* DemReadFile::formatCodec() const
{
    return codec_;
}

int DemReadFile::numFrames() const
{
    return dataSet() ? 2 : 0;
}

Ovin::ReadImageFileFrameInterface* DemReadFile::getFrame(int index)
{
    if (index < 0 || index >= numFrames() || !codec_)
        return nullptr;
    // A data set is valid when the header of the open file is, as the codec's answer on the file asks.
    // A field that is not a number is damage, named.
    int profiles = 0, span = 0;
    const bool raster = rasterOf(dataSet(), profiles, span);
    // Asked after rasterOf, so damage recorded during that call counts too, and before the null
    // return, so a damaged file raises an error rather than passing for one without a raster. The
    // exception is thrown as a pointer and has to be caught as one.
    if (dataSet() && !dataSet()->damage().empty())
        throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(dataSet()->damage().c_str()),
                                             Ovin::FormatCodecException::kCorruptImageFile);
    if (!raster)
        return nullptr;
    return new (std::nothrow) DemReadFileFrame(correlations_.get(), dataSet(), index);
}

DemReadFileFrame::DemReadFileFrame(CorrelationPropertySetIterator* correlations, const DEMDataSet* dataSet, int index)
    : correlations_(correlations), dataSet_(dataSet), index_(index)
{
    // Without a valid data set model_ and bits_ keep their zero values.
    if (dataSet_ && dataSet_->isValid()) {
        model_ = index_ == 0 ? Model::kModelData : Model::kModelGray;
        bits_ = index_ == 0 ? Model::kBits32 : Model::kBits8;
    }
}

void DemReadFileFrame::dimensions(int& rows, int& columns) const
{
    // Rows receive the profile count and columns the span. When rasterOf refuses, 1 by 1 replaces
    // whatever it left in the two arguments.
    if (!rasterOf(dataSet_, rows, columns))
        rows = columns = 1;
}

int DemReadFileFrame::bitsUsedPerPixel() const
{
    return bits_ == Model::kBits8 ? 8 : bits_ == Model::kBits32 ? 32 : 0;
}

Ovin::DataModelAttributes::DataType DemReadFileFrame::dataType() const
{
    return Model::kDataFloat;
}

Ovin::DataModelAttributes::BitFields DemReadFileFrame::bitFields() const
{
    return Model::kFieldsNone;
}

Ovin::Orientation DemReadFileFrame::dataOrientation()
{
    return Ovin::kOrientationQuarterTurnClockwise;
}

Ovin::RowIteratorInterface* DemReadFileFrame::getRowIterator()
{
    int profiles = 0, span = 0;
    // The result may be ignored for a null or invalid data set: both sizes are then 0 and the
    // iterator makes itself an empty one of 1 by 1.
    rasterOf(dataSet_, profiles, span);
    if (index_ > 0)
        return new (std::nothrow) DemRowIteratorThumb(dataSet_, profiles, span);
    return new (std::nothrow) DemRowIteratorData32(dataSet_, profiles, span);
}

Ovin::FormatCodecPropertySetIterator* DemReadFileFrame::newPropertySetIterator()
{
    DemPropertySetIterator* set = DemPropertySetIterator::createIterator(dataSet_, index_);
    if (!set)
        return nullptr;
    if (!correlations_)
        return set;
    // The flag is set after the whole loop, so a call cut short by an exception reads the side
    // files again next time. It belongs to the frame, so the other frame reads them for itself.
    if (!sideFilesPrepared_) {
        int rows = 0, columns = 0;
        dimensions(rows, columns);
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            if (auto* side = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(correlations_->openProperty())) {
                side->setImageDimensions(columns, rows);
                side->setOrientation(Ovin::kOrientationNormal);
                side->readCorrelation();
            }
            correlations_->closeProperty();
        }
        sideFilesPrepared_ = true;
    }
    // Runs on each call because each call builds a new set. The cast gives null for entries that
    // are no correlation, and they are skipped like invalid ones; closeProperty pairs with
    // openProperty in either case.
    for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
        auto* correlation = dynamic_cast<Ovin::FormatCodecCorrelation*>(correlations_->openProperty());
        if (correlation && correlation->isValid())
            set->appendProperty(correlation);
        correlations_->closeProperty();
    }
    return set;
}

Ovin::FormatCodecPropertyInterface* DemReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    if (!set)
        return nullptr;
    // The property found belongs to the set, which is destroyed on return, so the caller gets a
    // clone to own.
    Ovin::FormatCodecPropertyInterface* found = set->openProperty(identifier);
    return found ? found->clone() : nullptr;
}

Ovin::FormatCodecPropertyInterface* DemReadFileFrame::getProperty(const Ovin::StringBuffer& name)
{
    return DemLocal::cloneNamed(newPropertySetIterator(), name);
}
