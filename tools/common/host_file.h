#pragma once
// Files the tools are given on their command line: host paths, read whole.

#include <string>

namespace ks {

// The bytes of the host file at path into out; false when it cannot be opened.
[[nodiscard]] bool ReadHostFile(const std::string& path, std::string& out);

}  // namespace ks
