// A VIP gathered with its wave projects into one folder, the folder comparison and the file
// attribute operations.

#include <gtest/gtest.h>

#include "store/testing/RecordingViews.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "edit/CompleteVip.h"
#include "edit/testing/VipFixture.h"
#include "platform/Text.h"
#include <unistd.h>
#include "store/FileAttributes.h"
#include "store/ProjektFile.h"
#include "store/VipChunks.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"

namespace fs = std::filesystem;

namespace {

// Gathers a VIP and the wave projects its objects play into one folder, then checks the files
// there, the folders the objects' projects now report, and that the VIP opens again with nothing
// else loaded. The dialogs are answered from queues, so answers must be queued in the order the
// code asks: first the folder, then the question about creating it. Further tests cover folders
// that are refused, which must leave the VIP where it was, and the helpers that compare folders
// and read or set file attributes.
class CompleteVipTest : public VipFixture {
protected:
    ProjektInfo* Make(const char* name, uint32_t flags, const std::string& where)
    {
        NewProjektInfo r{};
        r.np_Length = 20000;
        r.np_Bits = 16;
        r.np_Flags = flags;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = where.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        // A hard-disk project is saved at once, so that its files exist in the folder it is
        // gathered from. The name is appended directly, so `where` has to end with a separator.
        if (p && (flags & MEM_HD))
            SaveProjektFile(p, (where + name).c_str(), 0, 0);
        return p;
    }
    ProjektInfo* MakeVipIn(const std::string& where)
    {
        NewProjektInfo r{};
        r.np_Length = 100000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Song.VIP";
        r.np_Directory = where.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 1000;
        return CreateProjekt(&r);
    }
    static void Play(ProjektInfo* vip, ProjektInfo* source, int32_t at)
    {
        // The object plays the first 1000 frames of the source's first record on track 0. Callers
        // place objects 2000 apart, so they do not overlap.
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(ListFirst<SampleInfo>(&source->pi_Samples));
        o->pl_Projekt = source;
        o->pl_SrcStart = 0;
        o->pl_SrcEnd = 1000;
        o->pl_Start = at;
        o->pl_End = at + 1000;
        o->pl_EffEnd = o->pl_End;
        InsertObjectByPosition(GetProjektSample(vip, 0), o);
    }
    static std::vector<std::string> SourceFolders(ProjektInfo* vip)
    {
        // One entry per object, not per folder, so the size of the result is also the number of
        // objects on the tracks.
        std::vector<std::string> out;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
                out.push_back(o->pl_Projekt->pi_Directory);
        return out;
    }
};

TEST_F(CompleteVipTest, OneRamAndTwoHdProjectsEndInTheFolderWithTheVipAndItsComment)
{
    const std::string from = folder + "from/";
    fs::create_directories(from);
    ProjektInfo* ram = Make("ram.RAP", MEM_RAM, from);
    ProjektInfo* a = Make("a.HDP", MEM_HD, from);
    ProjektInfo* b = Make("b.HDP", MEM_HD, from);
    ProjektInfo* song = MakeVipIn(from);
    ASSERT_TRUE(ram && a && b && song);
    Play(song, ram, 0);
    Play(song, a, 2000);
    Play(song, b, 4000);
    wavtest::WriteFile(fs::path(from) / "Song.ASC", std::vector<uint8_t>{'h', 'i'});

    // A folder that does not exist yet, given with a trailing separator: made after the question.
    const std::string target = folder + "gathered";
    ui.QueueFolderAnswer(target + "/");
    ui.QueueAnswer(1);
    // The copies replace their projects without windows put in front of the user; the status
    // line says where the VIP went and that it plays the copies.
    std::vector<int32_t> shown;
    RecordingProjektViews views;
    // The request is noted and then passed on. The qualified call names the base version directly
    // and so does not go through virtual dispatch back into the recorder.
    views.onCreate = [&](NewProjektInfo* request) {
        shown.push_back(request->np_ShowWindow);
        return views.IProjektViews::CreateProjektWindow(request);
    };
    {
        ScopedProjektViews use{views};
        ASSERT_EQ(SaveCompleteVIPTo(song), 1) << ui.LastText();
    }
    // Two windows are requested, both hidden, although three projects are gathered; the status
    // line speaks of two copies as well. The files of all three must still be in the folder.
    EXPECT_EQ(shown, std::vector<int32_t>({0, 0}));
    EXPECT_NE(ui.StatusText(0).find("2 kopierten Wave-Projekten gespeichert in " + target), std::string::npos)
        << ui.StatusText(0);
    for (const char* name : {"ram.RAP", "a.HDP", "b.HDP", "Song.VIP", "Song.ASC"})
        EXPECT_TRUE(fs::exists(fs::path(target) / name)) << name;
    // The folder was answered with a trailing separator, but the VIP keeps it without one.
    EXPECT_STREQ(song->pi_Directory, target.c_str());
    EXPECT_EQ(song->pi_Changes, 0);
    for (const std::string& f : SourceFolders(song)) {
        // SameFolder gets writable arrays here, so the strings are copied instead of passing their
        // c_str().
        char a1[kMaxPathChars], b1[kMaxPathChars];
        CopyText(a1, sizeof a1, f.c_str());
        CopyText(b1, sizeof b1, target.c_str());
        EXPECT_EQ(SameFolder(a1, b1), 0) << f;
    }

    // Again into the same folder: nothing is copied, the VIP and its comment are written.
    ui.QueueFolderAnswer(target);
    ASSERT_EQ(SaveCompleteVIPTo(song), 1);
    for (const char* name : {"a.HDP", "b.HDP", "Song.VIP"})
        EXPECT_TRUE(fs::exists(fs::path(target) / name)) << name;

    // The gathered VIP opens on its own.
    DeleteProjekt(song);
    // The first project is fetched anew each time, since deleting it takes it off the list that is
    // being walked. With nothing left open, the reopened VIP has to find its sources from the
    // files alone.
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ProjektInfo* again = OpenProjektFile((fs::path(target) / "Song.VIP").c_str(), 1);
    ASSERT_NE(again, nullptr) << ui.LastText();
    // One object for each of the three sources, so none was lost on the way through the file.
    EXPECT_EQ(SourceFolders(again).size(), 3u);
}

TEST_F(CompleteVipTest, RefusedFoldersChangeNothing)
{
    ProjektInfo* song = MakeVipIn(folder);
    ASSERT_NE(song, nullptr);
    // Cancelled dialog; a missing folder the user does not want; a path that is a file.
    ui.QueueFolderAnswer(std::nullopt);
    EXPECT_EQ(SaveCompleteVIPTo(song), 0);
    ui.QueueFolderAnswer(folder + "nope");
    ui.QueueAnswer(0);
    EXPECT_EQ(SaveCompleteVIPTo(song), 0);
    EXPECT_FALSE(fs::exists(dir / "nope"));
    wavtest::WriteFile(dir / "file", std::vector<uint8_t>{1});
    ui.QueueFolderAnswer(folder + "file");
    EXPECT_EQ(SaveCompleteVIPTo(song), 0);
    EXPECT_STREQ(song->pi_Directory, folder.c_str());
    // A folder that cannot be made (below a file) says so.
    ui.QueueFolderAnswer(folder + "file/sub");
    // This time the user agrees, so the failure comes from making the folder and has to be
    // reported.
    ui.QueueAnswer(1);
    EXPECT_EQ(SaveCompleteVIPTo(song), 0);
    EXPECT_TRUE(ui.ShownContaining("kann nicht erstellt werden"));
    EXPECT_EQ(MoveVIPToDirectory(wave, folder.c_str()), 0);
}

TEST_F(CompleteVipTest, FolderComparisonAndAttributes)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // One trailing separator on the first path is ignored, a second one counts: "/x/y//" comes out
    // greater than "/x/y". Case matters, and 'Y' sorts before 'y', hence -1.
    for (const Case& c : {Case{"/x/y/", "/x/y", 0}, Case{"/x/y", "/x/y", 0}, Case{"/x/Y", "/x/y", -1},
                          Case{"/x/z", "/x/y", 1}, Case{"/x/y//", "/x/y", 1}}) {
        char a[64], b[64];
        CopyText(a, sizeof a, c.a);
        CopyText(b, sizeof b, c.b);
        EXPECT_EQ(SameFolder(a, b), c.result) << c.a << " " << c.b;
    }
    // A marker value that must survive the failed call: for a missing file the result is 1 and the
    // bits are not written.
    uint32_t bits = 0xDEAD;
    EXPECT_EQ(IsFileReadOnly((folder + "missing").c_str(), &bits), 1);
    EXPECT_EQ(bits, 0xDEADu);
    // The return value tells whether the attributes could be read, not whether the file is
    // read-only. It is 0 for this folder and also for the read-only file below; the answer itself
    // is in the bits.
    EXPECT_EQ(IsFileReadOnly(folder.c_str(), &bits), 0);
    EXPECT_EQ(bits & FA_FOLDER, FA_FOLDER);
    const std::string file = folder + ".hidden";
    wavtest::WriteFile(file, std::vector<uint8_t>{1});
    EXPECT_EQ(SetFileReadOnly(file.c_str(), FA_READONLY), 0);
    EXPECT_EQ(IsFileReadOnly(file.c_str(), &bits), 0);
    if (::geteuid() != 0)  // root may write anything
        EXPECT_EQ(bits & FA_READONLY, FA_READONLY);
    // The leading dot in the name is what makes the file count as hidden.
    EXPECT_EQ(bits & (FA_HIDDEN | FA_ARCHIVE), FA_HIDDEN | FA_ARCHIVE);
    EXPECT_EQ(SetFileReadOnly(file.c_str(), 0), 0);
    EXPECT_EQ(IsFileReadOnly(file.c_str(), &bits), 0);
    EXPECT_EQ(bits & FA_READONLY, 0u);
    EXPECT_EQ(SetFileReadOnly((folder + "missing").c_str(), 0), 1);
}

} // namespace
