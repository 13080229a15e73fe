/*
 * Answers what the JFIF codec can read and write, and creates its readers and writers over a path
 * or a data stream. Deciding whether a file can be decoded goes in two steps: a cheap look at the
 * first bytes, then a full header read by the same decoder that frames use. Exceptions from that
 * read become a result and do not leave the query. The open and write calls pass ownership of a
 * new object to the caller.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/pixel/DataModelAttributes.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/FilePath.h"
#include "formats/jfif/JfifReadFile.h"
#include "formats/jfif/JfifTexts.h"
#include "formats/jfif/JfifWriteFile.h"
#include "formats/jfif/JpegLibrary.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

namespace {

// Whether the libjpeg that this is built with decodes arithmetic-coded files.
#ifdef D_ARITH_CODING_SUPPORTED
constexpr bool kDecodesArithmeticCoding = true;
#else
constexpr bool kDecodesArithmeticCoding = false;
#endif

// Returns true in every case, so that getJfifPropertyName can fill the name and return in one
// statement.
bool setText(unsigned id, StringBuffer& out)
{
    out = Jfif::text(id);
    return true;
}

} // namespace

const Ovin::FormatCodecApiVersionInterface* jfifApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kJfif);
}

JfifFormatCodec::JfifFormatCodec() : IdentifiedFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kJfif))
{}

JfifFormatCodec::~JfifFormatCodec() = default;

bool JfifFormatCodec::isValidFileName(const FileSpecifier& file) const
{
    return InternalFormats::canCreateFile(InternalFormats::pathOf(file));
}

bool JfifFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == kFeature1 || feature == kFeatureDataStreams;
}

bool JfifFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer* name) const
{
    // Codec-specific properties share one identifier and are told apart by name, so they need the
    // name to be given; a null name is answered with false. The other identifiers ignore the name.
    if (identifier != Ovin::kPropertyCodecSpecific)
        return identifier == Ovin::kPropertyCompression || identifier == Ovin::kPropertyDensity ||
               identifier == Ovin::kPropertyCorrelation;
    return name && JfifLocal::isSameString(*name, Jfif::text(Jfif::kCommentName));
}

bool JfifFormatCodec::getJfifPropertyName(JfifPropertyIdentifier identifier, StringBuffer& name) const
{
    if (identifier == kJfifComment)
        return setText(Jfif::kCommentName, name);
    if (identifier == kJfifProgressiveOutput)
        return setText(Jfif::kProgressiveName, name);
    return false;
}

Ovin::ImageFormatCodec::Decodability JfifFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                      Ovin::FindFileInterface*) const
{
    if (file.type() != FileSpecifier::kPath || file.string().numDataBytes() < 2)
        return kNotDecodable;
    Ovin::StdioFile handle(std::fopen(InternalFormats::pathOf(file).c_str(), "rb"));
    if (!handle)
        return kNotDecodable;
    // The start of image is all that a JPEG file must begin with: the decoder passes over bytes before the next
    // marker, as libjpeg does, so a file with junk after it is read and not taken for another format.
    unsigned char start[4] = {};
    // Four bytes must be there although only two are compared, so a file of three bytes or fewer
    // is not decodable. From here on the file counts as a JPEG, and later failures are reported as
    // recognised.
    if (std::fread(start, 1, 4, handle.get()) != 4 || start[0] != 0xFF || start[1] != 0xD8)
        return kNotDecodable;
    // The decoder must meet the start-of-image marker itself, so the four bytes just read are
    // given back before it takes over the handle.
    std::rewind(handle.get());
    try {
        Jfif::JpegDecoder decoder(std::move(handle), true);
        const jpeg_decompress_struct& info = decoder.info();
        // The header of such a file can be read but its pixels cannot: an unknown colour space has
        // no conversion, and arithmetic coding depends on how libjpeg was built.
        if (info.jpeg_color_space == JCS_UNKNOWN || (info.arith_code && !kDecodesArithmeticCoding))
            return kRecognisedNotDecodable;
        return kDecodable;
    } catch (Ovin::FormatCodecException* e) {
        // The exception is thrown as a pointer, so the type is read out before the object is
        // deleted. An unsupported data model means an intact file that this codec does not read;
        // other types count as damage.
        const bool unread = e->getExceptionType() == Ovin::FormatCodecException::kUnsupportedDataModel;
        delete e;
        return unread ? kRecognisedNotDecodable : kRecognisedDamaged;
    } catch (Ovin::OVINException* e) {
        delete e;
        return kRecognisedDamaged;
    } catch (...) {
        return kRecognisedDamaged;
    }
}

bool JfifFormatCodec::isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const
{
    // Both sides must lie between 1 and kMaximumSide, the limit itself included.
    if (size.width < 1 || size.height < 1 || size.width > Jfif::kMaximumSide || size.height > Jfif::kMaximumSide)
        return false;
    if (model.dataModelType() == Ovin::DataModelAttributes::kModelGray)
        return model.bitsPerPixel() == Ovin::DataModelAttributes::kBits8 && model.bitsUsedPerPixel() == 8;
    // RGB pixels must occupy 32 bits, whether 24 or 32 of them are used; tightly packed 24-bit
    // pixels are refused.
    if (model.dataModelType() == Ovin::DataModelAttributes::kModelRgb)
        return model.bitsPerPixel() == Ovin::DataModelAttributes::kBits32 &&
               (model.bitsUsedPerPixel() == 24 || model.bitsUsedPerPixel() == 32);
    return false;
}

Ovin::ReadImageFileInterface* JfifFormatCodec::openImageFile(const Ovin::FileSpecifier* file,
                                                             Ovin::FindFileInterface* finder) const
{
    return InternalFormats::openRasterFile<JfifReadFile>(*this, file, finder);
}

Ovin::ReadImageFileInterface* JfifFormatCodec::openImage(Ovin::DataStreamInterface* stream) const
{
    // With nothrow, a failed allocation of the object itself gives null; an exception from the
    // constructor still reaches the caller.
    return new (std::nothrow) JfifReadFile(*this, stream);
}

Ovin::WriteImageFileInterface* JfifFormatCodec::writeImage() const
{
    return new (std::nothrow) JfifWriteFile(*this);
}

Ovin::WriteImageFileInterface* JfifFormatCodec::writeImage(Ovin::DataStreamInterface* stream) const
{
    return new (std::nothrow) JfifWriteFile(*this, stream);
}
