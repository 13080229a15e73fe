#pragma once

/// Bilevel coding after ITU-T T.4 (Group 3) and T.6 (Group 4). Rows are packed 1-bit pixels, pixel 0 in the
/// most significant bit of the first byte, a set bit black.
namespace CCITT {

enum EncodeMethod : int {
    Rle = 0,        ///< one-dimensional code words per row, no EOL codes (TIFF compression 2)
    Group3OneD = 1, ///< T.4 one-dimensional: every row preceded by an EOL
    Group3TwoD = 2, ///< T.4 two-dimensional: every row preceded by an EOL and a tag bit
    Group4 = 3,     ///< T.6: every row two-dimensional, the data closed by EOFB
};

/// Where the first coded bit of each byte lies.
enum FillOrder : int {
    LsbToMsb = 0, ///< in the least significant bit
    MsbToLsb = 1, ///< in the most significant bit (the TIFF default)
};

/// Options of the encoder. The decoder takes the same bits as its mode.
enum EncodeFlags : int {
    NoFlags = 0,
    EolFillBits = 0x1, ///< zero bits before each EOL, so that it ends on a byte boundary
    ByteAlign = 0x10,  ///< each one-dimensional row ends on a byte boundary (the encoder pads to an even offset)
    WordAlign = 0x100, ///< each one-dimensional row ends on an even offset
    NoEol = 0x1000,    ///< no EOL (and no tag bit) before rows
};

constexpr EncodeFlags operator|(EncodeFlags a, EncodeFlags b)
{
    return EncodeFlags(int(a) | int(b));
}

} // namespace CCITT
