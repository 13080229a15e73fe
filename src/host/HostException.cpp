#include "host/HostException.h"

#include <ovin/base/StringBuffer.h>

#include <string>

MurException* hostExceptionFor(Ovin::OVINException* exception)
{
    std::string text;
    const Ovin::StringBuffer& message = static_cast<const Ovin::OVINException*>(exception)->getMessage();
    if (message.data())
        text = reinterpret_cast<const char*>(message.data());
    delete exception;
    return MurException::CreateMessage(MurText, L"%1$s", text.c_str());
}

void throwHostBadAlloc()
{
    throw MurException::CreateMessage(MurBadAlloc, L"MUR_1_BADALLOC");
}
