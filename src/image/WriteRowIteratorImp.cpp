/*
 * An iterator without rows: it ignores its provider, reports zero rows of zero bytes, and `getRow`
 * leaves the buffer as it was.
 */
#include <ovin/image/WriteRowIteratorImp.h>

namespace Ovin {

WriteRowIteratorImp::WriteRowIteratorImp(RowProviderInterface*) {}
WriteRowIteratorImp::~WriteRowIteratorImp() = default;

int WriteRowIteratorImp::rowBytes() const
{
    return 0;
}

void WriteRowIteratorImp::getRow(DataBuffer*) {}

bool WriteRowIteratorImp::incrementRowPointer()
{
    return true;
}

int WriteRowIteratorImp::numRows() const
{
    return 0;
}

void WriteRowIteratorImp::beginReadingRows() {}
void WriteRowIteratorImp::doneReadingRows() {}

} // namespace Ovin
