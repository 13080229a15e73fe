#pragma once

// Opening a frame of an image file, with a reason a person can act on when it cannot be read, and what is
// said of a frame.

#include "host.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/pixel/DataModel.h>

#include <memory>
#include <string>

namespace SampleHost {

/// The common name of the format that `codec` reads, such as "TIFF"; "image" for a codec without one.
std::string formatOf(const ImageFormatCodec* codec);
/// Opens the file and selects the frame; a failure says why, in the library's words.
std::unique_ptr<FileReadDescriptor> openFrame(const std::string& file, int frame);
/// The name of a pixel layout: data, palette, bitonal, gray or rgb.
const char* modelName(const DataModel& model);
/// The frame's georeference, when it has a valid one; the caller owns it.
std::unique_ptr<FormatCodecCorrelation> georeferenceOf(const FileReadDescriptor& descriptor);
/// The name of a georeference's units.
const char* unitsName(FormatCodecCorrelation::Units units);

} // namespace SampleHost
