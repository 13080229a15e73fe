// Row providers stand below the codec interfaces, so the provider over a codec's iterator is defined here, where
// the iterator's operations are known.

#include <ovin/rows/ReadRowProviderImp.h>

#include <ovin/codec/RowIteratorInterface.h>

#include "codec/RowsTakenWhole.h"

#include <algorithm>

namespace Ovin {

ReadRowProviderImp::ReadRowProviderImp(RowIteratorInterface* iterator, const DataModel* model)
    : iterator_(iterator), model_(model ? model->clone() : nullptr)
{
    if (!iterator_)
        return;
    try {
        size_ = Size(std::max(iterator_->numColumns(), 0), std::max(iterator_->numRows(), 0));
        if (model_)
            bytesPerRow_ = DataModel::bytesPerRow(size_.width, model_->bitsPerPixel());
        iterator_->beginReadingRows();
    } catch (...) {
        // No destructor runs for a provider that was never made: the iterator, already ours, goes here.
        delete iterator_;
        throw;
    }
    rowsRemaining_ = size_.height;
}

ReadRowProviderImp::~ReadRowProviderImp()
{
    model_.reset();
    if (iterator_) {
        iterator_->doneReadingRows();
        delete iterator_;
    }
}

void ReadRowProviderImp::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    if (auto* whole = dynamic_cast<InternalCodec::RowsTakenWhole*>(iterator_)) {
        whole->takeRow(row);
        --rowsRemaining_;
        return;
    }
    iterator_->getRow(&row);
    if (--rowsRemaining_ > 0)
        iterator_->incrementRowPointer();
}

bool ReadRowProviderImp::getNextSpan(int& start, int& count)
{
    start = 0;
    count = size_.width;
    return true;
}

} // namespace Ovin
