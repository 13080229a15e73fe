#include <ovin/blit/Blitters.h>

// The destructors are defined here so that each base's type information lives in the library once, which the
// checked downcasts of callers rely on.

namespace Ovin {

RowStitcher::~RowStitcher() = default;
RowSplitter::~RowSplitter() = default;
PixelCopier::~PixelCopier() = default;
PixelColumnCopier::~PixelColumnCopier() = default;
RowShearer::~RowShearer() = default;
BitonalScanner::~BitonalScanner() = default;

} // namespace Ovin
