#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/RowIteratorInterface.h>

namespace Ovin {

class RowProviderInterface;

/// A base for presenting a row provider to a codec's writer as a row iterator. It keeps nothing: a derived class
/// that needs the rows keeps them itself and supplies `numColumns()`; the other operations answer neutrally
/// (no rows, no bytes, carry on) until overridden.
class OVIN_API WriteRowIteratorImp : public RowIteratorInterface {
public:
    explicit WriteRowIteratorImp(RowProviderInterface* rows);
    ~WriteRowIteratorImp() override;

    int rowBytes() const override;
    void getRow(DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override;
    void beginReadingRows() override;
    void doneReadingRows() override;
};

} // namespace Ovin
