#include "Gen2Model.h"

#include "sid/gen2/Gen2ImageReader.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Sid;
using namespace Gen2Testing;

namespace {

Bytes smallFile(int bands)
{
    Gen2Spec spec;
    spec.width = 23;
    spec.height = 19;
    spec.levels = 2;
    spec.bands = bands;
    spec.blockSize = 8;
    spec.recordWidth = 5;
    spec.recordHeight = 3;
    fillBins(spec,
             [](int k, int band, int x, int y) { return k == 0 ? 50 + (x * 7 + y * 3 + band) % 40 : (x + y) % 5 - 2; });
    return buildFile(spec);
}

/// Opens the bytes and reads the whole image and a reduced one; the outcome is a status either way.
Status openAndRead(const Bytes& bytes)
{
    auto stream = streamOf(bytes);
    Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryCacheAll, kSidStreamOpenPerUse);
    if (const Status status = reader.initialize())
        return status;
    Status last = kSuccess;
    for (double mag : {1.0, 0.5}) {
        unsigned int w = 0, h = 0;
        if (reader.getDimsAtMag(mag, w, h) != kSuccess || std::uint64_t{w} * h > 1000000)
            continue; // a damaged size: the caller's buffer would be the problem
        reader.setStripHeight(5);
        SceneBuffer buffer(reader.getPixelProps(), w, h, nullptr);
        const Status status = reader.read(Scene(0, 0, w, h, mag), buffer);
        if (status != kSuccess)
            last = status;
    }
    return last;
}

} // namespace

TEST(Gen2Damage, TruncatedFilesGiveAStatus)
{
    for (int bands : {1, 3}) {
        const Bytes file = smallFile(bands);
        ASSERT_EQ(openAndRead(file), kSuccess);
        // The metadata block at the end (its offset follows the two-level table) may be damaged without
        // failing the open.
        const std::size_t metadata =
            std::size_t(file[53]) << 24 | std::size_t(file[54]) << 16 | std::size_t(file[55]) << 8 | file[56];
        ASSERT_LT(metadata, file.size());
        for (std::size_t length = 0; length < metadata + 2; length += 1 + length / 64) {
            const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
            EXPECT_NE(openAndRead(cut), kSuccess) << length;
        }
    }
}

TEST(Gen2Damage, MutatedFilesNeverReadOutOfBounds)
{
    const Bytes file = smallFile(3);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int failures = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        Bytes damaged = file;
        const int changes = 1 + int(next() % 4);
        // Half the trials hit the headers and the first band tables, where every byte counts.
        const std::size_t reach = trial % 2 ? damaged.size() : std::min<std::size_t>(damaged.size(), 400);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = next() % reach;
            switch (next() % 4) {
            case 0: damaged[at] = std::uint8_t(next()); break;
            case 1: damaged[at] ^= std::uint8_t(1u << (next() % 8)); break;
            case 2: damaged[at] = 0xFF; break;
            default: damaged[at] = at % 2 ? 0x7F : 0x80; break;
            }
        }
        failures += openAndRead(damaged) != kSuccess;
    }
    // Damage in coefficient bits may decode to other pixels; damage in tables must be reported.
    EXPECT_GT(failures, 100);
}
