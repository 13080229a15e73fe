/*
 * Entry points through which the codec framework checks, opens, copies and writes DEM files. The
 * query methods answer from the file name, a trial parse or the pixel model, and keep nothing
 * between calls. Opening and copying first collect the side files that may hold georeferences,
 * then pass them to a new reader object. Until that reader exists the side files belong to this
 * code, which deletes them if the reader cannot be allocated.
 */
#include <ovin/formats/dem/DemFormatCodec.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/FilePath.h"
#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DemLocal.h"
#include "formats/dem/DemReadFile.h"
#include "formats/dem/DemWriteFile.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/pixel/DataModelAttributes.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

const Ovin::FormatCodecApiVersionInterface* demApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kDem);
}

DemFormatCodec::DemFormatCodec() : IdentifiedFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kDem)) {}

DemFormatCodec::~DemFormatCodec() = default;

bool DemFormatCodec::isValidFileName(const FileSpecifier& file) const
{
    if (file.type() != FileSpecifier::kPath)
        return false;
    return InternalFormats::canCreateFile(InternalFormats::pathOf(file));
}

bool DemFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == kFeature0 || feature == kFeature2 || feature == kFeature3 || feature == kFeature5;
}

bool DemFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer* name) const
{
    if (identifier == Ovin::kPropertyAssociation || identifier == Ovin::kPropertyTransparency)
        return true;
    // Codec-specific properties share one identifier and differ only by name, so without a name
    // the answer is no. Association and transparency need no name and were answered above.
    if (identifier != Ovin::kPropertyCodecSpecific || !name)
        return false;
    // Relies on the header property ids being contiguous. Each step loads the localized name and
    // compares it, so the result depends on the text resources.
    for (int id = DemProperty::kName; id <= DemProperty::kLastHeaderProperty; ++id)
        if (DemLocal::isPropertyName(DemProperty::DemPropertyId(id), *name))
            return true;
    return false;
}

Ovin::ImageFormatCodec::Decodability DemFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                     Ovin::FindFileInterface*) const
{
    if (file.type() != FileSpecifier::kPath)
        return kNotDecodable;
    const std::string path = InternalFormats::pathOf(file);
    if (path.empty())
        return kNotDecodable;
    // Decodability is decided by parsing the file, not by its extension. The data set is a trial
    // one and is destroyed on return; a failed allocation counts as not decodable.
    const std::unique_ptr<DEMDataSet> data(new (std::nothrow) DEMDataSet(path.c_str(), false));
    return data && data->isValid() ? kDecodable : kNotDecodable;
}

bool DemFormatCodec::isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const
{
    // Both sides must lie between 1 and 2147483646, and the samples must be 32-bit floats in an
    // elevation-style data model; 16-bit integers are refused.
    return size.width >= 1 && size.width < INT_MAX && size.height >= 1 && size.height < INT_MAX &&
           model.dataModelType() == Ovin::DataModelAttributes::kModelData &&
           model.bitsPerPixel() == Ovin::DataModelAttributes::kBits32 &&
           model.dataType() == Ovin::DataModelAttributes::kDataFloat;
}

namespace {

/// The side files of `file` that hold georeferences, or null when there are none.
CorrelationPropertySetIterator* sideFilesOf(const DemFormatCodec& codec, const FileSpecifier& file,
                                            Ovin::FindFileInterface* finder)
{
    auto* correlations = new (std::nothrow)
        CorrelationPropertySetIterator(CorrelationPropertySetIterator::kReading, codec, file, finder);
    // An empty iterator is dropped here so that callers can take a non-null result to mean at
    // least one side file. The caller owns what is returned; null also covers a failed allocation.
    if (correlations && correlations->numProperties() == 0) {
        delete correlations;
        correlations = nullptr;
    }
    return correlations;
}

} // namespace

Ovin::ReadImageFileInterface* DemFormatCodec::openImageFile(const FileSpecifier* file,
                                                            Ovin::FindFileInterface* finder) const
{
    if (!file)
        return nullptr;
    CorrelationPropertySetIterator* correlations = sideFilesOf(*this, *file, finder);
    auto* opened = new (std::nothrow) DemReadFile(this, *file, correlations);
    // When the allocation fails the reader's constructor never runs, so nothing has taken over the
    // iterator and it must be freed here. Deleting null is harmless.
    if (!opened)
        delete correlations;
    return opened;
}

Ovin::WriteImageFileInterface* DemFormatCodec::writeImage() const
{
    return new (std::nothrow) DemWriteFile(this);
}

Ovin::ReadImageFileInterface* DemFormatCodec::cloneOpenImage(const Ovin::ReadImageFileInterface* file) const
{
    if (!file)
        return nullptr;
    const FileSpecifier name = file->fileName();
    // A reader of another class has no DEM state to share, so its file is opened afresh by name,
    // without a finder.
    const auto* source = dynamic_cast<const DemReadFile*>(file);
    if (!source)
        return openImageFile(&name, nullptr);
    // The copy reads what the source has read, and the rest of the file once for both.
    CorrelationPropertySetIterator* correlations = sideFilesOf(*this, name, nullptr);
    // The copy gets its own side-file iterator, because an iterator has a current position and an
    // owner and cannot serve two readers.
    auto* copy = new (std::nothrow) DemReadFile(*source, correlations);
    if (!copy)
        delete correlations;
    return copy;
}

bool DemFormatCodec::getDemPropertyName(int id, StringBuffer& name) const
{
    // The number is cast unchecked; the lookup refuses an id outside the header properties.
    return DemLocal::getPropertyName(DemProperty::DemPropertyId(id), name);
}
