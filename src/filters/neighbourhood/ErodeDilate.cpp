/*
 * Erodes or dilates one-bit images, working on 64 pixels at a time, and chains such passes into
 * opening and closing. Morphology keeps three rows, above, here and below, in one store and reads
 * its input one row ahead of its output. Each row has a guard word at both ends, so shifts can
 * reach across the sides without special cases. Pixels off the sides hold the value that leaves
 * the result unchanged: ones for erosion, zeros for dilation. ErodeDilate builds the chain, with
 * each pass reading from the one before.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/filters/neighbourhood/ErodeDilate.h>
#include <ovin/rows/ImageFilterException.h>

#include "filters/neighbourhood/BorrowedRow.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace InternalFilters {

namespace {

/// The first pixel of a word in its top bit, whatever the machine's byte order.
std::uint64_t fromRowOrder(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(word);
    else
        return word;
}

constexpr std::uint64_t kAll = ~std::uint64_t(0);

/// All ones when the mask selects `bit`, else none.
constexpr std::uint64_t selected(unsigned char mask, int bit)
{
    return (mask & bit) != 0 ? kAll : 0;
}

} // namespace

Morphology::Morphology(Ovin::RowProviderInterface* input, unsigned char mask, bool erode) : mask_(mask), erode_(erode)
{
    if (input == nullptr)
        return;
    // The rows are allocated before the input is taken, so that a failure leaves it with the caller.
    const Ovin::Size size = input->size();
    width_ = std::max(size.width, 0);
    height_ = std::max(size.height, 0);
    words_ = (Ovin::DataModel::bytesPerRow(width_, Ovin::DataModelAttributes::kBits1) + 7) / 8;
    // Three rows, each with words_ words and two guards.
    store_.assign(3 * (std::size_t(words_) + 2), erode_ ? kAll : 0);
    Ovin::RowProviderInterface* connected = input;
    if (!connectInput(connected, Ovin::BitonalModel())) {
        store_.clear();
        return;
    }
    init(size);
    bytesPerRow_ = bytesPerRow();
    // The connected input may deliver longer rows than the width needs, and readRow lets it write
    // straight into the store, so the rows are enlarged to fit.
    if (connected->bytesPerRow() > 8 * words_) {
        words_ = (connected->bytesPerRow() + 7) / 8;
        store_.assign(3 * (std::size_t(words_) + 2), erode_ ? kAll : 0);
    }
    const std::size_t stride = std::size_t(words_) + 2;
    // Taken after the last assign, which may move the storage.
    previous_ = store_.data();
    current_ = previous_ + stride;
    next_ = current_ + stride;
    connected_ = true;
}

Morphology::~Morphology() = default;

int Morphology::rowsRemaining()
{
    return height_ - rowIndex_;
}

// Also false when there was no input or it could not be connected.
bool Morphology::isValid() const
{
    return connected_ && ImageFilter::isValid();
}

// Reads one input row in place behind the left guard word, then puts its words into pixel order
// and resets everything beyond the image.
void Morphology::readRow(std::uint64_t* into)
{
    std::uint64_t* words = into + 1;
    BorrowedRow landing(words, words_ * 8);
    input(0)->getNextRow(landing);
    for (int w = 0; w < words_; ++w)
        words[w] = fromRowOrder(words[w]);
    // Pixels beyond the width stand for the columns off the image.
    const int full = width_ / 64;
    if (full < words_) {
        const int used = width_ % 64;
        // For a width of 70, word 1 holds 6 real pixels, and tail covers the 58 bits after them.
        const std::uint64_t tail = used == 0 ? kAll : kAll >> used;
        words[full] = erode_ ? (words[full] | tail) : (words[full] & ~tail);
        std::fill(words + full + 1, words + words_, erode_ ? kAll : 0);
    }
    into[0] = into[words_ + 1] = erode_ ? kAll : 0;
}

void Morphology::getNextRow(Ovin::DataBuffer& row)
{
    if (!connected_ || rowIndex_ >= height_)
        return;
    const std::size_t stride = std::size_t(words_) + 2;
    // The row above the first is taken to be a copy of the first, and the row below the last a
    // copy of the last.
    if (rowIndex_ == 0) {
        readRow(current_);
        std::copy(current_, current_ + stride, previous_);
    }
    if (input(0)->rowsRemaining() > 0)
        readRow(next_);
    else
        std::copy(current_, current_ + stride, next_);

    const std::uint64_t* above = previous_;
    const std::uint64_t* here = current_;
    const std::uint64_t* below = next_;
    const unsigned char m = mask_;
    // Each mask bit becomes a full word, so one neighbour is switched on or off for 64 pixels at
    // once.
    const std::uint64_t aboveLeft = selected(m, kAboveLeft), up = selected(m, kAbove),
                        aboveRight = selected(m, kAboveRight), right = selected(m, kRight),
                        belowRight = selected(m, kBelowRight), down = selected(m, kBelow),
                        belowLeft = selected(m, kBelowLeft), left = selected(m, kLeft);
    unsigned char* out = row.dataPtr();
    const int outWords = bytesPerRow_ / 8;
    const int full = width_ / 64;
    for (int w = 1; w <= outWords; ++w) {
        // Each neighbour lined up under the pixel it belongs to.
        auto fromLeft = [w](const std::uint64_t* r) { return (r[w] >> 1) | (r[w - 1] << 63); };
        auto fromRight = [w](const std::uint64_t* r) { return (r[w] << 1) | (r[w + 1] >> 63); };
        std::uint64_t result;
        if (erode_) {
            // A pixel survives if it and its selected neighbours are set; an unselected neighbour
            // is turned into ones and has no effect.
            result = here[w] & (fromLeft(above) | ~aboveLeft) & (above[w] | ~up) & (fromRight(above) | ~aboveRight) &
                     (fromRight(here) | ~right) & (fromRight(below) | ~belowRight) & (below[w] | ~down) &
                     (fromLeft(below) | ~belowLeft) & (fromLeft(here) | ~left);
        } else {
            // A pixel is set if it or a selected neighbour is set; an unselected neighbour is
            // turned into zeros.
            result = here[w] | (fromLeft(above) & aboveLeft) | (above[w] & up) | (fromRight(above) & aboveRight) |
                     (fromRight(here) & right) | (fromRight(below) & belowRight) | (below[w] & down) |
                     (fromLeft(below) & belowLeft) | (fromLeft(here) & left);
        }
        const int index = w - 1;
        // Clears the output bits past the width. For 70 pixels, word 1 keeps its top 6 bits and
        // later words become 0.
        if (index >= full)
            result &= index == full ? ~(kAll >> (width_ % 64)) : 0;
        result = fromRowOrder(result);
        std::memcpy(out + 8 * index, &result, 8);
    }
    ++rowIndex_;
    // The buffers change roles without copying: the oldest row becomes the space for the next
    // read.
    std::uint64_t* spare = previous_;
    previous_ = current_;
    current_ = next_;
    next_ = spare;
}

// Opening runs count erosions and then count dilations, closing the reverse: kOpen with count 2
// gives erode, erode, dilate, dilate. A count below 1 or an unknown filter returns the input
// itself.
Ovin::RowProviderInterface* ErodeDilate::newFilter(Ovin::RowProviderInterface* input, Filter filter, unsigned char mask,
                                                   int count)
{
    if (count < 1 || filter < kErode || filter > kClose)
        return input;
    const int passes = (filter == kOpen || filter == kClose) ? 2 * count : count;
    auto stage = [&](Ovin::RowProviderInterface* from, int pass) -> Morphology* {
        const bool erode = filter == kErode || (filter == kOpen && pass < count) || (filter == kClose && pass >= count);
        if (erode)
            return new Erode(from, mask);
        return new Dilate(from, mask);
    };
    std::unique_ptr<Morphology> first(stage(input, 0));
    const bool connected = first->numInputs() > 0;
    // A single pass is returned even if it did not connect, and isValid then tells the caller. A
    // longer chain cannot be built on such a stage, so it throws; the exception is thrown as a
    // pointer and must be caught as one.
    if (passes == 1 || !connected) {
        if (!connected && passes > 1) {
            first.reset();
            throw new Ovin::ImageFilterException(Ovin::AsciiStringBuffer("Init has not been called"),
                                                 Ovin::ImageFilterException::kNotInitialized);
        }
        return first.release();
    }
    std::unique_ptr<Ovin::RowProviderInterface> chain(first.release());
    for (int pass = 1; pass < passes; ++pass) {
        // The chain is released after the new stage has been built, so an exception from its
        // constructor still frees the earlier stages.
        std::unique_ptr<Morphology> next(stage(chain.get(), pass));
        static_cast<void>(chain.release()); // the new stage owns it
        chain.reset(next.release());
    }
    return chain.release();
}

} // namespace InternalFilters
