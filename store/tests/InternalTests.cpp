// Project lookups, internal projects and the removal of hard-disk project files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <csignal>
#include <sys/wait.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/testing/KillPoints.h"
#include "store/FilePrim.h"
#include "store/Alloc.h"
#include "store/Internal.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/WavFile.h"
#include "store/FileErrors.h"
#include "store/Lookup.h"
#include "store/PlayList.h"
#include "store/testing/ConvTestSupport.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"

namespace fs = std::filesystem;

namespace {

// The program's cache and state folders inside a test's folder, the process's own put back after.
class HomeFolders {
public:
    void Point(const std::string& folder)
    {
        for (const auto& [name, sub] : {std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
            const char* was = std::getenv(name);
            saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            setenv(name, (folder + sub).c_str(), 1);
        }
    }
    void Restore()
    {
        for (const auto& [name, was] : saved_) {
            if (was)
                setenv(name, was->c_str(), 1);
            else
                unsetenv(name);
        }
        saved_.clear();
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class InternalTest : public StoreTempTest {
protected:
    int32_t savedStorage = 0;
    HomeFolders homes;

    void SetUp() override
    {
        StoreTempTest::SetUp();
        savedStorage = ClipboardStorage;
        homes.Point(folder);
        RegisterString(IdsOldClipNotClosed, "Altes Clip kann nicht geschlossen werden!");
        RegisterString(IdsNotHdProjekt, "Das ist kein HD-Wave-Projekt!");
        RegisterString(61260, "DOS-Fehler: Die Datei \n%s\n kann nicht gelöscht werden!");
        RegisterString(61223, "DOS-Fehler: Datei\n%s\n kann nicht geöffnet werden!");
    }
    void TearDown() override
    {
        ClipboardStorage = savedStorage;
        StoreTempTest::TearDown();
        homes.Restore();
    }

    ProjektInfo* MakeVip(const char* name, int32_t tracks, int32_t tmpl)
    {
        NewProjektInfo r{};
        r.np_Length = 10000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 48000;
        r.np_Template = tmpl;
        r.np_FirstFlaggedTrack = 100;
        return CreateProjekt(&r);
    }

    static PlayListEntry* Place(ProjektInfo* vip, int32_t track, ProjektInfo* source, uint32_t flags)
    {
        SampleInfo* t = GetProjektSample(vip, track);
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(source, 0));
        o->pl_Projekt = source;
        o->pl_ObjFlags = flags;
        AddTail(&t->si_Objects, ToNode(o));
        ++t->si_ObjectCount;
        return o;
    }

    // A 16-bit mono WAV file of `frames` frames, every byte of its samples `fill`.
    void MakeWav(const std::string& path, int32_t frames, uint8_t fill)
    {
        wavtest::Bytes data;
        data.b.assign(size_t(frames) * 2, fill);
        WriteAll(path, wavtest::PcmWav(1, 44100, 16, data).b);
    }

    // Every regular file under the folder.
    static std::vector<std::string> FilesUnder(const fs::path& root)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root, ec))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(InternalTest, LookupsByNameWithoutCase)
{
    ProjektInfo* clip = MakeWave("Clip", MEM_RAM, 1, 100, 16);
    ProjektInfo* preview = MakeWave("Preview", MEM_RAM, 1, 100, 16);
    ProjektInfo* noise = MakeWave("NoiseSample", MEM_RAM, 1, 100, 16);
    ProjektInfo* vclip = MakeVip("VirtClip", 2, 9);
    ProjektInfo* other = MakeVip("clip", 2, 9);
    EXPECT_EQ(FindProjektByName("clip", LOOKUP_WAVE), clip);
    EXPECT_EQ(FindProjektByName("CLIP", LOOKUP_WAVE | LOOKUP_VIP), clip);
    EXPECT_EQ(FindProjektByName("clip", LOOKUP_VIP), other);
    EXPECT_EQ(FindProjektByName("virtclip", LOOKUP_WAVE), nullptr);
    EXPECT_EQ(FindProjektByName("Clip.HDP", LOOKUP_WAVE), nullptr);
    EXPECT_EQ(FindProjektByName(nullptr, LOOKUP_WAVE), nullptr);
    EXPECT_EQ(FindClipProjekt(PK_WAVE), clip);
    EXPECT_EQ(FindClipProjekt(PK_VIP), vclip);
    EXPECT_EQ(FindClipProjekt(3), nullptr);
    EXPECT_EQ(FindPreviewProjekt(), preview);
    EXPECT_EQ(FindNoiseSampleProjekt(), noise);

    EXPECT_EQ(FindSampleInfoNum(vclip, GetProjektSample(vclip, 1)), 1);
    EXPECT_TRUE(ui.BoxTexts().empty());
    EXPECT_EQ(FindSampleInfoNum(vclip, GetProjektSample(clip, 0)), -1);
    EXPECT_TRUE(ui.ShownContaining("No SI in FindSampleInfoNum"));
}

TEST_F(InternalTest, UseByVipsAndTheirRedraw)
{
    ProjektInfo* wave = MakeWave("A.RAP", MEM_RAM, 1, 1000, 16);
    ProjektInfo* unused = MakeWave("B.RAP", MEM_RAM, 1, 1000, 16);
    ProjektInfo* vip1 = MakeVip("One.VIP", 3, 9);
    ProjektInfo* vip2 = MakeVip("Two.VIP", 2, 9);
    Place(vip1, 2, wave, 0);
    Place(vip2, 0, wave, OBJ_SELECTED);
    EXPECT_EQ(IsProjektUsedByVip(vip1, wave), 1);
    EXPECT_EQ(IsProjektUsedBySelectedObject(vip1, wave), 0);
    EXPECT_EQ(IsProjektUsedBySelectedObject(vip2, wave), 1);
    EXPECT_EQ(IsProjektUsedByVip(vip1, unused), 0);

    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    const int32_t before1 = vip1->pi_Changes;
    RedrawVipsUsingProjekt(wave, 1);
    EXPECT_EQ(views.ProjectsOf("ProjektChanged"), (std::vector<ProjektInfo*>{vip1, vip2}));
    EXPECT_EQ(vip1->pi_Changes, before1 + 1);
    RedrawVipsUsingProjekt(wave, 0);
    EXPECT_EQ(vip1->pi_Changes, before1 + 1);
    views.Clear();
    RedrawVipsUsingProjekt(vip1, 1);  // a VIP: nothing
    RedrawVipsUsingProjekt(unused, 1);
    EXPECT_TRUE(views.events.empty());
}

TEST_F(InternalTest, VipClipTracksAndTemplates)
{
    struct Case {
        int32_t tmpl, first, last;
        int32_t tracks, clipTemplate;
    } cases[] = {
        {2, 2, 4, 4, 10}, {5, 0, 1, 2, 9}, {10, 0, 0, 2, 10}, {7, 1, 3, 3, 9}, {12, 0, 2, 3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        ProjektInfo* vip = MakeVip("Song.VIP", 6, c.tmpl);
        vip->pi_RangeInfo.ri_StartChannel = c.first;
        vip->pi_RangeInfo.ri_EndChannel = c.last;
        vip->pi_ObjectView = 1;
        ProjektInfo* clip = CreateClipProjekt(vip, 5000, 1);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->pi_Name, "VirtClip");
        EXPECT_EQ(clip->pi_Kind, PK_VIP);
        EXPECT_EQ(clip->pi_Mode, c.tracks);
        EXPECT_EQ(clip->pi_Template, c.clipTemplate);
        EXPECT_EQ(clip->pi_SampleRate, 48000);
        EXPECT_EQ(clip->pi_ObjectView, 1);
        EXPECT_EQ(clip->pi_StorageFlags, MEM_RAM);
        EXPECT_TRUE(clip->pi_TempFlags & TMP_TEMPORARY);
        DeleteProjekt(vip);
    }
    // Every creator replaced the one before.
    EXPECT_EQ(SysBase->sb_PLProjektCount, 1);
    ProjektInfo* vip = MakeVip("Whole.VIP", 5, 2);
    ProjektInfo* clip = CreateClipProjekt(vip, 100, 0);
    EXPECT_EQ(clip->pi_Mode, 5);
    EXPECT_EQ(clip->pi_Template, 2);
}

// A WAV opened in place: the internal projects made from it keep their files in the
// program's private folder and never touch the user's files of the same names.
TEST_F(InternalTest, InternalProjectsNeverTouchTheUsersFolder)
{
    MakeWav(PathOf("Song.WAV"), 4000, 0x11);
    MakeWav(PathOf("Preview.WAV"), 10, 0x22);
    MakeWav(PathOf("Clip.WAV"), 10, 0x33);
    const std::vector<uint8_t> userPreview = ReadAll(PathOf("Preview.WAV"));
    const std::vector<uint8_t> userClip = ReadAll(PathOf("Clip.WAV"));

    ProjektInfo* song = MakeWave("Song.HDP", MEM_HD | MEM_EXISTING | MEM_WAVEHEADER | MEM_WAVEMONO, 1, 4000, 16);
    ASSERT_NE(song, nullptr);
    const std::string priv = GetInternalProjektFolder();
    ASSERT_FALSE(priv.empty());
    EXPECT_EQ(priv.rfind(folder + "cache/zubrano/internal/", 0), 0u) << priv;

    for (int round = 0; round < 2; ++round) {
        ProjektInfo* preview = CreatePreviewProjekt(song, 3000);
        ProjektInfo* clip = CreateClipProjekt(song, 2000, 0);
        ProjektInfo* noise = CreateNoiseSampleProjekt(song, 1000);
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(noise, nullptr);
        for (ProjektInfo* p : {preview, clip, noise}) {
            EXPECT_EQ(std::string(p->pi_Directory), priv);
            EXPECT_TRUE(GetProjektSample(p, 0)->si_Extension != nullptr);
            EXPECT_TRUE(p->pi_TempFlags & TMP_TEMPORARY);
        }
        EXPECT_EQ(preview->pi_Length, 3000);
        EXPECT_TRUE(fs::exists(priv + "Preview.WAV"));
        EXPECT_TRUE(fs::exists(priv + "Clip.WAV"));
        EXPECT_EQ(FindPreviewProjekt(), preview);
    }
    // One of each name, replaced in the second round.
    EXPECT_EQ(SysBase->sb_ProjektCount, 4);
    EXPECT_EQ(ReadAll(PathOf("Preview.WAV")), userPreview);
    EXPECT_EQ(ReadAll(PathOf("Clip.WAV")), userClip);

    // Closing them removes their files and leaves the user's.
    DeleteProjekt(FindPreviewProjekt());
    DeleteProjekt(FindClipProjekt(PK_WAVE));
    EXPECT_EQ(CloseAndDeleteProjekt(FindNoiseSampleProjekt()), 1);
    EXPECT_EQ(FilesUnder(priv), std::vector<std::string>{"owner.lock"}) << "only the running program's mark";
    EXPECT_EQ(ReadAll(PathOf("Preview.WAV")), userPreview);
    EXPECT_EQ(ReadAll(PathOf("Clip.WAV")), userClip);
    EXPECT_TRUE(fs::exists(PathOf("Song.WAV")));
    EXPECT_TRUE(ui.BoxTexts().empty());
}

// A program killed in the middle of its work leaves an undo copy beside the user's WAV, an
// interrupted save's temporary file, its internal clip and a settings file that never reached
// its rename; the next start removes them all and nothing of the user's.
TEST_F(InternalTest, CrashLeftoversAreRemovedAtTheNextStart)
{
    MakeWav(PathOf("Song.WAV"), 4000, 0x11);
    const std::vector<uint8_t> song = ReadAll(PathOf("Song.WAV"));
    const std::string settings = folder + "config/";
    fs::create_directories(settings);
    WriteAll(settings + "zubrano.ini", {'[', 'a', ']', '\n'});
    WriteAll(settings + "notes.txt.Xy12Zq", {'n'});
    // A replacement of this program's under way is no leftover.
    const std::string ours = settings + ".~sav" + std::to_string(long(getpid())) + "-7_zubrano.ini";
    WriteAll(ours, {'o'});
    const pid_t pid = fork();
    if (pid == 0) {
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 5;
        ProjektInfo* p = MakeWave("Song.HDP", MEM_HD | MEM_EXISTING | MEM_WAVEHEADER | MEM_WAVEMONO, 1, 4000, 16);
        SafeSave save;
        const bool ok = p && SaveUndoRange(p, 100, 900, 100, 900, UNDO_REPLACE, 0) &&
                        CreateClipProjekt(p, 500, 0) && BeginSafeSave(&save, PathOf("Song.HDP").c_str(), 0);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const fs::path dead = fs::path(folder) / "cache/zubrano/internal" / std::to_string(long(pid));
    ASSERT_TRUE(fs::exists(dead));
    // The dead program's settings write that never reached its rename, and one of an earlier
    // version's spelling.
    const std::string dead_ini = settings + ".~sav" + std::to_string(long(pid)) + "-0_zubrano.ini";
    WriteAll(dead_ini, {'x'});
    const std::string dead_older = settings + "zubrano.ini." + std::to_string(long(pid)) + "-1~sav";
    WriteAll(dead_older, {'x'});
    std::string saveTemp;
    for (const std::string& name : FilesUnder(folder))
        if (ReplacedFileName(name) == "Song.HDP")
            saveTemp = PathOf(name.c_str());
    ASSERT_FALSE(saveTemp.empty());
    int undoFiles = 0;
    for (const std::string& name : FilesUnder(folder))
        undoFiles += name.rfind(".~und_Song_", 0) == 0 ? 1 : 0;
    ASSERT_GT(undoFiles, 0);

    CleanUpAfterCrash(settings.c_str());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(saveTemp));
    for (const std::string& name : FilesUnder(folder))
        EXPECT_NE(name.rfind(".~und_Song_", 0), 0u) << name;
    EXPECT_FALSE(fs::exists(dead_ini));
    EXPECT_FALSE(fs::exists(dead_older));
    EXPECT_TRUE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(settings + "zubrano.ini"));
    EXPECT_TRUE(fs::exists(settings + "notes.txt.Xy12Zq"));
    EXPECT_EQ(ReadAll(PathOf("Song.WAV")), song);
    // This program's own folder stays.
    EXPECT_TRUE(fs::exists(GetInternalProjektFolder()));
}

// A program killed while it made a take leaves its files in the list: the next start removes a
// take whose channel file holds no samples (any stub of the 44-byte header, one with less than
// a whole frame behind it, a missing one, an empty raw file) with the project file and overview
// made with it, and keeps every take that holds a whole frame, however short, with its files.
TEST_F(InternalTest, TakeStubsAreRemovedAtTheNextStartAndTakesWithSamplesStay)
{
    MakeWav(PathOf("Header.WAV"), 0, 0);
    const std::vector<uint8_t> header = ReadAll(PathOf("Header.WAV"));
    ASSERT_EQ(header.size(), 44u);
    struct Take {
        std::string stem;
        bool wave;
        std::vector<uint8_t> bytes;
        bool made; // the channel file exists
        bool stays;
    };
    std::vector<Take> takes;
    for (size_t n = 0; n <= header.size(); ++n)
        takes.push_back({"Stub" + std::to_string(n), true, {header.begin(), header.begin() + long(n)}, true, false});
    takes.push_back({"Never", true, {}, false, false});
    takes.push_back({"RawEmpty", false, {}, true, false});
    std::vector<uint8_t> oneFrame = header;
    oneFrame.insert(oneFrame.end(), {0x01, 0x00});
    takes.push_back({"OneFrame", true, oneFrame, true, true});
    takes.push_back({"OneByte", true, std::vector<uint8_t>(45, 0x52), true, true});
    takes.push_back({"RawSample", false, {0x01, 0x00}, true, true});
    // Less than one whole frame behind the header is no sample yet: a stub of the header a
    // 16-bit stereo take (4 bytes a frame) or a 24-bit mono one (3 bytes) starts with.
    for (const uint16_t frame : {uint16_t(4), uint16_t(3)}) {
        std::vector<uint8_t> head = header;
        head[22] = frame == 4 ? 2 : 1;         // channels
        head[32] = uint8_t(frame);             // block align
        head[34] = frame == 4 ? 16 : 24;       // bits
        for (uint16_t n = 1; n <= frame; ++n) {
            std::vector<uint8_t> bytes = head;
            bytes.insert(bytes.end(), n, 0x11);
            takes.push_back({"Frame" + std::to_string(frame) + "Part" + std::to_string(n), true, bytes, true,
                             n == frame});
        }
    }

    const pid_t pid = fork();
    if (pid == 0) {
        for (const Take& t : takes) {
            const std::string channel = PathOf((t.stem + (t.wave ? ".WAV" : ".S0")).c_str());
            NoteNewTake(channel.c_str(), t.wave, {PathOf((t.stem + ".HDP").c_str()), PathOf((t.stem + ".H0").c_str())});
            if (t.made)
                WriteAll(channel, t.bytes);
            WriteAll(PathOf((t.stem + ".HDP").c_str()), {'R', 'I', 'F', 'F'});
            WriteAll(PathOf((t.stem + ".H0").c_str()), {0, 0});
        }
        _exit(0); // as killed: nothing forgotten, nothing removed
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    CleanUpAfterCrash(nullptr);
    TakeRecoveredTakes();
    for (const Take& t : takes) {
        SCOPED_TRACE(t.stem);
        const std::string channel = PathOf((t.stem + (t.wave ? ".WAV" : ".S0")).c_str());
        EXPECT_EQ(fs::exists(channel), t.stays);
        EXPECT_EQ(fs::exists(PathOf((t.stem + ".HDP").c_str())), t.stays);
        EXPECT_EQ(fs::exists(PathOf((t.stem + ".H0").c_str())), t.stays);
        if (t.stays)
            EXPECT_EQ(ReadAll(channel), t.bytes);
    }
    EXPECT_EQ(ReadAll(PathOf("Header.WAV")), header) << "a file no take names is not touched";

    // A take whose recording ended with samples is forgotten: nothing of it goes, even when
    // its file is cut back to a header later (by the user's own edit).
    const std::string kept = PathOf("Kept.WAV");
    NoteNewTake(kept.c_str(), true, {PathOf("Kept.HDP")});
    WriteAll(kept, header);
    WriteAll(PathOf("Kept.HDP"), {'R'});
    ForgetNewTake(kept.c_str());
    RemoveInternalProjektFolder();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(PathOf("Kept.HDP")));
}

// Whether a killed program's leftovers go is asked of its private folder, not of its process
// number: a program killed a moment ago may still stand in the process table until its parent
// notices (a zombie), and after a power loss its number may belong to another process. Only a
// program that still runs keeps its folder.
TEST_F(InternalTest, APrivateFolderStaysExactlyWhileItsProgramRuns)
{
    const fs::path root = fs::path(folder) / "cache/zubrano/internal";
    GetInternalProjektFolder();
    // A program of ours that notes a scratch file, says so, and runs until it is killed.
    auto start = [&](const std::string& scratch, int ready[2], int hold[2]) {
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(hold), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            WriteAll(scratch, {'s'});
            NoteScratchFile(scratch.c_str());
            char c = 'r';
            (void)!write(ready[1], &c, 1);
            (void)!read(hold[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        return pid;
    };

    int ready[2], hold[2];
    const std::string scratch = PathOf(".~sav1-0_Running.tmp");
    const pid_t running = start(scratch, ready, hold);
    const fs::path itsFolder = root / std::to_string(long(running));
    CleanUpAfterCrash(nullptr);
    EXPECT_TRUE(fs::exists(itsFolder)) << "a running program keeps its folder";
    EXPECT_TRUE(fs::exists(scratch));

    // Killed, and not yet noticed by its parent.
    ASSERT_EQ(kill(running, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(running), &info, WEXITED | WNOWAIT), 0);
    CleanUpAfterCrash(nullptr);
    EXPECT_FALSE(fs::exists(itsFolder)) << "a killed program's folder goes while it is a zombie";
    EXPECT_FALSE(fs::exists(scratch));
    ASSERT_EQ(waitpid(running, nullptr, 0), running);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]})
        close(fd);

    // A dead program's folder whose number another process now has (here: the one that started
    // this test, which is no program of ours).
    const std::string reused = PathOf(".~sav1-1_Reused.tmp");
    const pid_t ended = start(reused, ready, hold);
    char c = 'e';
    ASSERT_EQ(write(hold[1], &c, 1), 1);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]})
        close(fd);
    const fs::path taken = root / std::to_string(long(getppid()));
    ASSERT_FALSE(fs::exists(taken));
    fs::rename(root / std::to_string(long(ended)), taken);
    ASSERT_EQ(kill(getppid(), 0), 0);
    CleanUpAfterCrash(nullptr);
    EXPECT_FALSE(fs::exists(taken)) << "a number now carried by another process keeps nothing";
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(fs::exists(GetInternalProjektFolder())) << "this program's own folder stays";
}

// A clean exit leaves nothing in the cache: the clip and the private folder go with the store.
TEST_F(InternalTest, ACleanExitRemovesThePrivateFolderWithTheClip)
{
    MakeWav(PathOf("Song.WAV"), 4000, 0x11);
    const pid_t pid = fork();
    if (pid == 0) {
        ProjektInfo* p = MakeWave("Song.HDP", MEM_HD | MEM_EXISTING | MEM_WAVEHEADER | MEM_WAVEMONO, 1, 4000, 16);
        const bool clip = p && CreateClipProjekt(p, 500, 0) && !FilesUnder(GetInternalProjektFolder()).empty();
        ExitPrim();
        _exit(clip ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "cache/zubrano/internal" / std::to_string(long(pid))));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "state/zubrano/plans" / std::to_string(long(pid))));
}

// The scratch list is replaced whole when a line leaves it: rewritten in place, a kill half-way
// would lose the lines of files still to be removed after a crash.
TEST_F(InternalTest, TheScratchListIsReplacedWholeWhenALineLeaves)
{
    const std::string list = GetInternalProjektFolder() + "scratch.lst";
    for (int i = 0; i < 20; ++i)
        NoteScratchFile((folder + "File" + std::to_string(i) + ".WAV~sav").c_str());
    const std::string snapshot = folder + "scratch.snapshot";
    fs::create_hard_link(list, snapshot);
    const std::vector<uint8_t> before = ReadAll(snapshot);
    ForgetScratchFile(PathOf("File3.WAV~sav").c_str());
    EXPECT_EQ(ReadAll(snapshot), before); // the old list was not cut and rewritten
    const std::vector<uint8_t> after = ReadAll(list);
    const std::string text(after.begin(), after.end());
    EXPECT_EQ(text.find("File3.WAV~sav"), std::string::npos);
    EXPECT_NE(text.find("File19.WAV~sav"), std::string::npos);
    EXPECT_EQ(FilesUnder(GetInternalProjektFolder()), (std::vector<std::string>{"owner.lock", "scratch.lst"}));
}

// A placement plan a killed program left is finished by the next start: the files still under
// their temporary names go to their places, and only then do the old set's files the plan
// names go; when a file cannot go to its place the old set keeps them, and the plan is kept.
TEST_F(InternalTest, APlanLeftByAKilledProgramRemovesTheOldFilesOnlyOnceTheNewAreInPlace)
{
    struct Case {
        const char* stem;
        bool renamed;  // the killed program had put the new file in place already
        bool blocked;  // the target cannot be replaced at the next start (a folder took its name)
        bool placed;   // what the next start leaves: the new set, or the old one
    };
    const Case cases[] = {
        {"Before", false, false, true},
        {"After", true, false, true},
        {"Blocked", false, true, false},
    };
    const std::vector<uint8_t> oldBytes = {'o', 'l', 'd'}, newBytes = {'n', 'e', 'w'};
    for (const Case& c : cases) {
        WriteAll(PathOf((std::string(c.stem) + ".WAV").c_str()), oldBytes);
        WriteAll(PathOf((std::string(c.stem) + ".HDP").c_str()), oldBytes);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        GetInternalProjektFolder(); // the killed program's own scratch list
        bool ok = true;
        for (const Case& c : cases) {
            const std::string target = PathOf((std::string(c.stem) + ".WAV").c_str());
            const std::string temp = BeginReplacementName(target.c_str());
            ok = ok && !temp.empty();
            WriteAll(temp, newBytes);
            std::string plan;
            ok = ok && WritePlacementPlan({{temp, target}}, &plan, {PathOf((std::string(c.stem) + ".HDP").c_str())});
            if (c.renamed)
                ok = ok && FileReplace(temp.c_str(), target.c_str());
            if (c.blocked) {
                fs::remove(target);
                fs::create_directories(target);
                WriteAll(target + "/inside", oldBytes);
            }
        }
        _exit(ok ? 0 : 1); // as killed: the plans stay
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    CleanUpAfterCrash(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = c.stem;
        EXPECT_EQ(fs::exists(PathOf((stem + ".HDP").c_str())), !c.placed);
        if (!c.blocked)
            EXPECT_EQ(ReadAll(PathOf((stem + ".WAV").c_str())), c.placed ? newBytes : oldBytes);
    }
    EXPECT_EQ(ReadAll(PathOf("Blocked.WAV/inside")), oldBytes);
    // The plan that could not be finished keeps its new file for a later start; nothing else
    // under a temporary name stays.
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(IsReplacementTempName(name), ReplacedFileName(name) == "Blocked.WAV") << e.path();
    }
    EXPECT_EQ(TakeUnfinishedPlacements(), std::vector<std::string>{PathOf("Blocked.WAV")});
}

// A plan whose work is done goes; when its removal fails it is emptied, so that the exit does
// not carry it out again over files made since (a project file the new WAV got when opened).
TEST_F(InternalTest, AFinishedPlanThatCannotBeRemovedIsEmptied)
{
    const std::string made = PathOf("Made.HDP");
    std::string plan;
    ASSERT_EQ(WritePlacementPlan({}, &plan, {made}), 1);
    ASSERT_FALSE(plan.empty());
    WriteAll(made, {'n', 'e', 'w'});
    static int seen = 0;
    seen = 0;
    SetFileFaultHook([](const char*, const char*) { return ++seen == 1 ? 1 : 0; }); // the plan's removal
    EXPECT_EQ(ForgetPlacementPlan(plan), 1);
    SetFileFaultHook(nullptr);
    RemoveInternalProjektFolder(); // the exit
    EXPECT_EQ(ReadAll(made), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

TEST_F(InternalTest, ClipStorageSettingAndTheRetryOnDisk)
{
    ProjektInfo* stereo = MakeWave("St.RAP", MEM_RAM | MEM_STEREO, 1, 1000, 16);
    // Too little memory for the samples of a RAM project. The clip is the store's own: it is
    // made without a window.
    auto views = std::make_unique<RecordingProjektViews>();
    auto useViews = std::make_unique<ScopedProjektViews>(*views);
    AllocFailType(MT_SampleMemory);
    ClipboardStorage = 2;
    ProjektInfo* clip = CreateClipProjekt(stereo, 500, 0);
    AllocFailType(-1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(views->Count("CreateProjektWindow"), 0);
    SampleInfo* first = GetProjektSample(clip, 0);
    EXPECT_TRUE(first->si_Extension != nullptr);
    EXPECT_EQ(first->si_Channels, 2);  // still both channels
    EXPECT_EQ(std::string(clip->pi_Directory), GetInternalProjektFolder());

    useViews.reset();
    ClipboardStorage = 1;
    clip = CreateClipProjekt(stereo, 500, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->pi_StorageFlags & MEM_HD);
    ClipboardStorage = 0;
    clip = CreateClipProjekt(stereo, 500, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->pi_StorageFlags, MEM_RAM | MEM_STEREO);
    EXPECT_EQ(GetProjektSample(clip, 0)->si_Length, 1000);
}

TEST_F(InternalTest, AnOldClipThatStaysOpenStopsTheCreator)
{
    ProjektInfo* source = MakeWave("Src.RAP", MEM_RAM, 1, 100, 16);
    ASSERT_NE(CreatePreviewProjekt(source, 50), nullptr);
    RecordingProjektViews views;
    views.onClose = [](ProjektInfo*) {};  // the user says no
    ScopedProjektViews useViews{views};
    EXPECT_EQ(CreatePreviewProjekt(source, 50), nullptr);
    EXPECT_TRUE(ui.Shown("Altes Clip kann nicht geschlossen werden!"));
    EXPECT_EQ(CloseAndDeleteProjekt(source), 0);
    EXPECT_EQ(FindProjektByName("Src.RAP", LOOKUP_WAVE), source);
}

// Removal by the project file: current and legacy hard-disk projects, and a WAV file,
// which is no hard-disk project and loses nothing.
TEST_F(InternalTest, DeletingHardDiskProjectFiles)
{
    auto touch = [&](const char* name) { WriteAll(PathOf(name), {1, 2, 3}); };
    // A current project file: RIFF "ZELN" with a 40-byte "SHDP" header of two channels.
    std::vector<uint8_t> hdp = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'Z', 'E', 'L', 'N', 'S', 'H', 'D', 'P', 40, 0, 0, 0};
    std::vector<uint8_t> header(40, 0);
    header[8] = 2;    // channels
    header[28] = 2;   // storage flags: hard disk
    hdp.insert(hdp.end(), header.begin(), header.end());
    WriteAll(PathOf("Song.HDP"), hdp);
    for (const char* f : {"Song.S0", "Song.S1", "Song.H0"})  // one overview file is missing
        touch(f);
    EXPECT_EQ(DeleteHdProjektFiles(PathOf("Song.HDP").c_str()), 1);
    EXPECT_TRUE(FilesUnder(dir).empty());

    // Keeping the channel files.
    WriteAll(PathOf("Keep.HDP"), hdp);
    for (const char* f : {"Keep.S0", "Keep.S1", "Keep.H0", "Keep.H1"})
        touch(f);
    EXPECT_EQ(DeleteProjektAndSubSampleFiles(PathOf("Keep.HDP").c_str()), 1);
    std::vector<std::string> left = FilesUnder(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Keep.S0", "Keep.S1"}));
    fs::remove(PathOf("Keep.S0"));
    fs::remove(PathOf("Keep.S1"));

    // A legacy project: "ZELN" "ZUBH" and the seven header words (one channel).
    std::vector<uint8_t> legacy = {'Z', 'E', 'L', 'N', 'Z', 'U', 'B', 'H'};
    const int32_t words[7] = {0, 16, 2, 1, 1000, 44100, 0};
    legacy.insert(legacy.end(), reinterpret_cast<const uint8_t*>(words),
                  reinterpret_cast<const uint8_t*>(words) + sizeof words);
    WriteAll(PathOf("Old.HDP"), legacy);
    touch("Old.S0");
    touch("Old.H0");
    EXPECT_EQ(DeleteHdProjektFiles(PathOf("Old.HDP").c_str()), 1);
    EXPECT_TRUE(FilesUnder(dir).empty());

    // A WAV file is reported and kept; so are the files that would share its names.
    MakeWav(PathOf("Song.WAV"), 100, 0);
    touch("Song.H0");
    EXPECT_EQ(DeleteHdProjektFiles(PathOf("Song.WAV").c_str()), 0);
    EXPECT_TRUE(ui.Shown("Das ist kein HD-Wave-Projekt!"));
    EXPECT_EQ(FilesUnder(dir).size(), 2u);
    // A file that is not there cannot be opened.
    ui.ClearEvents();
    EXPECT_EQ(DeleteHdProjektFiles(PathOf("Nothing.HDP").c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("kann nicht geöffnet werden"));
}

TEST_F(InternalTest, ChannelFilesAndClosingWithDeletion)
{
    ProjektInfo* hd = MakeWave("Two.HDP", MEM_HD, 2, 1000, 16);
    ASSERT_NE(hd, nullptr);
    EXPECT_TRUE(fs::exists(PathOf("Two.S1")));
    EXPECT_TRUE(fs::exists(PathOf("Two.H1")));
    EXPECT_EQ(DeleteChannelFiles(hd, 1), 1);
    EXPECT_FALSE(fs::exists(PathOf("Two.S1")));
    EXPECT_FALSE(fs::exists(PathOf("Two.H1")));
    EXPECT_TRUE(fs::exists(PathOf("Two.S0")));
    ProjektInfo* ram = MakeWave("R.RAP", MEM_RAM, 1, 100, 16);
    EXPECT_EQ(DeleteChannelFiles(ram, 0), 0);

    // An HD project closed for good takes its files along, also without a project file.
    EXPECT_EQ(CloseAndDeleteProjekt(hd), 1);
    EXPECT_TRUE(FilesUnder(dir).empty());
    EXPECT_EQ(CloseAndDeleteProjekt(ram), 1);
    EXPECT_EQ(SysBase->sb_ProjektCount, 0);
}

} // namespace

// The plans of placements a killed program leaves: the next start carries out only a plan that
// is whole and touches only its own set, keeps one it cannot finish until a later start can,
// tells of both once, and is held up by nothing a dead program's folder holds.

namespace placementplan {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The closing line a whole plan ends with: "E " and the FNV-1a sum (64 bits) of every byte before
// it, in 16 hex digits.
std::string Closed(const std::string& body)
{
    uint64_t sum = 14695981039346656037ull;
    for (const char c : body)
        sum = (sum ^ uint8_t(c)) * 1099511628211ull;
    char line[24];
    std::snprintf(line, sizeof line, "E %016llx\n", static_cast<unsigned long long>(sum));
    return body + line;
}

std::string ClosingLine(const std::string& body)
{
    return Closed(body).substr(body.size());
}

std::string TextOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlacementPlanTest : public StoreTempTest {
protected:
    HomeFolders homes;
    std::string user; // the user's folder, with a '/' at its end

    void SetUp() override
    {
        StoreTempTest::SetUp();
        homes.Point(folder);
        user = folder + "user/";
        fs::create_directories(user + "sub");
        TakeUnfinishedPlacements();
        TakeRejectedPlans();
        TakeRejectedScratchLists();
    }
    void TearDown() override
    {
        FileSimulateReadOnlyMount(nullptr);
        StoreTempTest::TearDown();
        homes.Restore();
    }

    // The number of a program that has ended.
    static long DeadPid()
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        int status = 0;
        waitpid(pid, &status, 0);
        return long(pid);
    }

    // A private folder of a program that no longer runs, as its kill left it.
    fs::path DeadFolder(long pid)
    {
        const fs::path dead = fs::path(folder) / "cache/zubrano/internal" / std::to_string(pid);
        fs::create_directories(dead);
        return dead;
    }
    // Its folder of plans.
    fs::path DeadPlans(long pid)
    {
        const fs::path dead = fs::path(folder) / "state/zubrano/plans" / std::to_string(pid);
        fs::create_directories(dead);
        return dead;
    }

    // Every regular file under the user's folder with its bytes.
    std::map<std::string, Bytes> UserFiles() const
    {
        std::map<std::string, Bytes> files;
        for (const auto& e : fs::recursive_directory_iterator(user))
            if (e.is_regular_file())
                files[e.path().string()] = ReadAll(e.path().string());
        return files;
    }
};

// The hostile and damaged plans a dead program's folder may hold: none of them changes a file of
// the user's, each is told once, and only the well-formed plans (the second table) are carried
// out, each exactly as it names its files.
TEST_F(PlacementPlanTest, APlanIsCarriedOutOnlyWhenWholeAndOfItsOwnSet)
{
    const long pid = DeadPid();
    // A temporary name of the dead program: "<folder>.~sav<pid>-<n>_<name>".
    auto temp = [&](const std::string& folderOf, const std::string& name) {
        return folderOf + ".~sav" + std::to_string(pid) + "-0_" + name;
    };
    auto link = [](const std::string& to, const std::string& at) {
        fs::remove(at);
        fs::create_symlink(to, at);
    };
    auto hardLink = [](const std::string& to, const std::string& at) {
        fs::remove(at);
        fs::create_hard_link(to, at);
    };
    auto fill = [&] {
        fs::remove_all(user);
        fs::create_directories(user + "sub");
        WriteAll(user + "hd.HDP", Text("old project"));
        WriteAll(user + "hd.WAV", Text("old wave"));
        WriteAll(user + "hd.H0", Text("old overview"));
        WriteAll(user + "other.WAV", Text("another project's wave"));
        WriteAll(user + "sub/hd.WAV", Text("a wave of a sub folder"));
        WriteAll(temp(user, "hd.WAV"), Text("new wave"));
        WriteAll(temp(user + "sub/", "hd.WAV"), Text("new wave below"));
        WriteAll(temp(user, "other.WAV"), Text("new wave of another"));
        // A file of the user's with a second name: a removal of another stem is carried out
        // only where the file is one the plan puts in place.
        WriteAll(user + "linked.WAV", Text("a wave with two names"));
        hardLink(user + "linked.WAV", user + "linked2.WAV");
        // A project whose name has dots of its own.
        WriteAll(user + "my.song.WAV", Text("old dotted wave"));
        WriteAll(user + "my.song.HDP", Text("old dotted project"));
        WriteAll(user + "my.song.H0", Text("old dotted overview"));
        WriteAll(temp(user, "my.song.WAV"), Text("new dotted wave"));
        WriteAll(user + "my.HDP", Text("a project named my"));
    };
    const std::string F = "F " + temp(user, "hd.WAV") + "\n", T = "T " + user + "hd.WAV\n";
    struct Case {
        const char* what;
        std::string text;
        std::function<void()> setUp = {}; // what the row adds to the user's folder
    };
    std::vector<Case> cases = {
        {"a removal of any absolute path", Closed(F + T + "D " + folder + "elsewhere.WAV\n")},
        {"a removal of another stem", Closed(F + T + "D " + user + "other.WAV\n")},
        {"a removal of a file of two names the plan does not place", Closed(F + T + "D " + user + "linked.WAV\n")},
        {"a removal in another folder", Closed(F + T + "D " + user + "sub/hd.WAV\n")},
        {"a removal of the target itself", Closed(F + T + "D " + user + "hd.WAV\n")},
        {"a removal before the moves", Closed("D " + user + "hd.H0\n" + F + T)},
        {"a relative removal", Closed(F + T + "D hd.H0\n")},
        {"relative moves", Closed("F " + temp("", "hd.WAV") + "\nT hd.WAV\n")},
        {"a route through ..", Closed("F " + temp(user + "sub/../", "hd.WAV") + "\nT " + user + "sub/../hd.WAV\n")},
        {"a removal through ..", Closed(F + T + "D " + user + "sub/../other.WAV\n")},
        {"a user's file onto another", Closed("F " + user + "other.WAV\n" + T)},
        {"another target's temporary file", Closed("F " + temp(user, "other.WAV") + "\n" + T)},
        {"a temporary file from another folder", Closed("F " + temp(user + "sub/", "hd.WAV") + "\n" + T)},
        {"a cut target name", Closed("F " + temp(user, "hd.") + "\nT " + user + "hd.\n")},
        {"a target without a move", Closed(T)},
        {"a move without a target", Closed(F)},
        {"an unknown line", Closed(F + T + "X " + user + "hd.H0\n")},
        // The escaped form is only for a path with a line end or a carriage return in it.
        {"a path escaped without need", Closed("f " + temp(user, "hd.WAV") + "\nt " + user + "hd.WAV\n")},
        {"a broken escape", Closed(F + T + "d " + user + "hd%0.H0\n")},
        {"no closing line", F + T + "D " + user + "hd.H0\n"},
        {"a closing line of other bytes", F + T + "D " + user + "hd.H1\n" + ClosingLine(F + T + "D " + user + "hd.H0\n")},
        {"an empty closing line", F + T + "E \n"},
        // A removal of a stem that is only a part of the target's (a project named "my" beside
        // "my.song").
        {"a removal of a shorter stem", Closed("F " + temp(user, "my.song.WAV") + "\nT " + user + "my.song.WAV\nD " +
                                               user + "my.HDP\n")},
        // Files and folders that are not what the plan names.
        {"a target folder that is a link to another",
         Closed("F " + temp(user + "via/", "hd.WAV") + "\nT " + user + "via/hd.WAV\n"),
         [&] { link(user + "sub", user + "via"); }},
        {"a temporary file that is a link to a user's file", Closed(F + T),
         [&] { link(user + "other.WAV", temp(user, "hd.WAV")); }},
        {"a temporary file that is a second name of a user's file the plan does not place", Closed(F + T),
         [&] { hardLink(user + "other.WAV", temp(user, "hd.WAV")); }},
        {"a removal that is a link to a user's file", Closed(F + T + "D " + user + "hd.H0\n"),
         [&] { link(user + "other.WAV", user + "hd.H0"); }},
        {"a removal that is a folder", Closed(F + T + "D " + user + "hd.H0\n"),
         [&] {
             fs::remove(user + "hd.H0");
             fs::create_directories(user + "hd.H0");
         }},
        // Files of the target's stem that no project is made of: a document beside a text.
        {"a removal of a document of the target's stem",
         Closed("F " + temp(user, "thesis.txt") + "\nT " + user + "thesis.txt\nD " + user + "thesis.odt\n"),
         [&] {
             WriteAll(user + "thesis.txt", Text("the old text"));
             WriteAll(user + "thesis.odt", Text("the document"));
             WriteAll(temp(user, "thesis.txt"), Text("the new text"));
         }},
        {"a removal of another kind of file beside a project", Closed(F + T + "D " + user + "hd.odt\n"),
         [&] { WriteAll(user + "hd.odt", Text("a document of the project's name")); }},
        {"a removal of an overview of two digits", Closed(F + T + "D " + user + "hd.H10\n"),
         [&] { WriteAll(user + "hd.H10", Text("no overview of ours")); }},
    };
    // The well-formed plan (the first row of the second table) cut behind each of its lines and
    // inside its closing line (every byte of a real plan: KilledPlacementTest).
    const std::string whole = Closed(F + T + "D " + user + "hd.H0\n");
    for (size_t n = whole.find('\n'); n != std::string::npos && n + 1 < whole.size(); n = whole.find('\n', n + 1))
        cases.push_back({"a plan cut behind a line", whole.substr(0, n + 1)});
    cases.push_back({"a plan cut in its closing line", whole.substr(0, whole.size() - 4)});
    cases.push_back({"a plan without its last line end", whole.substr(0, whole.size() - 1)});
    // A plan far larger than any placement needs: refused unread.
    {
        std::string huge = F + T;
        for (int i = 0; i < 1000000; ++i)
            huge += "D " + user + "hd.H0\n";
        cases.push_back({"a plan of a million lines", Closed(huge)});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.text.size()) + " bytes)");
        fill();
        if (c.setUp)
            c.setUp();
        const auto before = UserFiles();
        EXPECT_FALSE(IsPlanToCarryOut(c.text)) << "the reader alone (the fuzz target's) says so too";
        const fs::path dead = DeadPlans(pid);
        WriteAll((dead / "place1.lst").string(), Text(c.text));
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(UserFiles(), before);
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_EQ(TakeRejectedPlans().size(), 1u) << "told once";
        EXPECT_TRUE(TakeUnfinishedPlacements().empty());
        CleanUpAfterCrash(nullptr);
        EXPECT_TRUE(TakeRejectedPlans().empty()) << "and not again";
        if (HasFailure())
            break;
    }

    // The well-formed plans: their new files take their places, their removals go, nothing
    // else changes.
    struct Carried {
        const char* what;
        std::string text;
        std::map<std::string, std::string> changed; // name in the user's folder: new bytes, "" gone
        std::function<void()> setUp = {};
    };
    const std::vector<Carried> carried = {
        {"a new wave with its overview gone", whole,
         {{"hd.WAV", "new wave"}, {temp(user, "hd.WAV").substr(user.size()), ""}, {"hd.H0", ""}}},
        // A WAV export over a project of a dotted name: its project file and overview go.
        {"a project whose name has dots",
         Closed("F " + temp(user, "my.song.WAV") + "\nT " + user + "my.song.WAV\nD " + user + "my.song.HDP\nD " +
                user + "my.song.H0\n"),
         {{"my.song.WAV", "new dotted wave"},
          {temp(user, "my.song.WAV").substr(user.size()), ""},
          {"my.song.HDP", ""},
          {"my.song.H0", ""}}},
        // A removal names its file exactly: another file whose name differs only in case stays.
        {"a removal in another case than the user's file", Closed(F + T + "D " + user + "HD.h0\n"),
         {{"hd.WAV", "new wave"}, {temp(user, "hd.WAV").substr(user.size()), ""}}},
        // A project given the name of another: the new name's temporary file is a second name of
        // the old one, which the plan removes.
        {"a temporary file that is a second name of a removal",
         Closed(F + T + "D " + user + "other.WAV\n"),
         {{"hd.WAV", "another project's wave"}, {temp(user, "hd.WAV").substr(user.size()), ""}, {"other.WAV", ""}},
         [&] { hardLink(user + "other.WAV", temp(user, "hd.WAV")); }},
    };
    for (const Carried& c : carried) {
        SCOPED_TRACE(c.what);
        fill();
        if (c.setUp)
            c.setUp();
        auto expected = UserFiles();
        for (const auto& [name, bytes] : c.changed) {
            if (bytes.empty())
                expected.erase(user + name);
            else
                expected[user + name] = Text(bytes);
        }
        EXPECT_TRUE(IsPlanToCarryOut(c.text));
        WriteAll((DeadPlans(pid) / "place1.lst").string(), Text(c.text));
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(UserFiles(), expected);
        EXPECT_TRUE(TakeRejectedPlans().empty());
        EXPECT_TRUE(TakeUnfinishedPlacements().empty());
    }
}

// The folders a start sets plans aside in are the program's own: one that is a link to another
// folder is not followed (the plan is not put there), and the plan is kept all the same.
TEST_F(PlacementPlanTest, ThePlanFoldersOfTheStartFollowNoLink)
{
    const long pid = DeadPid();
    const fs::path state = fs::path(folder) / "state/zubrano";
    fs::create_directories(state);
    fs::create_symlink(user + "sub", state / "rejected");
    fs::create_symlink(user + "sub", state / "unfinished");
    // A plan in the folder the link leads to, which a start reading through it would carry out.
    WriteAll(user + "hd.WAV", Text("old wave"));
    WriteAll(user + ".~sav" + std::to_string(pid) + "-0_hd.WAV", Text("new wave"));
    WriteAll(user + "sub/place1.lst",
             Text(Closed("F " + user + ".~sav" + std::to_string(pid) + "-0_hd.WAV\nT " + user + "hd.WAV\n")));
    const auto before = UserFiles();
    WriteAll((DeadPlans(pid) / "place1.lst").string(), Text(Closed("D " + user + "hd.H0\n")));
    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(UserFiles(), before) << "nothing put into the user's folder";
    const std::vector<std::string> told = TakeRejectedPlans();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind((state / "rejected").string() + "/", 0), 0u) << told[0];
    EXPECT_FALSE(fs::is_symlink(state / "rejected"));
    EXPECT_TRUE(fs::is_regular_file(told[0]));
}

// A dead program's scratch list removes only its own temporary files and the files of its takes
// beside them: a line that names anything else is left alone, and the list is told once.
TEST_F(PlacementPlanTest, AScratchListActsOnlyOnTheProgramsOwnFiles)
{
    const long pid = DeadPid();
    WriteAll(user + "hd.WAV", Text("old wave"));
    WriteAll(user + "hd.HDP", Text("old project"));
    WriteAll(user + "other.WAV", Text("another project's wave"));
    WriteAll(user + "notes.txt", Text("a short note"));
    WriteAll(user + "tiny.WAV", Text("not a wave at all"));
    fs::create_symlink(user + "notes.txt", user + "link.WAV");
    // A project of a take's stem that declares a length of its own: no take's as it began.
    Bytes projekt = Text("RIFF");
    projekt.insert(projekt.end(), {24, 0, 0, 0});
    for (const char c : std::string("ZELNSHDP"))
        projekt.push_back(uint8_t(c));
    projekt.insert(projekt.end(), {8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
    WriteAll(user + "rec.HDP", projekt);
    Bytes wave;
    {
        wavtest::Bytes data;
        data.b.assign(2000, 0x11);
        wave = wavtest::PcmWav(1, 44100, 16, data).b;
    }
    WriteAll(user + "rec.WAV", wave);

    struct Case {
        const char* what;
        std::string list;
    };
    const std::vector<Case> cases = {
        {"a stub take that is no WAV", "T " + user + "notes.txt\n"},
        {"a stub take that is no take's header", "T " + user + "tiny.WAV\n"},
        {"a take that is a link", "T " + user + "link.WAV\n"},
        {"a missing take with another project's file", "T " + user + "ghost.WAV\nW " + user + "hd.HDP\n"},
        {"a missing take with a file of its stem in another folder",
         "T " + user + "hd.WAV\nW " + user + "sub/hd.HDP\n"},
        {"a take's file without a take", "W " + user + "hd.HDP\n"},
        {"a take with a project of another length", "T " + user + "rec.WAV\nW " + user + "rec.HDP\n"},
        {"a user's file as a temporary file", "F " + user + "other.WAV\n"},
        {"a relative temporary file", "F hd.WAV\n"},
        {"a user's stem", "S " + user + "hd\n"},
        {"an unknown line", "X " + user + "hd.WAV\n"},
        {"a user's file of a name with a line end", "f " + user + "a%0Ab.WAV\n"},
    };
    WriteAll(user + "sub/hd.HDP", Text("a project below"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = UserFiles();
        EXPECT_FALSE(IsScratchListOwn(c.list)) << "the reader alone (the fuzz target's) says so too";
        WriteAll((DeadFolder(pid) / "scratch.lst").string(), Text(c.list));
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(UserFiles(), before);
        EXPECT_TRUE(fs::is_symlink(user + "link.WAV"));
        EXPECT_TRUE(TakeRecoveredTakes().empty()) << "no take recovered";
        EXPECT_EQ(TakeRejectedScratchLists().size(), 1u) << "told once";
        CleanUpAfterCrash(nullptr);
        EXPECT_TRUE(TakeRejectedScratchLists().empty()) << "and not again";
        if (HasFailure())
            break;
    }
}

// The files of the placement the tests below leave as a killed program would: two new files
// under their temporary names, noted in its scratch list, and the plan, written whole; the old
// set has an overview the new one lacks.
struct KilledPlacement {
    std::string plan; // the plan's text
    long pid = 0;
};

class KilledPlacementTest : public PlacementPlanTest {
protected:
    const Bytes oldWave = Text("old wave"), oldProjekt = Text("old project"), oldOverview = Text("old overview");
    const Bytes newWave = Text("new wave"), newProjekt = Text("new project");

    void OldSet()
    {
        WriteAll(user + "hd.WAV", oldWave);
        WriteAll(user + "hd.HDP", oldProjekt);
        WriteAll(user + "hd.H0", oldOverview);
    }

    // The placement of the new set, killed right after its plan was on the disk; the killed
    // program's folder stays as it was.
    KilledPlacement Kill()
    {
        OldSet();
        int fd[2];
        EXPECT_EQ(pipe(fd), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            GetInternalProjektFolder();
            const std::string wave = BeginReplacementName((user + "hd.WAV").c_str());
            const std::string projekt = BeginReplacementName((user + "hd.HDP").c_str());
            WriteAll(wave, newWave);
            WriteAll(projekt, newProjekt);
            std::string plan;
            const bool ok = WritePlacementPlan({{wave, user + "hd.WAV"}, {projekt, user + "hd.HDP"}}, &plan,
                                               {user + "hd.H0"}) == 1 &&
                            !plan.empty();
            (void)!write(fd[1], ok ? "1" : "0", 1);
            ::raise(SIGKILL);
        }
        close(fd[1]);
        char ok = 0;
        EXPECT_EQ(read(fd[0], &ok, 1), 1);
        close(fd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(ok, '1');
        KilledPlacement k;
        k.pid = long(pid);
        for (const auto& e : fs::directory_iterator(fs::path(folder) / "state/zubrano/plans" / std::to_string(k.pid)))
            if (e.path().filename().string().rfind("place", 0) == 0)
                k.plan = TextOf(e.path().string());
        EXPECT_FALSE(k.plan.empty());
        return k;
    }

    // 0 when the user's folder holds the old set alone, 1 the new one alone, -1 anything else.
    int Which() const
    {
        const auto files = UserFiles();
        const std::map<std::string, Bytes> old = {
            {user + "hd.WAV", oldWave}, {user + "hd.HDP", oldProjekt}, {user + "hd.H0", oldOverview}};
        const std::map<std::string, Bytes> fresh = {{user + "hd.WAV", newWave}, {user + "hd.HDP", newProjekt}};
        return files == old ? 0 : files == fresh ? 1 : -1;
    }
};

// The plan a kill left, cut at each of its bytes (a damaged disk): the next start leaves the old
// set whole, and removes the new files with the killed program's scratch list; the plan uncut
// gives the new set.
TEST_F(KilledPlacementTest, APlanCutAnywhereLeavesTheOldSetWhole)
{
    const KilledPlacement k = Kill();
    const fs::path dead = fs::path(folder) / "cache/zubrano/internal" / std::to_string(k.pid);
    const std::string list = TextOf((dead / "scratch.lst").string());
    ASSERT_FALSE(list.empty());
    const auto leftovers = UserFiles();
    for (size_t n = 0; n <= k.plan.size(); ++n) {
        SCOPED_TRACE("the plan cut to " + std::to_string(n) + " of " + std::to_string(k.plan.size()) + " bytes");
        fs::remove_all(user);
        fs::create_directories(user);
        for (const auto& [path, bytes] : leftovers)
            WriteAll(path, bytes);
        fs::remove_all(dead);
        fs::create_directories(dead);
        WriteAll((dead / "scratch.lst").string(), Text(list));
        fs::remove_all(DeadPlans(k.pid));
        WriteAll((DeadPlans(k.pid) / "place1.lst").string(), Text(k.plan.substr(0, n)));
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(Which(), n == k.plan.size() ? 1 : 0);
        TakeRejectedPlans();
        if (HasFailure())
            break;
    }
}

// A start that cannot finish a plan (the user's folder read-only) keeps the plan and the new
// files it needs, says once which project could not be finished, and a later start that can
// finishes it.
TEST_F(KilledPlacementTest, APlanThatCannotBeFinishedIsKeptUntilALaterStartFinishesIt)
{
    Kill();
    FileSimulateReadOnlyMount(user.c_str());
    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(Which(), -1) << "the old set, and beside it the new files the plan needs";
    EXPECT_EQ(ReadAll(user + "hd.HDP"), oldProjekt);
    EXPECT_EQ(TemporaryFilesIn(user).size(), 2u);
    EXPECT_EQ(TakeUnfinishedPlacements(), std::vector<std::string>{user + "hd.HDP"});
    EXPECT_TRUE(TakeRejectedPlans().empty());

    CleanUpAfterCrash(nullptr); // a start while the folder is still read-only
    EXPECT_EQ(TemporaryFilesIn(user).size(), 2u);
    EXPECT_TRUE(TakeUnfinishedPlacements().empty()) << "told once";

    FileSimulateReadOnlyMount(nullptr);
    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(Which(), 1);
    EXPECT_TRUE(TakeUnfinishedPlacements().empty());
    EXPECT_TRUE(fs::is_empty(fs::path(folder) / "state/zubrano/unfinished"));
}

// The plans are no cache: a cache emptied between the kill and the next start (by the user or a
// cleaner) takes the killed program's scratch list, never its plan, and the start finishes the
// placement.
TEST_F(KilledPlacementTest, APlanOutlivesAnEmptiedCache)
{
    Kill();
    fs::remove_all(fs::path(folder) / "cache");
    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(Which(), 1);
    EXPECT_TRUE(TakeRejectedPlans().empty());
    EXPECT_TRUE(TakeUnfinishedPlacements().empty());
}

// Plans an earlier version left in the cache are still carried out once: one in a killed
// program's private folder, and one an earlier start could not finish, which moves to the state
// folder.
TEST_F(KilledPlacementTest, PlansLeftInTheCacheByAnEarlierVersionAreFinished)
{
    for (const bool wasUnfinished : {false, true}) {
        SCOPED_TRACE(wasUnfinished ? "an unfinished plan" : "a killed program's plan");
        const KilledPlacement k = Kill();
        const fs::path plans = fs::path(folder) / "state/zubrano/plans" / std::to_string(k.pid);
        const fs::path old = wasUnfinished ? fs::path(folder) / "cache/zubrano/unfinished"
                                           : fs::path(folder) / "cache/zubrano/internal" / std::to_string(k.pid);
        fs::create_directories(old);
        for (const auto& e : fs::directory_iterator(plans))
            if (e.path().filename().string().rfind("place", 0) == 0)
                fs::rename(e.path(), old / "place1.lst");
        if (wasUnfinished) {
            // The start that set it aside removed the killed program's folder.
            fs::remove_all(fs::path(folder) / "cache/zubrano/internal" / std::to_string(k.pid));
            FileSimulateReadOnlyMount(user.c_str());
        }
        CleanUpAfterCrash(nullptr);
        if (wasUnfinished) {
            // Kept in the state folder while it cannot be finished: an unfinished plan's files.
            EXPECT_FALSE(fs::exists(old));
            EXPECT_FALSE(fs::is_empty(folder + "state/zubrano/unfinished"));
            FileSimulateReadOnlyMount(nullptr);
            TakeUnfinishedPlacements();
            CleanUpAfterCrash(nullptr);
        }
        EXPECT_EQ(Which(), 1);
        EXPECT_TRUE(TakeRejectedPlans().empty());
        if (HasFailure())
            break;
    }
}

// The placement itself, killed before each of its changes of a file and failed at each of them:
// after the next start the user's folder holds the old set or the new one, whole, and nothing
// beside it; a placement that says it placed nothing leaves the old set at once.
TEST_F(KilledPlacementTest, APlacementKilledOrFailedAtAnyChangeLeavesTheOldOrTheNewSet)
{
    auto step = [&]() -> int {
        FileReplacement wave, projekt;
        std::vector<std::pair<std::string, std::string>> moves;
        const std::tuple<FileReplacement*, std::string, const Bytes*> files[] = {
            {&wave, user + "hd.WAV", &newWave}, {&projekt, user + "hd.HDP", &newProjekt}};
        // As the writers do: every new file whole and on the disk before any is handed over.
        for (const auto& [replacement, target, bytes] : files) {
            if (!replacement->Begin(target.c_str()))
                return kPlacedNothing;
            OsFile* file = replacement->Create();
            if (!file || FileWrite(file, bytes->data(), int64_t(bytes->size())) != int64_t(bytes->size()))
                return kPlacedNothing;
        }
        for (const auto& [replacement, target, bytes] : files)
            if (!replacement->Ready())
                return kPlacedNothing;
        for (const auto& [replacement, target, bytes] : files)
            moves.emplace_back(replacement->HandOver(), target);
        return PlaceAsOneStep(moves, {user + "hd.H0"}, nullptr);
    };
    int olds = 0, news = 0;
    const int points = ForEachKillPoint(
        [&] {
            fs::remove_all(user);
            fs::create_directories(user);
            OldSet();
        },
        [&] {
            GetInternalProjektFolder();
            step();
        },
        [&](int n) {
            SCOPED_TRACE("killed before change " + std::to_string(n));
            CleanUpAfterCrash(nullptr);
            const int which = Which();
            EXPECT_NE(which, -1);
            (which == 1 ? news : olds) += 1;
            EXPECT_TRUE(TakeRejectedPlans().empty());
            EXPECT_TRUE(TakeUnfinishedPlacements().empty());
        });
    EXPECT_GT(points, 10);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    RecordProperty("kill_points", points);

    for (int n = 1; n <= points; ++n) {
        SCOPED_TRACE("change " + std::to_string(n) + " fails");
        fs::remove_all(user);
        fs::create_directories(user);
        OldSet();
        int placed = -1;
        RunFailingAt(n, [&] { placed = step(); });
        if (placed == kPlacedNothing)
            EXPECT_EQ(Which(), 0) << "at once";
        RemoveInternalProjektFolder(); // the exit finishes what is left
        EXPECT_EQ(Which(), placed == kPlacedNothing ? 0 : 1);
        if (HasFailure())
            break;
    }
}

// No plan, no placement: where the state folder cannot take the plan (a full disk, a folder that
// may not be written), the placement does not begin. The write is told in one box naming the
// user's file, and nothing of the user's changes.
TEST_F(PlacementPlanTest, APlacementWhosePlanCannotBeWrittenDoesNotBegin)
{
    RegisterString(IdsFileNotWritten, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
    const std::string state = folder + "state";
    const struct {
        const char* what;
        std::function<void(bool)> seam; // on, off
    } cases[] = {
        {"a full state folder", [&](bool on) { FileSimulateFullFolder(on ? state.c_str() : nullptr); }},
        {"a state folder that may not be written",
         [&](bool on) { FileSimulateReadOnlyMount(on ? state.c_str() : nullptr); }},
        // Its place taken by a file: no folder can be made there.
        {"a state folder that cannot be made",
         [&](bool on) {
             if (on)
                 WriteAll(folder + "blocked", Text("a file"));
             setenv("XDG_STATE_HOME", (folder + (on ? "blocked/state" : "state")).c_str(), 1);
         }},
    };
    const std::string wave = user + "hd.WAV";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(state);
        WriteAll(wave, Text("old wave"));
        WriteAll(user + "hd.HDP", Text("old project"));
        const auto before = UserFiles();
        ui.ClearEvents();
        c.seam(true);
        // A WAV written over a project's: its project file goes in the same placement.
        const Bytes bytes = Text("new wave");
        const int written = WriteFileWhole(
            wave.c_str(),
            [&](MMFile* file, const char* name) {
                return WriteFileChecked(file, bytes.data(), int32_t(bytes.size()), name, 1) == int32_t(bytes.size());
            },
            false, {user + "hd.HDP"});
        c.seam(false);
        EXPECT_EQ(written, 0);
        EXPECT_EQ(UserFiles(), before) << "nothing changed, no temporary file left";
        const std::vector<std::string> boxes = ui.BoxTexts();
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_NE(boxes[0].find(wave), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("nicht geschrieben"), std::string::npos) << boxes[0];
        // With the folder back, the same write places the new WAV and removes the project file.
        ui.ClearEvents();
        EXPECT_EQ(WriteFileWhole(
                      wave.c_str(),
                      [&](MMFile* file, const char* name) {
                          return WriteFileChecked(file, bytes.data(), int32_t(bytes.size()), name, 1) ==
                                 int32_t(bytes.size());
                      },
                      false, {user + "hd.HDP"}),
                  1);
        EXPECT_EQ(ReadAll(wave), bytes);
        EXPECT_FALSE(fs::exists(user + "hd.HDP"));
        EXPECT_TRUE(ui.BoxTexts().empty());
        if (HasFailure())
            break;
    }
}

namespace {
// Fails every move into the program's state folder (a folder that takes no new entry).
int FailMovesIntoState(const char* operation, const char* path)
{
    return std::strcmp(operation, "rename") == 0 && std::strstr(path, "/state/zubrano/") ? 1 : 0;
}
} // namespace

// A plan is never removed before it is done: a start that can neither carry it out nor set it
// aside leaves it where it is (told, as kept for later), and a later start finishes it; a plan
// set aside never takes the place of another of the same name.
TEST_F(KilledPlacementTest, APlanThatCannotBeSetAsideStaysWhereItIs)
{
    struct Case {
        const char* what;
        bool cut; // the plan was cut: refused, rather than kept for later
    };
    for (const Case c : {Case{"a plan that cannot be finished", false}, Case{"a plan that is cut", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder + "state");
        const KilledPlacement k = Kill();
        const fs::path plans = fs::path(folder) / "state/zubrano/plans" / std::to_string(k.pid);
        fs::path plan;
        for (const auto& e : fs::directory_iterator(plans))
            if (e.path().filename().string().rfind("place", 0) == 0)
                plan = e.path();
        if (c.cut)
            WriteAll(plan.string(), Text(k.plan.substr(0, k.plan.size() / 2)));
        const std::string text = TextOf(plan.string());
        const auto before = UserFiles();
        if (!c.cut)
            FileSimulateReadOnlyMount(user.c_str());
        SetFileFaultHook(FailMovesIntoState);
        CleanUpAfterCrash(nullptr);
        SetFileFaultHook(nullptr);
        FileSimulateReadOnlyMount(nullptr);
        EXPECT_EQ(TextOf(plan.string()), text) << "the plan stays where it was";
        if (c.cut)
            EXPECT_EQ(Which(), 0) << "the old set, the new files gone with the scratch list";
        else
            EXPECT_EQ(UserFiles(), before) << "the old set, with the new files the plan needs";
        if (c.cut) {
            EXPECT_EQ(TakeRejectedPlans(), std::vector<std::string>{plan.string()});
            EXPECT_TRUE(TakeUnfinishedPlacements().empty());
        } else {
            EXPECT_EQ(TakeUnfinishedPlacements(), std::vector<std::string>{user + "hd.HDP"});
            EXPECT_TRUE(TakeRejectedPlans().empty());
        }
        // The next start that can.
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(Which(), c.cut ? 0 : 1);
        EXPECT_FALSE(fs::exists(plans));
        const std::vector<std::string> rejected = TakeRejectedPlans();
        if (c.cut) {
            ASSERT_EQ(rejected.size(), 1u);
            EXPECT_EQ(TextOf(rejected[0]), text);
        } else {
            EXPECT_TRUE(rejected.empty());
        }
        TakeUnfinishedPlacements();
        if (HasFailure())
            break;
    }

    // Plans an earlier version set aside in the cache move beside the state folder's plans of the
    // same name, never over them: both placements are finished.
    fs::remove_all(folder + "state");
    fs::remove_all(folder + "cache");
    const KilledPlacement first = Kill();
    FileSimulateReadOnlyMount(user.c_str());
    CleanUpAfterCrash(nullptr); // sets it aside in the state folder
    FileSimulateReadOnlyMount(nullptr);
    const fs::path kept = fs::path(folder) / "state/zubrano/unfinished";
    ASSERT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 1);
    const std::string keptName = fs::directory_iterator(kept)->path().filename().string();
    // A second project's placement, its plan in the cache under the same name.
    const std::string other = user + "sub/";
    const std::string temp = other + ".~sav" + std::to_string(first.pid) + "-9_hd.WAV";
    WriteAll(other + "hd.WAV", Text("old wave below"));
    WriteAll(other + "hd.H0", Text("old overview below"));
    WriteAll(temp, Text("new wave below"));
    const fs::path cached = fs::path(folder) / "cache/zubrano/unfinished";
    fs::create_directories(cached);
    WriteAll((cached / keptName).string(),
             Text(Closed("F " + temp + "\nT " + other + "hd.WAV\nD " + other + "hd.H0\n")));
    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(ReadAll(other + "hd.WAV"), Text("new wave below"));
    EXPECT_FALSE(fs::exists(other + "hd.H0"));
    fs::remove_all(user + "sub");
    EXPECT_EQ(Which(), 1) << "the state folder's plan was finished too";
    EXPECT_TRUE(fs::is_empty(kept));
    EXPECT_TRUE(TakeRejectedPlans().empty());
}

namespace {
// Swaps the folder "a" beside the user's for a link to "b" at the first removal: the trigger of
// a folder changed between the start's checks and its changes.
std::string gSwapIn;
int SwapFolderAtFirstRemoval(const char* operation, const char*)
{
    if (std::strcmp(operation, "delete") != 0 || gSwapIn.empty())
        return 0;
    fs::rename(gSwapIn + "a", gSwapIn + "a-moved");
    fs::create_symlink(gSwapIn + "b", gSwapIn + "a");
    gSwapIn.clear();
    return 0;
}
} // namespace

// The start acts on the folder it checked: a folder swapped for a link to another between its
// checks and its changes leads none of them into the other folder.
TEST_F(PlacementPlanTest, AFolderSwappedForALinkMeanwhileLeadsNowhereElse)
{
    const long pid = DeadPid();
    const std::string a = user + "a/", b = user + "b/";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string temp = a + ".~sav" + std::to_string(pid) + "-0_hd.WAV";
    WriteAll(a + "hd.WAV", Text("old wave"));
    WriteAll(a + "hd.H0", Text("old overview"));
    WriteAll(temp, Text("new wave"));
    WriteAll(b + "hd.WAV", Text("another wave"));
    WriteAll(b + "hd.H0", Text("another overview"));
    WriteAll((DeadPlans(pid) / "place1.lst").string(),
             Text(Closed("F " + temp + "\nT " + a + "hd.WAV\nD " + a + "hd.H0\n")));
    gSwapIn = user;
    SetFileFaultHook(SwapFolderAtFirstRemoval);
    CleanUpAfterCrash(nullptr);
    SetFileFaultHook(nullptr);
    ASSERT_TRUE(gSwapIn.empty()) << "the trigger was pulled";
    EXPECT_EQ(ReadAll(b + "hd.WAV"), Text("another wave"));
    EXPECT_EQ(ReadAll(b + "hd.H0"), Text("another overview"));
    EXPECT_EQ(ReadAll(user + "a-moved/hd.WAV"), Text("new wave"));
    EXPECT_FALSE(fs::exists(user + "a-moved/hd.H0"));
    EXPECT_TRUE(TakeRejectedPlans().empty());
}

// Two programs started at once take turns at what killed programs left: each plan is carried out
// by one of them, neither tells of a plan it did not refuse, nothing lands in the folder of
// refused plans, and no file of another spelling than a plan's is touched.
TEST_F(PlacementPlanTest, TwoStartsAtOnceCarryOutEachPlanOnce)
{
    constexpr int kPrograms = 3, kPlansEach = 12, kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(folder + "state");
        fs::remove_all(user);
        fs::create_directories(user);
        std::vector<std::string> stems;
        for (int p = 0; p < kPrograms; ++p) {
            const long pid = DeadPid();
            for (int i = 0; i < kPlansEach; ++i) {
                const std::string stem = "p" + std::to_string(p) + "-" + std::to_string(i);
                stems.push_back(stem);
                const std::string temp = user + ".~sav" + std::to_string(pid) + "-" + std::to_string(i) + "_" + stem + ".WAV";
                WriteAll(user + stem + ".WAV", Text("old wave"));
                WriteAll(user + stem + ".h2", Text("old overview"));
                WriteAll(user + (stem == "p0-0" ? "P0-0.h2" : stem + ".H2"), Text("the user's own"));
                WriteAll(temp, Text("new wave"));
                WriteAll((DeadPlans(pid) / ("place" + std::to_string(i) + ".lst")).string(),
                         Text(Closed("F " + temp + "\nT " + user + stem + ".WAV\nD " + user + stem + ".h2\n")));
            }
        }
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> starts;
        for (int s = 0; s < 2; ++s) {
            const pid_t child = fork();
            if (child == 0) {
                close(go[1]);
                char c = 0;
                (void)!read(go[0], &c, 1);
                CleanUpAfterCrash(nullptr);
                _exit(int(TakeRejectedPlans().size() + TakeUnfinishedPlacements().size()));
            }
            starts.push_back(child);
        }
        close(go[0]);
        (void)!write(go[1], "gg", 2);
        close(go[1]);
        for (const pid_t child : starts) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "plans told as refused or kept";
        }
        for (const std::string& stem : stems) {
            EXPECT_EQ(ReadAll(user + stem + ".WAV"), Text("new wave")) << stem;
            EXPECT_FALSE(fs::exists(user + stem + ".h2")) << stem;
            EXPECT_EQ(ReadAll(user + (stem == "p0-0" ? "P0-0.h2" : stem + ".H2")), Text("the user's own")) << stem;
        }
        EXPECT_TRUE(TemporaryFilesIn(user).empty());
        const fs::path rejected = fs::path(folder) / "state/zubrano/rejected";
        EXPECT_TRUE(!fs::exists(rejected) || fs::is_empty(rejected));
        EXPECT_FALSE(fs::exists(fs::path(folder) / "state/zubrano/plans") &&
                     !fs::is_empty(fs::path(folder) / "state/zubrano/plans"));
        if (HasFailure())
            break;
    }
}

// A name with a line end or a carriage return in it (a folder "x<newline>y"): the program's own
// plan and scratch list for it are its own, and the placement a kill cut short is finished.
TEST_F(KilledPlacementTest, APlacementInAFolderWithALineEndInItsNameIsFinished)
{
    for (const std::string name : {"x\ny", "x\r", "x\n%0Ay%"}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        user = folder + name + "/";
        fs::create_directories(user);
        const KilledPlacement k = Kill();
        EXPECT_TRUE(IsPlanToCarryOut(k.plan)) << k.plan;
        const std::string list =
            TextOf((fs::path(folder) / "cache/zubrano/internal" / std::to_string(k.pid) / "scratch.lst").string());
        EXPECT_TRUE(IsScratchListOwn(list)) << list;
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(Which(), 1);
        EXPECT_TRUE(TemporaryFilesIn(user).empty());
        EXPECT_TRUE(TakeRejectedPlans().empty());
        EXPECT_TRUE(TakeRejectedScratchLists().empty());
        if (HasFailure())
            break;
    }
}

// A dead program's folder whose owner file is a pipe (opened for reading, it waits for a writer
// for ever) holds up no start: the folder goes by the program's number.
TEST_F(PlacementPlanTest, AnOwnerFileThatIsNoFileHoldsUpNoStart)
{
    const fs::path dead = DeadFolder(DeadPid());
    ASSERT_EQ(mkfifo((dead / "owner.lock").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dead / "scratch.lst").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dead / "place1.lst").c_str(), 0600), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60); // a start that waits for ever ends here instead
        CleanUpAfterCrash(nullptr);
        _exit(fs::exists(dead) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the start waited on the pipe";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the dead program's folder stayed";
}

} // namespace placementplan
