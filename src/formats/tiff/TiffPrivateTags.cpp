#include "formats/tiff/TiffProperties.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr ttag_t kNoDataTag = 42113;
/// Longer no-data texts are refused: a number never needs them.
constexpr std::size_t kMaxNoDataText = 255;

/// The handle's field for the no-data tag, registered as a counted text where nothing in the process has
/// registered it yet.
const TIFFField* noDataField(TIFF* tiff)
{
    if (const TIFFField* field = TIFFFindField(tiff, kNoDataTag, TIFF_ANY))
        return field;
    static const TIFFFieldInfo kInfo[] = {
        {kNoDataTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_ASCII, FIELD_CUSTOM, 1, 1, const_cast<char*>("NoData")}};
    if (TIFFMergeFieldInfo(tiff, kInfo, 1) != 0)
        return nullptr;
    return TIFFFindField(tiff, kNoDataTag, TIFF_ANY);
}

} // namespace

bool writeTiffNoDataText(TIFF* tiff, const char* text)
{
    if (!tiff || !text)
        return false;
    const std::size_t length = strnlen(text, kMaxNoDataText + 1);
    if (length == 0 || length > kMaxNoDataText)
        return false;
    const TIFFField* field = noDataField(tiff);
    if (!field || TIFFFieldDataType(field) != TIFF_ASCII)
        return false;
    if (!TIFFFieldPassCount(field))
        return TIFFSetField(tiff, kNoDataTag, text) == 1;
    // Counted texts carry their terminator; libtiff takes the count as 32 bits for text fields.
    const auto count = static_cast<std::uint32_t>(length + 1);
    return TIFFSetField(tiff, kNoDataTag, count, text) == 1;
}
