/*
 * Converts between std::string and the library's string buffers and file specifiers, and wraps
 * splitpath and makepath so that callers need no buffers of their own. A path that does not fit
 * comes back as empty strings, not as an error.
 */
#include "georef/SideFileNames.h"

#include "base/TerminatedText.h"
#include "georef/SideFile.h"
#include "georef/SidePaths.h"

#include <filesystem>
#include <vector>

Ovin::StringBuffer textBuffer(std::string_view text)
{
    // The view need not end in a NUL, so a copy supplies one, and the length passed on counts it:
    // "a.tfw" goes in as 6 bytes.
    const std::string terminated(text);
    return Ovin::StringBuffer(int(terminated.size()) + 1, reinterpret_cast<const unsigned char*>(terminated.c_str()),
                              Ovin::StringBuffer::kEightBit);
}

std::string textOf(const Ovin::StringBuffer& buffer)
{
    const char* text = Ovin::terminatedText(buffer);
    if (text == nullptr && buffer.data() != nullptr && buffer.type() != Ovin::StringBuffer::kWide &&
        buffer.type() != Ovin::StringBuffer::kWideOther)
        return std::string(reinterpret_cast<const char*>(buffer.data()), std::size_t(buffer.numDataBytes()));
    return text ? std::string(text) : std::string();
}

Ovin::FileSpecifier pathSpecifier(std::string_view path)
{
    return Ovin::FileSpecifier(textBuffer(path), Ovin::FileSpecifier::kPath);
}

PathParts splitPath(const std::string& path)
{
    std::vector<char> dir(kSidePathBytes), name(kSidePathBytes), ext(kSidePathBytes);
    // The result needs no check: on failure splitpath empties its outputs, and so the returned
    // parts.
    splitpath(path.c_str(), nullptr, dir.data(), name.data(), ext.data(), kSidePathBytes);
    return {dir.data(), name.data(), ext.data()};
}

std::string makePath(const std::string& dir, const std::string& name, const std::string& ext)
{
    std::vector<char> out(kSidePathBytes);
    if (makepath(kSidePathBytes, out.data(), nullptr, dir.c_str(), name.c_str(), ext.c_str()) != 0)
        return {};
    return out.data();
}

std::string lettersIn(std::string text, bool capitals)
{
    for (char& c : text) {
        if (capitals && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!capitals && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool isSameFile(const Ovin::FileSpecifier& a, const Ovin::FileSpecifier& b)
{
    const auto pathA = sideFilePath(a);
    const auto pathB = sideFilePath(b);
    if (!pathA || !pathB)
        return false;
    std::error_code error;
    // This finds one file behind links or different spellings, but fails when a file does not
    // exist; the error code keeps it from throwing. The paths are then compared as text, so
    // "a/../b.tfw" and "b.tfw" match even before that file is written.
    if (std::filesystem::equivalent(*pathA, *pathB, error))
        return true;
    const auto normal = [](const std::string& path) {
        std::error_code ignored;
        return std::filesystem::absolute(path, ignored).lexically_normal();
    };
    return normal(*pathA) == normal(*pathB);
}

std::string sideFileCause(std::string_view cause, std::string_view kind, const Ovin::FileSpecifier& file)
{
    return std::string(cause) + ", in the " + std::string(kind) + " " + textOf(file.string());
}
