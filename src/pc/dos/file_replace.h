#pragma once

#include <string>

#include "pc/file_system.h"

namespace pc {

// Puts the complete file `from` in the place of `to` so that no moment
// exists at which a crash leaves `to` missing or mixed, and so that `to`
// stays the file it was:
// - a symbolic link is followed and its target is replaced, the link stays;
// - the permission bits, owner and group of the old file are kept (the
//   owner only where this user may set it);
// - a file with several hard links is written in place, so every link sees
//   the new contents; `from` stays until that is complete on the disk, so
//   a crash in between leaves a complete copy to recover from;
// - otherwise `from` is renamed over `to` and the directory synced.
// `from` is gone after success. Returns 0 or a negative errno.
int ReplaceFile(FileSystem& files, const std::string& from, const std::string& to);

}  // namespace pc
