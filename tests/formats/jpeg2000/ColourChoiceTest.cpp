/*
 * Exercises how a picture's components become output bands: the choice of colour space, band count
 * and opacity, the order of the components, the wording of refusals, and the sample arithmetic for
 * CMYK and premultiplied colours. The choice is made first from a header and the component shapes,
 * and the conversions are then run on small arrays whose results can be worked out by hand.
 */
#include "formats/jpeg2000/ColourChoice.h"
#include "formats/jpeg2000/Jp2Header.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Jpeg2000;

// The colours and the opacity are chosen from the header's boxes, or without them from the components' shapes.
TEST(ColourChoice, ChoosesTheSpaceTheChannelsAndTheOpacity)
{
    using Shape = ColourChoice::ComponentShape;
    using Space = ColourChoice::Space;
    const Shape full{1, 1, 8}, half{2, 2, 8};
    struct Case {
        const char* name;
        std::vector<Shape> components;
        Jp2Header jp2;
        Space space;
        int bands, alpha;
    };
    Jp2Header rgbBgrAlpha;
    rgbBgrAlpha.found = true;
    rgbBgrAlpha.colour = ColourSpecification{1, 16, {}, {}};
    // The entries give component, kind and colour in turn. Component 0 carries colour 3 and
    // component 2 colour 1, so red must be fetched from component 2; component 3 is of kind 1,
    // opacity.
    rgbBgrAlpha.channels = {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 1, 0}};
    Jp2Header unknown;
    unknown.found = true;
    unknown.colour = ColourSpecification{1, 0, {}, {}};
    Jp2Header cmyk;
    cmyk.found = true;
    cmyk.colour = ColourSpecification{1, 12, {}, {}};
    // Opacity is expected as a component's index, with -1 for none. Gray with opacity widens to 4
    // bands though it has 2 components, and CMYK shrinks from 4 components to 3 bands.
    const Case cases[] = {
        {"gray", {full}, {}, Space::Gray, 1, -1},
        {"gray and opacity", {full, full}, {}, Space::Gray, 4, 1},
        {"rgb", {full, full, full}, {}, Space::Rgb, 3, -1},
        {"ycc by its sampling", {full, half, half}, {}, Space::Ycc, 3, -1},
        {"rgba, blue first", {full, full, full, full}, rgbBgrAlpha, Space::Rgb, 4, 3},
        {"a space of 0 is none", {full, full, full}, unknown, Space::Rgb, 3, -1},
        {"cmyk", {full, full, full, full}, cmyk, Space::Cmyk, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourChoice choice;
        std::string cause;
        ASSERT_TRUE(choice.choose(c.jp2, c.components, {}, false, cause)) << cause;
        EXPECT_EQ(choice.space(), c.space);
        EXPECT_EQ(choice.bands(), c.bands);
        EXPECT_EQ(choice.alpha(), c.alpha);
    }
    ColourChoice reordered;
    std::string cause;
    // Band 0 is red and comes from component 2, band 2 is blue and comes from component 0, and the
    // opacity stays at 3.
    ASSERT_TRUE(reordered.choose(rgbBgrAlpha, cases[4].components, {}, false, cause));
    EXPECT_EQ(reordered.componentOfBand(0), 2);
    EXPECT_EQ(reordered.componentOfBand(2), 0);
    EXPECT_EQ(reordered.componentOfBand(3), 3);

    // Refusals say why.
    Jp2Header other;
    other.found = true;
    other.colour = ColourSpecification{1, 99, {}, {}};
    ColourChoice refused;
    EXPECT_FALSE(refused.choose(other, std::vector<Shape>{full, full, full}, {}, false, cause));
    EXPECT_EQ(cause, "in the colour space that its colour box numbers 99, which is not read");
    EXPECT_FALSE(refused.choose(cmyk, std::vector<Shape>{full, full}, {}, false, cause));
    EXPECT_EQ(cause, "with fewer components than its colour space has colours");

    // CMYK takes each ink's share of the light that black leaves; premultiplied colours are divided again.
    ColourChoice inks;
    ASSERT_TRUE(inks.choose(cmyk, cases[6].components, {}, false, cause));
    // Three pixels: no ink, full cyan, and a mix. In the mix, red is (255 - 51) × (255 - 51) / 255
    // = 163.2, stored as 163, and blue is 102 × 204 / 255 = 81.6, stored as 82, so the result must
    // be rounded and not cut off.
    std::uint8_t c[] = {0, 255, 51}, m[] = {0, 0, 102}, y[] = {0, 0, 153}, k[] = {0, 0, 51};
    std::uint8_t r[3], g[3], b[3];
    std::uint8_t* in[] = {c, m, y, k};
    std::uint8_t* out[] = {r, g, b};
    inks.convert(in, out, 3);
    EXPECT_EQ(r[0], 255);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(g[1], 255);
    EXPECT_EQ(r[2], std::lround((255 - 51) * (255 - 51) / 255.0));
    EXPECT_EQ(b[2], std::lround((255 - 153) * (255 - 51) / 255.0));
    // The division is done in place. At opacity 128, 50 becomes 50 × 255 / 128 = 99.6, so 100, and
    // 100 becomes 199. The second pixel has opacity 0, where there is nothing to divide by: its
    // stray green of 9 must come out as 0.
    std::uint8_t red[] = {50, 0}, green[] = {100, 9}, blue[] = {128, 0}, opacity[] = {128, 0};
    std::uint8_t* rgba[] = {red, green, blue, opacity};
    inks.unpremultiply(rgba, 2);
    EXPECT_EQ(red[0], 100);
    EXPECT_EQ(green[0], 199);
    EXPECT_EQ(blue[0], 255);
    EXPECT_EQ(green[1], 0);
}
