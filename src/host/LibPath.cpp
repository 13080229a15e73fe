/*
 * Finds the file on disk from which the code at a given address was loaded, and derives
 * directories and prefixes from its path. libpath_locate scans the process's memory map;
 * libpath_locate_prefix passes the path found to libpath_extract_prefix, and
 * libpath_prepend_prefix joins a further path to the outcome. Strings come back as fresh C-heap
 * copies that the caller must free, or as null on failure. A per-thread slot can take over one
 * such string and free it later.
 */
#include <ovin/host/LibPath.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <string_view>

extern "C" {
char* libpath_strndup(char* str, std::size_t n);
void libpath_str_free(void* pointer);
void libpath_thread_local_store_init();
void libpath_thread_local_store_fini();
}

namespace {

// Reports a null argument on stderr and lets the caller return null, rather than ending the
// process as assert would.
bool holds(const void* argument, const char* signature, const char* condition)
{
    if (argument)
        return true;
    std::fprintf(stderr, "** LibPath (%s): assertion %s failed\n", signature, condition);
    return false;
}

char* copyOf(std::string_view text)
{
    // calloc zeroes the extra byte, so the copy is terminated although the view need not be. Null
    // comes back when memory runs out.
    auto* copy = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (copy)
        std::memcpy(copy, text.data(), text.size());
    return copy;
}

// Reads "start-end " in hexadecimal at the head of a map line.
bool parseRange(const char* line, std::uintptr_t& start, std::uintptr_t& end)
{
    char* after = nullptr;
    start = static_cast<std::uintptr_t>(std::strtoull(line, &after, 16));
    if (after == line || *after != '-')
        return false;
    const char* second = after + 1;
    end = static_cast<std::uintptr_t>(std::strtoull(second, &after, 16));
    return after != second && *after == ' ';
}

pthread_key_t g_storeKey;
pthread_once_t g_storeOnce = PTHREAD_ONCE_INIT;

} // namespace

extern "C" {

char* libpath_locate(void* symbol)
{
    if (!holds(symbol, "char* libpath_locate(void*)", "symbol != NULL"))
        return nullptr;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(symbol);
    char* line = nullptr;
    std::size_t capacity = 0;
    char* found = nullptr;
    // Lines may be of any length; getline grows its buffer to hold each whole.
    while (!found && getline(&line, &capacity, maps) > 0) {
        // Only private, readable and executable mappings count, so a symbol that lies in a data
        // mapping is not found.
        if (!std::strstr(line, " r-xp "))
            continue;
        const char* slash = std::strchr(line, '/');
        std::uintptr_t start = 0, end = 0;
        // The end address is exclusive: for the range 1000-2000, 0x1fff matches and 0x2000 does
        // not.
        if (!slash || !parseRange(line, start, end) || address < start || address >= end)
            continue;
        std::string_view path(slash);
        if (const std::size_t newline = path.rfind('\n'); newline != std::string_view::npos)
            path = path.substr(0, newline);
        constexpr std::string_view kDeleted = " (deleted)";
        // The kernel appends this mark once the mapped file is unlinked. Ten is the mark's own
        // length, so the path left is never empty.
        if (path.size() > 10 && path.ends_with(kDeleted))
            path.remove_suffix(kDeleted.size());
        found = copyOf(path);
    }
    std::free(line);
    std::fclose(maps);
    return found;
}

char* libpath_strndup(char* str, std::size_t n)
{
    if (!holds(str, "char* libpath_strndup(char*, size_t)", "str != NULL"))
        return nullptr;
    const std::size_t length = std::strlen(str);
    return copyOf(std::string_view(str, n < length ? n : length));
}

void libpath_str_free(void* pointer)
{
    std::free(pointer);
}

char* libpath_strcat(const char* first, const char* second)
{
    const std::string joined = std::string(first ? first : "") + (second ? second : "");
    return copyOf(joined);
}

// Drops the last two components: "/usr/lib/libx.so" gives "/usr" and "/lib/libx.so" gives "/".
// With fewer separators it keeps what it has: "lib/libx.so" gives "lib", and "libx.so" gives
// itself.
char* libpath_extract_prefix(const char* path)
{
    if (!holds(path, "char* libpath_extract_prefix(const char*)", "path != NULL"))
        return nullptr;
    const std::string_view all(path);
    if (all.empty())
        return copyOf("/");
    const std::size_t last = all.rfind('/');
    if (last == std::string_view::npos)
        return copyOf(all);
    const std::string_view directory = all.substr(0, last);
    if (directory.empty())
        return copyOf("/");
    const std::size_t above = directory.rfind('/');
    if (above == std::string_view::npos)
        return copyOf(directory);
    return above == 0 ? copyOf("/") : copyOf(directory.substr(0, above));
}

char* libpath_extract_dir(const char* path)
{
    if (!holds(path, "char* libpath_extract_dir(const char*)", "path != NULL"))
        return nullptr;
    const std::string_view all(path);
    std::size_t at = all.rfind('/');
    if (at == std::string_view::npos)
        return copyOf(".");
    // Steps back over repeated slashes: for "/usr//lib" the position goes from 5 to 4, which gives
    // "/usr".
    while (at > 0 && all[at - 1] == '/')
        --at;
    // Up to and including the character reached: the slash itself when it is the first character.
    return copyOf(all.substr(0, at == 0 ? 1 : at));
}

char* libpath_locate_prefix(void* symbol)
{
    if (!holds(symbol, "char* libpath_locate_prefix(void*)", "symbol != NULL"))
        return nullptr;
    char* located = libpath_locate(symbol);
    if (!located)
        return nullptr;
    char* prefix = libpath_extract_prefix(located);
    std::free(located);
    return prefix;
}

char* libpath_prepend_prefix(void* symbol, char* path)
{
    if (!holds(symbol, "char* libpath_prepend_prefix(void*, char*)", "symbol != NULL") ||
        !holds(path, "char* libpath_prepend_prefix(void*, char*)", "path != NULL"))
        return nullptr;
    char* prefix = libpath_locate_prefix(symbol);
    if (!prefix)
        return nullptr;
    // A root prefix adds nothing, so "/share" stays itself instead of becoming "//share".
    char* result = std::strcmp(prefix, "/") == 0 ? copyOf(path) : libpath_strcat(prefix, path);
    std::free(prefix);
    return result;
}

void libpath_thread_local_store_init()
{
    pthread_key_create(&g_storeKey, &libpath_str_free);
    std::atexit(&libpath_thread_local_store_fini);
}

// Frees the calling thread's string itself, because deleting a key runs no destructors.
void libpath_thread_local_store_fini()
{
    std::free(pthread_getspecific(g_storeKey));
    pthread_setspecific(g_storeKey, nullptr);
    pthread_key_delete(g_storeKey);
    g_storeKey = 0;
}

// Takes ownership of text, which must come from malloc's family, and frees the string this thread
// stored before. The pointer returned is good until the thread's next call or its end.
char* libpath_thread_local_store(char* text)
{
    pthread_once(&g_storeOnce, &libpath_thread_local_store_init);
    std::free(pthread_getspecific(g_storeKey));
    pthread_setspecific(g_storeKey, text);
    return text;
}
}
