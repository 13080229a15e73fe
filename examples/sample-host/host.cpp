/*
 * Turns text between the library's forms and the standard strings, and reads the command line from
 * a table of options. The same `Option` table drives `optionLines` and `parseArguments`, so usage
 * and parsing agree. Bad input leaves by throwing `Usage`, `Help` or `Failure`.
 */
#include "host.h"

#include <ovin/host/MurOvinSession.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace SampleHost {

std::string text(const StringBuffer& buffer)
{
    if (buffer.data() == nullptr || buffer.numDataBytes() <= 0)
        return {};
    // Up to the terminating NUL, which the count includes.
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    return std::string(bytes, strnlen(bytes, static_cast<size_t>(buffer.numDataBytes())));
}

std::string withoutFile(const std::string& cause, const std::string& file)
{
    // With file "a.tif", "a.tif: bad header" becomes "bad header"; a cause shorter than the prefix
    // simply doesn't match.
    const std::string named = file + ": ";
    return cause.compare(0, named.size(), named) == 0 ? cause.substr(named.size()) : cause;
}

std::string text(const wchar_t* wide)
{
    std::string out;
    // Null gives an empty text, which `guarded` takes as no reason given; each unit outside ASCII
    // becomes one '?'.
    for (; wide != nullptr && *wide != 0; ++wide)
        out += *wide < 128 ? static_cast<char>(*wide) : '?';
    return out;
}

std::wstring wide(const std::string& narrow)
{
    // One wide character per byte is the most the conversion can yield, plus the NUL, which
    // `count` leaves out and the resize drops.
    std::wstring out(narrow.size() + 1, L'\0');
    size_t count = std::mbstowcs(out.data(), narrow.c_str(), out.size());
    if (count == static_cast<size_t>(-1))
        throw Failure{narrow, "the name cannot be converted"};
    out.resize(count);
    return out;
}

FileSpecifier pathOf(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

int parseInt(const std::string& option, const char* value)
{
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    // "12x" stops at the x and is refused, as is an empty text, where nothing is consumed.
    if (end == value || *end != 0 || number < 0 || number > 0x7fffffff)
        throw Usage{option + " takes a whole number, not \"" + value + "\""};
    return static_cast<int>(number);
}

std::string optionLines(const std::vector<Option>& options)
{
    std::string lines;
    for (const Option& option : options) {
        std::string left =
            std::string("  ") + option.name + (option.value != nullptr ? std::string(" ") + option.value : "");
        // Help starts at column 21: "  --frame N" is padded from 11 characters to 21, while a left
        // part of 25 grows to 26, keeping one space.
        left.resize(std::max<size_t>(left.size() + 1, 21), ' ');
        lines += left;
        for (const char* c = option.help; *c != 0; ++c)
            lines += *c == '\n' ? std::string("\n") + std::string(21, ' ') : std::string(1, *c);
        lines += '\n';
    }
    return lines;
}

std::vector<std::string> parseArguments(int argc, char** argv, const std::vector<Option>& options)
{
    std::vector<std::string> operands;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
            throw Help{argv[1]};
        // A lone "-" or "-5" is an operand, since only two dashes mark an option.
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            operands.push_back(argument);
            continue;
        }
        const auto known =
            std::find_if(options.begin(), options.end(), [&](const Option& option) { return argument == option.name; });
        // Options are applied as they are met, so a repeated one runs `apply` again, and earlier
        // ones have already taken effect when a later argument throws.
        if (known != options.end() && known->value == nullptr) {
            known->apply(nullptr);
            continue;
        }
        if (i + 1 >= argc)
            throw Usage{argument + " needs a value"};
        // The next argument is consumed whatever it looks like, so "--help" here is a value.
        const char* value = argv[++i];
        if (known == options.end())
            throw Usage{"unknown option " + argument};
        known->apply(value);
    }
    return operands;
}

void startLibrary()
{
    // No image is involved yet, so the library's name fills the failure's file field.
    guarded("libovin", [] { MurOvinSession::InitializeOvinSession(); });
}

} // namespace SampleHost
