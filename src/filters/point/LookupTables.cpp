/*
 * Replaces sample values through tables: SampleLookup uses one table for 8-bit or 16-bit samples,
 * LUT32 a separate one for each of the four bytes of an RGBA pixel. The constructors check the
 * input's depth or model, lay down an identity table and copy the caller's entries over its start,
 * so values beyond a short table map to themselves. Rows are then changed in place in the caller's
 * buffer, and convertColor puts a single pixel through the same tables. When the checks fail,
 * valid_ is false and rows and pixels skip the lookup.
 */
#include <ovin/filters/point/LookupTables.h>

#include "base/ByteOrder.h"

#include <algorithm>
#include <numeric>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

void fillIdentity(std::array<std::uint8_t, 256>& table)
{
    std::iota(table.begin(), table.end(), std::uint8_t(0));
}

/// Copies the first `n` entries, at most the table's size.
template <class T, class Table> void copyEntries(Table& table, const T* from, int n)
{
    // Limiting comes before the cast, because a negative n turned into size_t would be a huge
    // count. For a byte table, -1 becomes 0 and 300 becomes 256.
    const auto count = std::size_t(std::clamp<long long>(n, 0, (long long)table.size()));
    if (from != nullptr)
        std::copy_n(from, count, table.begin());
}

} // namespace

template <class Sample>
SampleLookup<Sample>::SampleLookup(Ovin::RowProviderInterface* input, const Ovin::DataModel* model, const Sample* table,
                                   int n)
{
    if (!connectInput(input))
        return;
    const Ovin::RowProviderInterface* source = this->input(0);
    const Ovin::Size size = source->size();
    // init has to come before the depth test below, where dataModel() is asked for the output
    // model.
    if (model != nullptr)
        init(size, *model);
    else
        init(size);
    width_ = size.width;
    rowsRemaining_ = size.height;
    constexpr auto depth = sizeof(Sample) == 1 ? DataModelAttributes::kBits8 : DataModelAttributes::kBits16;
    const Ovin::DataModel* from = source->dataModel();
    // An output model of another depth would have the input write rows larger than the caller sized.
    valid_ = from != nullptr && from->bitsPerPixel() == depth && dataModel()->bitsPerPixel() == depth;
    if (!valid_)
        return;
    // Every sample value has an entry, so a short table cannot be read past its end.
    table_.resize(std::size_t(1) << (8 * sizeof(Sample)));
    // With n = 16 on bytes, entries 0 to 15 come from the caller and 16 to 255 keep their own
    // value.
    std::iota(table_.begin(), table_.end(), Sample(0));
    copyEntries(table_, table, n);
}

template <class Sample> void SampleLookup<Sample>::getNextRow(Ovin::DataBuffer& row)
{
    // An invalid lookup has no filled table, so it returns without touching the row or the count.
    if (!valid_)
        return;
    input(0)->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    const Sample* table = table_.data();
    for (int x = 0; x < width_; ++x) {
        unsigned char* at = bytes + sizeof(Sample) * std::size_t(x);
        // A row is plain bytes, so a 16-bit sample is loaded and stored through helpers instead of
        // a cast pointer, which would assume alignment.
        Ovin::storeUnaligned(at, table[Ovin::loadUnaligned<Sample>(at)]);
    }
    --rowsRemaining_;
}

template <class Sample> int SampleLookup<Sample>::rowsRemaining()
{
    return rowsRemaining_;
}

template <class Sample> bool SampleLookup<Sample>::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

template <class Sample> void SampleLookup<Sample>::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (!valid_)
        return;
    const auto type = pixel.type();
    // Just one branch is compiled for each sample size, so a byte table is never indexed with a
    // 16-bit value. Pixels of other types pass unchanged.
    if constexpr (sizeof(Sample) == 1) {
        if (type == DataModelAttributes::kPixelGray || type == DataModelAttributes::kPixelPalette ||
            type == DataModelAttributes::kPixel8)
            pixel.setValue8(table_[pixel.value8()]);
    } else if (type == DataModelAttributes::kPixel16) {
        pixel.setValue16(table_[pixel.value16()]);
    }
}

// The member definitions live in this source file, so a further sample type needs its own line
// here or its users will not link.
template class SampleLookup<std::uint8_t>;
template class SampleLookup<std::uint16_t>;

LUT32::LUT32(Ovin::RowProviderInterface* input, unsigned char* red, unsigned char* green, unsigned char* blue, int n)
    : LUT32(input, red, green, blue, nullptr, n)
{}

LUT32::LUT32(Ovin::RowProviderInterface* input, unsigned char* red, unsigned char* green, unsigned char* blue,
             unsigned char* alpha, int n)
{
    valid_ = connectInput(input);
    if (!valid_)
        return;
    const Ovin::RowProviderInterface* source = this->input(0);
    init(source->size());
    width_ = source->size().width;
    rowsRemaining_ = source->size().height;
    // An input of another model has already been through init, but valid_ drops back to false here
    // and the tables are not filled.
    valid_ = source->dataModel()->dataModelType() == DataModelAttributes::kModelRgb;
    if (!valid_)
        return;
    // A null pointer leaves that channel's table as the identity; this is how the constructor
    // without alpha passes alpha through.
    const unsigned char* from[4] = {red, green, blue, alpha};
    for (std::size_t c = 0; c < 4; ++c) {
        fillIdentity(tables_[c]);
        copyEntries(tables_[c], from[c], n);
    }
}

void LUT32::getNextRow(Ovin::DataBuffer& row)
{
    if (!valid_)
        return;
    input(0)->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    for (int x = 0; x < width_; ++x)
        for (std::size_t c = 0; c < 4; ++c)
            bytes[4 * x + int(c)] = tables_[c][bytes[4 * x + int(c)]];
    --rowsRemaining_;
}

int LUT32::rowsRemaining()
{
    return rowsRemaining_;
}

bool LUT32::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

void LUT32::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (valid_ && pixel.type() == DataModelAttributes::kPixelRgba)
        for (std::size_t c = 0; c < 4; ++c)
            pixel.data()[c] = tables_[c][pixel.data()[c]];
}

} // namespace OvinFilters
