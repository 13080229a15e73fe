#pragma once

#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/pixel/DataBuffer.h>

#include <cstdint>
#include <memory>

#include <ovin/pixel/DataModel.h>

namespace Ovin {

class ProgressCallbackInterface;
class RowProviderInterface;

/// A codec's row iterator over a row provider, for writers. It reports progress to the session's callback a
/// little under a hundred times, never for the whole (which the write descriptor reports once the writer has
/// finished); the callback's false answer makes
/// `incrementRowPointer()` answer false, which stops the writer. Rows of a blue-first model are handed on red
/// first, the order every writer stores.
class RowProviderToRowIterator final : public RowIteratorInterface {
public:
    /// Takes `rows` over.
    explicit RowProviderToRowIterator(RowProviderInterface* rows);
    ~RowProviderToRowIterator() override;

    int rowBytes() const override { return rowBytes_; }
    /// The current row, as far as `row` has room. The first call for a row has the provider write it into `row`
    /// when `row` holds all that the provider writes; later calls for that row copy it from there.
    void getRow(DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return numRows_; }
    int numColumns() const override { return numColumns_; }
    void beginReadingRows() override;
    /// Deletes the provider.
    void doneReadingRows() override;

    /// Whether rows of `model` can be handed on red first: true for every model but a blue-first one of packed
    /// fields, whose channels do not fall on byte boundaries.
    static bool deliversRedFirst(const DataModel& model);
    /// Whether the session's progress callback stopped the write.
    bool cancelled() const { return !keepGoing_; }

private:
    void pull();
    /// Puts red first in a row of a blue-first model.
    void swapRedAndBlue(DataBuffer& row) const;
    /// Clears the bits of the row's last byte that follow its last pixel.
    void clearPadding(DataBuffer& row) const;

    std::unique_ptr<RowProviderInterface> rows_;
    DataBuffer row_;                     ///< the current row, when the caller's buffer could not take it
    const DataBuffer* filled_ = nullptr; ///< the caller's buffer that holds the current row
    bool pending_ = false;               ///< the current row is not read from the provider yet
    int channelBytes_ = 0;               ///< the size of a channel of a blue-first model, 0 for any other
    std::uint8_t lastByteMask_ = 0xFF;   ///< the bits of a row's last byte that hold pixels
    int rowBytes_ = 0;
    int numRows_ = 0;
    int numColumns_ = 0;
    int current_ = 0;
    ProgressCallbackInterface* progress_ = nullptr;
    int progressStep_ = 1;
    int rowsSinceReport_ = 0;
    bool keepGoing_ = true;
};

} // namespace Ovin
