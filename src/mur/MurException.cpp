/*
 * Builds exceptions and message strings from a fixed table keyed by number, with printf-style
 * arguments. The number selects the format, and the caller's default text is used only for a
 * number that the table lacks. Both variadic methods share that lookup and the formatter, and
 * differ in whether they return the string or a new heap exception for the caller to throw.
 */
#include <mur/MurException.h>

#include "mur/Formatter.h"

namespace {

struct CatalogueEntry {
    int number;
    const wchar_t* text;
};

// The arguments of each text match those that `MurMessage` lists for its number.
constexpr CatalogueEntry kCatalogue[] = {
    {MurInvalidInput, L"Invalid input to the function %1$s: %2$s."},
    {MurBadAlloc, L"Out of memory, or a text that could not be converted."},
    {MurFileOpenFailure, L"The file '%1$ls' could not be opened with %2$ls."},
    {MurText, L"%1$s"},
    {MurNullPointer, L"A null pointer was given."},
    {MurFileNotFound, L"The file '%1$ls' was not found."},
    {MurPathNotFound, L"The path of the file '%1$ls' was not found."},
    {MurTooManyOpenFiles, L"Too many files are open to open '%1$ls'."},
    {MurAccessDenied, L"Access to file '%1$ls' was denied."},
    {MurFileIoError, L"Input or output on '%1$ls' failed (%2$ls): %3$ls."},
    {MurReadOnly, L"The file '%1$ls' is read-only."},
};

// A known number wins over the caller's text: MurText with the default L"x" and the argument "hi"
// formats as "hi", not "x".
const wchar_t* catalogueText(int number, const wchar_t* defaultText)
{
    for (const CatalogueEntry& entry : kCatalogue)
        if (entry.number == number)
            return entry.text;
    return defaultText;
}

} // namespace

MurException* MurException::Create(const wchar_t* text)
{
    return new MurException(MurStringP(text));
}

MurStringP MurException::NLSGetMessage(int number, const wchar_t* defaultText, ...)
{
    std::va_list arguments;
    va_start(arguments, defaultText);
    std::wstring text = Mur::formatText(catalogueText(number, defaultText), arguments);
    va_end(arguments);
    return MurStringP(std::move(text));
}

MurException* MurException::CreateMessage(int number, const wchar_t* defaultText, ...)
{
    // Arguments are not checked against the format, so they must fit the table's text: %1$s takes
    // narrow text here, %1$ls wide.
    std::va_list arguments;
    va_start(arguments, defaultText);
    std::wstring text = Mur::formatText(catalogueText(number, defaultText), arguments);
    va_end(arguments);
    return new MurException(MurStringP(std::move(text)));
}
