// "Samplerate anpassen" driven for real: a typed rate that the polyphase converter cannot take
// falls back to the interpolating kernel, a listed rate converts into a new project named in the
// file dialog, a rate that is no number is refused, and the source's own name is refused; a file
// of the chosen name is asked about once, before anything is written.
#include "effects/ui/SampleRateDlg.h"

#include "effects/PolyphaseResample.h"
#include "effects/tests/EffectFixture.h"
#include "engine/play/OutputUnits.h"
#include "platform/Files.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/testing/HdProjekt.h"
#include "store/testing/ProjektFileSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

namespace {

void Type(CSampleRateDlg* dlg, const QString& text)
{
    if (!dlg->isActiveWindow()) {
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg, 2000);
    }
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_SR_RATE));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void Press(CSampleRateDlg* dlg, int id)
{
    QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)), &QAbstractButton::click);
}

std::vector<uint8_t> ReadBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SampleRateDlgTest : public EffectFixture {
protected:
    ProjektInfo* Source()
    {
        ProjektInfo* p = Make("Src.RAP", Layout::Interleaved, 4410, 16);
        Write(p, Pattern(p));
        return p;
    }
    // The dialog, when it shows, takes the typed rate and OK.
    void AnswerRate(const char* rate)
    {
        Script({[rate](QWidget* w) {
            auto* dlg = dynamic_cast<CSampleRateDlg*>(w);
            if (!dlg || !dlg->isVisible())
                return false;
            Type(dlg, rate);
            Press(dlg, IDOK);
            return true;
        }});
    }
};

TEST_F(SampleRateDlgTest, ATypedRateConvertsIntoANewProjectNamedInTheFileDialog)
{
    ProjektInfo* p = Source();
    bool fallback = false, listed = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CSampleRateDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Type(dlg, "44101");
        fallback = !dlg->GetDlgItem(IDC_SR_QUALITY3)->isEnabled() && SampleRateQuality == 2;
        Type(dlg, "48000");
        listed = dlg->IsDlgButtonChecked(IDC_SR_48K) && dlg->GetDlgItem(IDC_SR_QUALITY3)->isEnabled() &&
                 SampleRateQuality == 3;
        Press(dlg, IDOK);
        return true;
    }});
    ui.QueueFileAnswer(folder + "/Converted");
    ProjektInfo* made = ResampleProjektCommand(p);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(fallback) << "44100 -> 44101 needs 44101 phases";
    EXPECT_TRUE(listed);
    EXPECT_STREQ(made->pi_Name, "Converted.RAP");
    EXPECT_EQ(made->pi_Length, 4800);
    EXPECT_EQ(GetProjectRate(made), 48000);
    EXPECT_EQ(p->pi_Length, 4410) << "the source stays";
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(AbortCheckOn, 0);
    DeleteProjekt(made);
}

TEST_F(SampleRateDlgTest, ARateThatIsNoNumberIsRefusedAndCancelMakesNothing)
{
    ProjektInfo* p = Source();
    bool stillOpen = false;
    Script({[&](QWidget* w) {
                auto* dlg = dynamic_cast<CSampleRateDlg*>(w);
                if (!dlg || !dlg->isVisible())
                    return false;
                Type(dlg, "schnell");
                Press(dlg, IDOK);
                return true;
            },
            [&](QWidget* w) {
                auto* dlg = dynamic_cast<CSampleRateDlg*>(w);
                if (!dlg || !dlg->isVisible())
                    return false;
                stillOpen = true;
                Press(dlg, IDCANCEL);
                return true;
            }});
    EXPECT_EQ(ResampleProjektCommand(p), nullptr);
    EXPECT_TRUE(ui.Shown("Geben Sie bitte eine ganze Zahl ein."));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(p->pi_Length, 4410);
}

TEST_F(SampleRateDlgTest, RatesAreTakenIntoTheirLimitsAndEqualRatesMakeNothing)
{
    EXPECT_TRUE(PolyphaseFits(44100, 48000));
    EXPECT_FALSE(PolyphaseFits(44100, 44101));
    EXPECT_EQ(TapsForQuality(1), 0);
    EXPECT_EQ(TapsForQuality(2), 32);
    EXPECT_EQ(TapsForQuality(3), 64);
    EXPECT_EQ(TapsForQuality(5), 1024);
    ProjektInfo* p = Source();
    AnswerRate("44100");
    ui.QueueFileAnswer(folder + "/Same");
    EXPECT_EQ(ResampleProjektCommand(p), nullptr) << "the converter makes nothing for equal rates";
}

// A WAV opened in place converts into a hard-disk project whose WAV file reads right at once,
// before anything is saved: sox finds the new rate and the converted length.
TEST_F(SampleRateDlgTest, AWavOpenedInPlaceConvertsIntoAFileWhoseHeaderHoldsTheNewRate)
{
    const std::string wav = folder + "/Tone.wav";
    ASSERT_TRUE(Shell("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine 440 vol 0.5"));
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    AnswerRate("48000");
    ui.QueueFileAnswer(folder + "/Tone48");
    ProjektInfo* made = ResampleProjektCommand(p);
    ASSERT_NE(made, nullptr);
    std::string converted;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Tone48", 0) == 0 && (e.path().extension() == ".WAV" || e.path().extension() == ".wav"))
            converted = e.path().string();
    }
    ASSERT_FALSE(converted.empty());
    EXPECT_EQ(Output("sox --i -r '" + converted + "'"), "48000\n");
    EXPECT_EQ(Output("sox --i -s '" + converted + "'"), "48000\n");
    EXPECT_EQ(Output("sox --i -r '" + wav + "'"), "44100\n") << "the source stays";
    DeleteProjekt(made);
}

// A copy named like a file that is there (here a WAV of the user's, the channel file a project of
// that name would have) is asked about once, before anything is written: "Abbruch" shows the file
// dialog again and leaves the file as it was; "Überschreiben" replaces it by the whole copy, with
// no second question.
TEST_F(SampleRateDlgTest, ACopyOntoAnExistingFileAsksOnceBeforeAnythingIsWritten)
{
    const std::string wav = folder + "src.wav";
    ASSERT_TRUE(Shell("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine 440 vol 0.5"));
    const std::string users = folder + "s48.WAV";
    ASSERT_TRUE(Shell("sox -n -r 22050 -b 16 -c 2 '" + users + "' synth 0.5 sine 220 vol 0.5"));
    const std::vector<uint8_t> before = ReadBytesOf(users);
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    auto convert = [&] {
        AnswerRate("48000");
        return ResampleProjektCommand(p);
    };
    auto questions = [&] {
        size_t n = 0;
        for (const UiEvent& e : ui.Events())
            n += e.kind == UiEvent::Kind::Question2 || e.kind == UiEvent::Kind::Question3;
        return n;
    };

    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "s48");
    ui.QueueAnswer(0); // "Abbruch"
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(convert(), nullptr);
    EXPECT_EQ(questions(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining("s48.HDP\nexistiert bereits!")) << ui.LastText();
    EXPECT_EQ(ReadBytesOf(users), before);

    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "s48");
    ui.QueueAnswer(1); // "Überschreiben"
    ProjektInfo* made = convert();
    ASSERT_NE(made, nullptr) << ui.LastText();
    EXPECT_EQ(questions(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(Output("sox --i -r '" + users + "'"), "48000\n");
    EXPECT_EQ(Output("sox --i -s '" + users + "'"), "48000\n");
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
    DeleteProjekt(made);
}

// A copy on a full disk is one failure and one box: it names the project the user asked for
// (never the temporary files the copy was made under), and nothing of the copy is left.
TEST_F(SampleRateDlgTest, ACopyOnAFullDiskSaysSoOnceNamingTheUsersFile)
{
    const std::string wav = folder + "/s16.wav";
    ASSERT_TRUE(Shell("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine 440 vol 0.5"));
    const std::vector<uint8_t> source = ReadBytesOf(wav);
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    AnswerRate("48000");
    ui.QueueFileAnswer(folder + "/s48");
    ui.ClearEvents();
    // A full disk: every write and every growth of a file fails from the start.
    SetFileFaultHook([](const char* op, const char*) {
        return std::strcmp(op, "write") == 0 || std::strcmp(op, "setsize") == 0 ? 1 : 0;
    });
    ProjektInfo* made = ResampleProjektCommand(p);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Die Datei\n" + folder + "/s48.HDP" +
                                                      "\nkonnte nicht geschrieben werden (ist die Festplatte voll?)."});
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("s48", 0) != 0 && name.find(".~") == std::string::npos) << name;
    }
    EXPECT_EQ(ReadBytesOf(wav), source);
    EXPECT_EQ(ContinueFlag, 1);
}

// A RAM copy onto the name of a hard-disk project ("Überschreiben") lives in memory only: the old
// project's files stay, and the copy is marked, until it is first saved under that name; that save
// puts its project file in place and removes the old project's files as one step.
class RamCopyOntoProjektTest : public SampleRateDlgTest {
protected:
    const std::vector<std::string> oldNames = {"Old.HDP", "Old.WAV", "Old.H0"};
    std::vector<std::vector<uint8_t>> old;
    std::string base;
    ProjektInfo* source = nullptr;

    void SetUp() override
    {
        SampleRateDlgTest::SetUp();
        RegisterString(IdsFileNotWritten, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
        RegisterString(IdsOpenTwice, "Kann HD-Wave-Projekt nicht zweimal öffnen");
        base = folder + (folder.back() == '/' ? "" : "/");
        ASSERT_TRUE(WriteHdProjekt(folder, "Old.HDP", 3000, 1, MEM_HD | MEM_WAVEHEADER, 0.0f)) << ui.LastText();
        for (const std::string& n : oldNames) {
            old.push_back(ReadBytesOf(base + n));
            ASSERT_FALSE(old.back().empty()) << n;
        }
    }

    ProjektInfo* Copy()
    {
        AnswerRate("48000");
        ui.QueueFileAnswer(base + "Old");
        ui.QueueAnswer(1); // "Überschreiben"
        return ResampleProjektCommand(source);
    }

    // 0: the old project whole and no copy's file; 1: the copy's file alone, reading as the copy;
    // -1 anything else.
    int State()
    {
        size_t same = 0, there = 0;
        for (size_t i = 0; i < oldNames.size(); ++i) {
            same += ReadBytesOf(base + oldNames[i]) == old[i] ? 1 : 0;
            there += std::filesystem::exists(base + oldNames[i]) ? 1 : 0;
        }
        const bool rap = std::filesystem::exists(base + "Old.RAP");
        if (same == oldNames.size() && !rap)
            return 0;
        if (there != 0 || !rap)
            return -1;
        ProjektInfo* q = OpenWaveProjekt((base + "Old.RAP").c_str(), 0, OPEN_RAM_PROJEKT, 1, nullptr);
        const bool copy = q && q->pi_Length == 4800 && GetProjectRate(q) == 48000;
        if (q)
            DeleteProjekt(q);
        return copy ? 1 : -1;
    }
};

TEST_F(RamCopyOntoProjektTest, TheOldProjectStaysUntilTheCopyIsSavedAndGoesInTheSameStep)
{
    source = Source();
    // The copy: nothing on the disk changes, and it is marked until saved.
    ui.ClearEvents();
    ProjektInfo* made = nullptr;
    const std::vector<std::string> changes = RecordFileChanges([&] { made = Copy(); });
    ASSERT_NE(made, nullptr) << ui.LastText();
    EXPECT_STREQ(made->pi_Name, "Old.RAP");
    EXPECT_NE(made->pi_Changes, 0) << "a copy no file holds is marked";
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
    for (const std::string& c : changes)
        EXPECT_EQ(c.find(base + "Old."), std::string::npos) << c;
    EXPECT_EQ(State(), 0);

    // Closed without a save: the old project is whole.
    DeleteProjekt(made);
    EXPECT_EQ(State(), 0);

    // Saved under its name: the copy's file in place, the old project's files gone.
    made = Copy();
    ASSERT_NE(made, nullptr) << ui.LastText();
    ui.ClearEvents();
    ASSERT_EQ(SaveProjektByKind(made, 0, 0, 1), 1) << ui.LastText();
    EXPECT_EQ(made->pi_Changes, 0);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(State(), 1);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
    // A later save of the copy is an ordinary one.
    ASSERT_EQ(SaveProjektByKind(made, 0, 0, 1), 1) << ui.LastText();
    EXPECT_EQ(State(), 1);
    DeleteProjekt(made);
}

// The copy and its first save killed before each change of a file and started again, and each
// change failing in turn (a full disk, a protected folder; the exit finishing what was begun):
// the folder holds the old project whole without the copy's file, or the copy's file alone.
TEST_F(RamCopyOntoProjektTest, KilledOrFailingAnywhereUpToTheFirstSaveTheFolderHoldsTheOldProjectOrTheCopy)
{
    projektset::NamedStep c = projektset::StepOverFolder(dir);
    c.step = [&] {
        source = Source();
        ProjektInfo* made = Copy();
        return made && SaveProjektByKind(made, 0, 0, 1) == 1;
    };
    c.state = [&] { return State(); };
    const auto [points, failures] = projektset::KillAndFailAtEveryChange(c);
    RecordProperty("kill_points", points);
    RecordProperty("failures", failures);
}

// The old project open: the copy does not take its files while it is ("Kann HD-Wave-Projekt nicht
// zweimal öffnen", another name is asked for); opened after the copy was made, the copy's save
// leaves it and its files as they are.
TEST_F(RamCopyOntoProjektTest, AnOpenOldProjectKeepsItsFiles)
{
    source = Source();
    ProjektInfo* open = OpenWaveProjekt((base + "Old.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(open, nullptr) << ui.LastText();
    ui.ClearEvents();
    AnswerRate("48000");
    ui.QueueFileAnswer(base + "Old");
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(ResampleProjektCommand(source), nullptr);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Kann HD-Wave-Projekt nicht zweimal öffnen"});
    DeleteProjekt(open);
    EXPECT_EQ(State(), 0);

    ProjektInfo* made = Copy();
    ASSERT_NE(made, nullptr) << ui.LastText();
    open = OpenWaveProjekt((base + "Old.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(open, nullptr) << ui.LastText();
    ASSERT_EQ(SaveProjektByKind(made, 0, 0, 1), 1) << ui.LastText();
    EXPECT_TRUE(std::filesystem::exists(base + "Old.RAP"));
    // (The open project keeps its overview's header up to date itself.)
    for (size_t i = 0; i < oldNames.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(base + oldNames[i])) << oldNames[i];
    EXPECT_EQ(ReadBytesOf(base + "Old.WAV"), old[1]);
    EXPECT_EQ(open->pi_Length, 3000);
    projektset::DeleteEveryProjekt();
    for (size_t i = 0; i < oldNames.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(base + oldNames[i])) << oldNames[i];
}

} // namespace
