// The string ids the program's code names against the German string table: a text the code
// asks for by id and the table lacks shows as an empty box, button or progress text.

#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::set<int> TableIds()
{
    std::set<int> ids;
    std::ifstream in(std::string(ZUB_SOURCE_DIR) + "/resources/de/strings.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0)
            continue;
        ids.insert(std::stoi(line.substr(0, tab)));
    }
    return ids;
}

// Every id the program's own sources name as a string: the named constants ("IdsSomething =
// 61270;") and the literal ids handed to the string-table readers. Tests, test support,
// benchmarks and fuzz targets are not the program.
std::map<int, std::string> UsedIds()
{
    static const char* const kLibraries[] = {"platform", "store",  "engine", "edit", "effects",
                                             "spectral", "mixer", "cd",     "shell", "app"};
    static const std::set<std::string> kNotProgram = {"tests", "testing", "bench", "fuzz"};
    const std::regex named(R"(\bIds\w*\s*=\s*(\d+)\s*;)");
    const std::regex literal(
        R"(\b(?:MsgBoxId|GetStringById|GetResString|LoadResString|AskUserId|TextOf|FindStringById)\(\s*(\d+))");
    std::map<int, std::string> used;
    for (const char* library : kLibraries) {
        const fs::path root = fs::path(ZUB_SOURCE_DIR) / library;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && kNotProgram.count(it->path().filename().string())) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(it->path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (const std::regex* pattern : {&named, &literal})
                for (std::sregex_iterator m(source.begin(), source.end(), *pattern), end; m != end; ++m)
                    used.emplace(std::stoi((*m)[1].str()), fs::relative(it->path(), ZUB_SOURCE_DIR).string());
        }
    }
    return used;
}

TEST(StringIdsTest, EveryIdTheCodeUsesIsInTheTable)
{
    const std::set<int> table = TableIds();
    const std::map<int, std::string> used = UsedIds();
    ASSERT_GT(used.size(), 100u) << "the scan found the sources";
    for (const auto& [id, file] : used)
        EXPECT_TRUE(table.count(id)) << "string " << id << " (used in " << file << ") is not in the table";
}

} // namespace
