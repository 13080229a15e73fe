#pragma once

// Path and text routines of the side-file classes. Paths are 8-bit text; the file system has no drives.

/// Splits `path` into drive (always empty), directory, base name and extension. The directory is what precedes
/// the last "/" ("/" for a path directly under the root, "." for a path without "/"); the extension runs from
/// the last "." of the base to its end, as GIS tools name side files ("ortho.2020.tif" has the name "ortho.2020"),
/// unless that "." starts the base or there is none. Every non-null output
/// has `size` bytes and is first set empty. -1, with every output empty, when a part does not fit; else 0.
int splitpath(const char* path, char* drive, char* dir, char* name, char* ext, int size);

/// Joins the parts into `out`, which has `size` bytes: "./" before a relative directory that does not start
/// with ".", "/" between directory and name, "." before an extension that lacks it; without a name the
/// extension is dropped. Any part may be null. -1, with `out` empty, when the result and its terminator do not
/// fit; else 0.
int makepath(int size, char* out, const char* drive, const char* dir, const char* name, const char* ext);

/// Lower-cases `text` in place (ASCII letters) and returns it.
char* strlwr(char* text);

/// 0 when the first `n` characters agree ignoring case (also for `n` < 1); -1 at the first difference or when
/// either text ends before `n` characters.
int strnicmp(const char* a, const char* b, int n);
