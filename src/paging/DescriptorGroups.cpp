#include "paging/DelayLoadPageSystem.h"
#include "paging/DescriptorFile.h"
#include "paging/DirectReadPagingSystem.h"

// Apart from the pagers, so that programs that page only their own files do not link the descriptors.

namespace Ovin {

long long DelayLoadPageSystem::getGroupId(FileReadDescriptor* file, DataModel::TileSize tileSize, const Size& imageSize,
                                          DataModelAttributes::BitsPerPixel bitsPerPixel, bool keepInDefaultPager)
{
    if (!file)
        return invalidGroupId();
    return getGroupId(std::make_unique<DescriptorFile>(*file), tileSize, imageSize, bitsPerPixel, keepInDefaultPager);
}

long long DirectReadPagingSystem::getGroupId(FileReadDescriptor* file, DataModel::TileSize tileSize,
                                             const Size& imageSize, DataModelAttributes::BitsPerPixel bitsPerPixel)
{
    if (!file)
        return invalidGroupId();
    return getGroupId(std::make_unique<DescriptorFile>(*file), tileSize, imageSize, bitsPerPixel);
}

} // namespace Ovin
