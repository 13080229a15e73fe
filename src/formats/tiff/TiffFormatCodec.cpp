/*
 * Answers whether a file can be read as TIFF or an image written as one, and hands out the objects
 * that do the reading and writing. The constructor turns one level into two LZW flags; the
 * decoding flag goes into the screening of each directory, and both are folded back into a level
 * for callers. Property names are string resources found through one table indexed by TiffId,
 * which serves both the lookup by id and the match by name. The CSV path and libtiff's message
 * handlers are shared by the whole process, not held by one codec object.
 */
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/FilePath.h"
#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffFrameExtras.h"
#include "formats/tiff/TiffHandle.h"
#include "formats/tiff/TiffPrivateTags.h"
#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffReadFile.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/OvinResourceFinder.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/pixel/DataModelAttributes.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

using Ovin::DataModelAttributes;

namespace {

// String resource of each property name, indexed by TiffId, so the order must follow that
// enumeration. 0 marks an id that has no name to load.
constexpr unsigned kNameIds[] = {0,     14171, 14133, 14147, 14149, 14161, 14139, 14145, 14151,
                                 14153, 14155, 14157, 14159, 0,     14175, 14180, 0};

// One accepted pixel layout. All three fields must match together: 32-bit data passes as float or
// signed, but not as unsigned.
struct Encodable {
    DataModelAttributes::DataModelType model;
    DataModelAttributes::BitsPerPixel bits;
    DataModelAttributes::DataType type;
};
constexpr Encodable kEncodable[] = {
    {DataModelAttributes::kModelBitonal, DataModelAttributes::kBits1, DataModelAttributes::kDataUnsigned},
    {DataModelAttributes::kModelGray, DataModelAttributes::kBits8, DataModelAttributes::kDataUnsigned},
    {DataModelAttributes::kModelPalette, DataModelAttributes::kBits8, DataModelAttributes::kDataUnsigned},
    {DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, DataModelAttributes::kDataUnsigned},
    {DataModelAttributes::kModelData, DataModelAttributes::kBits16, DataModelAttributes::kDataUnsigned},
    {DataModelAttributes::kModelData, DataModelAttributes::kBits32, DataModelAttributes::kDataFloat},
    {DataModelAttributes::kModelData, DataModelAttributes::kBits16, DataModelAttributes::kDataSigned},
    {DataModelAttributes::kModelData, DataModelAttributes::kBits32, DataModelAttributes::kDataSigned},
};

// Guards csvPath(). As a function-local static it is built on first use, so callers that run
// during static initialisation find it ready.
std::mutex& csvLock()
{
    static std::mutex lock;
    return lock;
}

// Returns a bare reference, so callers hold csvLock() for as long as they use it.
Ovin::StringBuffer& csvPath()
{
    static Ovin::StringBuffer path;
    return path;
}

} // namespace

const Ovin::FormatCodecApiVersionInterface* tiffApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kTiff);
}

// Level 0 or below turns LZW off, 1 allows decoding, and 2 allows encoding as well. Encoding is
// tested for equality, so a level of 3 gives decoding only.
TiffFormatCodec::TiffFormatCodec(int level)
    : IdentifiedFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kTiff)),
      lzwDecoding_(level > 0),
      lzwEncoding_(level == 2)
{
    // libtiff keeps these handlers per process: null ones silence its messages for every user of
    // the library, and failures show only in return values.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

TiffFormatCodec::~TiffFormatCodec() = default;

Ovin::ImageFormatCodec::Capability TiffFormatCodec::codecCapability() const
{
    return kDecodeAndEncode;
}

bool TiffFormatCodec::isValidFileName(const Ovin::FileSpecifier& file) const
{
    return InternalFormats::canCreateFile(InternalFormats::pathOf(file));
}

bool TiffFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature >= kFeature0 && feature <= kFeatureDataStreams;
}

// Standard properties are accepted by identifier alone. A codec-specific one is known only by its
// name, so without `name` the answer is false.
bool TiffFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const
{
    if (identifier >= Ovin::kPropertyCompression && identifier <= Ovin::kPropertyTransparency)
        return true;
    if (identifier != Ovin::kPropertyCodecSpecific || !name)
        return false;
    for (int id = kTiffIdPhotometric; id <= kTiffIdSampleRange; ++id) {
        // Compression is accepted above through its own identifier, so its name is not matched as
        // a codec-specific property.
        if (id == kTiffIdCompression)
            continue;
        Ovin::StringBuffer text;
        OvinResourceFinder::formatLoadString(kNameIds[id], text);
        if (isSameTiffString(text, *name))
            return true;
    }
    return false;
}

Ovin::ImageFormatCodec::Decodability TiffFormatCodec::isDecodableFile(const Ovin::FileSpecifier& file,
                                                                      Ovin::FindFileInterface*) const
{
    if (file.string().numDataBytes() < 2 || file.type() != Ovin::FileSpecifier::kPath)
        return kNotDecodable;
    const std::string path = InternalFormats::pathOf(file);
    auto handle = TiffHandle::openFile(path.c_str());
    if (!handle) // a TIFF header whose first directory cannot be read is a damaged TIFF file
        return tiffFirstDirectoryOffset(path.c_str()) ? kRecognisedDamaged : kNotDecodable;
    TIFF* tiff = handle->get();
    if (!TIFFSetDirectory(tiff, 0))
        return kRecognisedNotDecodable;
    // One pass: each directory is screened both without and with its reduced-resolution subfiles.
    int full = 0;
    // Kept apart from `full` because each counts frames under a different screening rule; one
    // frame under either is enough.
    int reduced = 0;
    for (int directory = 0; directory < 65535; ++directory) {
        const TiffDirectoryInfo info = TiffDirectoryInfo::read(tiff);
        bool reject = false;
        full += screenTiffDirectory(info, false, lzwDecoding_, reject);
        // One rejecting directory disowns the whole file, even when earlier directories already
        // gave frames.
        if (reject)
            return kNotDecodable;
        reduced += screenTiffDirectory(info, true, lzwDecoding_, reject);
        // Stops after 65535 directories, or when libtiff has no next one or fails to read it. A
        // broken later directory therefore leaves the frames counted so far standing.
        if (directory + 1 >= 65535 || !TIFFReadDirectory(tiff))
            break;
    }
    return full > 0 || reduced > 0 ? kDecodable : kRecognisedNotDecodable;
}

bool TiffFormatCodec::isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const
{
    // Each side must lie from 1 to INT_MAX - 1.
    if (size.width < 1 || size.height < 1 || size.width == INT_MAX || size.height == INT_MAX)
        return false;
    for (const Encodable& row : kEncodable)
        if (model.dataModelType() == row.model && model.bitsPerPixel() == row.bits && model.dataType() == row.type)
            return true;
    return false;
}

/// The file with the side files found beside it, or through `finder`.
Ovin::ReadImageFileInterface* TiffFormatCodec::openImageFile(const Ovin::FileSpecifier* file,
                                                             Ovin::FindFileInterface* finder) const
{
    if (!file)
        return nullptr;
    auto sideFiles = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::kReading, *this,
                                                                      *file, finder);
    // With no properties found, the read file is given a null pointer instead of an empty
    // iterator.
    if (sideFiles->numProperties() < 1)
        sideFiles.reset();
    // release() ends the ownership held here; the iterator now belongs with the read file, which
    // the caller receives as a raw pointer.
    return new TiffReadFile(*this, *file, sideFiles.release());
}

Ovin::WriteImageFileInterface* TiffFormatCodec::writeImage() const
{
    return newTiffWriteFile(*this);
}

// True means that the id is in range, not that a name was loaded: for an id whose table entry is
// 0, `name` stays as the caller passed it.
bool TiffFormatCodec::getTiffPropertyName(TiffId id, Ovin::StringBuffer& name) const
{
    if (id < kTiffIdStandard || id > kTiffIdPageInfo)
        return false;
    if (kNameIds[id] != 0)
        OvinResourceFinder::formatLoadString(kNameIds[id], name);
    return true;
}

Ovin::ReadImageFileInterface* TiffFormatCodec::openImage(Ovin::DataStreamInterface* stream) const
{
    return new TiffReadFile(*this, stream);
}

// Writing to a stream is not offered: callers get null and must check for it.
Ovin::WriteImageFileInterface* TiffFormatCodec::writeImage(Ovin::DataStreamInterface*) const
{
    return nullptr;
}

// The reverse of the constructor's mapping: levels 0, 1 and 2 come back unchanged, while 3 comes
// back as 1.
int TiffFormatCodec::patentedEncodingEnabled() const
{
    return lzwEncoding_ ? 2 : lzwDecoding_ ? 1 : 0;
}

void TiffFormatCodec::getPrivateTagName(unsigned short tag, Ovin::StringBuffer& name) const
{
    TiffPrivateTagHandler::getPrivateTagName(tag, name);
}

// Replaces the one path that all codec objects share, so a change made through one is seen by the
// others.
void TiffFormatCodec::setPathToCsvFiles(const Ovin::StringBuffer& path)
{
    std::lock_guard<std::mutex> guard(csvLock());
    csvPath() = path;
}

void TiffFormatCodec::getPathToCsvFiles(Ovin::StringBuffer& path) const
{
    // Held during the copy, so a concurrent setPathToCsvFiles cannot change the path halfway
    // through.
    std::lock_guard<std::mutex> guard(csvLock());
    path = csvPath();
}
