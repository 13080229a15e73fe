#include <ovin/filters/point/LookupTables.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

template <std::size_t N> void fillIdentity(std::array<std::uint8_t, N>& table)
{
    std::iota(table.begin(), table.end(), std::uint8_t(0));
}

/// Copies the first `n` entries, at most the table's size.
template <class T, class Table> void copyEntries(Table& table, const T* from, int n)
{
    const auto count = std::size_t(std::clamp<long long>(n, 0, (long long)table.size()));
    if (from != nullptr)
        std::copy_n(from, count, table.begin());
}

} // namespace

LUT8::LUT8(Ovin::RowProviderInterface* input, unsigned char* table, int n)
{
    valid_ = connectInput(input);
    if (!valid_)
        return;
    init(this->input(0)->size());
    setUp(this->input(0)->dataModel(), table, n);
}

LUT8::LUT8(Ovin::RowProviderInterface* input, const Ovin::DataModel& model, unsigned char* table, int n)
{
    valid_ = connectInput(input);
    if (!valid_)
        return;
    init(this->input(0)->size(), model);
    setUp(&model, table, n);
}

void LUT8::setUp(const Ovin::DataModel* model, const unsigned char* table, int n)
{
    const Ovin::RowProviderInterface* source = input(0);
    width_ = source->size().width;
    rowsRemaining_ = source->size().height;
    const Ovin::DataModel* from = source->dataModel();
    // An output model of another depth would have the input write rows larger than the caller sized.
    valid_ = from != nullptr && from->bitsPerPixel() == DataModelAttributes::kBits8 &&
             model->bitsPerPixel() == DataModelAttributes::kBits8;
    if (!valid_)
        return;
    fillIdentity(table_);
    copyEntries(table_, table, n);
}

void LUT8::getNextRow(Ovin::DataBuffer& row)
{
    if (!valid_)
        return;
    input(0)->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    for (int x = 0; x < width_; ++x)
        bytes[x] = table_[bytes[x]];
    --rowsRemaining_;
}

int LUT8::rowsRemaining()
{
    return rowsRemaining_;
}

bool LUT8::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

void LUT8::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    const auto type = pixel.type();
    if (valid_ && (type == DataModelAttributes::kPixelGray || type == DataModelAttributes::kPixelPalette ||
                   type == DataModelAttributes::kPixel8))
        pixel.data()[0] = table_[pixel.data()[0]];
}

LUT16::LUT16(Ovin::RowProviderInterface* input, unsigned short* table, int n)
{
    valid_ = connectInput(input);
    if (!valid_)
        return;
    init(this->input(0)->size());
    setUp(this->input(0)->dataModel(), table, n);
}

LUT16::LUT16(Ovin::RowProviderInterface* input, const Ovin::DataModel& model, unsigned short* table, int n)
{
    valid_ = connectInput(input);
    if (!valid_)
        return;
    init(this->input(0)->size(), model);
    setUp(&model, table, n);
}

LUT16::~LUT16() = default;

void LUT16::setUp(const Ovin::DataModel* model, const unsigned short* table, int n)
{
    const Ovin::RowProviderInterface* source = input(0);
    width_ = source->size().width;
    rowsRemaining_ = source->size().height;
    const Ovin::DataModel* from = source->dataModel();
    valid_ = from != nullptr && from->bitsPerPixel() == DataModelAttributes::kBits16 &&
             model->bitsPerPixel() == DataModelAttributes::kBits16;
    if (!valid_)
        return;
    // Every 16-bit value has an entry, so a short table cannot be read past its end.
    table_.resize(65536);
    std::iota(table_.begin(), table_.end(), std::uint16_t(0));
    copyEntries(table_, table, n);
}

void LUT16::getNextRow(Ovin::DataBuffer& row)
{
    if (!valid_)
        return;
    input(0)->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    for (int x = 0; x < width_; ++x) {
        std::uint16_t value;
        std::memcpy(&value, bytes + 2 * x, 2);
        value = table_[value];
        std::memcpy(bytes + 2 * x, &value, 2);
    }
    --rowsRemaining_;
}

int LUT16::rowsRemaining()
{
    return rowsRemaining_;
}

bool LUT16::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

void LUT16::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (valid_ && pixel.type() == DataModelAttributes::kPixel16)
        pixel.setValue16(table_[pixel.value16()]);
}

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
    valid_ = source->dataModel()->dataModelType() == DataModelAttributes::kModelRgb;
    if (!valid_)
        return;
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
