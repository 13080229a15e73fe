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

/// The name of the format that `codec` reads, from the extensions that the session gives it.
std::string formatOf(const ImageFormatCodec* codec);
/// Opens the file and selects the frame. The library tells a file that no codec reads only from one that it
/// cannot open; the reason a person can act on is found here first.
std::unique_ptr<FileReadDescriptor> openFrame(const std::string& file, int frame);
/// The name of a pixel layout: data, palette, bitonal, gray or rgb.
const char* modelName(const DataModel& model);
/// The frame's georeference, when it has a valid one; the caller owns it.
std::unique_ptr<FormatCodecCorrelation> georeferenceOf(const FileReadDescriptor& descriptor);
/// The name of a georeference's units.
const char* unitsName(FormatCodecCorrelation::Units units);

} // namespace SampleHost
