// The named command ids against the menu resource: every menu command of the header has its
// item in the German and the English menus, and both menus carry the same commands.

#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/CommandIds.h"

namespace {

std::set<unsigned> MenuItemIds(const std::string& language)
{
    std::set<unsigned> ids;
    std::string path = ZUB_SOURCE_DIR;
    path.append("/resources/").append(language).append("/menus.txt");
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << language;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword;
        unsigned id = 0;
        if (words >> keyword && keyword == "item" && words >> id)
            ids.insert(id);
    }
    return ids;
}

TEST(CommandIdsTest, MenuCommandsAreInBothMenus)
{
    const std::set<unsigned> german = MenuItemIds("de");
    const std::set<unsigned> english = MenuItemIds("en");
    ASSERT_FALSE(german.empty());
    for (unsigned id : kMenuCommandIds) {
        EXPECT_TRUE(german.count(id)) << id << " is not in the German menus";
        EXPECT_TRUE(english.count(id)) << id << " is not in the English menus";
    }
    EXPECT_EQ(german, english);
}

} // namespace
