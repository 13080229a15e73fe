#include "sid/support/FileSpec.h"

#include "sid/support/Utf.h"
#include "sid/support/UtilMutex.h"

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

// Guards the making of wide forms. Never destroyed, so that it outlives every static destructor.
UtilMutex& cacheMutex()
{
    static UtilMutex* mutex = new UtilMutex(UtilMutex::kPlain);
    return *mutex;
}

// A wide part as UTF-8, or null for null.
struct Narrowed {
    explicit Narrowed(const wchar_t* text) : text(utf8FromWide(text)), given(text != nullptr) {}
    const char* get() const { return given ? text.c_str() : nullptr; }
    std::string text;
    bool given;
};

} // namespace

FileSpec::FileSpec(const wchar_t* p1, const wchar_t* p2, const wchar_t* p3)
{
    setWide(p1, p2, p3);
}

FileSpec::FileSpec(const FileSpec& a, const FileSpec& b, const wchar_t* c)
{
    setUTF8(a.utf8(), b.utf8(), Narrowed(c).get());
}

FileSpec::FileSpec(const FileSpec& a, const wchar_t* b, const wchar_t* c)
{
    setUTF8(a.utf8(), Narrowed(b).get(), Narrowed(c).get());
}

void FileSpec::setWide(const wchar_t* p1, const wchar_t* p2, const wchar_t* p3)
{
    const Narrowed a(p1), b(p2), c(p3);
    setUTF8(a.get(), b.get(), c.get());
}

const wchar_t* FileSpec::w_str() const
{
    if (!path_)
        return nullptr;
    UtilMutexLock lock(cacheMutex());
    if (!wide_)
        wide_ = wideFromUtf8(path_.get());
    return wide_.get();
}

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
    wide_.reset();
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
