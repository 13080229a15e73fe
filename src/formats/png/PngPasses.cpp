/*
 * Turns the passes of an interlaced PNG into ordinary picture rows. The constructor works out
 * which rows of each pass fall in the wanted range and reserves room for them, in memory or in
 * temporary tiled images. decode then runs once through all passes, each row going through the
 * shared scratch row into its pass. After that, nextRow is called once for each wanted row, top to
 * bottom, and merges one stored row from every pass that touches it.
 */
#include "formats/png/PngPasses.h"

#include <ovin/color/RgbGrayModel.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/image/TiledImage.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Png {

namespace {

constexpr int kPasses = 7;
/// Passes of at most this many bytes in all stay in memory.
constexpr std::uint64_t kMemoryBytes = 1 << 20;

/// Bytes of `pixels` pixels of `bits` bits.
std::uint64_t bytesOf(std::uint64_t pixels, int bits)
{
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    return (pixels * std::uint64_t(bits) + 7) / 8;
}

/// Places the pixels of one pass row along a row of the picture, every `step` pixels from `start`.
template <int kBytes> void spread(const unsigned char* from, unsigned char* to, int count, int start, int step)
{
    // For 3-byte pixels with start 4 and step 8, the first goes to byte 12 and the next ones
    // follow 24 bytes apart.
    to += std::size_t(start) * kBytes;
    const std::size_t stride = std::size_t(step) * kBytes;
    for (int i = 0; i < count; ++i, from += kBytes, to += stride)
        std::memcpy(to, from, kBytes);
}

// Sets bits but never clears them, so the target row must be zeroed beforehand. Pixels run from
// the high bit down: pass pixel 1 with start 4 and step 8 lands at x = 12, which is bit 0x08 of
// byte 1.
void spreadBits(const unsigned char* from, unsigned char* to, int count, int start, int step)
{
    for (int i = 0, x = start; i < count; ++i, x += step)
        if ((from[i >> 3] >> (7 - (i & 7))) & 1)
            to[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

} // namespace

// One pass's size, its range of kept rows and their storage. Either memory holds them all, or
// image does, with writer used during decoding and reader afterwards.
struct PngPasses::Pass {
    int columns = 0;
    int rows = 0;
    int bytes = 0;
    /// The pass rows kept: those from `first` on that fall in the picture's rows kept.
    int first = 0;
    int kept = 0;
    /// Kept rows stored so far, then fetched so far.
    int done = 0;
    std::vector<unsigned char> memory;
    std::unique_ptr<Ovin::TiledImage> image;
    std::unique_ptr<Ovin::ImageContext> writer;
    std::unique_ptr<Ovin::RowProviderInterface> reader;
    // Holds the row last fetched from the paged image.
    std::vector<unsigned char> row;
};

PngPasses::PngPasses(int columns, int rows, int bitsPerPixel, int first, int last)
    : bitsPerPixel_(bitsPerPixel), first_(first), last_(last), next_(first), passes_(kPasses)
{
    std::uint64_t total = 0;
    for (int p = 0; p < kPasses; ++p) {
        Pass& pass = passes_[std::size_t(p)];
        pass.columns = int(PNG_PASS_COLS(png_uint_32(columns), p));
        pass.rows = int(PNG_PASS_ROWS(png_uint_32(rows), p));
        pass.bytes = int(bytesOf(std::uint64_t(pass.columns), bitsPerPixel));
        // A pass without pixels keeps kept at 0, which the later steps take as nothing to store or
        // fetch.
        if (pass.columns == 0 || pass.rows == 0)
            continue;
        const int start = int(PNG_PASS_START_ROW(p)), step = 1 << PNG_PASS_ROW_SHIFT(p);
        // Rounds up to the first pass row inside the range. With start 4, step 8 and rows 10 to 20
        // wanted, first is 13 / 8 = 1 and end is 16 / 8 = 2, so two rows are kept: picture rows 12
        // and 20.
        pass.first = first <= start ? 0 : (first - start + step - 1) / step;
        // The case of last before start is split off because division truncates toward zero and
        // could yield row 0 instead of none.
        const int end = last < start ? -1 : std::min((last - start) / step, pass.rows - 1);
        pass.kept = std::max(end - pass.first + 1, 0);
        total += std::uint64_t(pass.kept) * std::uint64_t(pass.bytes);
    }
    // Decided once for all passes, by the total of the kept rows alone.
    paged_ = total > kMemoryBytes && Ovin::OVINSession::Session() != nullptr;
    try {
        scratch_.assign(std::size_t(bytesOf(std::uint64_t(columns), bitsPerPixel)), 0);
        for (Pass& pass : passes_) {
            if (pass.kept == 0)
                continue;
            if (!paged_) {
                pass.memory.assign(std::size_t(pass.kept) * std::size_t(pass.bytes), 0);
                continue;
            }
            // A pass row is a row of bytes of a gray image, whatever its pixels.
            const Ovin::RgbGrayModel bytes;
            pass.image = std::make_unique<Ovin::TiledImage>();
            pass.image->construct_temporary(Ovin::Size(pass.bytes, pass.kept), &bytes,
                                            Ovin::ImagePixel(bytes.pixelType()), Ovin::DataModel::kTileDefault);
            int tileRows = 0, tileColumns = 0;
            pass.image->numTiles(tileRows, tileColumns);
            pass.writer = std::make_unique<Ovin::ImageContext>(pass.image->createContext(
                Ovin::ImageContext::kReadWrite, pass.image->size(), Ovin::Offset(0, 0), tileColumns));
            pass.row.assign(std::size_t(pass.bytes), 0);
        }
    } catch (const std::bad_alloc&) {
        // A size that cannot be held is reported like a damaged file, as the class promises its
        // callers.
        throwCorrupt();
    } catch (Ovin::ImageConstructionException* failure) {
        delete failure;
        throwCorrupt();
    }
}

PngPasses::~PngPasses() = default;

void PngPasses::store(Pass& pass, int row)
{
    // With first 1 and kept 2, pass row 0 gives -1 and pass row 3 gives 2; both are dropped.
    const int at = row - pass.first;
    if (at < 0 || at >= pass.kept)
        return;
    if (paged_)
        pass.writer->putRow(at, 0, pass.bytes, scratch_.data());
    else
        std::memcpy(pass.memory.data() + std::size_t(at) * std::size_t(pass.bytes), scratch_.data(),
                    std::size_t(pass.bytes));
}

void PngPasses::decode(PngReader& reader)
{
    png_structp png = reader.png();
    // libpng delivers the passes one after the other, leaving out those without pixels, and writes a whole row's
    // bytes whatever the pass's width.
    for (Pass& pass : passes_) {
        if (pass.columns == 0 || pass.rows == 0)
            continue;
        // Unwanted rows are decoded as well, since compressed data can only be read in sequence;
        // store drops them.
        for (int r = 0; r < pass.rows; ++r) {
            // Each row gets its own error frame, as the jump target is valid only while guarded is
            // running. Storing stays outside, so no jump can cut it short.
            reader.guarded([&] { png_read_row(png, scratch_.data(), nullptr); });
            store(pass, r);
        }
        if (pass.writer) {
            // Stores what the context holds; the pass is read back from the top.
            pass.writer->flush();
            pass.writer.reset();
            pass.reader.reset(pass.image->read(pass.image->size(), Ovin::Offset(0, 0)));
        }
    }
}

const unsigned char* PngPasses::fetch(Pass& pass)
{
    // Rows come back strictly in order, so each call must match the next kept row. The returned
    // pointer belongs to the pass, and in paged mode the next fetch overwrites what it points to.
    const int at = pass.done++;
    if (!paged_)
        return pass.memory.data() + std::size_t(at) * std::size_t(pass.bytes);
    Ovin::StaticBuffer row(pass.row.data(), pass.bytes);
    pass.reader->getNextRow(row);
    return pass.row.data();
}

void PngPasses::nextRow(unsigned char* row)
{
    const int y = next_++;
    // Past the last kept row the caller's buffer is left untouched.
    if (y > last_)
        return;
    // Wider pixels are overwritten in full, because every pixel of a row belongs to exactly one
    // pass; single bits are merely set.
    if (bitsPerPixel_ == 1)
        std::memset(row, 0, scratch_.size());
    for (int p = 0; p < kPasses; ++p) {
        Pass& pass = passes_[std::size_t(p)];
        const int start = int(PNG_PASS_START_ROW(p)), step = 1 << PNG_PASS_ROW_SHIFT(p);
        // Row 4 takes pixels from passes 2, 3 and 5, which fill columns 0 and 4, then 2 and 6,
        // then the odd ones of each group of eight.
        if (pass.kept == 0 || y < start || (y - start) % step != 0)
            continue;
        const unsigned char* from = fetch(pass);
        const int column = int(PNG_PASS_START_COL(p)), stride = 1 << PNG_PASS_COL_SHIFT(p);
        switch (bitsPerPixel_) {
        case 1: spreadBits(from, row, pass.columns, column, stride); break;
        case 8: spread<1>(from, row, pass.columns, column, stride); break;
        case 24: spread<3>(from, row, pass.columns, column, stride); break;
        default: spread<4>(from, row, pass.columns, column, stride); break;
        }
    }
}

} // namespace Png
