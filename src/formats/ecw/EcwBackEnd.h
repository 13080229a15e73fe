#pragma once

#include "formats/common/RasterReader.h"

#include <memory>
#include <string>

namespace Ecw {

/// Makes a decoder of ECW files, not yet opened; null when there is none.
using ReaderMaker = std::unique_ptr<InternalFormats::RasterReader> (*)();

/// Installs the decoder behind the ECW adapter and returns the one it replaces. None is built in, so until one
/// is installed no file opens. Any thread; readers already made keep working.
ReaderMaker installReaderMaker(ReaderMaker maker);

/// A new decoder opened on `path`; null when there is no decoder or it cannot open the file.
std::unique_ptr<InternalFormats::RasterReader> openReader(const std::string& path);

} // namespace Ecw
