#pragma once

// Writing what a conversion made: to an image file with its georeference moved along, or as raw rows.

#include "placement.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/rows/RowProviderInterface.h>

#include <string>

namespace SampleHost {

using namespace Ovin;

/// Writes the rows to standard output after a line with their width, height and bits per pixel.
void writeRaw(RowProviderInterface& rows);

/// Writes the rows, which it takes, to `out` with the codec of its extension and its default settings, carrying
/// the source's properties and its georeference moved to the written image over, and shows the progress when
/// asked. On failure neither the image nor its side file is left behind, and a failure of the rows is blamed on
/// the input, `in`.
void writeFile(const std::string& out, RowProviderInterface* rows, const std::string& in, FileReadDescriptor& source,
               const Placement& placed, bool progress);

} // namespace SampleHost
