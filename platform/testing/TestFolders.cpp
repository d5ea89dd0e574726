/*
 * Creates uniquely named folders below the system's temporary directory.
 */
#include "platform/testing/TestFolders.h"

#include <filesystem>
#include <stdlib.h>
#include <vector>

std::string MakeTestFolder(const std::string& prefix)
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    std::filesystem::create_directories(base, ec);
    const std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated copy
    // of the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        return {};
    return name.data();
}
