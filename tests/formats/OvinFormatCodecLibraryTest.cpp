/*
 * Follows the process-wide codec table from registration through filling and lookup to unloading.
 * Factories must be registered and the encoding level set before the first numberOfCodecs call,
 * which makes the codecs; until then lookups find nothing. Fake factories and release functions
 * leave their traces in two globals that the test reads back. A second test checks the built-in
 * codecs and needs a table that nobody has touched.
 */
#include <ovin/formats/OvinFormatCodecLibrary.h>

#include <gtest/gtest.h>

#include <utility>

#include "support/FakeCodec.h"

namespace {

using Library = OvinFormatCodecLibrary;

struct Version final : Ovin::FormatCodecApiVersionInterface {
    unsigned majorVersion() const override { return 6; }
    unsigned minorVersion() const override { return 0; }
};
// Compared by address, so the table must hand back this very object.
const Version kVersion;

// -1 means that no factory has run yet.
int madeWithLevel = -1;
int released = 0;

Ovin::ImageFormatCodec* makeFake(int level)
{
    madeWithLevel = level;
    return new Testing::FakeCodec;
}

// The library is one table for the process, filled once, so its life runs as one story.
TEST(OvinFormatCodecLibrary, FillsItsTableOnceInTiffPngJfifOrder)
{
    Library::registerFormat(
        Library::kFormatTiff, makeFake, [] { return (const Ovin::FormatCodecApiVersionInterface*)&kVersion; },
        [] { ++released; });
    Library::registerFormat(Library::kFormatPng, makeFake, nullptr, nullptr);
    // An entry without a factory keeps its position, 2, but never gets a codec.
    Library::registerFormat(Library::kFormatJfif, nullptr, nullptr, nullptr);
    // 7 is none of the three formats, so this call adds no position and the count stays 3.
    Library::registerFormat(Library::AvailableFormats(7), makeFake, nullptr, nullptr);

    // Lookups do not fill the table themselves.
    EXPECT_EQ(Library::getFormatCodec(Library::kFormatPng), nullptr);
    EXPECT_EQ(Library::getFormatPosition(Library::kFormatTiff), -1);
    EXPECT_EQ(Library::loadFormatCodec(0), nullptr);

    // Encoding without decoding counts as level 0. The last row goes back to 1, the level the
    // factories should then receive.
    const struct {
        bool decoding, encoding;
        int level;
    } levels[] = {{false, true, 0}, {true, false, 1}, {true, true, 2}, {true, false, 1}};
    for (auto level : levels) {
        Library::setPatentedEncodingSupportEnabled(level.decoding, level.encoding);
        EXPECT_EQ(Library::patentedEncodingLevel(), level.level);
    }

    // This call fills the table and runs the factories.
    EXPECT_EQ(Library::numberOfCodecs(), 3);
    EXPECT_EQ(madeWithLevel, 1);
    EXPECT_EQ(Library::getFormatPosition(Library::kFormatTiff), 0);
    EXPECT_EQ(Library::getFormatPosition(Library::kFormatPng), 1);
    EXPECT_EQ(Library::getFormatPosition(Library::kFormatJfif), 2);
    EXPECT_EQ(Library::getFormatPosition(Library::AvailableFormats(7)), -1);
    Ovin::ImageFormatCodec* tiff = Library::getFormatCodec(Library::kFormatTiff);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(Library::loadFormatCodec(0), tiff);
    EXPECT_NE(Library::getFormatCodec(Library::kFormatPng), nullptr);
    EXPECT_EQ(Library::getFormatCodec(Library::kFormatJfif), nullptr); // nothing registered for it
    EXPECT_EQ(Library::loadFormatCodec(3), nullptr);
    EXPECT_EQ(Library::loadFormatCodec(-1), nullptr);
    EXPECT_EQ(Library::getFormatCodecApiVersion(0), &kVersion);
    EXPECT_EQ(Library::getFormatCodecApiVersion(1), nullptr);
    EXPECT_EQ(Library::getFormatCodecApiVersion(5), nullptr);
    EXPECT_EQ(Library::findFormatCodecApiVersion(Library::AvailableFormats(-1)), nullptr);

    EXPECT_EQ(Library::numberOfCodecs(), 3);
    EXPECT_EQ(Library::getFormatCodec(Library::kFormatTiff), tiff); // made once

    // Unloads PNG alone, which has no release function; TIFF's must not run yet.
    Library::unloadFormatCodec(1);
    EXPECT_EQ(Library::getFormatCodec(Library::kFormatPng), nullptr);
    EXPECT_EQ(released, 0);
    // -1 unloads everything and runs TIFF's release function once. Positions and count survive,
    // but the codecs are not made again.
    Library::unloadFormatCodec(-1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(Library::numberOfCodecs(), 3);
    for (int position = 0; position < 3; ++position)
        EXPECT_EQ(Library::loadFormatCodec(position), nullptr);
    EXPECT_EQ(Library::getFormatPosition(Library::kFormatJfif), 2);
    Library::setResourceFileName("ignored.res");
}

// Each test runs in a process of its own, so this one sees the library as a host first does.
TEST(OvinFormatCodecLibrary, OffersItsOwnCodecsByDefault)
{
    // Has to come first, as it fills the table. After the test above in the same process, the
    // codecs would be gone and the lookups below null.
    ASSERT_EQ(Library::numberOfCodecs(), 3);
    for (auto [format, extension] : {std::pair{Library::kFormatTiff, "tif"}, std::pair{Library::kFormatPng, "png"},
                                     std::pair{Library::kFormatJfif, "jpg"}}) {
        Ovin::ImageFormatCodec* codec = Library::getFormatCodec(format);
        ASSERT_NE(codec, nullptr) << extension;
        EXPECT_NE(Library::findFormatCodecApiVersion(format), nullptr) << extension;
    }
    Library::unloadFormatCodec(-1);
}

} // namespace
