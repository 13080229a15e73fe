#pragma once

#include <string>

/// What the header of an image file says of its variant, for a file that the library refuses.
struct Variant {
    /// Words for it, such as "a 16-bit RGB TIFF (separate planes, LZW)"; empty when the header cannot be read
    /// whole, or for a format whose variants are not told apart here.
    std::string words;
    /// It is of a kind that no codec reads, whatever the rest of the file holds: a JPEG of 12-bit samples, say.
    bool unread = false;
};

/// Reads the header of `file`, a file of `format` ("TIFF", "JPEG" or "PNG"), and says what variant it is. Only
/// what decides that is read: a TIFF's first directory, a JPEG's markers up to its frame header, a PNG's image
/// header. Every offset and count is checked against the file, so a damaged or hostile header gives empty words.
Variant variantOf(const std::string& file, const std::string& format);
