/*
 * Supplies the numbers and tables by which the PNG code finds a property's display name in the
 * string resources. A text keyword's position selects a property number in `kKeywordIds`, that
 * number selects a resource identifier in `kPngNames`, and `text` loads the string. Only position
 * ties the tables together, so an entry added to one keyword table needs its partner at the same
 * place in the other.
 */
#pragma once

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/OvinResourceFinder.h>

#include <ovin/formats/png/PngFormatCodec.h>

#include <array>

namespace Png {

// Resource identifiers; a description is its name's identifier plus one.
constexpr unsigned kTransparencyName = 11103;
constexpr unsigned kDensityName = 11107;
constexpr unsigned kBackgroundName = 11135;
constexpr unsigned kCompressionName = 11173;

// Name identifiers of the codec's own properties, by `PngIdentifier`.
constexpr std::array<unsigned, 17> kPngNames = {11105, 11111, 11123, 11137, 11167, 11169, 11139, 11141, 11143,
                                                11145, 11147, 11149, 11151, 11153, 11155, 11157, 11185};

// Text keywords in keyword order, with their property numbers.
constexpr std::array<const char*, 10> kKeywords = {"Title",         "Author",   "Description", "Copyright",
                                                   "Creation Time", "Software", "Disclaimer",  "Warning",
                                                   "Source",        "Comment"};
constexpr std::array<PngFormatCodec::PngIdentifier, 10> kKeywordIds = {
    PngFormatCodec::kPngTextTitle,      PngFormatCodec::kPngTextAuthor,       PngFormatCodec::kPngTextDescription,
    PngFormatCodec::kPngTextCopyright,  PngFormatCodec::kPngTextCreationTime, PngFormatCodec::kPngTextSoftware,
    PngFormatCodec::kPngTextDisclaimer, PngFormatCodec::kPngTextWarning,      PngFormatCodec::kPngTextSource,
    PngFormatCodec::kPngTextComment};

constexpr int kTextBytes = 4096;
constexpr int kPaletteLimit = 256;

// Loads the string on each call and keeps nothing, so a chain of name comparisons loads one string
// per test.
inline Ovin::StringBuffer text(unsigned id)
{
    Ovin::StringBuffer out;
    OvinResourceFinder::formatLoadString(id, out);
    return out;
}

} // namespace Png
