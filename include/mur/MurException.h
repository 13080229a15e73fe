#pragma once

#include <mur/MurDisposable.h>
#include <mur/MurString.h>

/// The numbered messages of the host's catalogue, with the arguments that each one takes.
/// `%s` arguments are `const char*` in UTF-8, `%ls` arguments `const wchar_t*`.
enum MurMessage : int {
    MurInvalidInput = 12,      ///< "MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION": function (%s), argument (%s)
    MurBadAlloc = 426,         ///< "MUR_1_BADALLOC": no arguments; also a text that could not be converted
    MurFileOpenFailure = 443,  ///< "MUR_18_FILEOPENFAILURE": path (%ls), open flags (%ls)
    MurText = 467,             ///< "%1$s": one text (%s)
    MurNullPointer = 485,      ///< "MUR_60_NULL_POINTER": no arguments
    MurFileNotFound = 516,     ///< "MUR_91_FILE_NOT_FOUND": path (%ls)
    MurPathNotFound = 517,     ///< "MUR_92_PATH_NOT_FOUND": path (%ls)
    MurTooManyOpenFiles = 518, ///< "MUR_93_TOO_MANY_OPEN_FILES": path (%ls)
    MurAccessDenied = 519,     ///< "MUR_94_ACCESS_DENIED": path (%ls)
    MurFileIoError = 520,      ///< "MUR_95_FILE_IO_ERROR": file name (%ls), what was done (%ls), reason (%ls)
    MurReadOnly = 521,         ///< "MUR_96_READ_ONLY": path (%ls)
};

/// The host API's exception. It is thrown as a pointer; the catcher calls `Release`.
class MUR_API MurException : public MurDisposable {
public:
    /// A new exception with the text, holding one reference for the thrower.
    static MurException* Create(const wchar_t* text);
    /// The catalogue's text for the number with the arguments put in (see `MurMessage` for their types), or
    /// `defaultText` formatted so for a number the catalogue does not hold. Arguments are only ever data.
    static MurStringP NLSGetMessage(int number, const wchar_t* defaultText, ...);
    /// Shorthand for `Create(NLSGetMessage(number, defaultText, ...))`.
    static MurException* CreateMessage(int number, const wchar_t* defaultText, ...);

    const wchar_t* GetMessage() const { return m_message; }

protected:
    explicit MurException(MurStringP message) : m_message(std::move(message)) {}

private:
    MurStringP m_message;
};
