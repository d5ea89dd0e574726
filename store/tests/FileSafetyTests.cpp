// The user's files survive: a WAV opened in place and closed without an edit stays
// byte for byte, whatever its writer did; a header repair or an export that meets a
// full disk leaves either the old file or the new one, never a mix.

#include "store/testing/WavTestFiles.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "platform/Files.h"
#include "platform/testing/KillPoints.h"
#include "store/testing/HdProjekt.h"
#include "store/testing/ProjektFileSet.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/ProjektFile.h"
#include "store/Internal.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/SampleFile.h"
#include "store/WavFile.h"
#include "store/WavMeta.h"
#include "store/WavTransaction.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"

using namespace wavtest;

namespace {

// The file of the first report: 801 bytes of samples, no pad byte, then a LIST chunk.
Bytes OddDataWithoutPad(Fmt fmt)
{
    const int container = ContainerBytes(fmt);
    const int bits = fmt == Fmt::U8 ? 8 : container * 8;
    Bytes samples;
    for (int i = 0; i < 801; ++i)
        samples.U8(uint32_t(i * 7 + 3));
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 8000, bits, container, false)).b)
        .Raw(Chunk("data", samples, -1, false).b)
        .Raw(List("INFO", Chunk("INAM", Bytes().Text("Title here"))).b);
    return Riff("WAVE", body);
}

class FileSafetyTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
    }
    void TearDown() override
    {
        FileFailNthWrite(0);
        StoreFixture::TearDown();
    }

    // A failed write is told once, in the program's words, with the file it concerns.
    void ExpectOneBoxNaming(const std::string& name)
    {
        const std::vector<std::string> boxes = ui.BoxTexts();
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        // The name as found on disk, whatever its letter case.
        auto lower = [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return t;
        };
        EXPECT_NE(lower(boxes[0]).find(lower(name)), std::string::npos) << boxes[0];
        EXPECT_EQ(boxes[0].find("MIOERROR"), std::string::npos) << boxes[0];
    }

    // The project "song.hdp" after an import over it: it opens without a word as the old
    // project (30000 frames) or the new one (20000), and its channel file's header declares no
    // more than the file holds.
    void OpensWhole(int which)
    {
        ui.ClearEvents();
        ProjektInfo* q = OpenWaveProjekt((dir / "song.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(q->pi_Length, which == 1 ? 20000 : 30000);
        DeleteProjekt(q);
        EXPECT_TRUE(projektset::WavDeclaresNoMoreThanItHolds(ReadFile((dir / "song.WAV").string())));
    }

    ProjektInfo* OpenInPlace(const std::string& path)
    {
        return OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    }

    // Runs `step` once to learn how many writes it makes and what the file becomes,
    // then once per write with that write failing. `prepare` gives a fresh open
    // project on a fresh copy of `original` each time; after each failure the file on
    // disk must be the original or the finished one, byte for byte.
    void FailEveryWrite(const std::string& name, const Bytes& original,
                        const std::function<void(ProjektInfo*)>& prepare,
                        const std::function<int(ProjektInfo*)>& step)
    {
        const std::string path = Put(name, original);
        ProjektInfo* p = OpenInPlace(path);
        ASSERT_NE(p, nullptr) << ui.LastText();
        prepare(p);
        const std::vector<uint8_t> before = ReadFile(path);
        FileFailNthWrite(0);
        ASSERT_EQ(step(p), 1) << ui.LastText();
        const int64_t writes = FileWriteCallCount();
        const std::vector<uint8_t> finished = ReadFile(path);
        DeleteProjekt(p);
        ASSERT_GT(writes, 0);
        ASSERT_NE(before, finished);

        for (int64_t n = 1; n <= writes; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
            Put(name, original);
            p = OpenInPlace(path);
            ASSERT_NE(p, nullptr) << ui.LastText();
            prepare(p);
            ASSERT_EQ(ReadFile(path), before);
            ui.ClearEvents();
            FileFailNthWrite(n);
            const int ok = step(p);
            FileFailNthWrite(0);
            const std::vector<uint8_t> now = ReadFile(path);
            EXPECT_TRUE(now == before || now == finished) << "a mix of the old and the new file";
            if (now != finished) {
                EXPECT_EQ(ok, 0) << "a failure reported as success";
                ExpectOneBoxNaming(name);
            }
            // Whatever was left in memory, closing finishes the file or leaves it.
            DeleteProjekt(p);
        }
    }
};

// An unedited file is left exactly as it was, even where its writer broke the rules;
// an edited one keeps the chunk that stood behind the unpadded samples.
TEST_F(FileSafetyTest, OddDataWithoutPadByteKeepsItsListChunk)
{
    for (Fmt fmt : {Fmt::S16, Fmt::U8}) {
        SCOPED_TRACE(fmt == Fmt::U8 ? "8-bit" : "16-bit");
        const Bytes original = OddDataWithoutPad(fmt);
        ASSERT_EQ(original.size(), 877u);
        const std::string path = Put("odd.wav", original);
        ProjektInfo* p = OpenInPlace(path);
        ASSERT_NE(p, nullptr) << ui.LastText();
        EXPECT_STREQ(p->pi_InfoTexts[0], "Title here");
        DeleteProjekt(p);
        EXPECT_TRUE(ReadFile(path) == original.b) << "opened and closed without an edit";

        p = OpenInPlace(path);
        ASSERT_NE(p, nullptr);
        SampleInfo* record = GetProjektSample(p, 0);
        {
            WavTransaction step(p, 0, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
            VPointer* vp = CreateSamplePointer(record, 3, VP_WRITE, VP_HERE, 0);
            PokeSample(vp, 17.0f);
            FreeVPointer(vp, VP_HERE);
            ASSERT_EQ(step.Finish(1), 1);
        }
        DeleteProjekt(p);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();

        const std::vector<uint8_t> after = ReadFile(path);
        const int32_t dataBytes = fmt == Fmt::U8 ? 801 : 800;
        const size_t listAt = 44 + size_t(dataBytes) + (dataBytes & 1);
        ASSERT_EQ(after.size(), listAt + 32);
        EXPECT_EQ(std::string(after.begin() + long(listAt), after.begin() + long(listAt) + 4), "LIST");
        EXPECT_TRUE(std::equal(after.begin() + long(listAt), after.end(), original.b.end() - 32));
        EXPECT_EQ(after[40] | after[41] << 8, dataBytes);
        p = OpenInPlace(path);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->pi_InfoTexts[0], "Title here");
        DeleteProjekt(p);
    }
}

// Moving the chunks behind the samples, both ways, with each write failing in turn.
TEST_F(FileSafetyTest, TailMoveIsOldOrNewAtEveryFailedWrite)
{
    const Bytes info = List("INFO", Chunk("INAM", Bytes().Text("A title that is long enough to overlap")));
    const Bytes cue = Chunk("cue ", Bytes().Le32(1).Le32(7).Le32(3).Tag("data").Le32(0).Le32(0).Le32(3));
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b)
        .Raw(Chunk("data", Samples(Fmt::S16, 1, 3000)).b)
        .Raw(info.b)
        .Raw(cue.b);
    const Bytes original = Riff("WAVE", body);
    struct Case {
        const char* name;
        int32_t length;
    };
    // Shrinking by less and by more than the chunks' size, growing by less and by
    // more: every overlap of the old and the new place.
    for (const Case c : {Case{"shrink a little", 2990}, Case{"shrink a lot", 100}, Case{"grow a little", 3010},
                         Case{"grow a lot", 9000}}) {
        SCOPED_TRACE(c.name);
        FailEveryWrite("tail.wav", original, [](ProjektInfo*) {},
                       [&](ProjektInfo* p) { return SetSampleSize(GetProjektSample(p, 0), c.length); });
    }
}

// The header repair at close: a data chunk holding part of a frame more than the
// record (its chunks move by a byte), and a recording whose sizes were never written.
TEST_F(FileSafetyTest, HeaderRepairIsOldOrNewAtEveryFailedWrite)
{
    auto changed = [](ProjektInfo* p) { GetProjektSample(p, 0)->si_Extension->sf_Changed = 1; };
    auto finish = [](ProjektInfo* p) { return FinishWaveHeader(GetProjektSample(p, 0)); };
    FailEveryWrite("odd.wav", OddDataWithoutPad(Fmt::S16), changed, finish);

    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b).Tag("data").Le32(0).Raw(Samples(Fmt::S16, 1, 3001).b);
    FailEveryWrite("crash.wav", Riff("WAVE", body, 0), [](ProjektInfo*) {}, finish);

    // An 8-bit recording of an odd length gets a pad byte: whatever write fails, the pad byte
    // is never left behind the samples under the old header, where the next open's repair
    // would take it for one more sample.
    Bytes body8;
    body8.Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 8, 1, false)).b).Tag("data").Le32(0).Raw(Samples(Fmt::U8, 1, 3001).b);
    FailEveryWrite("crash8.wav", Riff("WAVE", body8, 0), [](ProjektInfo*) {}, finish);
}

// An export over an existing file on a disk that fills up: the old file stays, no
// partial file is left beside it.
TEST_F(FileSafetyTest, ExportOverAnExistingFileKeepsItWhenAWriteFails)
{
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b).Raw(Chunk("data", Samples(Fmt::S16, 2, 20000)).b);
    const std::string source = Put("source.wav", Riff("WAVE", body));
    const Bytes old = Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 8, 1, false)).b)
                                       .Raw(Chunk("data", Samples(Fmt::U8, 1, 999)).b));
    const std::string target = (dir / "Song.wav").string();
    const std::string asked = (dir / "song.WAV").string(); // found without case
    ProjektInfo* p = OpenInPlace(source);
    ASSERT_NE(p, nullptr) << ui.LastText();
    SetInfoText(p, 0, "Exported");
    WriteAllPagesForProjekt(p); // the overview built at open: only the export's writes count

    Put("Song.wav", old);
    FileFailNthWrite(0);
    ASSERT_EQ(ExportWaveFile(asked.c_str(), p), 1) << ui.LastText();
    const int64_t writes = FileWriteCallCount();
    const std::vector<uint8_t> finished = ReadFile(target);
    ASSERT_GT(writes, 2);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> folder = entries();
    for (const std::string& name : folder)
        EXPECT_FALSE(IsReplacementTempName(name)) << name;

    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
        Put("Song.wav", old);
        ui.ClearEvents();
        FileFailNthWrite(n);
        const int ok = ExportWaveFile(asked.c_str(), p);
        FileFailNthWrite(0);
        EXPECT_EQ(ok, 0);
        ExpectOneBoxNaming("Song.wav");
        EXPECT_TRUE(ReadFile(target) == old.b) << "the old file is untouched";
        EXPECT_EQ(entries(), folder) << "no partial file is left";
    }
    DeleteProjekt(p);
}

// A program killed at any change of an export over an existing file leaves the old file or
// the whole new one under its name; the new file reaches the disk before it takes the name.
TEST_F(FileSafetyTest, AnExportKilledAtAnyChangeLeavesTheOldOrTheNewFile)
{
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b).Raw(Chunk("data", Samples(Fmt::S16, 2, 20000)).b);
    const std::string source = Put("source.wav", Riff("WAVE", body));
    const Bytes old = Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 8, 1, false)).b)
                                       .Raw(Chunk("data", Samples(Fmt::U8, 1, 999)).b));
    const std::string target = (dir / "Song.wav").string();
    ProjektInfo* p = OpenInPlace(source);
    ASSERT_NE(p, nullptr) << ui.LastText();
    WriteAllPagesForProjekt(p);

    Put("Song.wav", old);
    const std::vector<std::string> changes = RecordFileChanges([&] { ASSERT_EQ(ExportWaveFile(target.c_str(), p), 1); });
    EXPECT_TRUE(SyncedBeforeReplaced(changes)) << ::testing::PrintToString(changes);
    const std::vector<uint8_t> finished = ReadFile(target);

    const int points = ForEachKillPoint([&] { Put("Song.wav", old); },
                                        [&] { ExportWaveFile(target.c_str(), p); },
                                        [&](int n) {
                                            const std::vector<uint8_t> now = ReadFile(target);
                                            EXPECT_TRUE(now == old.b || now == finished) << "killed before change " << n;
                                        });
    EXPECT_GT(points, 2);
    DeleteProjekt(p);
}

Bytes StereoAiff(int frames)
{
    Bytes comm;
    comm.Be16(2).Be32(uint32_t(frames)).Be16(16).Raw(Extended(44100).b);
    Bytes ssnd;
    ssnd.Be32(0).Be32(0).Raw(Samples(Fmt::S16, 2, frames, true).b);
    return Form("AIFF", Bytes().Raw(AiffChunk("COMM", comm).b).Raw(AiffChunk("SSND", ssnd).b));
}

// An import into a hard-disk project whose channel file would be a file of the same
// name (found without case): the user is asked; "Abbruch" asks for another name,
// "Überschreiben" replaces the files.
TEST_F(FileSafetyTest, HdImportNeverReplacesAnExistingFileUnasked)
{
    const std::string source = Put("in.aiff", StereoAiff(3000));
    const Bytes user = Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, 1, 8000, 8, 1, false)).b)
                                        .Raw(Chunk("data", Samples(Fmt::U8, 1, 28000)).b));
    const std::string song = Put("song.wav", user);

    ui.QueueAnswer(1); // "HD-Wave-Projekt"
    ui.QueueFileAnswer((dir / "song.hdp").string());
    ui.QueueAnswer(0); // "Abbruch": another name
    ui.QueueFileAnswer((dir / "other.hdp").string());
    ProjektInfo* p = ImportAudioFile(source.c_str(), 0, 1, 1, 1);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_TRUE(ui.ShownContaining("existiert bereits!")) << ui.LastText();
    EXPECT_EQ(std::string(p->pi_Name), "other.hdp");
    DeleteProjekt(p);
    EXPECT_TRUE(ReadFile(song) == user.b) << "the user's file is untouched";
    EXPECT_TRUE(fs::exists(dir / "other.WAV"));

    // Cancelling the second dialog leaves everything as it was.
    ui.QueueAnswer(1);
    ui.QueueFileAnswer((dir / "SONG.hdp").string());
    ui.QueueAnswer(0);
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(ImportAudioFile(source.c_str(), 0, 1, 1, 1), nullptr);
    EXPECT_TRUE(ReadFile(song) == user.b);

    // Told to, the import replaces it.
    ui.QueueAnswer(1);
    ui.QueueFileAnswer((dir / "song.hdp").string());
    ui.QueueAnswer(1); // "Überschreiben"
    p = ImportAudioFile(source.c_str(), 0, 1, 1, 1);
    ASSERT_NE(p, nullptr) << ui.LastText();
    DeleteProjekt(p);
    EXPECT_FALSE(ReadFile(song) == user.b);
    EXPECT_EQ(ui.AnswersLeft(), 0u);
}

// An import onto an existing project's name never loses both projects and never mixes them:
// killed at any change of a file and started again, the project's files are all the old
// project's or all the new one's, nothing else is left beside them, and the project opens without
// a word. The new files are written and forced onto the disk before the first of them takes a
// name. The old project is the longer one: its project file over the new channel file would read
// past the file's end and, at the close, declare samples the file does not hold.
TEST_F(FileSafetyTest, AnImportOverAProjectKilledAtAnyChangeKeepsTheOldOrTheNewProject)
{
    const std::string source = Put("in.aiff", StereoAiff(20000));
    const std::string older = Put("older.aiff", StereoAiff(30000));
    const std::vector<std::string> names = {"song.hdp", "song.WAV", "song.H0"};
    auto import = [&](const std::string& from, bool exists) {
        ui.QueueAnswer(1); // "HD-Wave-Projekt"
        ui.QueueFileAnswer((dir / "song.hdp").string());
        if (exists)
            ui.QueueAnswer(1); // "Überschreiben"
        return ImportAudioFile(from.c_str(), 0, 1, 1, 1);
    };
    // The project already there: another import under that name, closed.
    ProjektInfo* p = import(older, false);
    ASSERT_NE(p, nullptr) << ui.LastText();
    DeleteProjekt(p);
    const projektset::Files old = projektset::Read(dir, names);
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_FALSE(old[i].empty()) << names[i];
    auto prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != source && e.path() != older)
                fs::remove(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            WriteFile((dir / names[i]).string(), old[i]);
    };

    // The order of the changes: every file of the new project is complete and on the disk
    // before the first one takes a name.
    const std::vector<std::string> changes = RecordFileChanges([&] {
        ProjektInfo* q = import(source, true);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_STREQ(q->pi_Name, "song.hdp");
        EXPECT_EQ(q->pi_Length, 20000);
    });
    EXPECT_TRUE(SyncedBeforeReplaced(changes)) << ::testing::PrintToString(changes);
    size_t firstReplace = changes.size();
    for (size_t i = 0; i < changes.size() && firstReplace == changes.size(); ++i)
        if (changes[i].rfind("replace ", 0) == 0 && fs::path(changes[i].substr(8)).filename().string().rfind(".~", 0) != 0)
            firstReplace = i;
    ASSERT_LT(firstReplace, changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        const size_t space = changes[i].find(' ');
        const std::string op = changes[i].substr(0, space), path = changes[i].substr(space + 1);
        if ((op != "write" && op != "setsize") || fs::path(path).filename().string().rfind(".~", 0) != 0)
            continue;
        EXPECT_LT(i, firstReplace) << changes[i];
        bool synced = false;
        for (size_t j = i + 1; j < firstReplace && !synced; ++j)
            synced = changes[j] == "sync " + path;
        EXPECT_TRUE(synced) << changes[i] << " is not on the disk before the first rename";
    }
    while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(q);

    // What the import leaves when it ends (in a child too: nothing closes the project), and the
    // import killed before each of its changes of a file.
    projektset::Replacement r;
    r.dir = dir;
    r.names = names;
    r.keep = {"in.aiff", "older.aiff", "song.hdp", "song.WAV", "song.H0"};
    r.old = old;
    r.prepare = prepare;
    r.step = [&](int64_t) { return import(source, true) != nullptr; };
    r.restart = [] { CleanUpAfterCrash(nullptr); };
    r.close = [] {
        while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(q);
    };
    r.opens = [&](int which) { OpensWhole(which); };
    const projektset::Files fresh = projektset::NewSet(r);
    ASSERT_FALSE(HasFailure());
    RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));
}

// An import onto a project's name puts its files in place with as few trips to the disk as make
// it safe: each new file is forced onto the disk once, each folder once, and each file of the set
// takes its name by one rename (none of a temporary file onto another, none for the plan).
TEST_F(FileSafetyTest, AnImportPutsItsFilesInPlaceWithOneSyncEachAndOneRenameEach)
{
    const std::string source = Put("in.aiff", StereoAiff(20000));
    Put("song.hdp", {});
    const std::vector<std::string> changes = RecordFileChanges([&] {
        ui.QueueAnswer(1); // "HD-Wave-Projekt"
        ui.QueueFileAnswer((dir / "song.hdp").string());
        ui.QueueAnswer(1); // "Überschreiben"
        ProjektInfo* p = ImportAudioFile(source.c_str(), 0, 1, 1, 1);
        ASSERT_NE(p, nullptr) << ui.LastText();
    });
    std::map<std::string, int> syncs, folderSyncs;
    std::vector<std::string> replaced;
    for (const std::string& c : changes) {
        const size_t space = c.find(' ');
        const std::string op = c.substr(0, space), path = c.substr(space + 1);
        if (op == "sync")
            ++syncs[path];
        else if (op == "syncfolder")
            ++folderSyncs[fs::path(path).lexically_normal().string()];
        else if ((op == "replace" || op == "rename") && fs::path(path).parent_path() == dir)
            replaced.push_back(fs::path(path).filename().string());
    }
    for (const auto& [path, n] : syncs)
        EXPECT_EQ(n, 1) << path << ::testing::PrintToString(changes);
    for (const auto& [path, n] : folderSyncs)
        EXPECT_EQ(n, 1) << path;
    EXPECT_EQ(folderSyncs.count((dir / "").lexically_normal().string()) + folderSyncs.count(dir.lexically_normal().string()), 1u)
        << ::testing::PrintToString(changes);
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(replaced, (std::vector<std::string>{"song.H0", "song.WAV", "song.hdp"})) << ::testing::PrintToString(changes);
}

// The same import on a full disk: whichever write fails, the project's files are the old ones or
// the new ones, nothing is left beside them, and one box tells of the user's project file (never
// of a temporary one) and that it could not be written.
TEST_F(FileSafetyTest, AnImportOverAProjectOnAFullDiskKeepsTheOldProjectAndSaysSoOnce)
{
    const std::string source = Put("in.aiff", StereoAiff(20000));
    const std::string older = Put("older.aiff", StereoAiff(30000));
    const std::vector<std::string> names = {"song.hdp", "song.WAV", "song.H0"};
    auto import = [&](const std::string& from, bool exists) {
        ui.QueueAnswer(1); // "HD-Wave-Projekt"
        ui.QueueFileAnswer((dir / "song.hdp").string());
        if (exists)
            ui.QueueAnswer(1); // "Überschreiben"
        ProjektInfo* p = ImportAudioFile(from.c_str(), 0, 1, 1, 1);
        // The close is no part of the step: it writes nothing more whatever the import did.
        FileFailNthWrite(0);
        while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(q);
        return p != nullptr;
    };
    ASSERT_TRUE(import(older, false)) << ui.LastText();
    projektset::Replacement r;
    r.dir = dir;
    r.names = names;
    r.keep = {"in.aiff", "older.aiff", "song.hdp", "song.WAV", "song.H0"};
    r.old = projektset::Read(dir, names);
    r.prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != source && e.path() != older)
                fs::remove(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            WriteFile((dir / names[i]).string(), r.old[i]);
    };
    r.step = [&](int64_t failAt) {
        FileFailNthWrite(failAt);
        return import(source, true);
    };
    r.close = [] {};
    r.opens = [&](int which) { OpensWhole(which); };
    r.prepare();
    FileFailNthWrite(0);
    int64_t writes = 0;
    ASSERT_TRUE([&] {
        ui.QueueAnswer(1);
        ui.QueueFileAnswer((dir / "song.hdp").string());
        ui.QueueAnswer(1);
        ProjektInfo* p = ImportAudioFile(source.c_str(), 0, 1, 1, 1);
        writes = FileWriteCallCount();
        if (p)
            DeleteProjekt(p);
        return p != nullptr;
    }()) << ui.LastText();
    const projektset::Files fresh = projektset::Read(dir, names);
    RecordProperty("failed_writes", int(writes));
    EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, "song.hdp"), 0);
}

// An import onto the name of a project of two channel files: the files of the old layout the
// new one-file project has none for (the second channel, both channel files, the second overview)
// go in the import's own placement. Killed before any change of a file and started again, the
// folder holds the whole old project or the whole new one and nothing beside it; on a full disk
// likewise, told once; each opens as what it is.
TEST_F(FileSafetyTest, AnImportOverATwoChannelProjectLeavesNoFileOfItsLayout)
{
    RegisterString(IdsFileNotWritten, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
    const std::string source = Put("in.aiff", StereoAiff(20000));
    ASSERT_TRUE(WriteHdProjekt(folder, "song.hdp", 30000, 2, MEM_HD | MEM_WAVEHEADER, 250.0f)) << ui.LastText();
    const std::vector<std::string> names = {"song.hdp", "song.WAV", "song.H0", "song.WA0", "song.WA1", "song.H1"};
    const std::vector<std::string> layout = {"song.WA0", "song.WA1", "song.H1"};
    ASSERT_EQ(projektset::NamesIn(dir), (std::vector<std::string>{"in.aiff", "song.H0", "song.H1", "song.WA0",
                                                                 "song.WA1", "song.hdp"}));
    auto closeAll = [] {
        FileFailNthWrite(0);
        while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(q);
    };
    auto import = [&] {
        ui.QueueAnswer(1); // "HD-Wave-Projekt"
        ui.QueueFileAnswer((dir / "song.hdp").string());
        ui.QueueAnswer(1); // "Überschreiben"
        return ImportAudioFile(source.c_str(), 0, 1, 1, 1);
    };
    projektset::Replacement r;
    r.dir = dir;
    r.names = names;
    r.keep = names;
    r.keep.push_back("in.aiff");
    r.old = projektset::Read(dir, names);
    r.prepare = [&] {
        closeAll();
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != source)
                fs::remove(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            if (!r.old[i].empty())
                WriteFile((dir / names[i]).string(), r.old[i]);
    };
    r.step = [&](int64_t failAt) {
        FileFailNthWrite(failAt);
        return import() != nullptr;
    };
    r.restart = [] { CleanUpAfterCrash(nullptr); };
    r.close = closeAll;
    r.opens = [&](int which) {
        ui.ClearEvents();
        ProjektInfo* q = OpenWaveProjekt((dir / "song.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(q->pi_Length, which == 1 ? 20000 : 30000);
        EXPECT_EQ(q->pi_Mode, which == 1 ? 1 : 2);
        closeAll();
    };
    const projektset::Files fresh = projektset::NewSet(r);
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::find(layout.begin(), layout.end(), names[i]) != layout.end())
            EXPECT_TRUE(fresh[i].empty()) << names[i] << " of the old layout is left beside the new project";
    }
    ASSERT_FALSE(HasFailure());
    RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));

    // Run here: the files the import leaves, and each of its writes failing.
    r.prepare();
    ui.ClearEvents();
    ProjektInfo* p = import();
    ASSERT_NE(p, nullptr) << ui.LastText();
    const int64_t writes = FileWriteCallCount();
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
    closeAll();
    EXPECT_EQ(projektset::NamesIn(dir), (std::vector<std::string>{"in.aiff", "song.H0", "song.WAV", "song.hdp"}));
    RecordProperty("failed_writes", int(writes));
    EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, "song.hdp"), 0);
}

Bytes AiffOf(int channels, int frames)
{
    Bytes comm;
    comm.Be16(uint32_t(channels)).Be32(uint32_t(frames)).Be16(16).Raw(Extended(44100).b);
    Bytes ssnd;
    ssnd.Be32(0).Be32(0).Raw(Samples(Fmt::S16, channels, frames, true).b);
    return Form("AIFF", Bytes().Raw(AiffChunk("COMM", comm).b).Raw(AiffChunk("SSND", ssnd).b));
}

// A project file that declares more frames than its channel file holds (put beside a newer,
// shorter channel file) opens as long as the channel file, without a word, and neither the open
// nor the close writes a header that declares samples the file does not hold: the channel file
// is what holds the samples.
TEST_F(FileSafetyTest, AProjectFileLongerThanItsChannelFileOpensAsLongAsTheFile)
{
    struct Case {
        int channels;
        const char* channelFile;
    };
    for (const Case c : {Case{2, "WAV"}, Case{1, "S0"}}) {
        SCOPED_TRACE(c.channelFile);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        const std::string longer = Put("long.aiff", AiffOf(c.channels, 30000));
        const std::string shorter = Put("short.aiff", AiffOf(c.channels, 20000));
        for (const auto& [from, to] : {std::pair{longer, "song.hdp"}, std::pair{shorter, "other.hdp"}}) {
            ui.QueueAnswer(1); // "HD-Wave-Projekt"
            ui.QueueFileAnswer((dir / to).string());
            ProjektInfo* p = ImportAudioFile(from.c_str(), 0, 1, 1, 1);
            ASSERT_NE(p, nullptr) << ui.LastText();
            DeleteProjekt(p);
        }
        const std::string channel = std::string("song.") + c.channelFile;
        ASSERT_TRUE(fs::exists(dir / channel));
        const std::vector<uint8_t> shortChannel = ReadFile((dir / (std::string("other.") + c.channelFile)).string());
        WriteFile((dir / channel).string(), shortChannel);

        ui.ClearEvents();
        ProjektInfo* p = OpenWaveProjekt((dir / "song.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(p, nullptr) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(p->pi_Length, 20000);
        DeleteProjekt(p);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(ReadFile((dir / channel).string()), shortChannel) << "the channel file is left as it was";
    }
}

Bytes Plain16(int channels, int frames)
{
    return Riff("WAVE", Bytes().Raw(Chunk("fmt ", FmtBody(1, channels, 44100, 16, 2, false)).b)
                            .Raw(Chunk("data", Samples(Fmt::S16, channels, frames)).b));
}

// An overview file that could not be written whole is never taken for the samples'
// overview: the next open builds it anew, whichever write failed.
TEST_F(FileSafetyTest, FailedOverviewWriteIsNeverReused)
{
    const Bytes wav = Plain16(2, 200000);
    const std::string path = Put("over.wav", wav);
    // Every write of the overview file counts: those of the build at open and those
    // of the close.
    FileFailNthWrite(0);
    ProjektInfo* p = OpenInPlace(path);
    ASSERT_NE(p, nullptr) << ui.LastText();
    const std::vector<float> overview = RecordValues(GetProjektSample(p, 0)->si_SubSample);
    ASSERT_FALSE(overview.empty());
    DeleteProjekt(p);
    const int64_t writes = FileWriteCallCount();
    ASSERT_GT(writes, 1);
    EXPECT_TRUE(ReadFile(path) == wav.b);

    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
        fs::remove(dir / "over.H0");
        FileFailNthWrite(n);
        p = OpenInPlace(path);
        if (p)
            DeleteProjekt(p);
        FileFailNthWrite(0);
        EXPECT_TRUE(ReadFile(path) == wav.b);
        ui.ClearEvents();
        p = OpenInPlace(path);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(RecordValues(GetProjektSample(p, 0)->si_SubSample) == overview);
        DeleteProjekt(p);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    }

    // An overview of the right size whose samples changed behind its back (another
    // program rewrote the file) is not reused either.
    p = OpenInPlace(path);
    DeleteProjekt(p);
    Bytes other = Plain16(2, 200000);
    for (size_t i = 44; i < other.b.size(); i += 2)
        other.b[i + 1] = uint8_t(other.b[i + 1] ^ 0x40);
    Put("over.wav", other);
    p = OpenInPlace(path);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(RecordValues(GetProjektSample(p, 0)->si_SubSample) == overview);
    DeleteProjekt(p);
}

// Read-only places: a WAV on a read-only mount opens read-only with its overview in
// the cache; a writable WAV in a protected folder opens for editing, its overview in
// the cache too; a write-protected WAV closes without an internal error.
TEST_F(FileSafetyTest, ReadOnlyPlacesOpenAndCloseQuietly)
{
    const Bytes wav = Plain16(1, 300000);
    const fs::path folder = dir / "ro";
    fs::create_directories(folder);
    const std::string path = (folder / "take.wav").string();
    WriteFile(path, wav.b);
    const fs::path cache = fs::path(std::getenv("XDG_CACHE_HOME")) / "zubrano" / "overviews";
    auto cached = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cache, ec))
            if (e.path().filename().string().find("take.H0") != std::string::npos)
                found.push_back(e.path());
        return found;
    };
    for (const fs::path& f : cached())
        fs::remove(f);

    FileSimulateReadOnlyMount(folder.c_str());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "overview reused" : "overview built");
        ui.ClearEvents();
        ProjektInfo* p = OpenInPlace(path);
        ASSERT_NE(p, nullptr) << ui.LastText();
        EXPECT_TRUE(p->pi_ProjektFlags & PF_READONLY);
        EXPECT_EQ(GetProjektSample(p, 0)->si_Length, 300000);
        DeleteProjekt(p);
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
        EXPECT_FALSE(fs::exists(folder / "take.H0"));
        ASSERT_EQ(cached().size(), 1u);
        EXPECT_EQ(fs::file_size(cached()[0]), uintmax_t(300000 / 128 * 2 + kOverviewSealBytes));
    }
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_TRUE(ReadFile(path) == wav.b);

    // A protected folder: the file itself may be written.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ui.ClearEvents();
    ProjektInfo* p = OpenInPlace(path);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_FALSE(p->pi_ProjektFlags & PF_READONLY);
    // An edit journals beside the file (and is refused in a protected folder): the folder takes
    // the journal for the one step, the close then writes into the protected folder again.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    {
        WavTransaction step(p, 0, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
        VPointer* vp = CreateSamplePointer(GetProjektSample(p, 0), 0, VP_WRITE, VP_HERE, 0);
        PokeSample(vp, 1000.0f);
        FreeVPointer(vp, VP_HERE);
        ASSERT_EQ(step.Finish(1), 1);
    }
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    DeleteProjekt(p);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    EXPECT_FALSE(fs::exists(folder / "take.H0"));
    const std::vector<uint8_t> edited = ReadFile(path);
    ASSERT_EQ(edited.size(), wav.size());
    EXPECT_EQ(edited[44] | edited[45] << 8, 1000);
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);

    // A write-protected file in a writable folder.
    WriteFile(path, wav.b);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ui.ClearEvents();
    p = OpenInPlace(path);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_TRUE(p->pi_ProjektFlags & PF_READONLY);
    DeleteProjekt(p);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(ReadFile(path) == wav.b);
}

// A write that fails says why, as the file system tells it: a read-only folder by name, the
// program's own folder (the state folder, where the import writes the plan of its placement)
// full while the target's drive has room; a full disk as ever. Entered where the user's import
// enters.
TEST_F(FileSafetyTest, AFailedWriteNamesItsCause)
{
    const std::string source = Put("in.wav", Plain16(2, 20000));
    const fs::path target = dir / "out";
    const std::string cache = ProgramStateFolder();
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* says;
        std::string names;
    } cases[] = {
        {"read-only mount", [&] { FileSimulateReadOnlyMount(target.c_str()); }, "ist schreibgeschützt.", target.string() + "/"},
        {"the program's folder full", [&] { FileSimulateFullFolder(cache.c_str()); }, "Cache-Ordner des Programms", cache + "/"},
        {"disk full",
         [&] {
             SetFileFaultHook([](const char* op, const char* f) {
                 return std::strcmp(op, "write") == 0 && std::strstr(f, "/out/") ? 1 : 0;
             });
         },
         "(ist die Festplatte voll?)", (target / "song.HDP").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(target);
        c.arrange();
        ui.ClearEvents();
        ui.QueueAnswer(1); // "HD-Wave-Projekt"
        ui.QueueFileAnswer((target / "song.HDP").string());
        EXPECT_EQ(ImportAudioFile(source.c_str(), 0, 1, 1, 1), nullptr);
        FileSimulateReadOnlyMount(nullptr);
        FileSimulateFullFolder(nullptr);
        SetFileFaultHook(nullptr);
        EXPECT_EQ(ui.BoxTexts().size(), 1u) << ui.LastText();
        EXPECT_TRUE(ui.ShownContaining(c.says)) << ui.LastText();
        EXPECT_TRUE(ui.ShownContaining(c.names)) << ui.LastText();
        EXPECT_TRUE(ui.ShownContaining((target / "song.HDP").string())) << ui.LastText();
        EXPECT_FALSE(fs::exists(target / "song.HDP"));
        fs::remove_all(target);
    }
}

// The cause a failed write names, from what the file system tells of the place: the folder's
// own check first (the errno of the write check: EACCES and EPERM are a missing permission, EROFS
// a read-only file system), then where room is missing. A write that went through the cache
// folder (an import) blames a full cache folder only while the file's drive has room; a file in
// the cache folder blames it while the drive of the user's projects has room; a write elsewhere
// (an undo copy beside its project, after ENOSPC or EDQUOT there) blames its disk. The table
// stands for the cases a test run as root cannot make on a real folder.
TEST(WriteFailureCause, IsClassifiedFromTheFolderAndTheRoom)
{
    constexpr int64_t kFull = 0, kRoom = int64_t(1) << 30, kUnknown = -1;
    const struct {
        const char* name;
        bool readOnlyMount, ownerMayWrite;
        int accessErrno;
        bool inCache, viaCache;
        int64_t cacheFree, roomFree;
        WriteFailure cause;
        const char* says;
    } cases[] = {
        {"EACCES", false, true, EACCES, false, true, kRoom, kRoom, WriteFailNoPermission,
         "fehlt die Schreibberechtigung."},
        {"EPERM", false, true, EPERM, false, false, kRoom, kRoom, WriteFailNoPermission,
         "fehlt die Schreibberechtigung."},
        {"EACCES in the full cache folder", false, true, EACCES, true, false, kFull, kRoom, WriteFailNoPermission,
         "fehlt die Schreibberechtigung."},
        {"EROFS", false, true, EROFS, false, true, kRoom, kRoom, WriteFailReadOnly, "ist schreibgeschützt."},
        {"read-only mount", true, true, EROFS, false, true, kRoom, kRoom, WriteFailReadOnly, "ist schreibgeschützt."},
        {"folder made read-only, root passes", false, false, 0, false, true, kRoom, kRoom, WriteFailReadOnly,
         "ist schreibgeschützt."},
        {"ENOSPC on the file's drive", false, true, 0, false, true, kRoom, kFull, WriteFailDiskFull,
         "(ist die Festplatte voll?)"},
        {"EDQUOT: cache and file's drive full", false, true, 0, false, true, kFull, kFull, WriteFailDiskFull,
         "(ist die Festplatte voll?)"},
        {"cache full, written through it", false, true, 0, false, true, kFull, kRoom, WriteFailCacheFull,
         "Cache-Ordner des Programms"},
        {"cache full, written beside the project", false, true, 0, false, false, kFull, kRoom, WriteFailDiskFull,
         "(ist die Festplatte voll?)"},
        {"in the full cache, user's drive has room", false, true, 0, true, false, kFull, kRoom, WriteFailCacheFull,
         "Cache-Ordner des Programms"},
        {"in the full cache, user's drive full", false, true, 0, true, false, kFull, kFull, WriteFailDiskFull,
         "(ist die Festplatte voll?)"},
        {"cache room unknown", false, true, 0, true, true, kUnknown, kRoom, WriteFailDiskFull,
         "(ist die Festplatte voll?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFailureFacts facts;
        facts.folder = FolderRefusalOf(c.readOnlyMount, c.ownerMayWrite, c.accessErrno);
        facts.inCache = c.inCache;
        facts.viaCache = c.viaCache;
        facts.cacheFree = c.cacheFree;
        facts.roomFree = c.roomFree;
        const WriteFailure cause = ClassifyWriteFailure(facts);
        EXPECT_EQ(cause, c.cause);
        const std::string text = FileNotWrittenCauseText(cause, "/data/song.HDP", "/data/");
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("/data/song.HDP"), std::string::npos) << text;
    }
}

// Large files: block and file offsets are 64-bit, so a 1.7 GB 24-bit file opens and
// its last samples are read and written where they are; what a channel file cannot
// hold (over 2 GB, or a sparse file claiming 4 GB of samples) is refused with one box.
TEST_F(FileSafetyTest, LargeFilesOpenOrAreRefusedOnce)
{
    ScopedOverviewBuild noOverview(nullptr); // reading gigabytes for the overview is a benchmark's job
    auto sparse = [&](const std::string& name, uint32_t dataSize, int64_t fileSize) {
        Bytes head;
        head.Tag("RIFF").Le32(uint32_t(std::min<int64_t>(fileSize - 8, 0xFFFFFFFF))).Tag("WAVE");
        head.Raw(Chunk("fmt ", FmtBody(1, 2, 48000, 24, 3, false)).b).Tag("data").Le32(dataSize);
        const std::string path = Put(name, head);
        fs::resize_file(path, uintmax_t(fileSize));
        return path;
    };
    for (const auto& [name, dataSize, fileSize] :
         {std::tuple<const char*, uint32_t, int64_t>{"claims4g.wav", 0xFFFFFFFFu, 44 + (int64_t(1) << 32)},
          {"three.wav", 3000000000u, 44 + 3000000000ll}}) {
        SCOPED_TRACE(name);
        const std::string path = sparse(name, dataSize, fileSize);
        ui.ClearEvents();
        EXPECT_EQ(OpenInPlace(path), nullptr);
        EXPECT_EQ(ui.BoxTexts().size(), 1u) << ui.LastText();
        EXPECT_TRUE(ui.ShownContaining("2 Gigabyte"));
        fs::remove(path);
    }

    const int64_t frames = 1700000000 / 6;
    const std::string path = sparse("big.wav", uint32_t(frames * 6), 44 + frames * 6);
    {
        // The last frame, left 0x123456, right -2, as another program wrote it.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(44 + (frames - 1) * 6);
        const uint8_t last[6] = {0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF};
        f.write(reinterpret_cast<const char*>(last), 6);
    }
    ui.ClearEvents();
    ProjektInfo* p = OpenInPlace(path);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    SampleInfo* record = GetProjektSample(p, 0);
    ASSERT_EQ(record->si_Length, frames * 2);
    // The last second, read, then its first value changed.
    const int32_t from = int32_t(frames * 2 - 96000);
    WavTransaction step(p, int32_t(frames - 48000), WJ_EDIT, WavTransaction::Keeps::FilesOnly);
    VPointer* vp = CreateSamplePointer(record, from, VP_READ | VP_WRITE, VP_HERE, 0);
    ASSERT_NE(vp, nullptr);
    PokeSample(vp, float(0x10203) / 8388608.0f);
    for (int32_t i = from; i < record->si_Length - 2; ++i)
        ASSERT_EQ(GetNextSample(vp), i == from ? float(0x10203) / 8388608.0f : 0.0f) << i;
    EXPECT_EQ(GetNextSample(vp), float(0x123456) / 8388608.0f);
    EXPECT_EQ(GetNextSample(vp), -2.0f / 8388608.0f);
    FreeVPointer(vp, VP_HERE);
    ASSERT_EQ(step.Finish(1), 1);
    DeleteProjekt(p);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();

    std::ifstream in(path, std::ios::binary);
    in.seekg(44 + int64_t(from) * 3);
    uint8_t written[3] = {};
    in.read(reinterpret_cast<char*>(written), 3);
    EXPECT_EQ(written[0] | written[1] << 8 | written[2] << 16, 0x10203);
    EXPECT_EQ(fs::file_size(path), uintmax_t(44 + frames * 6));
}

// One failure, one box: the reads of a walk over a file that another program cut
// short fail quietly after the first; an empty data chunk is reported once; an AIFF
// whose COMM chunk is too short is refused with a message.
TEST_F(FileSafetyTest, OneFailureShowsOneBox)
{
    const std::string path = Put("cut.wav", Plain16(1, 200000));
    ProjektInfo* p = OpenInPlace(path);
    ASSERT_NE(p, nullptr);
    WriteAllPagesForProjekt(p);
    FreeAllPagesForSI(GetProjektSample(p, 0));
    fs::resize_file(path, 44 + 1000);
    ui.ClearEvents();
    const std::vector<float> values = RecordValues(GetProjektSample(p, 0));
    EXPECT_EQ(values.size(), 200000u);
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << ui.LastText();
    DeleteProjekt(p);

    for (bool samplesFollow : {false, true}) {
        SCOPED_TRACE(samplesFollow ? "samples to the end" : "empty, a LIST behind");
        Bytes body;
        body.Raw(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false)).b).Tag("data").Le32(0);
        if (samplesFollow)
            body.Raw(Samples(Fmt::S16, 1, 500).b);
        else
            body.Raw(List("INFO", Chunk("INAM", Bytes().Text("Leer"))).b);
        for (int how = 0; how < 2; ++how) {
            // (Closing in place finished the recording: each way starts from the file.)
            const std::string empty = Put("empty.wav", Riff("WAVE", body, 0));
            ui.ClearEvents();
            ui.QueueAnswer(0); // "RAM-Wave-Projekt" where asked
            ProjektInfo* q = how == 0 ? OpenInPlace(empty) : ImportAudioFile(empty.c_str(), 0, 1, 1, 1);
            // Samples found behind the empty chunk are no "no samples" case.
            const std::vector<std::string> boxes = ui.BoxTexts();
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Die Datei enthält keine Sample Daten!"), samplesFollow ? 0 : 1)
                << (how == 0 ? "in place" : "import") << ::testing::PrintToString(boxes);
            if (q)
                DeleteProjekt(q);
        }
    }

    Bytes comm;
    comm.Be16(2).Be32(100).Be16(16); // no rate
    Bytes ssnd;
    ssnd.Be32(0).Be32(0).Raw(Samples(Fmt::S16, 2, 100, true).b);
    const std::string aiff =
        Put("short.aiff", Form("AIFF", Bytes().Raw(AiffChunk("COMM", comm).b).Raw(AiffChunk("SSND", ssnd).b)));
    ui.ClearEvents();
    ui.QueueAnswer(0);
    EXPECT_EQ(ImportAudioFile(aiff.c_str(), 0, 1, 1, 1), nullptr);
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << ui.LastText();
}

} // namespace
