#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

namespace Ovin {
class SeekableDataStreamInterface;
}

/// The codec of TIFF and GeoTIFF files, and of TIFF data in seekable streams. It holds no open file; the objects
/// it returns belong to the caller. Files are read and written through libtiff, whose own messages are never shown.
class OVIN_API TiffFormatCodec : public Ovin::IdentifiedFormatCodec, public Ovin::ImageFormatCodecStreamingInterface {
public:
    /// The TIFF identity of a TIFF property: which tags it stands for.
    enum TiffId : int {
        kTiffIdStandard = 0,     ///< a standard property without TIFF identity
        kTiffIdByteOrder = 1,    ///< the file's byte order, a read-only text
        kTiffIdPhotometric = 2,  ///< tag 262
        kTiffIdArtist = 3,       ///< tag 315
        kTiffIdCopyright = 4,    ///< tag 33432
        kTiffIdDateTime = 5,     ///< tag 306
        kTiffIdFillOrder = 6,    ///< tag 266
        kTiffIdGrayResponse = 7, ///< tags 290 and 291
        kTiffIdHostComputer = 8, ///< tag 316
        kTiffIdDescription = 9,  ///< tag 270
        kTiffIdMake = 10,        ///< tag 271
        kTiffIdModel = 11,       ///< tag 272
        kTiffIdSoftware = 12,    ///< tag 305
        kTiffIdCompression = 13, ///< tag 259
        kTiffIdPrivateTag = 14,  ///< an unregistered tag, under its own number
        kTiffIdSampleRange = 15, ///< tags 280 and 281
        kTiffIdPageInfo = 16,    ///< page information, never written
    };

    /// `level` 0 reads and writes no LZW, 1 and any value above 2 read it, 2 also writes it. Turns libtiff's
    /// process-wide message handlers off.
    explicit TiffFormatCodec(int level);
    ~TiffFormatCodec() override;

    Capability codecCapability() const override;
    /// Whether a new file can be made at the path: probes with an exclusive create and removes what it made.
    bool isValidFileName(const Ovin::FileSpecifier& file) const override;
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;
    bool isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const override;
    using Ovin::IdentifiedFormatCodec::openImage;
    Ovin::WriteImageFileInterface* writeImage() const override;

    /// The name text of a TIFF property; false above `kTiffIdPageInfo`. An identity without a name leaves `name`.
    virtual bool getTiffPropertyName(TiffId id, Ovin::StringBuffer& name) const;
    /// A new read file over the stream. Throws `OVINException*` "Non-seekable streaming interface used" when the
    /// stream is null or cannot seek. The stream must outlive the file and its frames.
    Ovin::ReadImageFileInterface* openImage(Ovin::DataStreamInterface* stream) const override;
    /// Always null: TIFF is not written to streams.
    Ovin::WriteImageFileInterface* writeImage(Ovin::DataStreamInterface* stream) const override;
    /// 2 when LZW may be written, else 1 when it may be read, else 0.
    virtual int patentedEncodingEnabled() const;

    /// The property name of a private tag: "$TIFF_Private_Tag#" and the tag number in five digits.
    void getPrivateTagName(unsigned short tag, Ovin::StringBuffer& name) const;
    /// The directory of the GeoTIFF tables, one for the whole process.
    void setPathToCsvFiles(const Ovin::StringBuffer& path);
    void getPathToCsvFiles(Ovin::StringBuffer& path) const;

protected:
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;

private:
    bool lzwDecoding_;
    bool lzwEncoding_;
};

/// The codec interface version of the TIFF codec: 6.0. One static object, never deleted by callers.
OVIN_API const Ovin::FormatCodecApiVersionInterface* tiffApiVersion();
