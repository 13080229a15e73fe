#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace Ovin {

class RowIteratorInterface;

/// The rows of a codec's row iterator, as file read descriptors hand them out. Pulling past the last row does
/// nothing. Reads one thread at a time, like the iterator.
class OVIN_API ReadRowProviderImp : public RowProviderInterface {
public:
    /// Takes the iterator, starts its reading and keeps a copy of `model`, the layout of its rows. Without an
    /// iterator the provider is invalid and has no rows.
    ReadRowProviderImp(RowIteratorInterface* iterator, const DataModel* model);
    ReadRowProviderImp(const ReadRowProviderImp&) = delete;
    ReadRowProviderImp& operator=(const ReadRowProviderImp&) = delete;
    /// Ends the iterator's reading and deletes it.
    ~ReadRowProviderImp() override;

    /// The iterator's current row; the iterator moves on unless this was the last.
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return model_.get(); }
    bool hasSpanInfo() const override { return false; }
    /// One run over the whole row, for ever.
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return bytesPerRow_; }
    /// There is an iterator and a model.
    bool isValid() const override { return iterator_ && model_; }

private:
    RowIteratorInterface* iterator_;
    std::unique_ptr<DataModel> model_;
    Size size_;
    int bytesPerRow_ = 0;
    int rowsRemaining_ = 0;
};

} // namespace Ovin
