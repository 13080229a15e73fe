/*
 * Decides whether a file is readable ECW by opening it with the installed decoder, and hands out
 * the object that reads it. The decoder opened for the test is dropped with it; reading a frame
 * opens new ones.
 */
#include <ovin/formats/ecw/EcwFormatCodec.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/FilePath.h"
#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/ecw/EcwBackEnd.h"
#include "formats/ecw/EcwReadFile.h"

#include <memory>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

extern "C" const Ovin::FormatCodecApiVersionInterface* ecwApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kEcw);
}

EcwFormatCodec::EcwFormatCodec() : ReadOnlyFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kEcw)) {}

EcwFormatCodec::~EcwFormatCodec() = default;

bool EcwFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer*) const
{
    return identifier == Ovin::kPropertyCorrelation;
}

Ovin::ImageFormatCodec::Decodability EcwFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                     Ovin::FindFileInterface*) const
{
    if (file.type() != FileSpecifier::kPath || file.string().numDataBytes() < 2)
        return kNotDecodable;
    const std::unique_ptr<InternalFormats::RasterReader> view = Ecw::openReader(InternalFormats::pathOf(file));
    // Having no decoder installed gives the same answer as a file that the decoder cannot open.
    if (!view)
        return kNotDecodable;
    const int bands = view->describe().bands;
    // These are the band counts that EcwReadFileFrame has a layout for. A file with 2 bands opens
    // but has no layout, so it counts as recognised and not decodable.
    return bands == 1 || bands == 3 || bands == 4 ? kDecodable : kRecognisedNotDecodable;
}

Ovin::ReadImageFileInterface* EcwFormatCodec::openImageFile(const Ovin::FileSpecifier* file,
                                                            Ovin::FindFileInterface* finder) const
{
    return InternalFormats::openRasterFile<EcwReadFile>(*this, file, finder);
}
