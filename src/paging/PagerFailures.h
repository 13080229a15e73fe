/*
 * Builds one of two pager exceptions from a text and throws it by pointer from the heap, so a
 * handler must catch the pointer type and delete the object.
 */
#pragma once

#include <ovin/base/FileIOException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>

namespace Ovin::PagerFailures {

[[noreturn]] inline void throwTransferFailure(const char* text)
{
    throw new FileIOException(AsciiStringBuffer(text), FileIOException::kSwapTransfer);
}

[[noreturn]] inline void throwInvalid(const char* text)
{
    throw new TemporaryFilePagingSystemException(AsciiStringBuffer(text),
                                                 TemporaryFilePagingSystemException::kInvalidBlock);
}

} // namespace Ovin::PagerFailures
