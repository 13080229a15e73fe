#pragma once

#include "codec/FileReadDescriptorImp.h"
#include "paging/PagedFile.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/session/Internal.h>

#include <memory>

namespace Ovin {

/// A group's own copy of an image's file read descriptor: the same file opened anew, with the same frame.
class DescriptorFile final : public PagedFile {
public:
    /// Throws what copying the descriptor throws.
    explicit DescriptorFile(const FileReadDescriptor& file) : copy_(std::make_unique<FileReadDescriptor>(file)) {}

    ReadImageFileFrameInterface* frame() override { return Internal::getRep(copy_.get())->fileFrameInterface(); }

private:
    std::unique_ptr<FileReadDescriptor> copy_;
};

} // namespace Ovin
