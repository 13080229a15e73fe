#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>

#include <cstring>
#include <string>

namespace InternalFormats {

/// The specifier's path text, up to its first zero byte and never past its counted bytes.
inline std::string pathOf(const Ovin::FileSpecifier& file)
{
    const Ovin::StringBuffer& text = file.string();
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t limit = text.numDataBytes() > 0 ? std::size_t(text.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

} // namespace InternalFormats
