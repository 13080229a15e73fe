// A side file beside an image: the first byte chooses a world, TAB or resource file and the image's orientation,
// the next four its size; the rest is the side file, which the entry finds, reads and reports.

#include "FuzzHost.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/georef/FormatCodecResourceCorrelation.h>
#include <ovin/georef/FormatCodecTabCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/pixel/ImagePixel.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace Ovin;

std::unique_ptr<FormatCodecExternalCorrelation> entryOf(int kind, const ImageFormatCodec& codec,
                                                        const FileSpecifier& image)
{
    // The cases follow the order of the suffixes in the entry point, so a kind added here needs
    // its suffix at the same index there.
    switch (kind) {
    case 0: return std::make_unique<FormatCodecWorldCorrelation>(codec, image, nullptr);
    case 1: return std::make_unique<FormatCodecTabCorrelation>(codec, image, nullptr);
    default: return std::make_unique<FormatCodecResourceCorrelation>(codec, image, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 5;
    // The header bytes are read without further checks below. Exactly five bytes pass and leave an
    // empty side file.
    if (size < kHeader)
        return 0;
    if (!Fuzz::startSession())
        std::abort();
    // The lookup runs once, on the first input that gets this far, and later inputs share its
    // result. If it assigns nothing, the pointer stays null and the check below aborts.
    static ImageFormatCodec* const codec = [] {
        ImageFormatCodec* found = nullptr;
        Fuzz::tolerated([&] { found = MurOvinSession::GetFormatCodec(L"image.tif"); });
        return found;
    }();
    if (codec == nullptr)
        std::abort();
    static const char* const suffixes[] = {".tfw", ".tab", ".res"};
    // One byte drives three choices. 0x85 is 133: 133 % 3 = 1 picks the TAB file, bits 2 to 4 give
    // orientation 1, and the set top bit gives 1 bit per pixel.
    const int kind = data[0] % 3;
    const auto orientation = static_cast<Orientation>((data[0] >> 2) & 7);
    // High byte first, plus one, so a size is never 0: bytes 1 and 0 give 257, and the range is 1
    // to 65536.
    const int rows = 1 + (data[1] << 8 | data[2]);
    const int columns = 1 + (data[3] << 8 | data[4]);
    const Fuzz::InputFile side(suffixes[kind], data + kHeader, size - kHeader);
    const std::string image = side.beside(".tif");
    Fuzz::tolerated([&] {
        auto entry = entryOf(kind, *codec, FileSpecifier(AsciiStringBuffer(image.c_str()), FileSpecifier::kPath));
        // Size, depth and orientation are set before the reading, so the entry already holds them
        // when it reads the side file.
        entry->setImageDimensions(rows, columns);
        entry->setImageBitsPerPixel(data[0] & 0x80 ? 1 : 24);
        entry->setOrientation(orientation);
        entry->readCorrelation();
        Point3d origin;
        Vector2d scale, resolution;
        double rotation = 0;
        entry->getInsertionPoint(origin);
        entry->getScale(scale);
        entry->getResolution(resolution);
        entry->getRotation(rotation);
        // The cast gives null for world and TAB entries, so the colour is asked for only on a
        // resource entry.
        if (auto* resource = dynamic_cast<FormatCodecResourceCorrelation*>(entry.get())) {
            ImagePixel color;
            (void)resource->getColor(color);
        }
        // The clone is taken after the reading, so it copies an entry in its final state; both
        // objects are freed when the lambda ends.
        std::unique_ptr<FormatCodecPropertyInterface> copy(entry->clone());
    });
    return 0;
}
