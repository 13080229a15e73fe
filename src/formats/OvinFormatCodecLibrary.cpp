/*
 * Keeps one process-wide table of image format codecs, guarded by a single mutex. The first call
 * of numberOfCodecs makes the codecs from the registered makers and fixes their positions; until
 * then, lookups by format or position find nothing. Registrations and the patented level therefore
 * shape a codec only when they are set before that call. The library owns the codecs, and the
 * pointers it hands out last until unloadFormatCodec destroys them.
 */
#include "formats/tiff/GeoTiffUtils.h"

#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/OvinResourceFinder.h>
#include <ovin/formats/OvinFormatCodecLibrary.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <array>
#include <memory>
#include <mutex>

using Ovin::FormatCodecApiVersionInterface;
using Ovin::ImageFormatCodec;

namespace {

// The functions registered for a format. Each may be null: without make the format has no codec,
// without version no version information, and without release there is nothing to free.
struct Maker {
    OvinFormatCodecLibrary::CodecMaker make = nullptr;
    OvinFormatCodecLibrary::ApiVersionFinder version = nullptr;
    OvinFormatCodecLibrary::Release release = nullptr;
};

// One position of the table. The format stays after its codec is unloaded, so positions don't
// shift.
struct Record {
    int format = -1;
    std::unique_ptr<ImageFormatCodec> codec;
};

// These levels are handed to a codec's maker; of the built-in makers, only the TIFF one uses its
// argument.
constexpr int kPatentedNone = 0;
constexpr int kPatentedDecoding = 1;
constexpr int kPatentedBoth = 2;

struct BuiltIn {
    OvinFormatCodecLibrary::AvailableFormats format;
    Maker maker;
};

// The library's own codecs, in the order of the codec table; a registration may replace them.
const std::array kBuiltIn = {
    BuiltIn{OvinFormatCodecLibrary::kFormatTiff,
            {[](int level) -> ImageFormatCodec* { return new TiffFormatCodec(level); }, tiffApiVersion,
             releaseGeoTiffTables}},
    BuiltIn{OvinFormatCodecLibrary::kFormatPng,
            {[](int) -> ImageFormatCodec* { return new PngFormatCodec; }, pngApiVersion, nullptr}},
    BuiltIn{OvinFormatCodecLibrary::kFormatJfif,
            {[](int) -> ImageFormatCodec* { return new JfifFormatCodec; }, jfifApiVersion, nullptr}},
};
constexpr int kFormats = int(kBuiltIn.size());

/// The built-in makers by format value.
std::array<Maker, kFormats> builtInMakers()
{
    // Indexed by format value, not by table position, so the values in kBuiltIn must lie below
    // kFormats.
    std::array<Maker, kFormats> makers{};
    for (const BuiltIn& codec : kBuiltIn)
        makers[codec.format] = codec.maker;
    return makers;
}

// The shared state. position and release do no locking themselves, so callers must hold the mutex.
struct Library {
    std::mutex mutex;
    std::array<Maker, kFormats> makers = builtInMakers(); // by format value
    std::array<Record, kFormats> table{};
    // Stays -1 until the table has been filled.
    int count = -1;
    int patentedLevel = kPatentedBoth;

    static Library& get()
    {
        static Library library;
        return library;
    }
    bool knownFormat(int format) const { return format >= 0 && format < kFormats; }
    int position(int format) const
    {
        for (int i = 0; count > 0 && i < count; ++i)
            if (table[i].format == format)
                return i;
        return -1;
    }
    void release(int position)
    {
        Record& record = table[position];
        if (!record.codec)
            return;
        // The position has to be turned into a format first, because makers is ordered by format
        // value. The tables are freed while the codec still exists.
        if (auto free = makers[record.format].release)
            free();
        record.codec.reset();
    }
};

} // namespace

// Replaces all three functions at once and ignores unknown formats. A new version or release
// function also applies to a codec that already exists.
void OvinFormatCodecLibrary::registerFormat(AvailableFormats format, CodecMaker make, ApiVersionFinder version,
                                            Release release)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    if (library.knownFormat(format))
        library.makers[format] = Maker{make, version, release};
}

int OvinFormatCodecLibrary::numberOfCodecs()
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    if (library.count < 0) {
        for (int i = 0; i < kFormats; ++i) {
            const AvailableFormats format = kBuiltIn[i].format;
            library.table[i].format = format;
            // Makers run with the mutex held, so they must not call back into this library. With
            // no maker, the position still counts but holds a null codec.
            if (auto make = library.makers[format].make)
                library.table[i].codec.reset(make(library.patentedLevel));
        }
        // Set last, so if a maker throws, the next call fills the table afresh.
        library.count = kFormats;
    }
    return library.count;
}

ImageFormatCodec* OvinFormatCodecLibrary::getFormatCodec(AvailableFormats format)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    const int position = library.position(format);
    return position < 0 ? nullptr : library.table[position].codec.get();
}

ImageFormatCodec* OvinFormatCodecLibrary::loadFormatCodec(int position)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    return position >= 0 && position < library.count ? library.table[position].codec.get() : nullptr;
}

int OvinFormatCodecLibrary::getFormatPosition(AvailableFormats format)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    return library.position(format);
}

// Unloading leaves count alone, so numberOfCodecs won't make the codec again and its position then
// yields null. Passing -1 unloads everything.
void OvinFormatCodecLibrary::unloadFormatCodec(int position)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    if (position == -1) {
        // Every format's process-wide tables go, whether its codec was made or not.
        for (const Maker& maker : library.makers)
            if (maker.release)
                maker.release();
        // Resets the codecs directly, since going through Library::release would run the release
        // functions a second time.
        for (Record& record : library.table)
            record.codec.reset();
    } else if (position >= 0 && position < library.count) {
        library.release(position);
    }
}

// Needs only the maker, so it answers even before the codecs have been made.
const FormatCodecApiVersionInterface* OvinFormatCodecLibrary::findFormatCodecApiVersion(AvailableFormats format)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    if (!library.knownFormat(format))
        return nullptr;
    auto version = library.makers[format].version;
    return version ? version() : nullptr;
}

const FormatCodecApiVersionInterface* OvinFormatCodecLibrary::getFormatCodecApiVersion(int position)
{
    int format = -1;
    {
        // The lock must end with this block, because findFormatCodecApiVersion locks the same
        // non-recursive mutex.
        Library& library = Library::get();
        std::scoped_lock lock(library.mutex);
        if (position < 0 || position >= library.count)
            return nullptr;
        format = library.table[position].format;
    }
    return findFormatCodecApiVersion(AvailableFormats(format));
}

void OvinFormatCodecLibrary::setPatentedEncodingSupportEnabled(bool decoding, bool encoding)
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    // Encoding counts only together with decoding: (false, true) gives 0, (true, false) gives 1
    // and (true, true) gives 2.
    library.patentedLevel = !decoding ? kPatentedNone : encoding ? kPatentedBoth : kPatentedDecoding;
}

int OvinFormatCodecLibrary::patentedEncodingLevel()
{
    Library& library = Library::get();
    std::scoped_lock lock(library.mutex);
    return library.patentedLevel;
}

void OvinFormatCodecLibrary::setResourceFileName(const char* name)
{
    OvinResourceFinder::setResourceFilePath(name);
}
