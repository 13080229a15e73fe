/*
 * Turns a library exception, or a failed allocation, into an exception of the host, joining
 * message and cause into one text.
 */
#include "host/HostException.h"

#include "base/Cause.h"

#include <ovin/base/StringBuffer.h>

#include <string>

MurException* hostExceptionFor(Ovin::OVINException* exception)
{
    const auto* thrown = static_cast<const Ovin::OVINException*>(exception);
    std::string text = Ovin::causeText(thrown->getMessage());
    // The cause follows the message that callers compare.
    if (const std::string cause = Ovin::causeText(thrown->getCause()); !cause.empty())
        text += ": " + cause;
    // This function owns the exception; both texts are copied by now, and the caller must not use
    // it again.
    delete exception;
    return MurException::CreateMessage(MurText, L"%1$s", text.c_str());
}

void throwHostBadAlloc()
{
    throw MurException::CreateMessage(MurBadAlloc, L"MUR_1_BADALLOC");
}
