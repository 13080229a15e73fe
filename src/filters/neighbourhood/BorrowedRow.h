#pragma once

#include <ovin/pixel/DataBuffer.h>

namespace InternalFilters {

/// A row buffer over memory that a filter keeps, so that input rows land where the filter works on them.
class BorrowedRow final : public Ovin::DataBuffer {
public:
    BorrowedRow(void* data, int bytes) : DataBuffer(static_cast<unsigned char*>(data), bytes, false) {}
    using DataBuffer::operator=;
};

} // namespace InternalFilters
