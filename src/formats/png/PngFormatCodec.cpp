/*
 * Answers a caller's questions about PNG support and hands out the objects that do the reading and
 * writing. The file probe goes from cheap to costly: file kind, signature, method bytes, then a
 * trial PngReader that parses the header, with exceptions turned into decodability values.
 * Property queries are checked against a range of identifiers or a table of names. The methods are
 * const and share no state; readers and writers get a reference to the codec, so it must outlive
 * them if they keep it.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/pixel/DataModelAttributes.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/FilePath.h"
#include "formats/png/PngLibrary.h"
#include "formats/png/PngReadFile.h"
#include "formats/png/PngTexts.h"
#include "formats/png/PngWriteFile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

namespace {

bool setText(unsigned id, StringBuffer& out)
{
    out = Png::text(id);
    return true;
}

// The PNG signature, then IHDR's length, type and fields: the methods lie at bytes 26 (compression), 27 (filter)
// and 28 (interlace). libpng refuses an unknown method outright, so the probe reads them itself.
constexpr int kHeaderBytes = 33;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

const Ovin::FormatCodecApiVersionInterface* pngApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kPng);
}

PngFormatCodec::PngFormatCodec() : IdentifiedFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kPng)) {}

PngFormatCodec::~PngFormatCodec() = default;

bool PngFormatCodec::isValidFileName(const FileSpecifier& file) const
{
    return InternalFormats::canCreateFile(InternalFormats::pathOf(file));
}

bool PngFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == kFeature0 || feature == kFeatureDataStreams;
}

bool PngFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer* name) const
{
    // Codec-specific properties share one identifier and are told apart by name, so without a name
    // the answer is false.
    if (identifier != Ovin::kPropertyCodecSpecific)
        return identifier == Ovin::kPropertyCompression || identifier == Ovin::kPropertyDensity ||
               identifier == Ovin::kPropertyTransparency || identifier == Ovin::kPropertyCorrelation ||
               identifier == Ovin::kPropertyColor;
    if (!name)
        return false;
    for (unsigned id : Png::kPngNames)
        if (*name == Png::text(id))
            return true;
    return false;
}

bool PngFormatCodec::isSupportedProperty(PngIdentifier identifier) const
{
    return identifier >= kPngGamma && identifier <= kPngInterlacing;
}

bool PngFormatCodec::getPngPropertyName(PngIdentifier identifier, StringBuffer& name) const
{
    // The range check must come first, because the identifier is then used as an index into the
    // name table.
    if (!isSupportedProperty(identifier))
        return false;
    return setText(Png::kPngNames[std::size_t(identifier)], name);
}

bool PngFormatCodec::getCopyrightText(StringBuffer& text) const
{
    // libpng ignores the structure argument of this call, so null will do.
    const char* notice = png_get_copyright(nullptr);
    text = Ovin::AsciiStringBuffer(notice);
    return true;
}

Ovin::ImageFormatCodec::Decodability PngFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                     Ovin::FindFileInterface*) const
{
    if (file.type() != FileSpecifier::kPath || file.string().numDataBytes() <= 1)
        return kNotDecodable;
    Ovin::StdioFile handle(std::fopen(InternalFormats::pathOf(file).c_str(), "rb"));
    if (!handle)
        return kNotDecodable;
    unsigned char header[kHeaderBytes] = {};
    const std::size_t got = std::fread(header, 1, kHeaderBytes, handle.get());
    if (got < 8 || std::memcmp(header, kSignature, 8) != 0)
        return kNotDecodable;
    // The methods are judged only when all 33 bytes arrived; a shorter file goes on to the reader.
    // Interlace 0 and 1 pass, while 2 gives kRecognisedNotDecodable.
    if (got == kHeaderBytes && std::memcmp(header + 12, "IHDR", 4) == 0 &&
        (header[26] != 0 || header[27] != 0 || header[28] > 1))
        return kRecognisedNotDecodable;
    // The reader's chunk check starts in its signature stage, so it has to see the file from byte
    // 0 again.
    std::rewind(handle.get());
    try {
        // Construction is the test: it reads everything before the image data and throws if that
        // fails. Pixels are not decoded, so damage further on does not show here.
        Png::PngReader reader(std::move(handle));
        return kDecodable;
    } catch (Ovin::OVINException* e) {
        // The exception was thrown as a pointer, so whoever swallows it must delete it.
        delete e;
        return kRecognisedDamaged;
    } catch (...) {
        return kRecognisedDamaged;
    }
}

bool PngFormatCodec::isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const
{
    const auto type = model.dataModelType();
    return size.width >= 1 && size.height >= 1 && type >= Ovin::DataModelAttributes::kModelRgb &&
           type <= Ovin::DataModelAttributes::kModelBitonal;
}

Ovin::ReadImageFileInterface* PngFormatCodec::openImageFile(const Ovin::FileSpecifier* file,
                                                            Ovin::FindFileInterface* finder) const
{
    return InternalFormats::openRasterFile<PngReadFile>(*this, file, finder);
}

Ovin::ReadImageFileInterface* PngFormatCodec::openImage(Ovin::DataStreamInterface* stream) const
{
    return new PngReadFile(*this, stream);
}

Ovin::WriteImageFileInterface* PngFormatCodec::writeImage() const
{
    // A failed allocation of the object gives null here, where openImage throws; an exception from
    // the constructor itself still passes through.
    return new (std::nothrow) PngWriteFile(*this);
}

Ovin::WriteImageFileInterface* PngFormatCodec::writeImage(Ovin::DataStreamInterface* stream) const
{
    return new (std::nothrow) PngWriteFile(*this, stream);
}
