/*
 * Gives the library access to GDAL through a separately loaded module and also prints WKT
 * indented. The module's function table is fetched once, and calls that build spatial references
 * run inside a GdalSection, which serializes them and switches the thread to the C locale. Texts
 * from the module are copied into the library's own memory and released at once. When the module
 * cannot be loaded, conversions and checks report failure, while printing works without it.
 */
#include "sid/metadata/GeoMetadataUtils.h"

#include "sid/metadata/GdalApi.h"
#include "sid/support/FileSpec.h"
#include "sid/support/FileStreams.h"
#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <locale.h>
#include <mutex>
#include <new>
#include <string>

namespace Sid {

namespace {

constexpr const char* kModuleName = "libovin-sid-gdal.so";

// The module beside the object that holds this code: the library, or a program linked with it.
const OvinSidGdalApi* loadModule()
{
    // Asks the dynamic linker which file contains this very function. For /opt/lib/libx.so the
    // module is then sought in /opt/lib; a name without a slash means the current directory.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&loadModule), &info) || !info.dli_fname)
        return nullptr;
    const std::string self(info.dli_fname);
    const std::size_t slash = self.rfind('/');
    const std::string path =
        (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + kModuleName;
    // Loaded locally and never unloaded, so that it outlives every user.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    const auto entry = reinterpret_cast<OvinSidGdalApiEntry>(dlsym(module, "ovinSidGdalApi"));
    const OvinSidGdalApi* table = entry ? entry() : nullptr;
    // A table of another version may have a different layout, so it is treated like a missing
    // module.
    return table && table->version == kOvinSidGdalApiVersion ? table : nullptr;
}

} // namespace

// The first call loads the module, and concurrent first calls wait for it. A failure is remembered
// as well: later calls return null without trying again.
const OvinSidGdalApi* GeoMetadataUtils::api()
{
    static std::once_flag once;
    static const OvinSidGdalApi* table = nullptr;
    std::call_once(once, [] { table = loadModule(); });
    return table;
}

UtilMutex& GeoMetadataUtils::mutex()
{
    // Never destroyed, so that it outlives the shutdown that runs when the library is unloaded.
    static UtilMutex* lock = new UtilMutex(UtilMutex::kPlain);
    return *lock;
}

// Takes the lock, then gives this thread the C locale, so that a decimal comma in the user's
// locale cannot spoil numbers in WKT. If the locale cannot be created, the lock is still held and
// the destructor releases it; callers check status() before calling the module.
GdalSection::GdalSection()
{
    GeoMetadataUtils::mutex().lock();
    locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    if (!classic) {
        status_ = kLocaleFailed;
        return;
    }
    classic_ = classic;
    previous_ = uselocale(classic);
}

GdalSection::~GdalSection()
{
    if (classic_) {
        // The previous locale goes back first, because a locale still in use must not be freed.
        // Unlocking comes last, so the whole section stays covered.
        uselocale(static_cast<locale_t>(previous_));
        freelocale(static_cast<locale_t>(classic_));
    }
    GeoMetadataUtils::mutex().unlock();
}

// Moves a module text into new[] memory, which the receiver frees with delete[]. The original goes
// back through the module's own release, even when the copy fails, so null can mean either no text
// or no memory.
char* takeModuleText(char* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[length];
    if (copy)
        std::memcpy(copy, text, length);
    GeoMetadataUtils::api()->release(text);
    return copy;
}

Status GeoMetadataUtils::isGDALEnvValid()
{
    const OvinSidGdalApi* gdal = api();
    if (!gdal)
        return kGdalDataInvalid;
    const char* data = gdal->getConfigOption("GDAL_DATA");
    return data && FileUtils::isDirectory(FileSpec(data)) ? kSuccess : kGdalDataInvalid;
}

// Builds on the GDAL check, whose success also guarantees that api() is not null below.
Status GeoMetadataUtils::isPROJEnvValid()
{
    if (const Status status = isGDALEnvValid())
        return status;
    const char* proj = api()->getConfigOption("PROJSO");
    return proj && FileUtils::fileExists(proj) ? kSuccess : kProjInvalid;
}

Status GeoMetadataUtils::convertSRSToWKT(const char* srs, char*& wkt)
{
    wkt = nullptr;
    if (const Status status = isGDALEnvValid())
        return status;
    GdalSection section;
    if (section.status())
        return section.status();
    char* text = nullptr;
    const Status status = static_cast<Status>(api()->convertSRSToWKT(srs, &text));
    if (status != kSuccess)
        return status;
    wkt = takeModuleText(text);
    // The module reports success only with a text, so null at this point means the copy ran out of
    // memory.
    return wkt ? kSuccess : kOutOfMemory;
}

Status GeoMetadataUtils::validateWKT(const char* wkt)
{
    if (!api())
        return kWktInvalid;
    GdalSection section;
    if (section.status())
        return section.status();
    return static_cast<Status>(api()->validateWKT(wkt));
}

Status GeoMetadataUtils::debugWKT(const char* wkt, char*& messages)
{
    messages = nullptr;
    if (!api())
        return kGdalDataInvalid;
    GdalSection section;
    if (section.status())
        return section.status();
    char* text = nullptr;
    api()->debugWKT(wkt, &text);
    messages = takeModuleText(text);
    return kSuccess;
}

bool GeoMetadataUtils::wktsAreEqual(const char* a, const char* b)
{
    if (!api() || !a || !b)
        return false;
    GdalSection section;
    return api()->wktsAreEqual(a, b) != 0;
}

// Finds the keyword of the outermost node and asks the module for that node's code. Success with
// `epsg` at -1 means the WKT is readable but no EPSG code was confirmed.
Status GeoMetadataUtils::getEPSGForWKT(const char* wkt, int& epsg)
{
    epsg = -1;
    if (!wkt)
        return kWktInvalid;
    const char* bracket = std::strchr(wkt, '[');
    // WKT in braces is considered only when the text has no square bracket at all.
    if (!bracket)
        bracket = std::strchr(wkt, '{');
    if (!bracket)
        return kWktInvalid;
    const char* start = bracket;
    // Walks back from the bracket to a space, a colon or the start of the text, so a prefix is
    // dropped: ESRI::PROJCS[ gives PROJCS. More than 30 characters is not taken for a keyword.
    while (start > wkt && !std::isspace(static_cast<unsigned char>(start[-1])) && start[-1] != ':')
        --start;
    if (bracket - start > 30)
        return kWktInvalid;
    const std::string keyword(start, bracket);
    if (!api())
        return kWktInvalid;
    GdalSection section;
    if (section.status())
        return section.status();
    return static_cast<Status>(api()->getEPSGForWKT(wkt, keyword.c_str(), &epsg));
}

// Cuts the text before the keyword of each nested node and puts the pieces on lines of their own.
// GEOGCS["A",DATUM["B"]] becomes GEOGCS["A", and, indented by two spaces, DATUM["B"]]. Null prints
// just a newline.
Status GeoMetadataUtils::printWKT(const char* wkt, IOStreamInf& stream)
{
    const std::string text = wkt ? wkt : "";
    const auto write = [&](const std::string& s) {
        stream.write(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<std::uint32_t>(s.size()));
    };
    int depth = 0;
    std::size_t at = 0;
    bool firstSegment = true;
    while (at < text.size()) {
        const std::size_t open = text.find('[', at);
        std::size_t end = text.size();
        if (open != std::string::npos) {
            const std::size_t next = text.find('[', open + 1);
            if (next != std::string::npos) {
                // The cut starts at the next bracket and backs up over letters, so the keyword
                // moves to the new line with its bracket.
                end = next;
                while (end > open + 1 && std::isalpha(static_cast<unsigned char>(text[end - 1])))
                    --end;
            }
        }
        const std::string segment = text.substr(at, end - at);
        // Depth 1 indents by 2, depth 2 by 5, depth 3 by 8; from depth 72 on the width stays at
        // 213.
        if (!firstSegment && depth > 0)
            write("\n" + std::string(static_cast<std::size_t>(std::min(3 * depth - 1, 213)), ' '));
        write(segment);
        // Counted after writing, so the brackets of a piece affect only the indentation of those
        // that follow.
        for (const char c : segment)
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        firstSegment = false;
        at = end;
    }
    write("\n");
    return kSuccess;
}

Status GeoMetadataUtils::printWKT(const char* wkt, FILE* file)
{
    STDIOStream stream;
    if (const Status status = stream.initialize(file))
        return status;
    return printWKT(wkt, stream);
}

} // namespace Sid
