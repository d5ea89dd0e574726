// The project document's life cycle without windows: the creation protocol, the close checks
// and their questions by project kind, saving by kind, and what closing does to the project.
#include "shell/ProjektDoc.h"
#include "store/ProjektViews.h"

#include "edit/ChannelOps.h"
#include "engine/play/CloseAll.h"
#include "engine/EngineParticipant.h"
#include "engine/EngineState.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "shell/OpenByType.h"
#include "shell/ProjektCommands.h"
#include "shell/Session.h"
#include "spectral/SpectralParams.h"
#include "store/FileType.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ProjektTitle.h"
#include "store/testing/StoreFixture.h"
#include "store/Projekt.h"
#include "store/ChangeMarks.h"
#include "store/Export.h"
#include "store/PlayList.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<ProjektInfo*> g_minimized;
std::vector<std::string> g_recent;

// A full disk for every new file and every write; deleting still works.
int FailWrites(const char* operation, const char*)
{
    return std::string(operation) != "delete" && std::string(operation) != "rename";
}

void FakeRecent(const char* path)
{
    g_recent.push_back(path);
}

void FakeMinimize(ProjektInfo* p)
{
    g_minimized.push_back(p);
}

// A framework that creates the document (no window) the way the template does.
void FakeNewDocument()
{
    CreateDocumentProjekt(nullptr);
}

// The windows as far as the document uses them: minimised projects and recent files are noted,
// a new window is made by g_newDocument (none: no framework).
void (*g_newDocument)() = nullptr;

class FakeWindows : public IProjektViews {
public:
    ProjektInfo* CreateProjektWindow(NewProjektInfo* request) override
    {
        return CreateThroughDocument(request, g_newDocument);
    }
    void MinimizeProjektWindow(ProjektInfo* p) override { FakeMinimize(p); }
    // As the windows do: the title is built anew and shown.
    void TitleChanged(ProjektInfo* p) override { BuildProjektTitle(p); }
    void AddToRecentFileList(const char* path) override { FakeRecent(path); }
};

const char* const kChangedQuestion =
    "Das Projekt \n%s\nwurde geändert und nicht abgespeichert!\nSoll es jetzt abgespeichert werden?";
const char* const kUndoQuestion =
    "Nach Schließen des Projektes:\n%s\nist keine Undo-Funktion mehr verfügbar !";

class ProjektDocTest : public StoreFixture {
protected:
    FakeWindows windows;
    ScopedProjektViews useWindows{windows};

    void SetUp() override
    {
        StoreFixture::SetUp();
        checkedMemTypes.clear();
        g_newDocument = nullptr;
        g_minimized.clear();
        g_recent.clear();
        ContinueFlag = 1;
        EnginePlaying = 0;
        CurrentProjekt = nullptr;
        RegisterString(IdsNoUndoAfterClose, kUndoQuestion);
        RegisterString(IdsProjektChanged, kChangedQuestion);
        RegisterString(IdsSaveProjekt, "Projekt speichern");
        RegisterString(IdsDontSave, "Nicht speichern");
        RegisterString(IdsAbbruch2, "Abbruch");
        RegisterString(IdsWeiter, "Weiter");
        RegisterString(IdsUeberschreiben, "Überschreiben");
        RegisterString(IdsProjektExists,
                       "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
        RegisterString(IdsSaveAsTitle, "Projekt speichern als...");
        RegisterString(IdsFilterRap, "RAM-Wave-Projekte (*.rap)|*.rap|Alle Dateien (*.*)|*.*||");
        RegisterString(IdsFilterHdp, "HD-Wave-Projekte (*.hdp)|*.hdp|Alle Dateien (*.*)|*.*||");
        RegisterString(IdsFilterVipAll, "Virtuellle Projekte (*.vip)|*.vip|Virtuelle Projekte V2.x "
                                        "(*.vip)|*.vip|Alle Dateien (*.*)|*.*||");
    }
    void TearDown() override
    {
        EnginePlaying = 0;
        CurrentProjekt = nullptr;
        StoreFixture::TearDown();
    }

    ProjektInfo* Make(const char* name, int32_t kind, uint32_t flags, int32_t count = 2)
    {
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = flags;
        r.np_Count = count;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        GlobalNewProjekt = &r;
        ProjektInfo* p = CreateDocumentProjekt(nullptr);
        GlobalNewProjekt = nullptr;
        GlobalCreatedProjekt = nullptr;
        return p;
    }

    static std::string WithName(const char* format, const char* name)
    {
        std::string text = format;
        text.replace(text.find("%s"), 2, name);
        return text;
    }

    size_t Questions() const
    {
        size_t n = 0;
        for (const UiEvent& e : ui.Events())
            if (e.kind == UiEvent::Kind::Question2 || e.kind == UiEvent::Kind::Question3)
                ++n;
        return n;
    }
};

// The rename command onto the name of another hard-disk project: every file of that name is asked
// about before any goes, so "Abbruch" at any question leaves both projects whole; agreed to each,
// the project takes the name with all its files, and the set of the name opens as the project.
TEST_F(ProjektDocTest, RenamingOntoAnotherProjectAsksAboutEachFileBeforeAnyGoes)
{
    auto save = [this](const char* name, int32_t channels) {
        ProjektInfo* p = Make(name, PK_WAVE, MEM_HD | MEM_WAVEHEADER, channels);
        EXPECT_NE(p, nullptr) << ui.LastText();
        EXPECT_EQ(SaveProjektFile(p, (folder + name).c_str(), 1, 1), 1) << ui.LastText();
        return p;
    };
    save("Take.HDP", 1);
    CloseAllProjekte();
    std::vector<std::string> takeFiles;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        takeFiles.push_back(e.path().filename().string());
    ASSERT_GE(takeFiles.size(), 3u);
    ProjektInfo* p = save("Song.HDP", 2);
    for (int stopAt = 1; stopAt <= 2; ++stopAt) {
        ui.ClearEvents();
        ui.QueueFileAnswer(folder + "Take.HDP");
        for (int i = 1; i < stopAt; ++i)
            ui.QueueAnswer(1); // "Überschreiben"
        ui.QueueAnswer(0);     // "Abbruch"
        EXPECT_EQ(RenameProjekt(p), 0);
        EXPECT_STREQ(p->pi_Name, "Song.HDP");
        for (const std::string& f : takeFiles)
            EXPECT_TRUE(std::filesystem::exists(folder + f)) << f << " after \"Abbruch\" at question " << stopAt;
        EXPECT_TRUE(std::filesystem::exists(folder + "Song.HDP"));
    }
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "Take.HDP");
    for (size_t i = 0; i < takeFiles.size(); ++i)
        ui.QueueAnswer(1); // "Überschreiben", for each file of the name
    ASSERT_EQ(RenameProjekt(p), 1) << ui.LastText();
    EXPECT_STREQ(p->pi_Name, "Take.HDP");
    EXPECT_EQ(ui.AnswersLeft(), 0u);
    // The files of the name are the project's own two channels, their overviews and its project
    // file; nothing of the old one-channel project, nothing under the old name.
    std::vector<std::string> now;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        now.push_back(e.path().filename().string());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string>{"Take.H0", "Take.H1", "Take.HDP", "Take.WA0", "Take.WA1"}));
    CloseAllProjekte();
}

} // namespace

TEST_F(ProjektDocTest, CreationProtocolHandsTheProjectOverAndClearsBothGlobals)
{
    g_newDocument = FakeNewDocument;
    NewProjektInfo r{};
    r.np_Length = 500;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Take.rap";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 48000;
    ProjektInfo* p = CreateProjektWithWindow(&r);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(GlobalNewProjekt, nullptr);
    EXPECT_EQ(GlobalCreatedProjekt, nullptr);
    EXPECT_EQ(p->pi_Length, 500);
    // The window's set-up ran: the whole project in view, a cursor at 0 and a title.
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->si_DisplayViews[0].tsv_LastSample, 500);
    EXPECT_EQ(s->si_DisplayViews[0].tsv_Active, 1);
    EXPECT_EQ(s->si_DisplayViews[1].tsv_Active, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Top, s->si_MaxValue / 2);
    EXPECT_STREQ(p->pi_Title, "Take.rap  Mono 16 Bit 48000 Hz L: 00:00:00 M: 1.000 ");

    // Without a framework nothing is made; without a request the document says so.
    g_newDocument = nullptr;
    EXPECT_EQ(CreateProjektWithWindow(&r), nullptr);
    EXPECT_EQ(CreateDocumentProjekt(nullptr), nullptr);
    EXPECT_TRUE(ui.Shown(NoGlobalNewProjektText));
    EXPECT_EQ(GlobalCreatedProjekt, nullptr);
}

TEST_F(ProjektDocTest, ChangedVipOrRamProjectAsksToSave)
{
    ProjektInfo* vip = Make("Mix.VIP", PK_VIP, MEM_RAM, 4);
    ProjektInfo* ram = Make("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(ram, nullptr);
    for (ProjektInfo* p : {vip, ram}) {
        SCOPED_TRACE(p->pi_Name);
        p->pi_Changes = 3;
        p->pi_Saved = 1; // even with a file of its own, "save" asks where
        ui.ClearEvents();

        ui.QueueAnswer(IDIGNORE); // "Nicht speichern"
        EXPECT_EQ(CanCloseProjekt(p), 1);
        ASSERT_EQ(ui.Events().size(), 1u);
        EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::Question3);
        EXPECT_EQ(ui.Events()[0].text, WithName(kChangedQuestion, p->pi_Name));
        EXPECT_EQ(ui.Events()[0].buttons,
                  (std::vector<std::string>{"Projekt speichern", "Nicht speichern", "Abbruch"}));

        ui.QueueAnswer(IDCANCEL); // "Abbruch" or Escape
        EXPECT_EQ(CanCloseProjekt(p), 0);

        ui.ClearEvents();
        ui.QueueAnswer(IDOK);     // "Projekt speichern", then the dialog is cancelled
        ui.QueueFileAnswer(std::nullopt);
        EXPECT_EQ(CanCloseProjekt(p), 0);
        ASSERT_EQ(ui.Events().size(), 2u);
        EXPECT_EQ(ui.Events()[1].kind, UiEvent::Kind::FileDialog);
        EXPECT_EQ(p->pi_Changes, 3);

        // A save that fails keeps the window open too.
        ui.QueueAnswer(IDOK);
        ui.QueueFileAnswer(folder + "Other");
        SetFileFaultHook(&FailWrites);
        EXPECT_EQ(CanCloseProjekt(p), 0);
        SetFileFaultHook(nullptr);
        EXPECT_EQ(p->pi_Changes, 3);
    }

    // Unchanged: no question.
    ui.ClearEvents();
    ram->pi_Changes = 0;
    EXPECT_EQ(CanCloseProjekt(ram), 1);
    EXPECT_EQ(Questions(), 0u);
}

TEST_F(ProjektDocTest, InternalProjectsAndStoppedOperationsAreNeverAsked)
{
    for (const char* name : {"Clip", "virtclip", "PREVIEW", "Undo"}) {
        ProjektInfo* p = Make(name, PK_WAVE, MEM_RAM);
        ASSERT_NE(p, nullptr);
        p->pi_Changes = 1;
        EXPECT_EQ(CanCloseProjekt(p), 1) << name;
        EXPECT_TRUE(IsInternalProjektName(name));
    }
    EXPECT_FALSE(IsInternalProjektName("Clip2"));
    EXPECT_FALSE(IsInternalProjektName(nullptr));
    EXPECT_EQ(Questions(), 0u);

    // After the user confirmed an abort the close goes on without a question.
    ProjektInfo* p = Make("Take.rap", PK_WAVE, MEM_RAM);
    p->pi_Changes = 1;
    ContinueFlag = 0;
    EXPECT_EQ(CanCloseProjekt(p), 1);
    EXPECT_EQ(Questions(), 0u);
}

TEST_F(ProjektDocTest, HardDiskProjectAsksOnlyAboutItsUndoHistory)
{
    ProjektInfo* p = Make("Song.hdp", PK_WAVE, MEM_HD);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ui.ClearEvents();
    p->pi_Changes = 5; // saved when it closes, so changes are no reason to ask
    EXPECT_EQ(CanCloseProjekt(p), 1);
    EXPECT_EQ(Questions(), 0u);

    p->pi_UndoHistoryCount = 2;
    ui.QueueAnswer(0); // "Abbruch"
    EXPECT_EQ(CanCloseProjekt(p), 0);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::Question2);
    EXPECT_EQ(ui.Events()[0].text, WithName(kUndoQuestion, "Song.WAV")); // as its title names it
    EXPECT_EQ(ui.Events()[0].buttons, (std::vector<std::string>{"Weiter", "Abbruch"}));
    ui.QueueAnswer(1); // "Weiter"
    EXPECT_EQ(CanCloseProjekt(p), 1);
    p->pi_UndoHistoryCount = 0;
}

TEST_F(ProjektDocTest, PlaybackAndVipUseRefuseTheClose)
{
    ProjektInfo* p = Make("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(p, nullptr);
    EnginePlaying = 1;
    EXPECT_EQ(CanCloseProjekt(p), 0);
    EXPECT_EQ(EnginePlaying, 0); // the first close only stops playback
    EXPECT_EQ(CanCloseProjekt(p), 1);

    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    LockSample(s); // an object of a VIP plays it
    p->pi_Window = p; // any window
    EXPECT_EQ(CanCloseProjekt(p), 0);
    ASSERT_EQ(g_minimized.size(), 1u);
    EXPECT_EQ(g_minimized[0], p);
    p->pi_Window = nullptr;
    EXPECT_EQ(CanCloseProjekt(p), 0);
    EXPECT_EQ(g_minimized.size(), 1u); // no window to minimise
    UnLockSample(s);
    EXPECT_EQ(CanCloseProjekt(p), 1);
    EXPECT_EQ(Questions(), 0u);
}

TEST_F(ProjektDocTest, SaveAsAsksBeforeOverwritingAndKeepsTheNameUntilWritten)
{
    ProjektInfo* p = Make("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(p, nullptr);
    p->pi_Changes = 2;
    const std::string target = folder + "Other.RAP";
    std::ofstream(target) << "already here";
    std::ofstream(folder + "Take.ASC") << "comment";

    ui.QueueFileAnswer(folder + "Other");
    ui.QueueAnswer(0); // "Abbruch"
    EXPECT_EQ(SaveProjektAs(p, 0), 0);
    EXPECT_TRUE(ui.Shown(WithName("Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben "
                                  "werden?",
                                  target.c_str())));
    EXPECT_STREQ(p->pi_Name, "Take.rap");

    // "Überschreiben" with a write that fails: nothing changes hands and the file that was
    // there stays as it was.
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "Other");
    ui.QueueAnswer(1);
    SetFileFaultHook(&FailWrites);
    EXPECT_EQ(SaveProjektAs(p, 0), 0);
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(ui.ShownContaining("DOS-Fehler"));
    EXPECT_STREQ(p->pi_Name, "Take.rap");
    EXPECT_EQ(std::string(p->pi_Directory), folder);
    EXPECT_EQ(p->pi_Saved, 0);
    EXPECT_EQ(p->pi_Changes, 2);
    EXPECT_FALSE(fs::exists(folder + "Other.ASC"));
    EXPECT_TRUE(g_recent.empty());
    {
        std::ifstream in(target);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "already here");
    }

    // "Überschreiben" with the disk willing: the project takes the new name and its comment.
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "Other");
    ui.QueueAnswer(1);
    ASSERT_EQ(SaveProjektAs(p, 0), 1) << ui.LastText();
    EXPECT_STREQ(p->pi_Name, "Other.RAP");
    EXPECT_EQ(p->pi_Saved, 1);
    EXPECT_EQ(p->pi_Changes, 0);
    EXPECT_TRUE(fs::exists(folder + "Other.ASC"));
    EXPECT_EQ(g_recent, (std::vector<std::string>{target}));
    EXPECT_EQ(GetFileTypeOfPath(target.c_str()), FT_RAPFILE);

    // Save then is Save As while the project has no file; with one it saves in place.
    ui.ClearEvents();
    p->pi_Saved = 0;
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(SaveProjektCommand(p), 0);
    ASSERT_FALSE(ui.Events().empty());
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::FileDialog);
    ui.ClearEvents();
    p->pi_Saved = 1;
    EXPECT_EQ(SaveProjektCommand(p), 1);
    for (const UiEvent& e : ui.Events())
        EXPECT_NE(e.kind, UiEvent::Kind::FileDialog);
    EXPECT_EQ(SaveProjektCommand(nullptr), 0);
    EXPECT_EQ(SaveProjektAs(nullptr, 0), 0);
}

TEST_F(ProjektDocTest, HardDiskSaveAsAndCopyOfARangeFailHonestly)
{
    RegisterString(61266, "Diese Funktion benötigt einen markierten Bereich!");
    RegisterString(IdsFilterVip, "Virtuelle Projekte (*.vip)|*.vip|Alle Dateien (*.*)|*.*||");
    ProjektInfo* hd = Make("Song.hdp", PK_WAVE, MEM_HD);
    ProjektInfo* vip = Make("Mix.VIP", PK_VIP, MEM_RAM, 2);
    ASSERT_TRUE(hd && vip);
    // A new HD project wrote its project file when it was made; the saves below must not
    // count as one.
    hd->pi_Saved = 0;

    // Save As of an HD project makes a copy under the new name; until that exists the project
    // has no new file.
    ui.QueueFileAnswer(folder + "Copy");
    EXPECT_EQ(SaveProjektAs(hd, 0), 0);
    EXPECT_EQ(hd->pi_Saved, 0);
    EXPECT_STREQ(hd->pi_Name, "Song.hdp");

    // "Kopieren nach..." needs a range, then asks where.
    ui.ClearEvents();
    EXPECT_EQ(SaveRangeAsCommand(hd), 0);
    EXPECT_EQ(ui.LastText(), "Diese Funktion benötigt einen markierten Bereich!");
    hd->pi_RangeInfo.ri_Right = 100;
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(SaveRangeAsCommand(hd), 0);
    EXPECT_EQ(hd->pi_Saved, 0);
    ui.QueueFileAnswer(folder + "Part.hdp");
    EXPECT_EQ(SaveRangeAsCommand(hd), 0); // the range's project file cannot be written yet
    EXPECT_EQ(hd->pi_Saved, 1);           // the next Save writes under its own name
    vip->pi_RangeInfo.ri_Right = 100;
    ui.QueueFileAnswer(folder + "Part.vip");
    EXPECT_EQ(SaveRangeAsCommand(vip), 1);
    EXPECT_EQ(SaveRangeAsCommand(nullptr), 0);
}

// The rename command moves no file of a RAM project or a VIP: under the new name it has none until
// it is saved, so it stays marked till then, and a VIP that plays the renamed RAM project is not
// saved naming a file that is not there.
TEST_F(ProjektDocTest, ARenamedRamProjectOrVipIsMarkedUntilSavedUnderItsNewName)
{
    RegisterString(IdsFilterVip, "Virtuelle Projekte (*.vip)|*.vip|Alle Dateien (*.*)|*.*||");
    ProjektInfo* take = Make("Take.rap", PK_WAVE, MEM_RAM, 1);
    ProjektInfo* vip = Make("Song.VIP", PK_VIP, MEM_RAM, 1);
    ASSERT_TRUE(take && vip);
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Sample = LockSample(GetProjektSample(take, 0));
    o->pl_Projekt = take;
    o->pl_End = o->pl_SrcEnd = 500;
    InsertObjectSorted(o, GetProjektSample(vip, 0));
    ASSERT_EQ(SaveProjektByKind(take, 0, 0, 1), 1) << ui.LastText();
    ASSERT_EQ(SaveProjektByKind(vip, 0, 0, 1), 1) << ui.LastText();
    // As a command's change batch does when it ends: every open project compared.
    auto compare = [&] {
        MarkStoredChanges(take);
        MarkStoredChanges(vip);
    };
    compare();
    ASSERT_EQ(take->pi_Changes, 0);
    ASSERT_EQ(vip->pi_Changes, 0);

    ui.QueueFileAnswer(folder + "Renamed.rap");
    ASSERT_EQ(RenameProjekt(take), 1) << ui.LastText();
    compare();
    EXPECT_NE(take->pi_Changes, 0) << "no file holds the project under its new name";
    EXPECT_NE(vip->pi_Changes, 0) << "the VIP's file names the old one";
    EXPECT_FALSE(fs::exists(folder + "Renamed.RAP"));

    // The VIP is not saved while it would name a file that is not there; the box says which.
    ui.ClearEvents();
    EXPECT_EQ(SaveProjektCommand(vip), 0);
    EXPECT_TRUE(ui.ShownContaining("Renamed.RAP")) << ui.LastText();
    // Saved under its new name, the RAM project is unmarked, and then the VIP saves.
    ui.QueueFileAnswer(folder + "Renamed.rap");
    ASSERT_EQ(SaveProjektCommand(take), 1) << ui.LastText();
    compare();
    EXPECT_EQ(take->pi_Changes, 0);
    EXPECT_TRUE(fs::exists(folder + "Renamed.RAP"));
    ASSERT_EQ(SaveProjektCommand(vip), 1) << ui.LastText();
    compare();
    EXPECT_EQ(vip->pi_Changes, 0);

    // The VIP renamed: its file is written under the new name by its next save.
    ui.QueueFileAnswer(folder + "Final.vip");
    ASSERT_EQ(RenameProjekt(vip), 1) << ui.LastText();
    compare();
    EXPECT_NE(vip->pi_Changes, 0);
    ASSERT_EQ(SaveProjektCommand(vip), 1) << ui.LastText();
    compare();
    EXPECT_EQ(vip->pi_Changes, 0);
    EXPECT_TRUE(fs::exists(folder + "Final.VIP"));
}

TEST_F(ProjektDocTest, SaveAfterAnEditByStorage)
{
    ProjektInfo* ram = Make("Take.rap", PK_WAVE, MEM_RAM);
    ProjektInfo* hd = Make("Song.hdp", PK_WAVE, MEM_HD);
    ProjektInfo* vip = Make("Mix.VIP", PK_VIP, MEM_RAM, 2);
    ASSERT_TRUE(ram && hd && vip);
    ram->pi_Changes = hd->pi_Changes = 4;
    EXPECT_EQ(SaveWaveProjekt(ram), 1); // RAM projects collect their changes
    EXPECT_EQ(ram->pi_Changes, 4);
    SetFileFaultHook(&FailWrites);
    EXPECT_EQ(SaveWaveProjekt(hd), 0);  // the failed write is no success
    SetFileFaultHook(nullptr);
    EXPECT_EQ(hd->pi_Changes, 4);
    EXPECT_EQ(SaveWaveProjekt(hd), 1);  // an HD project is saved at once
    EXPECT_EQ(hd->pi_Changes, 0);
    EXPECT_EQ(SaveWaveProjekt(vip), 0);
    EXPECT_EQ(SaveWaveProjekt(nullptr), 0);
    EXPECT_EQ(SaveProjektByKind(nullptr, 0, 0, 1), 0);
}

// The partners hear of a hard-disk project's save (304) and close (302) with its path; a RAM
// project's save and a failed save tell them nothing.
TEST_F(ProjektDocTest, HardDiskSaveAndCloseReachThePartners)
{
    struct Bus : IPartnerTransport {
        std::vector<std::pair<int64_t, std::string>> notices;
        void Broadcast(PartnerMessage, int64_t, PartnerWindow) override {}
        void Send(PartnerWindow, PartnerMessage m, int64_t code, int64_t, const std::string& path) override
        {
            if (m == PartnerMessage::Sync)
                notices.emplace_back(code, path);
        }
    } bus;
    IPartnerRequests requests;
    PartnerLink link(bus, requests, 7);
    PartnerLink* before = SetPartnerLink(&link);
    ScopedProjektParticipant engine(&EngineProjektParticipant());
    link.OnPartnerOpen(0, 50);

    ProjektInfo* ram = Make("Take.rap", PK_WAVE, MEM_RAM);
    ProjektInfo* hd = Make("Song.hdp", PK_WAVE, MEM_HD);
    ASSERT_TRUE(ram && hd);
    char path[kMaxPathChars];
    GetProjektPath(hd, path);
    // A new hard-disk project's file was written once already.
    EXPECT_EQ(bus.notices, (std::vector<std::pair<int64_t, std::string>>{{PARTNER_HDSAVED, path}}));
    bus.notices.clear();
    hd->pi_Changes = ram->pi_Changes = 1;
    EXPECT_EQ(SaveWaveProjekt(ram), 1);
    SetFileFaultHook(&FailWrites);
    EXPECT_EQ(SaveWaveProjekt(hd), 0);
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(bus.notices.empty());
    EXPECT_EQ(SaveWaveProjekt(hd), 1);
    ASSERT_EQ(bus.notices.size(), 1u);
    EXPECT_EQ(bus.notices[0], std::make_pair(int64_t{PARTNER_HDSAVED}, std::string(path)));
    bus.notices.clear();
    CloseDocumentProjekt(hd);
    ASSERT_FALSE(bus.notices.empty());
    EXPECT_EQ(bus.notices.back(), std::make_pair(int64_t{PARTNER_HDCLOSED}, std::string(path)));
    SetPartnerLink(before);
}

TEST_F(ProjektDocTest, WaveFileProjectIsSavedAsItsWaveFile)
{
    ProjektInfo* p = Make("Take.wav", PK_WAVE, MEM_RAM);
    ASSERT_NE(p, nullptr);
    p->pi_ProjektFlags |= PF_WAVEINPLACE;
    p->pi_Changes = 1;
    UpdateProjektTitle(p);
    EXPECT_NE(std::string(p->pi_Title).find(" *"), std::string::npos);
    ASSERT_EQ(SaveProjektByKind(p, 0, 0, 1), 1) << ui.LastText();
    EXPECT_EQ(p->pi_Changes, 0);
    EXPECT_EQ(std::string(p->pi_Title).find(" *"), std::string::npos);
    auto isWav = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        char head[12] = {};
        in.read(head, 12);
        return std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "WAVE";
    };
    EXPECT_TRUE(isWav(folder + "Take.wav"));

    // Save As writes a WAV file under a WAV file's name, and the project takes it.
    RegisterString(IdsFilterWav, "WAV-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||");
    std::ofstream(folder + "take.asc") << "comment";
    ui.QueueFileAnswer(folder + "Copy");
    ASSERT_EQ(SaveProjektAs(p, 0), 1) << ui.LastText();
    EXPECT_TRUE(fs::exists(folder + "Copy.ASC")); // the comment goes with the new name
    EXPECT_STREQ(p->pi_Name, "Copy.WAV");
    EXPECT_EQ(p->pi_Saved, 1);
    EXPECT_TRUE(isWav(folder + "Copy.WAV"));
    EXPECT_FALSE(fs::exists(folder + "Copy.RAP"));
    EXPECT_EQ(g_recent, (std::vector<std::string>{folder + "Copy.WAV"}));
}

TEST_F(ProjektDocTest, ClosingAHardDiskProjectWhoseSaveFailsKeepsItsFiles)
{
    ProjektInfo* p = Make("Song.hdp", PK_WAVE, MEM_HD, 1);
    ASSERT_NE(p, nullptr);
    // Even a temporary project loses no file when what it holds could not be saved.
    p->pi_TempFlags |= TMP_TEMPORARY;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    CurrentProjekt = p;
    EnginePlaying = 1;
    SysBase->sb_ActiveProjekt = p;
    const int32_t before = SysBase->sb_ProjektCount;
    ui.ClearEvents();

    SetFileFaultHook(&FailWrites);
    CloseDocumentProjekt(p);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(SysBase->sb_ProjektCount, before - 1);
    EXPECT_EQ(CurrentProjekt, nullptr);
    EXPECT_EQ(EnginePlaying, 0);
    EXPECT_EQ(SysBase->sb_ActiveProjekt, nullptr);
    EXPECT_TRUE(ui.ShownContaining("Alle seine Dateien bleiben erhalten"));
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << "one failure, one box: " << ::testing::PrintToString(ui.BoxTexts());
    for (const fs::path& f : files)
        EXPECT_TRUE(fs::exists(f)) << f;

    // A full disk takes the project file's last bytes only when they are forced onto it: the
    // save fails at its sync, and the user hears of it once, in the box that says what is kept.
    ProjektInfo* full = Make("Full.hdp", PK_WAVE, MEM_HD, 1);
    ASSERT_NE(full, nullptr);
    ui.ClearEvents();
    SetFileFaultHook([](const char* operation, const char*) { return std::string(operation) == "sync" ? 1 : 0; });
    CloseDocumentProjekt(full);
    SetFileFaultHook(nullptr);
    ASSERT_EQ(ui.BoxTexts().size(), 1u) << ::testing::PrintToString(ui.BoxTexts());
    EXPECT_NE(ui.BoxTexts()[0].find("Alle seine Dateien bleiben erhalten"), std::string::npos);

    // A RAM project is deleted without a save and without a word.
    ProjektInfo* ram = Make("Take.rap", PK_WAVE, MEM_RAM);
    ram->pi_Changes = 1;
    ui.ClearEvents();
    CloseDocumentProjekt(ram);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(SysBase->sb_ProjektCount, before - 1);
}

// Two open projects of one name: each title shows its folder; a name of its own shows none.
TEST_F(ProjektDocTest, TitlesShowTheFolderWhereOpenProjectsShareAName)
{
    auto make = [&](const std::string& folder, const char* name) {
        fs::create_directories(folder);
        NewProjektInfo r{};
        r.np_Length = 500;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 48000;
        ProjektInfo* p = CreateProjekt(&r);
        UpdateProjektTitle(p);
        return p;
    };
    const std::string one = (dir / "one").string(), two = (dir / "two").string();
    ProjektInfo* a = make(one, "Take.rap");
    EXPECT_STREQ(a->pi_Title, "Take.rap  Mono 16 Bit 48000 Hz L: 00:00:00 M: 1.000 ");
    ProjektInfo* b = make(two, "take.RAP");
    ProjektInfo* c = make(two, "Other.rap");
    EXPECT_EQ(std::string(a->pi_Title).rfind(one + "/Take.rap  Mono", 0), 0u) << a->pi_Title;
    EXPECT_EQ(std::string(b->pi_Title).rfind(two + "/take.RAP  Mono", 0), 0u) << b->pi_Title;
    EXPECT_EQ(std::string(c->pi_Title).rfind("Other.rap  Mono", 0), 0u) << c->pi_Title;
    DeleteProjekt(a);
    DeleteProjekt(b);
    DeleteProjekt(c);
}

// Every road that asks for a name to write opens a save dialog (which accepts a name that does
// not exist yet) and every road that reads opens an open dialog. Each dialog is cancelled.
TEST_F(ProjektDocTest, EachFileDialogSaysWhetherItSaves)
{
    struct Road {
        const char* what;
        std::function<void()> run;
        bool save;
    };
    const Road roads[] = {
        {"Save As of a wave project",
         [this] { SaveProjektAs(Make("Take.rap", PK_WAVE, MEM_RAM), 0); }, true},
        {"Save As of a VIP", [this] { SaveProjektAs(Make("Mix.vip", PK_VIP, MEM_RAM), 0); },
         true},
        {"saving a range", [this] {
             ProjektInfo* p = Make("Take.rap", PK_WAVE, MEM_RAM);
             p->pi_RangeInfo.ri_Left = 10;
             p->pi_RangeInfo.ri_Right = 20;
             SaveRangeAsCommand(p);
         }, true},
        {"renaming", [this] { RenameProjekt(Make("Take.rap", PK_WAVE, MEM_RAM)); }, true},
        {"saving a session", [] { SaveSessionCommand(); }, true},
        {"loading a session", [] { LoadSessionCommand(); }, false},
        {"saving an object file",
         [this] { SaveObjectFileCommand(Make("Mix.vip", PK_VIP, MEM_RAM)); }, true},
        {"loading an object file",
         [this] { LoadObjectFileCommand(Make("Mix.vip", PK_VIP, MEM_RAM)); }, false},
        {"splitting under a new name", [this] {
             ProjektInfo* p = Make("Pair.rap", PK_WAVE, MEM_RAM);
             std::ofstream(folder + "Pair1.rap") << "taken";
             ui.QueueAnswer(1); // "Neuer Dateiname"
             SplitLRWaveForVip(p);
         }, true},
        {"saving an FFT filter set-up", [] { SaveFftFilterSetup(); }, true},
        {"loading an FFT filter set-up", [] { LoadFftFilterSetup(); }, false},
        {"saving spectral settings", [] { SaveSpectralSettings(); }, true},
        {"loading spectral settings", [] { LoadSpectralSettings(); }, false},
    };
    for (const Road& road : roads) {
        ui.ClearEvents();
        road.run();
        const UiEvent* dialog = nullptr;
        for (const UiEvent& e : ui.Events())
            if (e.kind == UiEvent::Kind::FileDialog)
                dialog = &e;
        ASSERT_NE(dialog, nullptr) << road.what;
        EXPECT_EQ(dialog->save, road.save) << road.what;
        CloseAllProjekte();
    }
}

TEST(ProjektTitle, NumbersAndTimeCode)
{
    struct {
        int64_t value;
        const char* text;
    } groups[] = {{0, "0"}, {999, "999"}, {1000, "1.000"}, {1234567, "1.234.567"},
                  {-1234, "-1.234"}, {INT64_MIN, "-9.223.372.036.854.775.808"}};
    for (const auto& g : groups)
        EXPECT_EQ(GroupThousands(g.value), g.text) << g.value;

    const int32_t fps = TimeCodeFps;
    TimeCodeFps = 25;
    EXPECT_EQ(TimeCodeText(66150, 44100), "00:01:12");
    EXPECT_EQ(TimeCodeText(int64_t(44100) * 3600 * 3, 44100), "03:00:00:00");
    TimeCodeFps = 1000;
    EXPECT_EQ(TimeCodeText(66150, 44100), "00:01:500");
    TimeCodeFps = fps;
}
