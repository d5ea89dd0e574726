/*
 * Finds the program's data folder by trying places in a fixed order: the one named in
 * ZUBRANO_DATA, those near the running executable, then two built-in paths. The first that passes
 * its test wins; the last is returned untested.
 */
#include "platform/DataFolder.h"

#include "BuildPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

bool HoldsData(const std::filesystem::path& folder)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "de" / "strings.txt", ec);
}

// Empty when the link cannot be read, which DataFolderOf answers with an empty result.
std::string RunningProgram()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

} // namespace

// For /opt/z/bin/prog this tries /opt/z/share/zubrano, then /opt/z/bin/share/zubrano.
std::string DataFolderOf(const std::string& executable)
{
    if (executable.empty())
        return {};
    const std::filesystem::path dir = std::filesystem::path(executable).parent_path();
    for (const std::filesystem::path& candidate :
         {dir.parent_path() / "share" / "zubrano", dir / "share" / "zubrano"})
        if (HoldsData(candidate))
            return candidate.lexically_normal().string();
    return {};
}

std::string ProgramDataFolder()
{
    // A folder named by the user needs only the German set's folder: what it lacks is reported
    // as missing where it is read.
    std::error_code ec;
    if (const char* env = std::getenv("ZUBRANO_DATA");
        env && *env && std::filesystem::is_directory(std::filesystem::path(env) / "de", ec))
        return env;
    if (std::string beside = DataFolderOf(RunningProgram()); !beside.empty())
        return beside;
    if (HoldsData(ZUB_DATA_DIR))
        return ZUB_DATA_DIR;
    return std::string(ZUB_SOURCE_DIR) + "/resources";
}
