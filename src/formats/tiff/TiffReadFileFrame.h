#pragma once

#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffHandleLender.h"
#include "formats/tiff/TiffQrmCorrelation.h"
#include "formats/tiff/TiffRowEngine.h"

#include "codec/SideBySideRegions.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>

#include <memory>
#include <mutex>

namespace Ovin {
class FormatCodecPropertySetIterator;
}
class TiffFormatCodec;
class TiffFormatCodecPropertySetIterator;
class TiffReadFile;
class TiffStreamUse;

/// One frame of a TIFF file: a directory, or one sample plane of a multi-sample gray directory. It owns a
/// libtiff handle for its lifetime, and for a file more handles that it lends to its iterators and tile reads:
/// delete the iterators first. Every use of the frame's own handle holds the frame's lock; an iterator with a lent
/// handle reads through it alone, so iterators of one frame read side by side in different threads.
class TiffReadFileFrame final : public Ovin::ReadImageFileFrameInterface,
                                public Ovin::DirectTileReadInterface,
                                public Ovin::SideBySideRegions {
public:
    /// Null when the handle cannot be opened or the directory read. `correlations` stays the file's: the frame
    /// reads its own copies of the side files for its size.
    static std::unique_ptr<TiffReadFileFrame> make(const TiffReadFile* owner, const TiffFormatCodec& codec,
                                                   const Ovin::FileSpecifier& file,
                                                   std::shared_ptr<TiffStreamUse> stream, int directory, int plane,
                                                   int frame, Ovin::FormatCodecPropertySetIterator* correlations,
                                                   bool lzwAllowed);
    ~TiffReadFileFrame() override;

    bool isSupportedAccessMethod(AccessMethod method) const override;
    int index() const override { return frame_; }
    void dimensions(int& rows, int& columns) const override;
    Ovin::DataModelAttributes::DataModelType dataModel() const override { return layout_.model; }
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return layout_.bitsPerPixel; }
    int bitsUsedPerPixel() const override { return layout_.bitsUsed; }
    Ovin::DataModelAttributes::DataType dataType() const override { return layout_.dataType; }
    Ovin::DataModelAttributes::BitFields bitFields() const override { return Ovin::DataModelAttributes::kFieldsNone; }
    Ovin::Orientation dataOrientation() override;
    int numPaletteEntries() override
    {
        return layout_.model == Ovin::DataModelAttributes::kModelPalette ? layout_.paletteEntries : 0;
    }
    void getPaletteEntries(int count, unsigned char* rgb) override;
    /// A new iterator, or null for layouts without one. Holds the library-wide lock while it is made. For a file it
    /// reads through a handle lent to it alone, or the frame's own when the file cannot be opened again.
    Ovin::RowIteratorInterface* getRowIterator() override;
    bool readsRegionsSideBySide() const override { return tileHandles_ != nullptr; }
    bool canProvideTileSize(int size, int* provided) const override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    /// A private-tag name finds the tag in the first directory of the frame's file; a stream frame finds none.
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;
    /// The georeferencing block that private tag 33535 points to, or null. The caller owns it.
    TiffQrmCorrelation* getQrmCorrelation();

    /// The edge of the frame's square tiles when they can be read directly, else 0.
    int getTileSize(int edge) override;
    /// Writes one tile of `getTileSize` rows of the frame's rows into `buffer`; rows and columns outside the image
    /// are zero. False, with the buffer zero, when the tile cannot be read. Threads read tiles side by side, each
    /// through a handle of its own.
    bool getTileData(unsigned tileRow, unsigned tileColumn, unsigned char* buffer) override;

    const TiffFrameLayout& layout() const { return layout_; }
    TiffFrameContext context() { return TiffFrameContext{handle_->get(), &layout_, &lock_, &decoded_, nullptr}; }
    /// The strips and tiles kept for region reads.
    const TiffDecodedCache& decodedCache() const { return decoded_; }
    TIFF* tiff() const { return handle_->get(); }
    const TiffReadFile* owner() const { return owner_; }
    const TiffFormatCodec& codec() const { return codec_; }
    const Ovin::FileSpecifier& file() const { return file_; }
    int directory() const { return directory_; }

private:
    TiffReadFileFrame(const TiffReadFile* owner, const TiffFormatCodec& codec, const Ovin::FileSpecifier& file,
                      std::shared_ptr<TiffStreamUse> stream, int directory, int plane, int frame,
                      Ovin::FormatCodecPropertySetIterator* correlations, bool lzwAllowed);
    bool construct();
    /// Whether the frame's pixel layout has rows of regions.
    bool subRegionDepth() const;
    void readSideFiles(Ovin::FormatCodecPropertySetIterator* correlations);
    /// Reads the block once; the caller holds the frame's lock.
    const TiffQrmCorrelation* qrmCorrelation();

    const TiffReadFile* owner_;
    const TiffFormatCodec& codec_;
    Ovin::FileSpecifier file_;
    std::shared_ptr<TiffStreamUse> stream_;
    std::unique_ptr<TiffHandle> handle_;
    std::mutex lock_;
    TiffDecodedCache decoded_;
    std::unique_ptr<TiffHandleLender> tileHandles_; ///< for direct tile reads of a file
    Ovin::FormatCodecPropertySetIterator* fileCorrelations_;
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> correlations_;
    std::unique_ptr<TiffQrmCorrelation> qrm_;
    bool qrmRead_ = false;
    TiffFrameLayout layout_;
    int directory_;
    int plane_;
    int frame_;
    bool lzwAllowed_;
};
