#pragma once

// Swap files that outlive their session. A session holds an advisory lock on each swap file it owns, so that a
// file nobody holds is one that a killed session left behind.

#include <string>

namespace Ovin {

/// Makes `path` as a new file for this user alone and locks it, while a shared lock on its directory keeps a
/// sweep of the directory out. Returns the descriptor, or -1 with `errno` set.
int createLockedFile(const std::string& path);

/// Removes the regular files of `directory`, this user's, whose names `matches` accepts and that no process
/// holds a lock on. Returns how many it removed.
int removeUnheldFiles(const std::string& directory, bool (*matches)(const char* name));

} // namespace Ovin
