#pragma once

// What the tests of a host share: paths and pixels, uncompressed TIFF files of random samples, written byte by byte so
// that they do not depend on the writers they exercise, and the georeference that a writer requires.

#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/base/Vector2d.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/PropertyIdentifier.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace HostFiles {

inline Ovin::FileSpecifier pathOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

inline std::wstring wide(const std::string& narrow)
{
    return std::wstring(narrow.begin(), narrow.end());
}

/// Runs `body`; when it throws the library's exception or the host's, their message (never empty), else nothing.
template <class Body> std::optional<std::string> failureOf(Body&& body)
{
    std::string message;
    try {
        body();
        return std::nullopt;
    } catch (Ovin::OVINException* exception) {
        const Ovin::StringBuffer& text = exception->getMessage();
        const auto* bytes = reinterpret_cast<const char*>(text.data());
        if (bytes)
            message.assign(bytes, strnlen(bytes, std::size_t(std::max(text.numDataBytes(), 0))));
        delete exception;
    } catch (MurException* exception) {
        for (const wchar_t* c = exception->GetMessage(); c && *c; ++c)
            message += char(*c);
        exception->Release();
    }
    return message.empty() ? "a failure without a message" : message;
}

/// The bytes of every row of `rows`, which the caller hands over; none for null.
inline std::vector<std::uint8_t> pixelsOf(Ovin::RowProviderInterface* rowsIn)
{
    std::unique_ptr<Ovin::RowProviderInterface> rows(rowsIn);
    std::vector<std::uint8_t> pixels;
    if (!rows)
        return pixels;
    Ovin::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        pixels.insert(pixels.end(), row.dataPtr(), row.dataPtr() + rows->bytesPerRow());
    }
    return pixels;
}

inline void put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

/// An uncompressed TIFF of random samples, which no codec can squeeze much, in one strip or, when `tiled`, in one
/// tile of the whole image; 32-bit samples are floating-point heights.
inline void writeNoiseTiff(const std::string& path, int width, int height, int samples, int bits, bool tiled = false)
{
    const bool heights = bits == 32;
    std::mt19937 random(7);
    const std::uint32_t bytes = std::uint32_t(width) * std::uint32_t(height) * std::uint32_t(samples * bits / 8);
    struct Tag {
        unsigned tag, type;
        std::uint32_t value;
    };
    const int count = heights ? 10 : 9;
    const int entries = count + (tiled ? 1 : 0);
    const std::uint32_t bitsAt = 8 + 2 + 12 * std::uint32_t(entries) + 4;
    const std::uint32_t dataAt = bitsAt + 2 * std::uint32_t(samples);
    const Tag tags[] = {{256, 4, std::uint32_t(width)},
                        {257, 4, std::uint32_t(height)},
                        {258, 3, samples == 1 ? std::uint32_t(bits) : bitsAt},
                        {259, 3, 1},
                        {262, 3, samples == 1 ? 1u : 2u},
                        {273, 4, dataAt},
                        {277, 3, std::uint32_t(samples)},
                        {278, 4, std::uint32_t(height)},
                        {279, 4, bytes},
                        {339, 3, 3}};
    // A tile takes the strip's three tags: its width and length, offset and byte count, in tag order.
    const Tag tileTags[] = {
        {322, 4, std::uint32_t(width)}, {323, 4, std::uint32_t(height)}, {324, 4, dataAt}, {325, 4, bytes}};
    std::vector<Tag> layout;
    for (const Tag& tag : std::span(tags, std::size_t(count)))
        if (!tiled || (tag.tag != 273 && tag.tag != 278 && tag.tag != 279))
            layout.push_back(tag);
    if (tiled)
        layout.insert(layout.end() - (heights ? 1 : 0), std::begin(tileTags), std::end(tileTags));
    std::vector<std::uint8_t> out{'I', 'I', 42, 0};
    put32(out, 8);
    put16(out, unsigned(layout.size()));
    for (const Tag& tag : layout) {
        put16(out, tag.tag);
        put16(out, tag.type);
        put32(out, tag.tag == 258 ? std::uint32_t(samples) : 1);
        if (tag.type == 3) {
            put16(out, tag.value);
            put16(out, 0);
        } else {
            put32(out, tag.value);
        }
    }
    put32(out, 0);
    for (int i = 0; i < samples; ++i)
        put16(out, unsigned(bits));
    std::uniform_real_distribution<float> elevation(-100.0f, 4000.0f);
    for (std::uint32_t i = 0; i < bytes; i += heights ? 4 : 1) {
        if (heights) {
            const float value = elevation(random);
            std::uint32_t bitsOf = 0;
            std::memcpy(&bitsOf, &value, sizeof bitsOf);
            put32(out, bitsOf);
        } else {
            out.push_back(std::uint8_t(random()));
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

/// The georeference of the image of `file`, or null; the caller owns it.
inline std::unique_ptr<Ovin::FormatCodecGeoCorrelation> georeferenceOf(const std::string& file)
{
    using namespace Ovin;
    FileReadDescriptor source(pathOf(file));
    if (!source.setFrame(0))
        return nullptr;
    std::unique_ptr<FormatCodecPropertyInterface> property(source.getProperty(kPropertyCorrelation));
    if (!dynamic_cast<FormatCodecGeoCorrelation*>(property.get()))
        return nullptr;
    return std::unique_ptr<FormatCodecGeoCorrelation>(static_cast<FormatCodecGeoCorrelation*>(property.release()));
}

/// Gives `writer`'s frame the georeference it requires, when it requires one (a DEM does), placed as `place`; true
/// when there is none to give or the frame took it.
inline bool placeAs(Ovin::FileWriteDescriptor& writer, const Ovin::FormatCodecGeoCorrelation& place)
{
    using namespace Ovin;
    std::unique_ptr<FormatCodecPropertySetIterator> offered(writer.newPropertySetIterator());
    if (!offered)
        return false;
    FormatCodecGeoCorrelation* georeference = nullptr;
    for (offered->start(); !offered->endOfList() && !georeference; offered->step()) {
        auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(offered->openProperty());
        georeference = geo && geo->isRequired() ? geo : nullptr;
    }
    if (!georeference)
        return true;
    Point3d origin;
    Vector2d resolution;
    FormatCodecCorrelation::Units units{};
    int code = 0;
    place.getInsertionPoint(origin);
    place.getResolution(resolution);
    place.getResolutionUnits(units);
    place.getHorizontalEPSGCode(code);
    georeference->setInsertionPoint(origin);
    georeference->setResolution(resolution);
    georeference->setResolutionUnits(units);
    georeference->setHorizontalEPSGCode(code);
    // Heights in the ground's unit, and a name for the data set.
    georeference->setVerticalUnits(units);
    georeference->setGeoDescription(AsciiStringBuffer("noise heights"));
    return writer.setProperty(georeference);
}

/// As `placeAs`, placed as the image of `example` lies.
inline bool placeLikeExample(Ovin::FileWriteDescriptor& writer, const std::string& example)
{
    const std::unique_ptr<Ovin::FormatCodecGeoCorrelation> place = georeferenceOf(example);
    return place && placeAs(writer, *place);
}

} // namespace HostFiles
