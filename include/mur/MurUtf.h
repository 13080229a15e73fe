#pragma once

#include <mur/MurExport.h>

// UTF-8 travels in `char` and UTF-32 in `wchar_t`, which holds one code point on this platform.
static_assert(sizeof(wchar_t) == 4, "UTF-32 text is held in wchar_t");

/// How a conversion ended. In every case the source and target pointers stand just past what was converted.
enum MurConversionResult : int {
    MurConversionOk = 0,    ///< the whole source range was converted
    MurSourceExhausted = 1, ///< the range ends inside a UTF-8 sequence, which is left unconverted
    MurTargetExhausted = 2, ///< the next character does not fit into what remains of the target
    MurSourceIllegal = 3,   ///< strict mode met a malformed sequence or a value that is no code point
};

enum MurConversionFlags : int {
    /// Stop at the first malformed sequence or invalid code point.
    MurStrictConversion = 0,
    /// Put U+FFFD in place of each malformed sequence or invalid code point and go on.
    MurLenientConversion = 1,
};

/// Converts UTF-8 from [*sourceStart, sourceEnd) into [*targetStart, targetEnd), never writing past targetEnd.
/// Overlong forms, surrogates and values above U+10FFFF are malformed. A NUL is converted like any character.
MUR_API MurConversionResult ConvertUTF8toUTF32(const char** sourceStart, const char* sourceEnd, wchar_t** targetStart,
                                               wchar_t* targetEnd, MurConversionFlags flags);

/// Converts UTF-32 from [*sourceStart, sourceEnd) into [*targetStart, targetEnd). A character is written whole
/// or not at all. Surrogates and values above U+10FFFF are invalid.
MUR_API MurConversionResult ConvertUTF32toUTF8(const wchar_t** sourceStart, const wchar_t* sourceEnd,
                                               char** targetStart, char* targetEnd, MurConversionFlags flags);
