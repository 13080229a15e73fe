/*
 * Counts how often byte values occur in rows, and evens out brightness from such counts.
 * CountDataUsage reads a source to its end and uses it up, while CountDataFilter counts rows on
 * their way to the caller; both look only at pixels inside the row's spans. The histograms are
 * caller-owned arrays of 256 counters: CountDataUsage clears them before counting, CountDataFilter
 * adds to what they hold. Equalize takes a finished histogram, turns its running sum into a table
 * once, and maps rows, single pixels or palette entries through such a table.
 */
#include <ovin/color/RgbModel.h>
#include <ovin/filters/point/Histograms.h>
#include <ovin/filters/point/PromoteDataModel.h>

#include "base/Rounding.h"
#include "filters/point/Spans.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace InternalFilters {

using Ovin::DataModelAttributes;

namespace {

// A counter that is full stays at UINT_MAX, because wrapping to 0 would make the most frequent
// value look absent.
void bump(unsigned int& cell)
{
    if (cell != UINT_MAX)
        ++cell;
}

void addSaturated(int& count, std::int64_t added)
{
    // The sum is formed in 64 bits, since adding to an int close to INT_MAX would overflow before
    // it could be limited.
    count = int(std::min<std::int64_t>(std::int64_t(count) + added, INT_MAX));
}

std::uint8_t grayOf(const unsigned char* pixel)
{
    return Ovin::saturate<std::uint8_t>(0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2] + 0.5);
}

/// Reads `source` to its end (at most the rows it announced), calling `countRow` on each row that the callback
/// lets through, and deletes it.
template <class CountRow>
void readAll(Ovin::RowProviderInterface* source, Ovin::ProgressCallbackInterface* progress, CountRow&& countRow)
{
    // Ownership is taken before anything else, so the source is also deleted when progress stops
    // the loop or an exception leaves it.
    std::unique_ptr<Ovin::RowProviderInterface> owned(source);
    const int total = source->rowsRemaining();
    // Reports come about once per percent: 250 rows give a step of 2 and so a report after every
    // second row, while up to 100 rows are reported one by one.
    const int step = total > 100 ? total / 100 : 1;
    Ovin::DataBuffer row(source->bytesPerRow());
    int read = 0, reported = 0;
    // Both tests are needed: a source that runs dry early ends the loop, and one that offers more
    // than it first announced is cut at total.
    while (read < total && source->rowsRemaining() > 0) {
        source->getNextRow(row);
        ++read;
        if (progress != nullptr && read - reported >= step) {
            reported = read;
            // Rows counted before a refusal stay in the histograms, so a cancelled run leaves a
            // partial count.
            if (!progress->reportProgress(read, total))
                return;
        }
        countRow(row.dataPtr());
    }
}

void buildTable(int n, const unsigned int* histogram, std::array<std::uint8_t, 256>& table)
{
    // A null histogram or an n of 0 or less gives no counts, and the final fill then sets the
    // whole table to 0.
    const int counts = histogram != nullptr ? std::clamp(n, 0, 256) : 0;
    // 64 bits are needed because 256 counters of up to UINT_MAX each can add up far beyond 32
    // bits.
    std::uint64_t sum = 0;
    for (int i = 0; i < counts; ++i)
        sum += histogram[i];
    const double total = double(sum);
    double c = 0.0;
    std::uint8_t last = 0;
    // Each entry is the share of pixels at or below its value, scaled to 255. Counts {1, 1, 2}
    // with n = 3 give shares 0.25, 0.5 and 1, so 63.75, 127.5 and 255 are rounded to 64, 128 and
    // 255, and entries 3 to 255 repeat 255.
    for (int i = 0; i < counts; ++i) {
        c += double(histogram[i]) / total;
        last = Ovin::roundToEven<std::uint8_t>(255.0 * c); // 0/0 of an empty histogram gives 0
        table[std::size_t(i)] = last;
    }
    // Values past a short histogram are at least as bright as its last one.
    std::fill(table.begin() + counts, table.end(), last);
}

} // namespace

void CountDataUsage::data8Usage(Ovin::RowProviderInterface* source, unsigned int* histogram, int& count,
                                Ovin::ProgressCallbackInterface* progress)
{
    // Clearing comes before the checks, so a refused source still leaves zeros here. Ownership
    // passes only with the call to readAll; a refused source remains the caller's to delete.
    std::fill_n(histogram, 256, 0u);
    if (source == nullptr || !source->isValid() || source->dataModel() == nullptr ||
        source->dataModel()->bitsPerPixel() != DataModelAttributes::kBits8)
        return;
    const int width = source->size().width;
    std::int64_t counted = 0;
    // The source is deleted by the time readAll returns, so nothing after this call may touch it.
    // The spans are walked inside the callback because they belong to the row just read.
    readAll(source, progress, [&](const unsigned char* row) {
        forEachSpan(*source, width, [&](int start, int end) {
            for (int x = start; x < end; ++x)
                bump(histogram[row[x]]);
            counted += end - start;
        });
    });
    count = int(std::min<std::int64_t>(counted, INT_MAX));
}

void CountDataUsage::rgbaChannelUsage(Ovin::RowProviderInterface* source, unsigned int* red, unsigned int* green,
                                      unsigned int* blue, unsigned int* gray, bool skip, Ovin::RgbColor skipColor,
                                      int& count, Ovin::ProgressCallbackInterface* progress)
{
    count = 0;
    if (source == nullptr || !source->isValid() || source->dataModel() == nullptr)
        return;
    const auto type = source->dataModel()->dataModelType();
    if (type == DataModelAttributes::kModelPalette) {
        const Ovin::RgbModel rgb;
        // The wrapper takes over the palette source, and from here on `source` names the wrapper,
        // which readAll deletes in the end. PromoteDataModel passes the input through when it
        // cannot convert, hence the second look at the model: reading one-byte pixels as four
        // would overrun the row.
        source = new OvinFilters::PromoteDataModel(source, &rgb);
        if (source->dataModel()->dataModelType() != DataModelAttributes::kModelRgb) {
            delete source; // the palette has no way to RGB; it was taken all the same
            return;
        }
    } else if (type != DataModelAttributes::kModelRgb) {
        return;
    }
    unsigned int* histograms[4] = {red, green, blue, gray};
    // Unlike in data8Usage, this happens after the checks, so a refused source leaves the
    // histograms as they were.
    for (unsigned int* histogram : histograms)
        if (histogram != nullptr)
            std::fill_n(histogram, 256, 0u);
    unsigned int ignored[256];
    // Histograms the caller left out all point to one scratch array, which spares the pixel loop a
    // null test per channel.
    for (unsigned int*& histogram : histograms)
        if (histogram == nullptr)
            histogram = ignored;
    const int width = source->size().width;
    readAll(source, progress, [&](const unsigned char* row) {
        std::int64_t counted = 0;
        forEachSpan(*source, width, [&](int start, int end) {
            for (int x = start; x < end; ++x) {
                const unsigned char* pixel = row + 4 * x;
                // Alpha takes part in the match: with a skip colour of (0, 0, 0, 0), a pixel (0,
                // 0, 0, 255) is still counted. A match is left out of the histograms and of count
                // alike.
                if (skip && pixel[0] == skipColor.red && pixel[1] == skipColor.green && pixel[2] == skipColor.blue &&
                    pixel[3] == skipColor.alpha)
                    continue;
                bump(histograms[0][pixel[0]]);
                bump(histograms[1][pixel[1]]);
                bump(histograms[2][pixel[2]]);
                bump(histograms[3][grayOf(pixel)]);
                ++counted;
            }
        });
        addSaturated(count, counted);
    });
}

CountDataFilter::CountDataFilter(Ovin::RowProviderInterface* input, unsigned int* histogram)
    : CountDataFilter(input, kSingle, nullptr, nullptr, nullptr, histogram)
{}

CountDataFilter::CountDataFilter(Ovin::RowProviderInterface* input, unsigned int* red, unsigned int* green,
                                 unsigned int* blue)
    : CountDataFilter(input, kRgb, red, green, blue, nullptr)
{}

CountDataFilter::CountDataFilter(Ovin::RowProviderInterface* input, unsigned int* red, unsigned int* green,
                                 unsigned int* blue, unsigned int* gray)
    : CountDataFilter(input, kRgbGray, red, green, blue, gray)
{}

// Slot 3 serves two modes, as the single histogram of kSingle and as the gray one of kRgbGray.
// When a histogram is missing or the depth is wrong, the constructor returns before connecting,
// and valid_ is not set.
CountDataFilter::CountDataFilter(Ovin::RowProviderInterface* input, Mode mode, unsigned int* red, unsigned int* green,
                                 unsigned int* blue, unsigned int* fourth)
    : mode_(mode), histograms_{red, green, blue, fourth}
{
    const Ovin::DataModel* model = input != nullptr ? input->dataModel() : nullptr;
    const auto wanted = mode == kSingle ? DataModelAttributes::kBits8 : DataModelAttributes::kBits32;
    // Every histogram the mode writes must be there.
    const int first = mode == kSingle ? 3 : 0, end = mode == kRgb ? 3 : 4;
    // kSingle checks slot 3 alone, kRgb slots 0 to 2, and kRgbGray all four, which matches the
    // slots getNextRow writes without testing them.
    for (int i = first; i < end; ++i)
        if (histograms_[i] == nullptr)
            return;
    if (model == nullptr || model->bitsPerPixel() != wanted || !connectInput(input))
        return;
    init(this->input(0)->size());
    rowsRemaining_ = this->input(0)->size().height;
    valid_ = true;
}

void CountDataFilter::getNextRow(Ovin::DataBuffer& row)
{
    Ovin::RowProviderInterface* source = input(0);
    // The row is read straight into the caller's buffer; counting only looks at it, so the pixels
    // go on unchanged.
    source->getNextRow(row);
    const unsigned char* bytes = row.dataPtr();
    forEachSpan(*source, size().width, [&](int start, int end) {
        for (int x = start; x < end; ++x) {
            if (mode_ == kSingle) {
                bump(histograms_[3][bytes[x]]);
                continue;
            }
            const unsigned char* pixel = bytes + 4 * x;
            bump(histograms_[0][pixel[0]]);
            bump(histograms_[1][pixel[1]]);
            bump(histograms_[2][pixel[2]]);
            if (mode_ == kRgbGray)
                bump(histograms_[3][grayOf(pixel)]);
        }
    });
    // Counting has walked the spans of this row. Restarting them lets the caller walk them again
    // for the row it receives.
    source->restartSpans();
    --rowsRemaining_;
}

int CountDataFilter::rowsRemaining()
{
    return rowsRemaining_;
}

bool CountDataFilter::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

Equalize::Equalize(Ovin::RowProviderInterface* input, Channel channel, int n, unsigned int* histogram)
    : channel_(channel)
{
    const Ovin::DataModel* model = input != nullptr ? input->dataModel() : nullptr;
    if (model == nullptr)
        return;
    const auto type = model->dataModelType();
    // The model is tested before connecting, so an input of an unsupported kind is never
    // connected. Only gray and RGB pass, the two layouts getNextRow knows how to step through.
    if ((type != DataModelAttributes::kModelGray && type != DataModelAttributes::kModelRgb) || !connectInput(input))
        return;
    const Ovin::Size size = this->input(0)->size();
    init(size);
    type_ = type;
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    buildTable(n, histogram, table_);
}

void Equalize::getNextRow(Ovin::DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    input(0)->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    if (type_ == DataModelAttributes::kModelGray) {
        for (int x = 0; x < width_; ++x)
            bytes[x] = table_[bytes[x]];
    } else if (channel_ == kAll) {
        // One table serves all three colours; the fourth byte, alpha, is left alone.
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[4 * x + c] = table_[bytes[4 * x + c]];
    } else if (channel_ >= kRed && channel_ <= kBlue) {
        // The channel doubles as the byte offset within the pixel, so kRed, kGreen and kBlue have
        // to keep the values 0, 1 and 2. A channel outside the range leaves the row unchanged.
        for (int x = 0; x < width_; ++x)
            bytes[4 * x + channel_] = table_[bytes[4 * x + channel_]];
    }
    --rowsRemaining_;
}

int Equalize::rowsRemaining()
{
    return rowsRemaining_;
}

void Equalize::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    unsigned char* value = pixel.data();
    // The choice rests on the model remembered from the constructor, not on the pixel's own type,
    // and follows the same channel rules as the rows.
    if (type_ == DataModelAttributes::kModelGray) {
        value[0] = table_[value[0]];
    } else if (type_ == DataModelAttributes::kModelRgb) {
        for (int c = 0; c < 3; ++c)
            if (channel_ == kAll || channel_ == c)
                value[c] = table_[value[c]];
    }
}

void Equalize::equalizePalette(Channel channel, int n, unsigned int* histogram, int numColors, Ovin::RgbColor* palette)
{
    if (channel < kRed || channel > kAll || palette == nullptr)
        return;
    std::array<std::uint8_t, 256> table{};
    buildTable(n, histogram, table);
    for (int i = 0; i < numColors; ++i) {
        // The array of addresses lets a channel number select a member, so one loop covers a
        // single channel and kAll. The caller's palette is changed in place and its alpha is not
        // touched.
        std::uint8_t* channels[3] = {&palette[i].red, &palette[i].green, &palette[i].blue};
        for (int c = 0; c < 3; ++c)
            if (channel == kAll || channel == c)
                *channels[c] = table[*channels[c]];
    }
}

} // namespace InternalFilters
