#pragma once

#include <string>

/// The wide text in the platform's multibyte encoding. Raises the host's bad-alloc message for null text and for
/// text that the encoding cannot express.
std::string multibyteOf(const wchar_t* text);

/// The multibyte text as wide text. Raises the host's bad-alloc message for text that is not valid in the
/// platform's encoding.
std::wstring wideOf(const std::string& text);
