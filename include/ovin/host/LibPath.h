#pragma once

#include <ovin/base/Export.h>

#include <cstddef>

// Finding the file of a loaded library from an address inside it. Results are allocated with malloc and freed by
// the caller with free, except a string handed to the store. A null argument is reported on standard error and
// gives null.
extern "C" {

/// The full path of the file whose executable mapping holds `symbol`, or null.
OVIN_API char* libpath_locate(void* symbol);
/// The directory above the directory of the file that holds `symbol`, or null.
OVIN_API char* libpath_locate_prefix(void* symbol);
/// That prefix followed by `path` (the path alone when the prefix is "/"), or null.
OVIN_API char* libpath_prepend_prefix(void* symbol, char* path);
/// The directory part of `path`: "/usr/lib/x" gives "/usr/lib", "usr//x" gives "usr", "/x" gives "/", "x" gives ".".
OVIN_API char* libpath_extract_dir(const char* path);
/// The directory above the directory of `path`: "/usr/lib/libx.so" gives "/usr", "/libx.so" gives "/".
OVIN_API char* libpath_extract_prefix(const char* path);
/// The first string followed by the second; null counts as empty.
OVIN_API char* libpath_strcat(const char* first, const char* second);
/// Keeps `text` for the calling thread, freeing the one it kept before, and returns it. The store owns it from
/// now on and frees it when the thread ends.
OVIN_API char* libpath_thread_local_store(char* text);
}
