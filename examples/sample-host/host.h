#pragma once

// What every verb of the sample host shares: the failures it reports, wrong usage, the library's text, and the
// guard that turns the library's exceptions into failures that name a file.

#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace SampleHost {

using namespace Ovin;

/// A failure to report: the file it concerns and why.
struct Failure {
    std::string file;
    std::string reason;
};

/// Wrong usage of the command line.
struct Usage {
    std::string reason;
};

/// A request for the usage of `command`, or of every command when it is empty.
struct Help {
    std::string command;
};

std::string text(const StringBuffer& buffer);
std::string text(const wchar_t* wide);
std::wstring wide(const std::string& narrow);
FileSpecifier pathOf(const std::string& path);

/// `cause` without the `file` that it starts by naming, which a failure names once.
std::string withoutFile(const std::string& cause, const std::string& file);

/// Runs `body`, turning the library's exceptions into failures that name `file`: the cause the library gives,
/// else its message.
template <typename Body> auto guarded(const std::string& file, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (OVINException* exception) {
        std::string reason = withoutFile(text(exception->getCause()), file);
        if (reason.empty())
            reason = text(exception->getMessage());
        delete exception;
        throw Failure{file, reason.empty() ? "the library failed" : reason};
    } catch (MurException* exception) {
        std::string reason = text(exception->GetMessage());
        exception->Release();
        throw Failure{file, reason.empty() ? "the library failed" : reason};
    } catch (const std::bad_alloc&) {
        throw Failure{file, "memory ran out"};
    }
}

/// The whole number that `value` of `option` gives; wrong usage for anything else.
int parseInt(const std::string& option, const char* value);

/// One option of a verb, declared once: what the usage says of it and what reading it does.
struct Option {
    const char* name;
    /// What its value is called in the usage; null for an option that takes none.
    const char* value;
    /// What it does, as the usage says; lines after the first are indented under it.
    const char* help;
    /// Takes the value, null for an option that takes none.
    std::function<void(const char* value)> apply;
};

/// The usage lines of `options`.
std::string optionLines(const std::vector<Option>& options);

/// Reads the arguments after the verb, argv[1]: each option through `options`, and the rest as operands, which
/// it returns. Throws `Help` for --help and `Usage` for an option it does not know or one that lacks its value.
std::vector<std::string> parseArguments(int argc, char** argv, const std::vector<Option>& options);

/// Starts the library's session.
void startLibrary();

/// A verb of the command line: its name, its usage, and what runs it on the whole command line.
struct Verb {
    const char* name;
    std::string (*usage)();
    int (*run)(int argc, char** argv);
};

extern const Verb info;
extern const Verb convert;

} // namespace SampleHost
