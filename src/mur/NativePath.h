#pragma once

#include <string>

namespace Mur {

/// The wide path in the platform's multibyte encoding, of any length. Raises the bad-alloc message for a null
/// path or one that the encoding cannot express.
std::string nativePath(const wchar_t* path);

} // namespace Mur
