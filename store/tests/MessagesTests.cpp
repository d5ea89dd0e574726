/*
 * Checks the message helpers of store/Messages.h without real dialogs. The fixture installs a
 * TestUiBridge, which records each box or status text as an event and replies with queued answers
 * in order, or with a default once the queue is empty. A test therefore queues its answers first,
 * calls the helper, then looks at the result and the events. Two tests stand outside the fixture:
 * one runs the helpers with no bridge installed, the other checks how string ids are looked up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Messages.h"

namespace {

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterString(IdsWeiter, "Weiter");
        RegisterString(IdsAbbruch, "Abbruch");
        RegisterString(IdsUeberschreiben, "Überschreiben");
        // The same caption under a second id, so the tests cannot tell from the text which of the
        // two was loaded.
        RegisterString(IdsAbbruch2, "Abbruch");
        RegisterString(4711, "Datei existiert schon!");
    }
    // Must be declared before use, which refers to it: members are destroyed in reverse order, so
    // the scope ends while the bridge still exists.
    TestUiBridge ui;
    ScopedUiBridge use{ui};
};

TEST_F(MessagesTest, MsgBoxIdShowsTheTableTextWithTheStyle)
{
    ui.QueueAnswer(IDYES);
    EXPECT_EQ(MsgBoxId(4711, MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(ui.Events().size(), 1u);
    const UiEvent& e = ui.Events()[0];
    EXPECT_EQ(e.kind, UiEvent::Kind::MessageBox);
    EXPECT_EQ(e.text, "Datei existiert schon!");
    EXPECT_EQ(e.style, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessagesTest, UnknownIdShowsAnEmptyText)
{
    // Nothing is queued, so IDOK is the default for a box with only an OK button. The missing text
    // does not keep the box from being shown.
    EXPECT_EQ(MsgBoxId(99999, MB_OK), IDOK);
    EXPECT_EQ(ui.Events().at(0).text, "");
}

TEST_F(MessagesTest, MsgBoxTextAndHelp)
{
    EXPECT_EQ(MsgBoxText("Hallo"), IDOK);
    EXPECT_EQ(MsgBoxTextHelp("Datei nicht gefunden", 4711), IDOK);
    ASSERT_EQ(ui.Events().size(), 2u);
    EXPECT_EQ(ui.Events()[0].text, "Hallo");
    // MB_TYPEMASK keeps only the button bits, so this says nothing about the icon.
    EXPECT_EQ(ui.Events()[0].style & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(ui.Events()[0].helpId, 0);
    EXPECT_EQ(ui.Events()[1].text, "Datei nicht gefunden");
    EXPECT_EQ(ui.Events()[1].helpId, 4711);
    // A null text is an empty box, not a crash.
    EXPECT_EQ(MsgBoxText(nullptr), IDOK);
}

TEST_F(MessagesTest, FailedBoxFallsBackToTheStatusBar)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing; each fixes
        // its own arguments.
        int (*show)();
        const char* statusText;
    };
    // MsgBoxText puts its own message in the status bar, while the other two replace theirs with a
    // fixed out-of-memory text.
    const Case cases[] = {
        {"MsgBoxId", [] { return MsgBoxId(4711, MB_OK); }, "Katastrophe: Kein Speicher"},
        {"MsgBoxTextHelp", [] { return MsgBoxTextHelp("x", 1); }, "Katastrophe: Kein Speicher"},
        {"MsgBoxText", [] { return MsgBoxText("Platte voll"); }, "Platte voll"},
    };
    for (const Case& c : cases) {
        // Without this the events of earlier cases would add up and the count of two below would
        // fail from the second case on.
        ui.ClearEvents();
        ui.QueueAnswer(0);      // the box cannot be shown
        ui.SetStatusAnswer(17); // the status operation's result comes back
        EXPECT_EQ(c.show(), 17) << c.name;
        // The failed box is recorded too: event 0 is the attempt, event 1 the status text.
        ASSERT_EQ(ui.Events().size(), 2u) << c.name;
        EXPECT_EQ(ui.Events()[1].kind, UiEvent::Kind::Status) << c.name;
        EXPECT_EQ(ui.Events()[1].pane, StatusPaneMessage) << c.name;
        EXPECT_EQ(ui.StatusText(StatusPaneMessage), c.statusText) << c.name;
    }
}

TEST_F(MessagesTest, InternalErrorComposesTheFixedText)
{
    EXPECT_EQ(InternalError("No SI in DeleteSample", "SAMPLE.cpp", 123), IDOK);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].text,
              "Sorry, Internal Error!\n No SI in DeleteSample\nFile: SAMPLE.cpp\nLine: 123\n");
    EXPECT_EQ(ui.Events()[0].style, MB_OK | MB_ICONERROR);
}

TEST_F(MessagesTest, InternalErrorMacroNamesThisFileAndLine)
{
    // The macro takes the line it stands on, so it must stay directly below this one.
    int line = __LINE__ + 1;
    INTERNAL_ERROR("Check");
    // Only the bare file name is expected, even where the compiler puts a path into __FILE__.
    std::string expect = "Sorry, Internal Error!\n Check\nFile: MessagesTests.cpp\nLine: " +
                         std::to_string(line) + "\n";
    EXPECT_EQ(ui.LastText(), expect);
}

TEST_F(MessagesTest, LongInternalErrorIsCutTo259Characters)
{
    std::string longText(300, 'x');
    InternalError(longText.c_str(), "A.cpp", 1);
    std::string shown = ui.LastText();
    EXPECT_EQ(shown.size(), 259u);
    // The prefix takes 24 characters, so 235 of the 300 'x' remain and the file and line are cut
    // off entirely.
    EXPECT_EQ(shown, ("Sorry, Internal Error!\n " + longText).substr(0, 259));

    // A cut never splits a UTF-8 character: "ü" is two bytes and would straddle byte 259.
    std::string umlauts = std::string(234, 'y') + "üüü";
    char out[300];
    // The buffer has room for 299 characters, so the cut comes from the 259 limit of the function
    // and not from the buffer size.
    FormatInternalError(out, sizeof out, umlauts.c_str(), "A.cpp", 1);
    // 24 bytes of prefix + 234 'y' = 258; the first "ü" needs bytes 258..259 and is dropped.
    EXPECT_EQ(std::strlen(out), 258u);
    EXPECT_EQ(std::string(out).back(), 'y');

    // A small buffer is filled as far as it goes, terminated.
    char small[10];
    FormatInternalError(small, sizeof small, "text", "A.cpp", 1);
    // Nine characters and the terminator fill the ten bytes.
    EXPECT_STREQ(small, "Sorry, In");
}

TEST_F(MessagesTest, AskUserIdLoadsTextAndCaptions)
{
    ui.QueueAnswer(1);
    ui.QueueAnswer(0);
    EXPECT_EQ(AskUserId(4711, IdsUeberschreiben, IdsAbbruch2), 1);
    EXPECT_EQ(AskUserId(4711, IdsUeberschreiben, IdsAbbruch2), 0);
    const UiEvent& e = ui.Events().at(0);
    EXPECT_EQ(e.kind, UiEvent::Kind::Question2);
    EXPECT_EQ(e.text, "Datei existiert schon!");
    EXPECT_EQ(e.buttons, (std::vector<std::string>{"Überschreiben", "Abbruch"}));
}

TEST_F(MessagesTest, AskUserTextAnswersOnlyOneOrZero)
{
    ui.QueueAnswer(1);
    // IDCANCEL is 2 and -3 is negative, yet both must come back as 0, so callers can use the
    // answer as a plain yes or no.
    ui.QueueAnswer(IDCANCEL); // anything else than the first button
    ui.QueueAnswer(-3);
    EXPECT_EQ(AskUserText("Weiter?", IdsWeiter, IdsAbbruch), 1);
    EXPECT_EQ(AskUserText("Weiter?", IdsWeiter, IdsAbbruch), 0);
    EXPECT_EQ(AskUserText("Weiter?", IdsWeiter, IdsAbbruch), 0);
    EXPECT_EQ(AskUserText("Weiter?", IdsWeiter, IdsAbbruch), 0); // queue empty: Escape
    EXPECT_EQ(ui.Events().at(0).buttons, (std::vector<std::string>{"Weiter", "Abbruch"}));
}

TEST_F(MessagesTest, AskUser3ReturnsTheButtonIds)
{
    // Pairs of bridge answer and expected result. The three buttons give 1 (IDOK), 5 (IDIGNORE)
    // and 2 (IDCANCEL); an answer that belongs to none of them, such as 0 or IDYES, counts as
    // cancel.
    const std::pair<int, int> answers[] = {
        {IDOK, 1}, {IDIGNORE, 5}, {IDCANCEL, 2}, {0, 2}, {IDYES, 2}};
    for (auto [given, expect] : answers) {
        ui.QueueAnswer(given);
        EXPECT_EQ(AskUser3("Speichern?", IdsWeiter, IdsUeberschreiben, IdsAbbruch), expect)
            << given;
    }
    EXPECT_EQ(AskUser3("Speichern?", IdsWeiter, IdsUeberschreiben, IdsAbbruch), 2); // Escape
    EXPECT_EQ(ui.Events().at(0).buttons,
              (std::vector<std::string>{"Weiter", "Überschreiben", "Abbruch"}));
}

TEST_F(MessagesTest, TestBridgeDefaultAnswerIsConfigurable)
{
    // The default is not used up like a queued answer, so both calls below get IDYES.
    ui.SetDefaultAnswer(IDYES);
    EXPECT_EQ(MsgBoxId(4711, MB_YESNO), IDYES);
    EXPECT_EQ(MsgBoxId(4711, MB_YESNO), IDYES);
    // Back to answering by style: the value Escape stands for depends on which buttons the box
    // has.
    ui.SetDefaultAnswer(TestUiBridge::EscapeDefault);
    EXPECT_EQ(MsgBoxId(4711, MB_YESNO), IDNO);
    EXPECT_EQ(MsgBoxId(4711, MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(ui.BoxTexts().size(), 4u);
}

TEST(MessagesWithoutBridge, HelpersAnswerAsEscapeWithoutCrashing)
{
    // Holds only if each fixture test has taken its bridge out again when it ended.
    ASSERT_FALSE(HasUiBridge());
    // With no bridge the texts go to stderr; capturing them lets the end of the test check that
    // they are not lost.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MsgBoxText("ohne Oberfläche"), IDOK);
    EXPECT_EQ(MsgBoxId(1, MB_YESNO), IDNO);
    EXPECT_EQ(MsgBoxId(1, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(InternalError("x", "y", 1), IDOK);
    EXPECT_EQ(AskUserText("Weiter?", 1, 2), 0);
    // Unlike AskUserText, which gives 0 here, the three-button question answers with a button id.
    EXPECT_EQ(AskUser3("Speichern?", 1, 2, 3), IDCANCEL);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ohne Oberfläche"), std::string::npos);
    EXPECT_NE(err.find("Speichern?"), std::string::npos);
}

TEST(StringTableLookup, InstalledLookupAnswersFirst)
{
    RegisterString(10, "aus der Tabelle");
    RegisterString(11, "nur Tabelle");
    // Null means the lookup does not know the id, and the registered table is asked next, as for
    // 11.
    auto lookup = [](int id) -> const char* { return id == 10 ? "aus der Ressource" : nullptr; };
    StringLookup before = SetStringLookup(lookup);
    EXPECT_STREQ(GetStringById(10), "aus der Ressource");
    EXPECT_STREQ(GetStringById(11), "nur Tabelle");
    // FindStringById reports an unknown id as null; GetStringById gives an empty string instead,
    // so its result can be used unchecked.
    EXPECT_EQ(FindStringById(98765), nullptr);
    EXPECT_STREQ(GetStringById(98765), "");
    // Puts the earlier lookup back, or tests that run later in this process would still get their
    // strings through this one.
    SetStringLookup(before);
    EXPECT_STREQ(GetStringById(10), "aus der Tabelle");
}

} // namespace
