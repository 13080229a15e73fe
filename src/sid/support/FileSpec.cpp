#include "sid/support/FileSpec.h"

#include <cstring>
#include <new>
#include <string>

namespace Sid {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::unique_ptr<char[]> newText(std::size_t length)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
    if (!text)
        throw UtilException(kOutOfMemory);
    text[length] = '\0';
    return text;
}

std::unique_ptr<char[]> copyText(const char* from, std::size_t length)
{
    auto text = newText(length);
    std::memcpy(text.get(), from, length);
    return text;
}

} // namespace

FileSpec::FileSpec(const FileSpec& other)
{
    if (other.path_)
        path_ = copyText(other.path_.get(), std::strlen(other.path_.get()));
}

FileSpec::FileSpec(const char* p1, const char* p2, const char* p3)
{
    setUTF8(p1, p2, p3);
}

FileSpec::FileSpec(const FileSpec& a, const FileSpec& b, const FileSpec& c)
{
    setUTF8(a.utf8(), b.utf8(), c.utf8());
}

FileSpec::FileSpec(const FileSpec& a, const FileSpec& b, const char* c)
{
    setUTF8(a.utf8(), b.utf8(), c);
}

FileSpec::FileSpec(const FileSpec& a, const char* b, const char* c)
{
    setUTF8(a.utf8(), b, c);
}

FileSpec::~FileSpec() = default;

FileSpec& FileSpec::operator=(const FileSpec& other)
{
    if (this != &other)
        adopt(other.path_ ? copyText(other.path_.get(), std::strlen(other.path_.get())) : nullptr);
    return *this;
}

void FileSpec::adopt(std::unique_ptr<char[]> path)
{
    path_ = std::move(path);
}

void FileSpec::setUTF8(const char* p1, const char* p2, const char* p3)
try {
    if (!p1 && !p2) {
        adopt(nullptr);
        return;
    }
    if (!p1)
        p1 = "";
    std::string joined(p1);
    for (const char* part : {p2, p3}) {
        if (!part)
            break;
        while (!joined.empty() && isSeparator(joined.back()))
            joined.pop_back();
        joined += '/';
        joined += part;
    }
    adopt(copyText(joined.data(), joined.size()));
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

bool FileSpec::absolute() const
{
    return path_ && path_[0] == '/';
}

FileSpec FileSpec::dirname() const
{
    const char* path = path_ ? path_.get() : "";
    std::size_t n = std::strlen(path);
    while (n > 0 && isSeparator(path[n - 1]))
        --n;
    if (n > 0) {
        while (n > 0 && !isSeparator(path[n - 1]))
            --n;
        if (n > 1 && isSeparator(path[n - 1]))
            --n;
    }
    FileSpec result;
    if (n == 0) {
        const char first[] = {isSeparator(path[0]) ? path[0] : '.', '\0'};
        result.adopt(copyText(first, 1));
    } else {
        result.adopt(copyText(path, n));
    }
    return result;
}

const char* FileSpec::basename() const
{
    if (!path_)
        return "";
    const char* path = path_.get();
    std::size_t n = std::strlen(path);
    std::size_t end = n;
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return path;
    while (end > 0 && !isSeparator(path[end - 1]))
        --end;
    return path + end;
}

const char* FileSpec::getSuffix() const
{
    if (!path_)
        return "";
    const char* dot = std::strrchr(path_.get(), '.');
    return dot ? dot + 1 : "";
}

void FileSpec::replaceSuffix(const char* suffix)
try {
    std::string path = path_ ? path_.get() : "";
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        path += '.';
    else
        path.resize(dot + 1);
    if (suffix)
        path += suffix;
    adopt(copyText(path.data(), path.size()));
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

void FileSpec::removeSuffix()
{
    if (!path_)
        return;
    const char* dot = std::strrchr(path_.get(), '.');
    if (dot)
        adopt(copyText(path_.get(), static_cast<std::size_t>(dot - path_.get())));
}

bool FileSpec::operator==(const FileSpec& other) const
{
    if (!path_ || !other.path_)
        return !path_ && !other.path_;
    return std::strcmp(path_.get(), other.path_.get()) == 0;
}

} // namespace Sid
