#include "formats/common/CodecIdentities.h"

#include "formats/common/InternalCodecVersion.h"
#include "formats/common/InternalFormatsResourceFinder.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/OvinResourceFinder.h>

#include <array>

namespace InternalFormats {
namespace {

// The version texts stay writable arrays, where a build may stamp its own numbers.
char kTiffVersion[] = ",6,0,1,5,103,22,TiffFormatCodec,OVINTHEBUILD";
char kPngVersion[] = ",6,0,1,1,103,22,PngFormatCodec,OVINTHEBUILD";
char kJfifVersion[] = ",6,0,1,1,103,22,JfifFormatCodec,OVINTHEBUILD";
char kDemVersion[] = ",6,0,1,0,103,22,DemFormatCodec,OVINTHEBUILD";
char kSidVersion[] = ",6,0,2,0,103,22,SidFormatCodec,OVINTHEBUILD";
char kEcwVersion[] = ",6,0,1,0,103,22,EcwFormatCodec,OVINTHEBUILD";
char kJpeg2000Version[] = ",6,0,1,0,103,22,Jpeg2000FormatCodec,OVINTHEBUILD";

/// The library's resource texts, answered as found even when the finder has none.
bool libraryText(unsigned id, Ovin::StringBuffer& text)
{
    Ovin::StringBuffer found;
    OvinResourceFinder::formatLoadString(id, found);
    text = found;
    return true;
}

constexpr auto kInternal = InternalFormatsResourceFinder::formatLoadString;

// By `Codec`: version, name, description, copyright, extension count, the extensions of indexes 0 and 1, the one
// of any other index, where the texts come from, and the common name, which the causes of failures give and
// the list of formats read. PNG's copyright is libpng's own. ECW goes unnamed: no back end that decodes it is
// built, so no list of the formats read holds it.
const std::array<Ovin::FormatCodecIdentity, 7> kIdentities = {{
    {kTiffVersion, 14100, 14101, 14102, 2, {14103, 14104}, 0, OvinResourceFinder::formatLoadString, "TIFF"},
    {kPngVersion, 11100, 11101, 0, 1, {11102, 11102}, 0, libraryText, "PNG"},
    {kJfifVersion, 7100, 7101, 7102, 2, {7103, 7112}, 1, libraryText, "JPEG"},
    {kDemVersion, 19100, 19101, 19102, 1, {19103, 19103}, 0, kInternal, "DEM"},
    {kSidVersion, 9100, 9101, 9102, 1, {9103, 9103}, 0, kInternal, "SID"},
    {kEcwVersion, 2100, 2101, 2103, 1, {2102, 2102}, 0, kInternal, nullptr},
    {kJpeg2000Version, 17100, 17101, 17110, 2, {17102, 17103}, 0, kInternal, "JPEG 2000"},
}};

const std::array<CodecApiVersion, kIdentities.size()> kApiVersions{};

} // namespace

const Ovin::FormatCodecIdentity& identityOf(Codec codec)
{
    return kIdentities[static_cast<std::size_t>(codec)];
}

const Ovin::FormatCodecApiVersionInterface* codecApiVersion(Codec codec)
{
    return &kApiVersions[static_cast<std::size_t>(codec)];
}

} // namespace InternalFormats
