// Resource sets: parsing, the program's own files, swapping the set at run time and the core's
// string table following the swap.
#include "platform/StringTable.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

#include <QSet>

#include <gtest/gtest.h>

#include <vector>

#include <functional>

namespace {

// Feeds resource sets from literal text and from the program's own folders, then checks the parsed
// tables, the lookup by id and the switch between sets. Parse builds a set that must be free of
// errors, for the tests that need a whole set to install. Installed sets, the listeners and the
// string lookup are shared by the process, so the swapping test registers its lookup first and
// undoes it at the end. The recursive collectors flatten menu trees so that whole sets can be
// compared or searched.
std::unique_ptr<ResourceSet> Parse(const char* strings, const char* menus = "")
{
    auto set = std::make_unique<ResourceSet>();
    EXPECT_TRUE(set->ParseStrings(strings));
    EXPECT_TRUE(set->ParseMenus(menus));
    return set;
}

TEST(Resources, ParsesEscapesMenusToolBarsAndAccelerators)
{
    ResourceSet set;
    // Each line is an id, a tab and the text. The doubled backslashes reach the parser as the two
    // characters \n, \t or \\, which it must turn into a line break, a tab or one backslash.
    ASSERT_TRUE(set.ParseStrings("# comment\n61280\tDas Projekt \\n%s\\nwurde geändert\n7\ta\\tb\\\\c\n"));
    EXPECT_EQ(set.m_strings[61280], "Das Projekt \n%s\nwurde geändert");
    EXPECT_EQ(set.m_strings[7], "a\tb\\c");
    // Nesting follows the indentation, two blanks a level: Sub stands at four blanks and so
    // belongs to &Datei, and its item stands at six.
    ASSERT_TRUE(set.ParseMenus("menu 3\n  popup &Datei\n    item 57603 &Speichere\\ts\n    separator\n    popup Sub\n      item 1 x\n  popup &Hilfe\n"));
    const MenuResource& m = set.m_menus[3];
    ASSERT_EQ(m.items.size(), 2u);
    ASSERT_EQ(m.items[0].children.size(), 3u);
    EXPECT_EQ(m.items[0].children[0].text, "&Speichere\ts");
    EXPECT_TRUE(m.items[0].children[1].separator);
    EXPECT_TRUE(m.items[0].children[2].IsPopup());
    EXPECT_EQ(m.items[0].children[2].children[0].id, 1u);
    ASSERT_TRUE(set.ParseToolBars("toolbar 2\n57603 save\nseparator\n33271 mixer\n"));
    ASSERT_EQ(set.m_toolBars[2].buttons.size(), 3u);
    // A separator keeps its place among the buttons and is marked by id 0.
    EXPECT_EQ(set.m_toolBars[2].buttons[1].id, 0u);
    ASSERT_TRUE(set.ParseAccelerators("accelerators 179\nShift+Ctrl+S 33038\nEnter 57651\nm 33271\nF12 33435\n"));
    const auto& acc = set.m_accelerators[179];
    ASSERT_EQ(acc.size(), 4u);
    EXPECT_EQ(acc[0].modifiers, ACCEL_SHIFT | ACCEL_CONTROL);
    EXPECT_EQ(acc[0].key, 'S');
    EXPECT_EQ(acc[1].key, Qt::Key_Return);
    EXPECT_EQ(acc[2].key, 'M');
    EXPECT_EQ(acc[3].key, Qt::Key_F12);
}

TEST(Resources, MalformedLinesAreReportedAndSkipped)
{
    ResourceSet set;
    QStringList errors;
    EXPECT_FALSE(set.ParseStrings("abc\tx\n12\tok\n", &errors));
    EXPECT_EQ(set.m_strings.size(), 1u);
    // Three of these lines are bad: an item before any menu, a popup at an odd indentation and an
    // id that is no number. The last line must still reach menu 3, so an error may not end the
    // parse.
    EXPECT_FALSE(set.ParseMenus("  item 1 x\nmenu 3\n   popup odd\n  item zero x\n  item 5 fine\n", &errors));
    ASSERT_EQ(set.m_menus[3].items.size(), 1u);
    EXPECT_EQ(set.m_menus[3].items[0].id, 5u);
    EXPECT_FALSE(set.ParseAccelerators("accelerators 1\nCtrl+Shift 5\nNoSuchKey 6\nF 7\n", &errors));
    EXPECT_EQ(set.m_accelerators[1].size(), 1u) << "only the plain key F";
    // The three parses add to the same list, so it has to hold the errors of all of them and not
    // just those of the last.
    EXPECT_GE(errors.size(), 5);
}

// The table keeps its texts in one block: ids in any order, a repeated id (the later text
// wins), an empty text (present, unlike a missing id) and texts beyond ASCII.
TEST(Resources, StringTableFindsEveryTextOfItsBlock)
{
    ResourceSet set;
    ASSERT_TRUE(set.ParseStrings("900\tzuletzt\n5\tfünf\n61280\tLänge: %d\n5\tFünf\n77\t\n12\tzwölf\\t\n"));
    struct Case {
        unsigned id;
        const char* text; // null: missing
    };
    // The missing ids probe each side of the search: 0 is below the smallest id, 6 falls between 5
    // and 12, and 61281 is just past the largest.
    const Case cases[] = {{5, "Fünf"}, {12, "zwölf\t"}, {77, ""}, {900, "zuletzt"}, {61280, "Länge: %d"},
                          {0, nullptr}, {6, nullptr}, {61281, nullptr}};
    for (const Case& c : cases) {
        const char* found = set.m_strings.Find(c.id);
        if (!c.text) {
            EXPECT_EQ(found, nullptr) << c.id;
            EXPECT_TRUE(set.m_strings[c.id].isNull()) << c.id;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.id;
        EXPECT_STREQ(found, c.text) << c.id;
        // Qt compares a null string equal to an empty one, so for id 77 only the non-null result
        // of Find shows that the text is present.
        EXPECT_EQ(set.m_strings[c.id], QString::fromUtf8(c.text)) << c.id;
    }
    // Six lines with id 5 twice make five entries, and the reads of missing ids above must not
    // have added any.
    EXPECT_EQ(set.m_strings.size(), 5u);
    std::vector<unsigned> order;
    for (const auto& [id, text] : set.m_strings)
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<unsigned>{5, 12, 77, 900, 61280}));
}

// Compares key codes and modifiers after parsing, writing and parsing again, so the written text
// itself may be spelt differently from the original.
TEST(Resources, KeyTextsRoundTrip)
{
    const char* keys[] = {"Ctrl+S", "Shift+Ctrl+Left", "Alt+Backspace", "Enter", "Shift+Enter", "Del",
                          "PgUp", "Shift+PgDn", "F2", "Shift+F11", "M", "Alt+0", "Clear", "Ins", "Home"};
    for (const char* k : keys) {
        int key = 0, mods = 0;
        ASSERT_TRUE(ParseAcceleratorKey(k, key, mods)) << k;
        int key2 = 0, mods2 = 0;
        ASSERT_TRUE(ParseAcceleratorKey(AcceleratorKeyText(key, mods), key2, mods2)) << k;
        EXPECT_EQ(key, key2) << k;
        EXPECT_EQ(mods, mods2) << k;
    }
}

TEST(Resources, SwappingTheSetRefillsTheStringTableWithFallback)
{
    // The core reads the sets through the lookup the program installs.
    const StringLookup before = SetStringLookup(&ResourceStringLookup);
    InstallDefaultResourceSet(Parse("608\tWerkzeuge\n609\tPositionierung\n"));
    int notified = 0;
    // Added after the default set is installed, so that installation is not counted.
    const int token = AddResourceSetListener([&] { ++notified; });
    EXPECT_STREQ(GetStringById(608), "Werkzeuge");
    auto en = Parse("608\tTools\n");
    en->m_name = "en";
    SelectLoadedResourceSet(std::move(en));
    EXPECT_EQ(CurrentResourceSetName(), "en");
    EXPECT_STREQ(GetStringById(608), "Tools");
    EXPECT_STREQ(GetStringById(609), "Positionierung") << "missing ids fall back to the own set";
    EXPECT_STREQ(GetStringById(4242), "");
    EXPECT_TRUE(SelectResourceSet(QString()));
    EXPECT_STREQ(GetStringById(608), "Werkzeuge");
    EXPECT_FALSE(SelectResourceSet("no-such-set"));
    EXPECT_STREQ(GetStringById(608), "Werkzeuge") << "a failed switch leaves the own set";
    // Three select calls follow the listener's registration, and the count matches them with the
    // failed one included.
    EXPECT_EQ(notified, 3);
    // The listener holds a reference to the local counter, so it must be gone before the test
    // returns. The earlier lookup goes back in for whatever runs next in this process.
    RemoveResourceSetListener(token);
    SetStringLookup(before);
}

// Gathers only ids that stand for commands: a popup contributes its children's ids but not its
// own, and separators are left out.
void CollectIds(const std::vector<MenuItem>& items, QSet<unsigned>& ids)
{
    for (const MenuItem& i : items) {
        if (i.IsPopup())
            CollectIds(i.children, ids);
        else if (!i.separator)
            ids.insert(i.id);
    }
}

TEST(Resources, ProgramSetsLoadCleanAndAgree)
{
    QStringList errors;
    ResourceSet de;
    ASSERT_TRUE(de.LoadFromFolder(GetResourceFolder() + "/de", &errors));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ResourceSet en;
    ASSERT_TRUE(en.LoadFromFolder(GetResourceFolder() + "/en", &errors));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    for (unsigned menu : {3u, 179u}) {
        ASSERT_TRUE(de.m_menus.count(menu)) << menu;
        QSet<unsigned> deIds, enIds;
        CollectIds(de.m_menus[menu].items, deIds);
        CollectIds(en.m_menus[menu].items, enIds);
        EXPECT_EQ(deIds, enIds) << "both sets offer the same commands in menu " << menu;
        // Two empty sets would also compare equal, so a lower limit on the count shows that the
        // menus were really filled.
        EXPECT_GT(deIds.size(), menu == 3 ? 250 : 15);
    }
    // Every tool-bar button is in the project window's menu too, so it has a text and a tip.
    QSet<unsigned> menuIds;
    CollectIds(de.m_menus[3].items, menuIds);
    for (unsigned bar : {2u, 3u, 165u, 211u, 258u}) {
        ASSERT_TRUE(de.m_toolBars.count(bar)) << bar;
        for (const ToolBarButton& b : de.m_toolBars[bar].buttons) {
            if (b.id) {
                // Id 0 is a separator and is passed over; any other id must be known to the menu
                // or have a text in the string table.
                EXPECT_TRUE(menuIds.contains(b.id) || de.m_strings.count(b.id)) << b.id;
            }
        }
    }
    // One command per key in the built-in table.
    QSet<QPair<int, int>> keys;
    for (const Accelerator& a : de.m_accelerators[179]) {
        // The modifiers are part of the pair, so the same key may appear again with a different
        // combination.
        EXPECT_FALSE(keys.contains({a.key, a.modifiers})) << AcceleratorKeyText(a.key, a.modifiers).toStdString();
        keys.insert({a.key, a.modifiers});
    }
    for (unsigned id : {3u, 148u, 608u, 609u, 610u, 611u, 612u, 61357u, AFX_IDP_PARSE_INT, AFX_IDP_PARSE_INT_RANGE})
        EXPECT_TRUE(de.m_strings.count(id)) << id;
}

} // namespace

namespace {

// Takes the text of popups as well as of their children, since a popup's caption is read by the
// user too.
void CollectTexts(const std::vector<MenuItem>& items, QStringList& texts)
{
    for (const MenuItem& i : items) {
        texts << i.text;
        CollectTexts(i.children, texts);
    }
}

} // namespace

// The program calls itself Zubrano wherever a text names it to the user: boxes' captions, the
// main frame's title, the menus and the messages of both sets.
TEST(Resources, EveryTextNamesTheProgramZubrano)
{
    EXPECT_EQ(AfxGetAppTitle(), QStringLiteral("Zubrano"));
    for (const char* set : {"de", "en"}) {
        ResourceSet r;
        ASSERT_TRUE(r.LoadFromFolder(GetResourceFolder() + "/" + set));
        QStringList texts;
        for (const auto& [id, text] : r.m_strings)
            texts << text;
        for (const auto& [id, menu] : r.m_menus)
            CollectTexts(menu.items, texts);
        // This looks for the other name, case-sensitively, so a text that names no program at all
        // passes.
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains("Ondira")) << set << ": " << text.toStdString();
    }
}
