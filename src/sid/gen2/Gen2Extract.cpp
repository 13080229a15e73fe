/*
 * Fills the leaves of a sub-band tree with coefficients from the stored blocks. For each leaf, the
 * blocks that meet its support are visited, the records that meet it are Huffman-decoded into
 * integer bins, and the bins are scaled to floats and copied into the leaf's planes. The restart
 * list carries decoder states from one call to the next, so a record cut by a strip's edge can be
 * continued later. Failed reads are thrown as UtilException, not returned.
 */
#include "sid/gen2/Gen2Subband.h"

#include "sid/gen2/Gen2Steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Sid {

using Gen2Steps::checkInterrupt;

namespace {

/// 2 / 1.3215904235839844: with the leaf scales, a reduced decode's step halves about once a level.
constexpr double kLevelStep = 1.5133281569763917;

// Computes binWidth / (kLevelStep^level * scale): a bin width of 8 at level 1 and scale 1 gives
// about 5.286. Each stage is rounded to float, so merging them could change the last bits of the
// coefficients.
float quantiserStep(float binWidth, int level, float scale)
{
    const float p = static_cast<float>(std::pow(kLevelStep, level));
    float t = static_cast<float>(1.0L / p);
    t = static_cast<float>(static_cast<long double>(t) / scale);
    return static_cast<float>(static_cast<long double>(binWidth) * t);
}

} // namespace

void Gen2Subband::input_data(const Gen2DBInfo& db, int level, Gen2RestartList& restarts, InterruptDelegate* interrupt)
{
    forEachLeaf([&](Gen2Subband& leaf) { leaf.extract_coef(db, level, restarts, interrupt); });
}

void Gen2Subband::extract_coef(const Gen2DBInfo& db, int level, Gen2RestartList& restarts, InterruptDelegate* interrupt)
{
    const Gen2Rect S = support_;
    if (S.isEmpty())
        return;
    const std::size_t area = std::size_t(getColumns()) * std::size_t(getRows());
    // Done before the sub-band is looked up, so that a leaf without stored data, and any area
    // without a record, still has planes, holding zeros.
    for (int p = 0; p < getNumPlanes(); ++p) {
        float* plane = getPlane(p) != nullptr ? getPlane(p) : makePlane(p);
        std::fill(plane, plane + area, 0.0f);
    }
    const std::int64_t k = leafIndex_;
    // An image of n levels has 3n + 1 sub-bands, the low-pass one and three per level; with 5
    // levels the valid indices are 0 to 15.
    Gen2SubbandInfo* info = k < 3 * std::int64_t{db.getNumLevels()} + 1 ? db.getSubbandInfo(k) : nullptr;
    if (info == nullptr)
        return;

    std::vector<int> bins;
    std::vector<float> values;
    Gen2BlockIter blocks(*info);
    if (const Status status = blocks.begin(S))
        throw UtilException(status);
    for (Gen2Block* block = blocks.getCurrent(); block != nullptr; block = blocks.getCurrent()) {
        const Gen2Rect& B = block->getRect();
        // Planes beyond the block's bands keep their zeros, and bands beyond the leaf's planes are
        // ignored.
        const int bands = std::min(getNumPlanes(), static_cast<int>(block->getNumBands()));
        for (int b = 0; b < bands; ++b) {
            Gen2Band* band = block->getBand(static_cast<unsigned int>(b));
            if (band == nullptr || band->isEmpty())
                continue;
            const Gen2HuffmanDecode code(band->getBits(), band->getHuffval());
            const float step = quantiserStep(band->getBinWidth(), level, scale_);
            const GeomDim<int> rd = band->getRecordDims();
            const Gen2Rect meets = B & S;
            if (meets.isEmpty())
                continue;
            // Records tile the block row by row from its top-left corner. For a block over x 0 to
            // 99 with records 32 wide, across = (99 + 32) / 32 = 4; a support over x 40 to 70
            // needs columns 1 and 2, and row 2, column 1 is record 2 * 4 + 1 = 9.
            const std::int64_t across = (std::int64_t{B.x1} - B.x0 + rd.width) / rd.width;
            const std::int64_t firstRow = (std::int64_t{meets.y0} - B.y0) / rd.height;
            const std::int64_t lastRow = (std::int64_t{meets.y1} - B.y0) / rd.height;
            const std::int64_t firstColumn = (std::int64_t{meets.x0} - B.x0) / rd.width;
            const std::int64_t lastColumn = (std::int64_t{meets.x1} - B.x0) / rd.width;
            for (std::int64_t row = firstRow; row <= lastRow; ++row) {
                for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
                    const std::int64_t x = B.x0 + column * rd.width;
                    const std::int64_t y = B.y0 + row * rd.height;
                    // Records at the right and bottom edges are cut to the block: the fourth
                    // column above covers x 96 to 99.
                    const Gen2Rect rect(static_cast<int>(x), static_cast<int>(y),
                                        static_cast<int>(std::min<std::int64_t>(x + rd.width - 1, B.x1)),
                                        static_cast<int>(std::min<std::int64_t>(y + rd.height - 1, B.y1)));
                    const Gen2Rect W = rect & S;
                    const auto r = static_cast<unsigned int>(row * across + column);
                    const std::uint8_t* data = nullptr;
                    if (const Status status = band->getRecord(r, data))
                        throw UtilException(status);
                    // A record without data is no error; its area stays zero.
                    if (data == nullptr)
                        continue;
                    const std::size_t count = std::size_t(W.getWidth()) * std::size_t(W.getHeight());
                    // The vector is reused between records, so the bins of the last one are
                    // cleared.
                    bins.assign(count, 0);
                    checkInterrupt(interrupt);
                    const HDRestartInfo key{b, static_cast<int>(block->getBlockNumber()), leafIndex_,
                                            static_cast<int>(r)};
                    // A state found here was left by an earlier call that decoded part of the same
                    // record. The list keeps owning it while decompress reads it, so it may be
                    // replaced or erased only afterwards.
                    const auto found = restarts.find(key);
                    const Gen2HuffmanDecode::State* state = found != restarts.end() ? found->second.get() : nullptr;
                    std::unique_ptr<Gen2HuffmanDecode::State> result(
                        code.decompress(data, band->getRecordLength(r), bins.data(), rect, W, state));
                    if (found == restarts.end()) {
                        if (result)
                            restarts.emplace(key, std::move(result));
                    } else if (!result) {
                        // No state came back, so there is nothing to continue and the old position
                        // must not be used again.
                        restarts.erase(found);
                    } else {
                        found->second = std::move(result);
                    }
                    checkInterrupt(interrupt);
                    values.resize(count);
                    // Dither applies to the first plane alone; the others pass null.
                    const bool dithered = db.isDithered() && b == 0;
                    const Gen2ScalarQuantizer quantizer(W, dithered ? info->getDither() : nullptr);
                    quantizer.decode(values.data(), bins.data(), step);
                    float* plane = getPlane(b);
                    const std::size_t w = std::size_t(W.getWidth());
                    // Values are packed at W's width and the plane has its own stride. With S
                    // starting at (10, 20) and W at (32, 32), the first line lands in row 12 from
                    // column 22.
                    for (int line = 0; line < W.getHeight(); ++line)
                        std::copy_n(&values[std::size_t(line) * w], w,
                                    plane + std::size_t(W.y0 - S.y0 + line) * std::size_t(getStride()) +
                                        std::size_t(W.x0 - S.x0));
                }
            }
        }
        // A block that cannot be read after this one is damage: reported, not decoded as zeros.
        if (const Status status = blocks.next())
            throw UtilException(status);
    }
}

} // namespace Sid
