#pragma once

#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

#include <string>
#include <system_error>

namespace Ovin {

/// The system's words for `error`: "No such file or directory".
inline std::string systemError(int error)
{
    return std::generic_category().message(error);
}

class DataModel;

/// The layout of `model` in words, its colours and the bits of a pixel that they use: "signed data (32 bits a
/// pixel)".
std::string layoutOf(const DataModel& model);

/// The common name of the format that `codec` reads or writes: "TIFF"; "image" for a codec without one.
inline std::string formatName(const ImageFormatCodec* codec)
{
    const auto* known = dynamic_cast<const IdentifiedFormatCodec*>(codec);
    return known && known->commonName() ? known->commonName() : "image";
}

/// The same with its article: "a TIFF", "an ECW".
inline std::string aFormat(const ImageFormatCodec* codec)
{
    const std::string name = formatName(codec);
    return (std::string("AEIOUi").find(name[0]) != std::string::npos ? "an " : "a ") + name;
}

} // namespace Ovin
