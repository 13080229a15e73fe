/*
 * Splits and joins "/" paths in buffers of the caller, and compares and lowers ASCII letters
 * without regard to the locale. Both path functions write their results through copyPart, which
 * refuses a text that does not fit rather than cutting it, so a caller never gets a shortened
 * path.
 */
#include "georef/SidePaths.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

bool copyPart(char* out, int size, std::string_view part)
{
    // A null output is a part the caller does not want, which counts as success.
    if (out == nullptr)
        return true;
    // The terminator needs a byte too: 4 bytes hold "abc" but not ".tfw".
    if (part.size() + 1 > std::size_t(size))
        return false;
    part.copy(out, part.size());
    out[part.size()] = 0;
    return true;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

int splitpath(const char* path, char* drive, char* dir, char* name, char* ext, int size)
{
    for (char* part : {drive, dir, name, ext})
        if (part != nullptr && size > 0)
            *part = 0;
    if (path == nullptr || *path == 0)
        return 0;

    const std::string_view whole(path);
    const auto slash = whole.rfind('/');
    std::string_view directory = ".";
    std::string_view base = whole;
    if (slash != std::string_view::npos) {
        directory = whole.substr(0, slash);
        if (directory.empty())
            directory = "/";
        base = whole.substr(slash + 1);
    }
    std::string_view stem = base;
    std::string_view extension;
    const auto dot = base.rfind('.');
    // ".tfw" is all name and has no extension, while "a." has the extension ".".
    if (dot != 0 && dot != std::string_view::npos) {
        stem = base.substr(0, dot);
        extension = base.substr(dot);
    }
    if (copyPart(dir, size, directory) && copyPart(name, size, stem) && copyPart(ext, size, extension))
        return 0;
    // Parts copied before the one that did not fit are cleared again, so no caller sees half a
    // split.
    for (char* part : {drive, dir, name, ext})
        if (part != nullptr && size > 0)
            *part = 0;
    return -1;
}

int makepath(int size, char* out, const char* drive, const char* dir, const char* name, const char* ext)
{
    if (out == nullptr || size < 1)
        return -1;
    const std::string_view driveText = drive ? drive : "";
    const std::string_view dirText = dir ? dir : "";
    const std::string_view nameText = name ? name : "";
    const std::string_view extText = ext ? ext : "";

    std::string joined(driveText);
    if (!dirText.empty()) {
        // Directory "maps", name "a" and extension "tfw" give "./maps/a.tfw". The "." that
        // splitpath gives for a bare "a.tif" gets no second "./".
        if ((joined.empty() || joined.front() != '/') && dirText.front() != '/' && dirText.front() != '.')
            joined += "./";
        joined += dirText;
    }
    if (!nameText.empty()) {
        if (nameText.front() != '/' && !joined.empty() && joined.back() != '/')
            joined += '/';
        joined += nameText;
        if (!extText.empty()) {
            if (extText.front() != '.')
                joined += '.';
            joined += extText;
        }
    } else if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }

    *out = 0;
    return copyPart(out, size, joined) ? 0 : -1;
}

char* strlwr(char* text)
{
    for (char* c = text; c && *c; ++c)
        *c = lower(*c);
    return text;
}

int strnicmp(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        // Stopping at a NUL in either text keeps the loop from reading past the shorter one.
        if (a[i] == 0 || b[i] == 0 || lower(a[i]) != lower(b[i]))
            return -1;
    }
    return 0;
}
