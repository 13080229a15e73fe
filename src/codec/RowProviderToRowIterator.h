#pragma once

#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/pixel/DataBuffer.h>

#include <memory>

namespace Ovin {

class ProgressCallbackInterface;
class RowProviderInterface;

/// A codec's row iterator over a row provider, for writers. It reports progress to the session's callback a
/// little under a hundred times, never for the whole (which the write descriptor reports once the writer has
/// finished); the callback's false answer makes
/// `incrementRowPointer()` answer false, which stops the writer.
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

private:
    void pull();

    std::unique_ptr<RowProviderInterface> rows_;
    DataBuffer row_;                     ///< the current row, when the caller's buffer could not take it
    const DataBuffer* filled_ = nullptr; ///< the caller's buffer that holds the current row
    bool pending_ = false;               ///< the current row is not read from the provider yet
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
