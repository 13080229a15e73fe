// What each codec says of itself, against the version texts and resource identifiers its format lists.

#include <ovin/base/StringBuffer.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/formats/ecw/EcwFormatCodec.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/formats/sid/SidFormatCodec.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A buffer without data counts as an empty text, since a std::string must not be built from a null
// pointer.
std::string textOf(const Ovin::StringBuffer& text)
{
    return text.data() ? reinterpret_cast<const char*>(text.data()) : "";
}

// Without a resource file the library's own finder gives each identifier as its number, and the internal codecs'
// finder gives empty texts: the texts name the rows they came from.
TEST(CodecIdentity, EachCodecAnswersFromItsOwnRow)
{
    // Index 7 is beyond every format's extensions and still yields a text: TIFF falls back to its
    // first extension, 14103, while JPEG gives 7112, the same as for index 1.
    const struct {
        const char* format;
        std::unique_ptr<Ovin::ImageFormatCodec> codec;
        const Ovin::FormatCodecApiVersionInterface* apiVersion;
        std::vector<unsigned> version;
        int extensions;
        // name, description, copyright, then the extensions of indexes 0, 1 and 7
        std::vector<std::string> texts;
    } cases[] = {
        {"TIFF",
         std::make_unique<TiffFormatCodec>(1),
         tiffApiVersion(),
         {1, 5, 103},
         2,
         {"14100", "14101", "14102", "14103", "14104", "14103"}},
        {"PNG",
         std::make_unique<PngFormatCodec>(),
         pngApiVersion(),
         {1, 1, 103},
         1,
         {"11100", "11101", "", "11102", "11102", "11102"}},
        {"JPEG",
         std::make_unique<JfifFormatCodec>(),
         jfifApiVersion(),
         {1, 1, 103},
         2,
         {"7100", "7101", "7102", "7103", "7112", "7112"}},
        {"DEM", std::make_unique<DemFormatCodec>(), demApiVersion(), {1, 0, 103}, 1, {"", "", "", "", "", ""}},
        {"SID", std::make_unique<SidFormatCodec>(), sidApiVersion(), {2, 0, 103}, 1, {"", "", "", "", "", ""}},
        {"ECW", std::make_unique<EcwFormatCodec>(), ecwApiVersion(), {1, 0, 103}, 1, {"", "", "", "", "", ""}},
        {"JPEG 2000",
         std::make_unique<Jpeg2000FormatCodec>(),
         jpeg2000ApiVersion(),
         {1, 0, 103},
         2,
         {"", "", "", "", "", ""}},
    };
    // Collects the addresses of the version objects, so that one shared by two codecs would show
    // up as a smaller set.
    std::set<const Ovin::FormatCodecApiVersionInterface*> versionObjects;
    // Taken by reference because a case owns its codec through a unique_ptr and cannot be copied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        unsigned major = 0, minor = 0, revision = 0;
        c.codec->getLibVersionInfo(major, minor, revision);
        // Must be compared before the next call, which reuses major and minor for the API version.
        EXPECT_EQ(std::vector({major, minor, revision}), c.version);
        c.codec->getApiVersionInfo(major, minor);
        EXPECT_EQ(std::vector({major, minor}), std::vector({6u, 0u}));
        // Stops the test on null, because the next line calls through the pointer.
        ASSERT_NE(c.apiVersion, nullptr);
        EXPECT_EQ(std::vector({c.apiVersion->majorVersion(), c.apiVersion->minorVersion()}), std::vector({6u, 0u}));
        versionObjects.insert(c.apiVersion);
        EXPECT_EQ(c.codec->getNumExtensions(), c.extensions);

        // New buffers for each codec, so a text left over from the case before cannot pass for an
        // answer.
        Ovin::StringBuffer name, description, copyright, first, second, other;
        EXPECT_TRUE(c.codec->getFormatName(name));
        EXPECT_TRUE(c.codec->getDescriptionText(description));
        EXPECT_TRUE(c.codec->getCopyrightText(copyright));
        EXPECT_TRUE(c.codec->getExtensionText(0, first));
        EXPECT_TRUE(c.codec->getExtensionText(1, second));
        EXPECT_TRUE(c.codec->getExtensionText(7, other));
        std::vector<std::string> texts = {textOf(name),  textOf(description), textOf(copyright),
                                          textOf(first), textOf(second),      textOf(other)};
        // The PNG case is recognised by address, which relies on pngApiVersion() returning the
        // same object each time. Its notice comes from the linked library and may vary, so only
        // one word is looked for; the text is then cleared to match the empty string in the table.
        if (c.apiVersion == pngApiVersion()) {
            // libpng's own notice.
            EXPECT_NE(texts[2].find("Copyright"), std::string::npos) << texts[2];
            texts[2].clear();
        }
        EXPECT_EQ(texts, c.texts);
    }
    EXPECT_EQ(versionObjects.size(), std::size(cases)); // one version object a codec
}

} // namespace
