#pragma once

#include <string>

namespace kw {

// What a path names, links followed.
enum class FileKind { kMissing, kRegular, kFolder, kFifo, kDevice, kSocket, kOther };

// kMissing with `err` (an errno value) when the path cannot be looked at.
FileKind KindOf(const std::string& path, int& err);

// 0 when this process may read the file at `path`, else the errno value.
int ReadAccess(const std::string& path);

// Whether `a` and `b` both exist and are one file (same device and inode, or
// volume and file index), through any link.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kw
