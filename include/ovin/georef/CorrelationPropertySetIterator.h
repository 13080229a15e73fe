#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/FormatCodecPropertySets.h>

namespace Ovin {
class FileSpecifier;
class FindFileInterface;
class ImageFormatCodec;
} // namespace Ovin

/// The side-file georeferences of one image, which a codec hands to its frames: for reading, a world, a
/// resource and a TAB entry, each valid when its file was found; for writing, a world and a resource entry
/// named after the image, both invalid until given a georeference.
class OVIN_API CorrelationPropertySetIterator : public Ovin::FormatCodecPropertySetIterator {
public:
    enum Mode : int { kReading = 0, kWriting = 1 };

    /// `codec` and `finder` (which may be null) are used for reading only, and must outlive the iterator.
    CorrelationPropertySetIterator(Mode mode, const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& image,
                                   Ovin::FindFileInterface* finder);
    ~CorrelationPropertySetIterator() override;
};
