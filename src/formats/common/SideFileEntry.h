#pragma once

// How the writers of side-file codecs keep a georeference that is not one of their own side-file entries.

#include <memory>

namespace Ovin {
class FormatCodecCorrelation;
class FormatCodecPropertySetIterator;
} // namespace Ovin

/// A copy of the writer's side-file entry that will hold `georeference`: the entry of the same side-file class
/// when `georeference` names a side file of an image being read and the writer lists one, else the writer's
/// world-file entry, with the georeference's insertion point, scale, rotation, resolution and units. Null when
/// `sideFiles` is null or lists no such entry.
std::unique_ptr<Ovin::FormatCodecCorrelation> sideFileEntryFor(const Ovin::FormatCodecCorrelation& georeference,
                                                               Ovin::FormatCodecPropertySetIterator* sideFiles);
