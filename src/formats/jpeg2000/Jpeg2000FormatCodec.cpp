/*
 * Tells the host which files and images this codec takes, and creates the objects that read and
 * write them. Decodability is settled by opening the file with a Jpeg2000Reader, encodability by
 * the data model and size alone. The pixel work is left to Jpeg2000ReadFile and Jpeg2000WriteFile.
 * The codec's identity and its API version are both looked up under the same kJpeg2000 entry.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/pixel/DataModelAttributes.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/FilePath.h"
#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/jpeg2000/Jpeg2000ReadFile.h"
#include "formats/jpeg2000/Jpeg2000Reader.h"
#include "formats/jpeg2000/Jpeg2000WriteFile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

extern "C" const Ovin::FormatCodecApiVersionInterface* jpeg2000ApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kJpeg2000);
}

Jpeg2000FormatCodec::Jpeg2000FormatCodec()
    : IdentifiedFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kJpeg2000))
{}

Jpeg2000FormatCodec::~Jpeg2000FormatCodec() = default;

bool Jpeg2000FormatCodec::isValidFileName(const FileSpecifier& file) const
{
    return InternalFormats::canCreateFile(InternalFormats::pathOf(file));
}

bool Jpeg2000FormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer*) const
{
    return identifier == Ovin::kPropertyCompression || identifier == Ovin::kPropertyAssociation ||
           identifier == Ovin::kPropertyCorrelation;
}

Ovin::ImageFormatCodec::Decodability Jpeg2000FormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                          Ovin::FindFileInterface*) const
{
    // Only a specifier that is a path with some text is worth opening.
    if (file.type() != FileSpecifier::kPath || file.string().numDataBytes() <= 1)
        return kNotDecodable;
    try {
        Jpeg2000::Jpeg2000Reader reader;
        // A file found damaged is this codec's, and its frame says why it cannot be read.
        return reader.open(InternalFormats::pathOf(file)) || !reader.failure().empty() ? kDecodable : kNotDecodable;
    } catch (...) {
        // An exception must not leave a mere question about a file, so whatever is thrown counts
        // as a no.
        return kNotDecodable;
    }
}

bool Jpeg2000FormatCodec::isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const
{
    if (size.width < 1 || size.height < 1 || size.width == INT_MAX || size.height == INT_MAX)
        return false;
    // Gray must fill its 8 bits. RGB needs 32-bit pixels, with 24 bits used or, when the fourth
    // byte counts too, 32; RGB packed into 24 bits is refused.
    const int used = model.bitsUsedPerPixel();
    if (model.dataModelType() == Ovin::DataModelAttributes::kModelGray)
        return model.bitsPerPixel() == Ovin::DataModelAttributes::kBits8 && used == 8;
    if (model.dataModelType() == Ovin::DataModelAttributes::kModelRgb)
        return model.bitsPerPixel() == Ovin::DataModelAttributes::kBits32 && (used == 24 || used == 32);
    return false;
}

Ovin::ReadImageFileInterface* Jpeg2000FormatCodec::openImageFile(const Ovin::FileSpecifier* file,
                                                                 Ovin::FindFileInterface* finder) const
{
    return InternalFormats::openRasterFile<Jpeg2000ReadFile>(*this, file, finder);
}

Ovin::WriteImageFileInterface* Jpeg2000FormatCodec::writeImage() const
{
    // The object is kept nowhere here; whoever calls holds the only pointer to it.
    return new Jpeg2000WriteFile(*this);
}
