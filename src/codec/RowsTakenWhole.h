#pragma once

namespace Ovin {
class DataBuffer;
}

namespace InternalCodec {

/// An iterator that can hand the provider over it each row whole, decoding it straight into the provider's buffer
/// where the iterator's own rows are used up. The provider then takes every row through it and steps no further.
class RowsTakenWhole {
public:
    /// Writes the current row at the buffer's data pointer and moves to the next row. Throws as
    /// `incrementRowPointer` does when the data cannot be decoded.
    virtual void takeRow(Ovin::DataBuffer& row) = 0;

protected:
    RowsTakenWhole() = default;
    ~RowsTakenWhole() = default;
    RowsTakenWhole(const RowsTakenWhole&) = default;
    RowsTakenWhole& operator=(const RowsTakenWhole&) = default;
};

} // namespace InternalCodec
