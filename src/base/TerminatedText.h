#pragma once

#include <ovin/base/StringBuffer.h>

#include <cstring>

namespace Ovin {

/// The 8-bit text of `buffer` up to its first NUL, for handing to the system as a path or name. Null when there
/// is no array, no NUL within the count, or wide text, which this platform does not convert.
inline const char* terminatedText(const StringBuffer& buffer)
{
    const auto type = buffer.type();
    if (buffer.data() == nullptr || type == StringBuffer::kWide || type == StringBuffer::kWideOther)
        return nullptr;
    if (std::memchr(buffer.data(), 0, static_cast<std::size_t>(buffer.numDataBytes())) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(buffer.data());
}

} // namespace Ovin
