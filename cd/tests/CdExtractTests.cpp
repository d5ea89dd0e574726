// Reading CDs through the drive map, the CD object and the copy command, on disc images the
// tests write: drive records and set-up files, the track statistics, the copy into one WAV
// file and its placement in a VIP, and the copy's ends (cancel, disc gone, data tracks).
#include "cd/read/CdExtract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cd/tests/CdVipFixture.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/CdImages.h"
#include "store/Internal.h"
#include "store/Lookup.h"

namespace {

using cdimage::Image;
using cdimage::MakeImage;

class CdExtract : public CdVipFixture {
protected:
    CdDriveEntry ImageDrive(const Image& image, int mode = 0)
    {
        CdDriveEntry drive;
        drive.info = NewDriveRecord();
        drive.info.di_HostAdapter = kImageHostAdapter;
        drive.info.di_CopyMode = mode;
        drive.source = image.cue;
        return drive;
    }
    // The data chunk of a WAV file the copy wrote (its canonical 44-byte header checked).
    std::vector<uint8_t> WavData(const std::string& path)
    {
        std::vector<uint8_t> bytes = ReadBytes(path);
        if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
            return {};
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + 40, 4);
        EXPECT_EQ(size + 44, bytes.size());
        return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
    }
    std::vector<uint8_t> Slice(const Image& image, int32_t firstSector, int32_t sectors)
    {
        return std::vector<uint8_t>(image.bytes.begin() + size_t(firstSector) * kCdReadSectorBytes,
                                    image.bytes.begin() + size_t(firstSector + sectors) * kCdReadSectorBytes);
    }
    size_t ProjektCount()
    {
        size_t n = 0;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            n += p != nullptr;
        return n;
    }
    bool NoPartFiles()
    {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (IsReplacementTempName(e.path().filename().string()))
                return false;
        return true;
    }
};

TEST_F(CdExtract, TheNewDriveRecordAndTheListLines)
{
    const TDriveInfo d = NewDriveRecord();
    EXPECT_STREQ(d.di_Name, "<New Drive>");
    EXPECT_EQ(d.di_SectorsPerCycle, 27);
    EXPECT_EQ(d.di_SyncSectors, 3);
    EXPECT_EQ(d.di_HostAdapter, 0);
    EXPECT_EQ(d.di_TargetId, 0);
    EXPECT_EQ(d.di_CopyMode, 0);
    EXPECT_EQ(d.di_Type, 0);

    CdDriveEntry scsi {d, "/dev/sr0"};
    scsi.info.di_HostAdapter = 1;
    scsi.info.di_TargetId = 4;
    scsi.info.di_Lun = 0;
    scsi.info.di_Type = 1;
    EXPECT_EQ(DriveListLine(scsi, 2), "<New Drive>\t01\t04\t00\tATAPI");
    CdDriveEntry image {d, "/data/images/live.cue"};
    image.info.di_HostAdapter = kImageHostAdapter;
    image.info.di_Type = kImageDriveType;
    EXPECT_EQ(DriveListLine(image, 2), "<New Drive>\tLaufwerk live.cue:\tDisk-Image");
}

TEST_F(CdExtract, SetUpFilesRoundTripAndDamagedOnesChangeNothing)
{
    CMapDrive map(0);
    TDriveInfo a = NewDriveRecord();
    std::snprintf(a.di_Name, sizeof a.di_Name, "Plextor");
    a.di_SectorsPerCycle = 0;
    a.di_SyncSectors = 9;
    a.di_CopyMode = 2;
    map.AppendInfo(a, "/dev/sr1");
    map.AppendInfo(NewDriveRecord(), folder + "disc.cue");
    const std::string path = folder + "drives.cfg";
    ASSERT_EQ(map.Store(path), 1);

    CMapDrive back(0);
    ASSERT_EQ(back.Read(path), 1);
    ASSERT_EQ(back.GetMaxDrives(), 2);
    EXPECT_EQ(std::memcmp(&back.GetInfo(0), &map.GetInfo(0), sizeof(TDriveInfo)), 0);
    EXPECT_EQ(back.GetEntry(1).source, folder + "disc.cue");

    const std::vector<uint8_t> good = ReadBytes(path);
    const size_t rec = sizeof(CdDriveSetupHeader);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"wrong version", [](std::vector<uint8_t>& b) { b[8] = 2; }},
        {"count too big", [](std::vector<uint8_t>& b) { b[12] = 3; }},
        {"name without end", [rec](std::vector<uint8_t>& b) { std::memset(&b[rec + 37], 'A', 35); }},
        {"source without end", [rec](std::vector<uint8_t>& b) { std::memset(&b[rec + 72], 'x', kDriveSourceChars); }},
        {"sync sectors 0", [rec](std::vector<uint8_t>& b) { b[rec + 20] = 0; }},
        {"sectors 1000", [rec](std::vector<uint8_t>& b) { b[rec + 16] = 0xE8, b[rec + 17] = 0x03; }},
        {"copy mode 3", [rec](std::vector<uint8_t>& b) { b[rec + 24] = 3; }},
        {"type 20", [rec](std::vector<uint8_t>& b) { b[rec + 12] = 20; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string bad = Put("bad.cfg", bytes);
        CMapDrive target(0);
        target.AppendInfo(NewDriveRecord(), "/dev/sr9");
        EXPECT_EQ(target.Read(bad), 0) << c.what;
        ASSERT_EQ(target.GetMaxDrives(), 1) << c.what;
        EXPECT_EQ(target.GetEntry(0).source, "/dev/sr9") << c.what;
    }
    CMapDrive none(0);
    EXPECT_EQ(none.Read(folder + "missing.cfg"), 0);
    EXPECT_EQ(none.Store(folder + "no-such-folder/x.cfg"), 0);
}

TEST_F(CdExtract, StatisticsCountAudioTracksOnly)
{
    // 65 s of audio in two tracks, and a data track.
    const Image image = MakeImage(dir.string(), {40 * 75, 25 * 75, -300});
    CSCSICD cd(ImageDrive(image));
    ASSERT_EQ(cd.ReadMaxTracks(), 3);
    struct Case {
        std::vector<int> lines;
        int32_t count;
        int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1}, 2, 65 * 176400 + 65 * 176400 / 128, "Selektierte CD-Tracks: 2\nGesamtdauer:  1:005\nSpeicherbedarf: 11.555.578 Bytes"},
        {{0, 1, 2}, 2, 65 * 176400 + 65 * 176400 / 128, nullptr},
        {{2}, 0, 0, "Selektierte CD-Tracks: 0\nGesamtdauer:  0:000\nSpeicherbedarf: 0 Bytes"},
        {{}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const TrackStatistics s = CountSelectedTracks(cd, c.lines);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.bytes, c.bytes);
        if (c.text) {
            EXPECT_EQ(TrackStatisticsText(s), c.text);
        }
    }
    TTrackList t {};
    t.tl_Track = 3;
    cd.ReadTrackInfo(t);
    EXPECT_EQ(TrackListLine(t), "03\t 01:05 \t00:04 \tData\tNo\t");
    t = {};
    t.tl_Track = 1;
    cd.ReadTrackInfo(t);
    EXPECT_EQ(TrackListLine(t), "01\t 00:00 \t00:40 \tAudio\tYes\t");
}

TEST_F(CdExtract, TwoTracksBecomeOneWavAndTwoObjectsOfTheVip)
{
    const Image image = MakeImage(dir.string(), {3 * 75, 4 * 75});
    ProjektInfo* vip = EmptyVip(1, 9);
    ASSERT_NE(vip, nullptr);
    ASSERT_TRUE(IsCDTocVip(vip));
    Settings.CDPauseInSamples = 2 * kRate;
    TrackCopyCounter = 1;
    CSCSICD cd(ImageDrive(image));
    ui.QueueFileAnswer(folder + "tracks.wav");
    ASSERT_EQ(CopySelectedTracks(cd, 2, {0, 1}, vip, nullptr), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(TrackCopyCounter, 2);

    // One WAV of 7 s holding the image's bytes as they are.
    EXPECT_EQ(WavData(folder + "tracks.WAV"), image.bytes);
    EXPECT_TRUE(NoPartFiles());
    const CopyOutcome& out = LastCopyOutcome();
    ASSERT_EQ(out.lengths, (std::vector<int32_t> {3 * kRate, 4 * kRate}));
    ProjektInfo* wave = out.wave;
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->pi_Length, 7 * kRate);
    std::vector<std::pair<std::string, int32_t>> markers;
    for (PlayListEntry* m : ListItems<PlayListEntry>(wave->pi_Markers))
        markers.push_back({m->pl_Name, m->pl_Left});
    EXPECT_EQ(markers, (std::vector<std::pair<std::string, int32_t>> {{"1. CD-Track", 0}, {"2. CD-Track", 3 * kRate}}));

    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> objects;
    for (PlayListEntry* o : ListItems<PlayListEntry>(GetProjektSample(vip, 0)->si_Objects))
        objects.push_back({o->pl_Name, o->pl_Pos, o->pl_SrcStart, o->pl_SrcEnd});
    EXPECT_EQ(objects, (std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> {
                           {"1. CD-Track", 0, 0, 3 * kRate}, {"2. CD-Track", 5 * kRate, 3 * kRate, 7 * kRate}}));
    // A one-track CD VIP gets its CD track markers with the objects.
    std::vector<std::pair<std::string, int32_t>> cdMarkers;
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers))
        if (IsCDTrackMarker(m))
            cdMarkers.push_back({m->pl_Name, m->pl_Left});
    EXPECT_EQ(cdMarkers, (std::vector<std::pair<std::string, int32_t>> {{"1. CD-Track", 0}, {"2. CD-Track", 5 * kRate}}));
}

TEST_F(CdExtract, AWaveProjectCurrentGetsTheFileButNothingOpens)
{
    const Image image = MakeImage(dir.string(), {150, 150});
    ProjektInfo* current = NoiseWav("current.wav", 7, 1000);
    ASSERT_NE(current, nullptr);
    const size_t before = ProjektCount();
    CSCSICD cd(ImageDrive(image));
    TrackCopyCounter = 4;
    ui.QueueFileAnswer(folder + "copy.wav");
    ASSERT_EQ(CopySelectedTracks(cd, 2, {1}, current, nullptr), 1);
    EXPECT_EQ(WavData(folder + "copy.WAV"), Slice(image, 150, 150));
    EXPECT_EQ(ProjektCount(), before);
    EXPECT_EQ(TrackCopyCounter, 4);
    // The proposed name was the project's with the counter.
    bool proposed = false;
    for (const UiEvent& e : ui.Events())
        proposed |= e.kind == UiEvent::Kind::FileDialog && e.save;
    EXPECT_TRUE(proposed);
}

TEST_F(CdExtract, CopiesThatCopyNothingWriteNothing)
{
    const Image image = MakeImage(dir.string(), {150, -150});
    CSCSICD cd(ImageDrive(image));
    // No line selected.
    EXPECT_EQ(CopySelectedTracks(cd, 2, {}, nullptr, nullptr), 0);
    EXPECT_TRUE(ui.Shown("Es ist kein CD-Track selektiert!"));
    // Data tracks only need 0 bytes: the name is asked, nothing written.
    ui.QueueFileAnswer(folder + "data.wav");
    EXPECT_EQ(CopySelectedTracks(cd, 2, {1}, nullptr, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "data.WAV"));
    // The name dialog cancelled.
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0}, nullptr, nullptr), 0);
    // An audio track, then a data track: the loop stops at the data track with its message and
    // the audio before it stays.
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "mixed.wav");
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0, 1}, nullptr, nullptr), 1);
    EXPECT_TRUE(ui.Shown("Dieser CD-Track ist ein Daten-Track!"));
    EXPECT_EQ(WavData(folder + "mixed.WAV"), Slice(image, 0, 150));
    EXPECT_TRUE(NoPartFiles());
}

// The copy's boxes name what they are about: a target the folder does not take names the file
// and the folder's cause, the space warning names the folder (not a drive letter), and an open
// WAV of the chosen name is refused, the file left as it is.
TEST_F(CdExtract, TheCopysBoxesNameTheFileAndTheFolder)
{
    const Image image = MakeImage(dir.string(), {150, 150});
    CSCSICD cd(ImageDrive(image));
    const std::filesystem::path ro = dir / "ro";
    std::filesystem::create_directories(ro);
    FileSimulateReadOnlyMount(ro.c_str());
    ui.QueueFileAnswer((ro / "track.wav").string());
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0}, nullptr, nullptr), 0);
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_TRUE(ui.ShownContaining("Beim Öffnen der Wave-Datei ist ein Fehler aufgetreten!")) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining((ro / "track.WAV").string())) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining(ro.string() + "/\nist schreibgeschützt.")) << ::testing::PrintToString(ui.Texts());
    EXPECT_FALSE(std::filesystem::exists(ro / "track.WAV"));

    const std::filesystem::path full = dir / "full";
    std::filesystem::create_directories(full);
    FileSimulateFullFolder(full.c_str());
    ui.ClearEvents();
    ui.QueueFileAnswer((full / "track.wav").string());
    ui.QueueAnswer(0); // "Abbruch"
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0}, nullptr, nullptr), 0);
    FileSimulateFullFolder(nullptr);
    EXPECT_TRUE(ui.ShownContaining("Im Ordner\n" + full.string() + "/\nsind 0 Bytes frei")) << ::testing::PrintToString(ui.Texts());
    EXPECT_FALSE(ui.ShownContaining("Laufwerk"));

    ProjektInfo* open = NoiseWav("open.wav", 3, 1000);
    ASSERT_NE(open, nullptr);
    const std::vector<uint8_t> before = ReadBytes(folder + "open.wav");
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "open.wav");
    ui.QueueAnswer(1); // "Überschreiben", should it be asked
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0}, nullptr, nullptr), 0);
    EXPECT_TRUE(ui.Shown("Kann HD-Wave-Projekt nicht zweimal öffnen")) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ReadBytes(folder + "open.wav"), before);
    DeleteProjekt(open);
}

// The copy's target: the proposal passes over the numbers whose WAV or project file is there
// (the takes of a punch recording), a name that is taken is replaced only after
// "Überschreiben", and the copy onto it, killed or failed at any change of a file, leaves the
// old file or the whole copy.
TEST_F(CdExtract, ATakenNameIsNeverProposedAndReplacedOnlyWhenTheUserSaysSo)
{
    const Image image = MakeImage(dir.string(), {150, 150});
    ProjektInfo* vip = EmptyVip(1, 9);
    ASSERT_NE(vip, nullptr);
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 't', 'a', 'k', 'e'};
    Put("Disc1.WAV", old);
    Put("Disc2.HDP", old);
    TrackCopyCounter = 1;
    CSCSICD cd(ImageDrive(image));
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0}, vip, nullptr), 0);
    ASSERT_FALSE(ui.Events().empty());
    EXPECT_EQ(ui.Events().back().kind, UiEvent::Kind::FileDialog);
    EXPECT_EQ(ui.Events().back().name, "Disc3.WAV");

    // The user types the taken name: asked, and Escape leaves the file.
    const std::string target = folder + "Disc1.WAV";
    const std::string question = "Das Projekt\n" + target + "\nexistiert bereits!\nSoll es überschrieben werden?";
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "Disc1.wav");
    EXPECT_EQ(CopySelectedTracks(cd, 2, {0, 1}, nullptr, nullptr), 0);
    EXPECT_TRUE(ui.Shown(question)) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ReadBytes(target), old);
    // "Überschreiben": the whole copy.
    auto copy = [&] {
        ui.QueueFileAnswer(target);
        ui.QueueAnswer(1);
        return CopySelectedTracks(cd, 2, {0, 1}, nullptr, nullptr);
    };
    ASSERT_EQ(copy(), 1) << ::testing::PrintToString(ui.Texts());
    const std::vector<uint8_t> whole = ReadBytes(target);
    EXPECT_EQ(WavData(target), image.bytes);

    // The old set under the name: its project file and overview would open with the new
    // samples (the old markers, the old picture), so they go in the same step as the old WAV.
    const std::vector<uint8_t> oldProject = {'o', 'l', 'd', ' ', 'h', 'd', 'p'};
    const std::vector<uint8_t> oldOverview = {'o', 'l', 'd', ' ', 'h', '0'};
    const std::string project = folder + "Disc1.HDP", overview = folder + "Disc1.H0";
    auto putOld = [&] {
        Put("Disc1.WAV", old);
        Put("Disc1.HDP", oldProject);
        Put("Disc1.H0", oldOverview);
        RemoveStaleReplacements(dir.c_str());
    };
    auto isOld = [&] {
        return ReadBytes(target) == old && ReadBytes(project) == oldProject && ReadBytes(overview) == oldOverview;
    };
    auto isNew = [&] {
        return ReadBytes(target) == whole && !std::filesystem::exists(project) && !std::filesystem::exists(overview);
    };
    putOld();
    ASSERT_EQ(copy(), 1);
    EXPECT_TRUE(isNew());

    int olds = 0, news = 0;
    const int points = ForEachKillPoint(putOld, [&] { copy(); }, [&](int n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        CleanUpAfterCrash(nullptr); // the next start
        RemoveStaleReplacements(dir.c_str());
        const bool wasOld = isOld(), wasNew = isNew();
        EXPECT_TRUE(wasOld || wasNew) << "the new WAV beside the old project file, or a part of a set";
        olds += wasOld;
        news += wasNew;
        EXPECT_TRUE(NoPartFiles());
    });
    EXPECT_GE(points, 4);
    RecordProperty("kill_points", points);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 1); // killed among the renames and removals, and the run that ended

    // Each change failed in turn: the old set whole with one box, or the new set; a removal
    // that fails once the new WAV has its name says so, and the exit finishes the step.
    putOld();
    const std::vector<std::string> changes = RecordFileChanges([&] { copy(); });
    int failedOld = 0, failedInPart = 0;
    for (int failAt = 1; failAt <= int(changes.size()); ++failAt) {
        SCOPED_TRACE(changes[size_t(failAt) - 1]);
        putOld();
        ui.ClearEvents();
        int copied = 0;
        RunFailingAt(failAt, [&] { copied = copy(); });
        std::vector<std::string> boxes = ui.BoxTexts();
        boxes.erase(std::remove(boxes.begin(), boxes.end(), question), boxes.end());
        EXPECT_TRUE(NoPartFiles());
        if (copied == 1) {
            EXPECT_TRUE(isNew());
            EXPECT_EQ(boxes, std::vector<std::string>{});
        } else if (isOld()) {
            ++failedOld;
            EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        } else {
            ++failedInPart;
            ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
            EXPECT_NE(boxes[0].find("kann nicht gelöscht werden"), std::string::npos) << boxes[0];
            EXPECT_EQ(ReadBytes(target), whole);
            RemoveInternalProjektFolder(); // the exit
            EXPECT_TRUE(isNew());
            GetInternalProjektFolder();
        }
    }
    EXPECT_GT(failedOld, 2);    // the copy's writes, the plan, the rename
    EXPECT_EQ(failedInPart, 2); // the project file's and the overview's removal
    RecordProperty("failed_changes", int(changes.size()));
}

// A job that lets something happen after a number of sectors.
class InterruptedJob : public CDAC {
public:
    InterruptedJob(CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames, int after, std::function<void(CDAC&)> act)
        : CDAC(cd, wave, start, frames), m_after(after), m_act(std::move(act))
    {
    }
    void OnWriteOff() override
    {
        if (++m_sectors == m_after)
            m_act(*this);
    }

private:
    int m_after;
    int m_sectors = 0;
    std::function<void(CDAC&)> m_act;
};

TEST_F(CdExtract, ACopyCutOffLeavesOnlyWholeTracksUnderTheName)
{
    const Image image = MakeImage(dir.string(), {300, 300});
    struct Case {
        const char* what;
        int line;      // the track the interruption hits
        int after;     // writes into it: sectors, or in burst mode groups of them
        bool takeDisc; // the disc goes instead of a cancel
        const char* message;
        int mode;
    };
    const Case cases[] = {
        {"cancel at the first sector", 0, 1, false, "Die Aktion wurde durch den Nutzer abgebrochen!", 0},
        {"cancel in the middle of track 1", 0, 170, false, "Die Aktion wurde durch den Nutzer abgebrochen!", 0},
        {"cancel before the last sector of track 2", 1, 299, false, "Die Aktion wurde durch den Nutzer abgebrochen!", 0},
        {"disc out in track 1", 0, 10, true, "DAC Fehler: Keine CD !", 0},
        {"disc out in track 2", 1, 100, true, "DAC Fehler: Keine CD !", 0},
        {"burst: cancel after the first group", 0, 1, false, "Die Aktion wurde durch den Nutzer abgebrochen!", 2},
        {"burst: cancel after two groups of track 2", 1, 2, false, "Die Aktion wurde durch den Nutzer abgebrochen!", 2},
        {"burst: disc out after the first group", 0, 1, true, "DAC Fehler: Keine CD !", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = folder + "cut.WAV";
        // What stood under the name before stays unless a whole copy replaces it.
        std::ofstream(target, std::ios::binary) << "old";
        CSCSICD cd(ImageDrive(image, c.mode));
        ui.ClearEvents();
        ui.QueueFileAnswer(target);
        ui.QueueAnswer(1); // "Überschreiben"
        const int result = CopySelectedTracks(
            cd, 2, {0, 1}, nullptr, [&](CSCSICD& d, CHDSave& w, int32_t start, int32_t frames, int line) {
                return std::make_unique<InterruptedJob>(d, w, start, frames, line == c.line ? c.after : -1,
                                                        [&](CDAC& job) {
                                                            if (c.takeDisc)
                                                                std::filesystem::rename(image.cue, image.cue + ".out");
                                                            else
                                                                job.StopCopy();
                                                        });
            });
        EXPECT_TRUE(ui.Shown(c.message)) << ::testing::PrintToString(ui.Texts());
        if (c.line == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t> {'o', 'l', 'd'}));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(WavData(target), Slice(image, 0, 300));
        }
        EXPECT_TRUE(NoPartFiles());
        if (c.takeDisc)
            std::filesystem::rename(image.cue + ".out", image.cue);
    }
}

// A write call per sector made a burst copy slower than reading the image: the file grows in
// blocks of 64 KiB or more, and what it holds at the end is every sector in order.
TEST_F(CdExtract, TheWavWriterHandsTheFileLargeBlocks)
{
    const std::string target = folder + "blocks.wav";
    CHDSave wave(target);
    ASSERT_EQ(wave.Lasterror(), 0);
    // Room for far more than comes: the file's length still grows only with what is written.
    const bool reserved = wave.Reserve(int64_t(32) << 20);
    std::vector<uint8_t> all;
    std::vector<uint8_t> sector(kCdReadSectorBytes);
    uintmax_t onDisk = std::filesystem::file_size(wave.TempPath());
    for (int i = 0; i < 300; ++i) {
        for (size_t b = 0; b < sector.size(); ++b)
            sector[b] = uint8_t(i * 7 + b);
        ASSERT_TRUE(wave.Write(sector.data(), sector.size()));
        all.insert(all.end(), sector.begin(), sector.end());
        const uintmax_t now = std::filesystem::file_size(wave.TempPath());
        if (now != onDisk)
            EXPECT_GE(now - onDisk, 64u * 1024u) << "after sector " << i;
        onDisk = now;
    }
    ASSERT_TRUE(wave.Finish());
    EXPECT_EQ(WavData(target), all);
    // What was set aside and not filled is given back.
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (reserved)
        EXPECT_LT(int64_t(st.st_blocks) * 512, int64_t(st.st_size) + (int64_t(1) << 20));
}

// A burst copy reads many sectors per call straight into the block the file gets next: tracks
// whose lengths are no multiple of a read, tracks that start inside a block and a read that
// fails part of the way through a group still give every byte in its place, and a track that
// could not be read whole leaves nothing of itself.
TEST_F(CdExtract, ABurstCopyKeepsEveryByteWhateverTheGroupsOfSectors)
{
    // One sector, one more than a write block holds, two blocks and a sector, a long track, one second.
    const std::vector<int> lengths {1, 57, 113, 300, 75};
    const Image image = MakeImage(dir.string(), lengths);
    std::vector<int32_t> starts {0};
    for (int n : lengths)
        starts.push_back(starts.back() + n);
    struct Case {
        const char* what;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"every track", {0, 1, 2, 3, 4}},
        {"tracks that start inside a group", {1, 3}},
        {"the one-sector track after a long one", {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSCSICD cd(ImageDrive(image, 2));
        std::filesystem::remove(folder + "burst.WAV");
        ui.QueueFileAnswer(folder + "burst.wav");
        ASSERT_EQ(CopySelectedTracks(cd, 5, c.lines, nullptr, nullptr), 1) << ::testing::PrintToString(ui.Texts());
        // The copy goes in list order, whatever the order of the selection.
        std::vector<uint8_t> expected;
        for (int line = 0; line < 5; ++line)
            if (std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end()) {
                const std::vector<uint8_t> part = Slice(image, starts[size_t(line)], lengths[size_t(line)]);
                expected.insert(expected.end(), part.begin(), part.end());
            }
        EXPECT_EQ(WavData(folder + "burst.WAV"), expected);
    }

    // The image loses its end after the table of contents was read: the read that reaches past
    // it fails in the middle of the fourth track, which is dropped with the read error; the
    // three before it stay whole.
    CSCSICD cd(ImageDrive(image, 2));
    ASSERT_EQ(cd.ReadMaxTracks(), 5);
    std::filesystem::resize_file(image.bin, size_t(starts[3] + 130) * kCdReadSectorBytes + kCdReadSectorBytes / 2);
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "short.wav");
    EXPECT_EQ(CopySelectedTracks(cd, 5, {0, 1, 2, 3, 4}, nullptr, nullptr), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.Shown(GetStringById(DacErrorStringId(kDacReadError)))) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(WavData(folder + "short.WAV"), Slice(image, 0, starts[3]));
    EXPECT_EQ(LastCopyOutcome().lengths, (std::vector<int32_t> {1 * 588, 57 * 588, 113 * 588, 0, 0}));
    EXPECT_TRUE(NoPartFiles());
}

TEST_F(CdExtract, TheCopyEqualsWhatCdParanoiaReadsInEveryCopyMode)
{
    if (RunProgram({"cd-paranoia", "--version"}, folder) != 0)
        GTEST_SKIP() << "cd-paranoia is not installed";
    const Image image = MakeImage(dir.string(), {200, 310, 90});
    // Told the image's byte order: its guess from the sound takes noise for big-endian data.
    ASSERT_EQ(RunProgram({"cd-paranoia", "-q", "-c", "-d", image.cue, "-r", "1-3", "paranoia.raw"}, folder), 0);
    const std::vector<uint8_t> reference = ReadBytes(folder + "paranoia.raw");
    ASSERT_EQ(reference, image.bytes);
    for (int mode : {0, 1, 2}) {
        CSCSICD cd(ImageDrive(image, mode));
        std::filesystem::remove(folder + "all.WAV");
        ui.QueueFileAnswer(folder + "all.wav");
        ASSERT_EQ(CopySelectedTracks(cd, 3, {0, 1, 2}, nullptr, nullptr), 1) << mode;
        EXPECT_EQ(WavData(folder + "all.WAV"), reference) << mode;
    }
}

TEST_F(CdExtract, TheDiscComesAndGoesThroughTheCdObject)
{
    const Image image = MakeImage(dir.string(), {150});
    CSCSICD cd(ImageDrive(image));
    int32_t status[11];
    cd.GetDriveStatus(status);
    EXPECT_EQ(status[9], 1);
    EXPECT_EQ(cd.DiscChanged(), 0);
    cd.EjectDisc();
    cd.GetDriveStatus(status);
    EXPECT_EQ(status[9], 0);
    EXPECT_EQ(cd.DiscChanged(), 1);
    cd.CloseTray();
    EXPECT_EQ(cd.DiscChanged(), 1);
    cd.ReloadToc();
    EXPECT_EQ(cd.Lasterror(), 0);
    EXPECT_EQ(cd.ReadMaxTracks(), 1);

    CdDriveEntry missing = ImageDrive(image);
    missing.source = folder + "none.cue";
    CSCSICD gone(missing);
    gone.GetDriveStatus(status);
    EXPECT_EQ(gone.Lasterror(), kDacDriveNotFound);
    EXPECT_EQ(DacErrorStringId(gone.Lasterror()), 279);
    EXPECT_EQ(DacErrorStringId(kDacUserAbort), 283);
    EXPECT_EQ(DacErrorStringId(4), 0);
}

} // namespace

namespace {

// The whole road: a VIP of three CD tracks written to the image recorder, the image added as a
// drive, its tracks copied back: every sample is the VIP's render.
TEST_F(CdExtract, AVipWrittenToAnImageCopiesBackAsItsRender)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Two", 5 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Three", 14 * kRate, 1), nullptr);
    const std::vector<uint8_t> rendered = Render(vip);
    ASSERT_EQ(rendered.size(), size_t(kLength) * 4);
    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1) << ::testing::PrintToString(ui.Texts());
    ::CdOnTheFly = 1;
    ASSERT_EQ(CreateCDFromVip(vip, TocPathOf(vip, TocForm::Unicode)), 1) << ::testing::PrintToString(ui.Texts());
    ::CdOnTheFly = 0;

    CdDriveEntry drive;
    drive.info = NewDriveRecord();
    drive.info.di_HostAdapter = kImageHostAdapter;
    drive.source = (dir / "vip.cue").string();
    CSCSICD cd(drive);
    ASSERT_EQ(cd.ReadMaxTracks(), 3);
    std::vector<int32_t> frames;
    for (int n = 1; n <= 3; ++n) {
        TTrackList t {};
        t.tl_Track = static_cast<uint8_t>(n);
        cd.ReadTrackInfo(t);
        frames.push_back(t.tl_Length);
    }
    EXPECT_EQ(frames, (std::vector<int32_t> {5 * 75, 9 * 75, 6 * 75}));
    ui.QueueFileAnswer(folder + "back.wav");
    ASSERT_EQ(CopySelectedTracks(cd, 3, {0, 1, 2}, nullptr, nullptr), 1) << ::testing::PrintToString(ui.Texts());
    const std::vector<uint8_t> back = WavData(folder + "back.WAV");
    ASSERT_EQ(back.size(), rendered.size());
    size_t differing = 0;
    for (size_t i = 0; i < back.size(); i += 2)
        differing += std::memcmp(&back[i], &rendered[i], 2) != 0;
    EXPECT_EQ(differing, 0u);
}

} // namespace
