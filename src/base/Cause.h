#pragma once

#include <ovin/base/Extents.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>

#include <cstring>
#include <string>

namespace Ovin {

/// `exception` with `cause` set, for `throw withCause(new ImageException(...), words)`; an empty cause sets none.
template <class Exception> Exception* withCause(Exception* exception, const std::string& cause)
{
    if (!cause.empty())
        exception->setCause(AsciiStringBuffer(cause.c_str()));
    return exception;
}

/// The 8-bit words of a text, up to its first NUL and never past its counted bytes.
inline std::string causeText(const StringBuffer& text)
{
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    if (bytes == nullptr || text.numDataBytes() <= 0 || text.type() == StringBuffer::kWide ||
        text.type() == StringBuffer::kWideOther)
        return {};
    return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(text.numDataBytes())));
}

/// Why a region cannot be had of an image: "the region 10,10,8,8 leaves the image, which is 16 x 16 pixels".
inline std::string regionCause(const Size& region, const Offset& at, const Size& image)
{
    if (region.width <= 0 || region.height <= 0)
        return "the region " + std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(region.width) +
               "," + std::to_string(region.height) + " holds no pixel";
    return "the region " + std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(region.width) +
           "," + std::to_string(region.height) + " leaves the image, which is " + std::to_string(image.width) + " x " +
           std::to_string(image.height) + " pixels";
}

} // namespace Ovin
