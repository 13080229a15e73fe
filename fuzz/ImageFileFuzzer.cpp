// An image file of one format, opened through that format's codec and read as a host reads it. The program is
// built once per format; OVIN_FUZZ_FILE_NAME names the input with the format's extension.

#include "FuzzHost.h"

#include <ovin/host/MurOvinSession.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string suffixOf(const wchar_t* name)
{
    std::string suffix;
    for (const wchar_t* c = std::wcschr(name, L'.'); c != nullptr && *c != 0; ++c)
        suffix += static_cast<char>(*c);
    return suffix;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Fuzz::startSession())
        std::abort();
    static const std::string suffix = suffixOf(OVIN_FUZZ_FILE_NAME);
    static Ovin::ImageFormatCodec* const codec = [] {
        Ovin::ImageFormatCodec* found = nullptr;
        Fuzz::tolerated([&] { found = MurOvinSession::GetFormatCodec(OVIN_FUZZ_FILE_NAME); });
        return found;
    }();
    if (codec == nullptr)
        std::abort();
    const Fuzz::InputFile input(suffix.c_str(), data, size);
    Fuzz::readAsHost(input.path(), codec);
    return 0;
}
