// Media import and codec export against FFmpeg's own command-line tools: the test files are made
// by ffmpeg in the test's folder, and what the program imports or exports is compared with what
// `ffmpeg -f s16le` decodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/KillPoints.h"
#include "cd/media/MediaExport.h"
#include "cd/media/MediaImport.h"
#include "platform/MediaDecoder.h"
#include "platform/Files.h"
#include "platform/MediaEncoder.h"
#include "platform/testing/ShellCommands.h"
#include "store/ExportCommands.h"
#include "store/FileType.h"
#include "store/Paths.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/StoreFixture.h"

namespace {

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// What `ffmpeg -i path -f <format> -` writes.
std::vector<uint8_t> FfmpegDecode(const std::string& path, const char* format = "s16le")
{
    std::vector<uint8_t> out;
    FILE* pipe = popen(("ffmpeg -v quiet -i " + Quote(path) + " -f " + format + " - 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

std::vector<int32_t> AsS16(const std::vector<uint8_t>& bytes)
{
    std::vector<int32_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return v;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class MediaTest : public StoreFixture {
protected:
    // A test file made by ffmpeg from its own sine and noise sources.
    std::string Make(const std::string& name, const std::string& codecArgs, int channels = 2, double seconds = 2.0,
                     int rate = 44100)
    {
        const std::string path = (dir / name).string();
        const std::string source = "-f lavfi -i \"aevalsrc=0.4*sin(440*2*PI*t)+0.2*random(0)-0.1" +
                                   std::string(channels == 2 ? "|0.3*sin(660*2*PI*t)" : "") +
                                   ":s=" + std::to_string(rate) + ":d=" + std::to_string(seconds) + "\"";
        EXPECT_TRUE(Shell("ffmpeg -y -v quiet " + source + " " + codecArgs + " " + Quote(path))) << name;
        return path;
    }

    // A RAM wave project of `count` records (interleaved stereo with stereo) filled by value(i).
    ProjektInfo* MakeProjekt(int32_t frames, int32_t bits, int count, bool stereoRecord,
                             float (*value)(int64_t i))
    {
        NewProjektInfo r{};
        r.np_Kind = PK_WAVE;
        r.np_Length = frames;
        r.np_Bits = bits;
        r.np_Flags = MEM_RAM | (stereoRecord ? uint32_t(MEM_STEREO) : 0u);
        r.np_Count = count;
        r.np_SampleRate = 44100;
        r.np_Name = "Export.RAP";
        r.np_Directory = folder.c_str();
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        int64_t k = 0;
        for (int c = 0; c < count; ++c) {
            SampleInfo* s = GetProjektSample(p, c);
            VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
            for (int32_t i = 0; i < s->si_Length; ++i)
                PutNextSample(vp, value(k++));
            FreeVPointer(vp, VP_HERE);
        }
        return p;
    }

    ProjektInfo* Import(const std::string& path)
    {
        return ImportMediaFileAs(path.c_str(), (dir / "Imported.HDP").c_str(), 0);
    }
};

CodecChooser Choose(const std::string& encoder, int formatIndex = 0)
{
    return [encoder, formatIndex](const CodecExportPcm& pcm, CodecChoice& choice) {
        choice.cc_Encoder = encoder;
        if (!encoder.empty()) {
            const auto formats = EncoderFormats(encoder, pcm.cp_SampleRate, pcm.cp_Channels);
            if (formats.empty())
                return false;
            choice.cc_Format = formats[size_t(formatIndex) < formats.size() ? size_t(formatIndex) : 0];
        }
        return true;
    };
}

bool HasEncoder(const char* name)
{
    for (const MediaEncoderEntry& e : ListAudioEncoders())
        if (e.me_Name == name)
            return true;
    return false;
}

// Import: every codec gives what `ffmpeg -f s16le` decodes, sample for sample, with the decoded
// length (not the container's estimate).
TEST_F(MediaTest, ImportGivesTheSamplesFfmpegDecodes)
{
    struct Case {
        const char* name;
        const char* args;
        int channels;
        const char* encoder; // must be present
    };
    const Case cases[] = {
        {"a.flac", "-c:a flac", 2, "flac"},
        {"a24.flac", "-c:a flac -sample_fmt s32", 2, "flac"},
        {"a.mp3", "-c:a libmp3lame -b:a 128k", 2, "libmp3lame"},
        {"m.mp3", "-c:a libmp3lame -b:a 64k", 1, "libmp3lame"},
        {"a.ogg", "-c:a libvorbis", 2, "libvorbis"},
        {"a.opus", "-c:a libopus", 2, "libopus"},
        {"a.m4a", "-c:a aac", 2, "aac"},
        {"v.mkv", "-f lavfi -i testsrc=s=64x48:d=2 -c:v mpeg4 -c:a pcm_s16le -shortest", 2, "mpeg4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!HasEncoder(c.encoder))
            continue;
        const std::string path = Make(c.name, c.args, c.channels, 2.0, c.name[0] == 'a' && std::strstr(c.name, "opus") ? 48000 : 44100);
        ASSERT_EQ(CanImportMedia(path.c_str()), 1);
        MMFile* file = MMOpen(path.c_str(), MM_READ);
        ASSERT_NE(file, nullptr);
        CanImportMediaFile = &CanImportMedia;
        EXPECT_EQ(GetFileType(file, path.c_str()), FT_MEDIA);
        MMClose(file);
        const std::vector<int32_t> reference = AsS16(FfmpegDecode(path));
        ASSERT_FALSE(reference.empty());
        ProjektInfo* p = Import(path);
        ASSERT_NE(p, nullptr);
        SampleInfo* record = GetProjektSample(p, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->si_Bits, 16);
        EXPECT_EQ(bool(record->si_Flags & MEM_STEREO), c.channels == 2);
        EXPECT_EQ(int64_t(p->pi_Length) * c.channels, int64_t(reference.size()));
        EXPECT_TRUE(ReadChannel(record) == reference);
        // The WAV on disk says how much it holds as soon as the import is done, not at the next
        // save: other programs read it, and the length guessed from the container goes.
        {
            std::ifstream in(dir / "Imported.WAV", std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t data = bytes.find("data");
            ASSERT_NE(data, std::string::npos);
            uint32_t size = 0;
            std::memcpy(&size, bytes.data() + data + 4, 4);
            EXPECT_EQ(int64_t(size), int64_t(reference.size()) * 2);
            EXPECT_EQ(bytes.size(), data + 8 + size);
        }
        DeleteProjekt(p);
        std::filesystem::remove(dir / "Imported.HDP");
        std::filesystem::remove(dir / "Imported.WAV");
    }
}

// A long import's WAV goes onto the disk while the sound is decoded, not all at the placement's
// sync: all but its last few megabytes are handed to the disk's write-back on the way, and it
// holds what ffmpeg decodes.
TEST_F(MediaTest, ALongImportIsHandedToTheDiskWhileItIsDecoded)
{
    const std::string path = Make("long.flac", "-c:a flac", 2, 60.0);
    const std::vector<int32_t> reference = AsS16(FfmpegDecode(path));
    ASSERT_FALSE(reference.empty());
    const int64_t before = FileWritebackBytes();
    ProjektInfo* p = Import(path);
    ASSERT_NE(p, nullptr);
    const int64_t handedOn = FileWritebackBytes() - before;
    const int64_t wavBytes = int64_t(std::filesystem::file_size(dir / "Imported.WAV"));
    EXPECT_EQ(wavBytes, 44 + int64_t(reference.size()) * 2);
    EXPECT_GE(handedOn, wavBytes - (6 << 20));
    EXPECT_LE(handedOn, wavBytes);
    EXPECT_TRUE(ReadChannel(GetProjektSample(p, 0)) == reference);
    DeleteProjekt(p);
}

TEST_F(MediaTest, EightBitSourceImportsAsSignedValues)
{
    const std::string path = Make("u8.avi", "-c:a pcm_u8", 1, 1.0);
    ProjektInfo* p = Import(path);
    ASSERT_NE(p, nullptr);
    SampleInfo* record = GetProjektSample(p, 0);
    EXPECT_EQ(record->si_Bits, 8);
    const std::vector<uint8_t> bytes = FfmpegDecode(path, "u8");
    std::vector<int32_t> expected(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        expected[i] = int32_t(bytes[i]) - 128;
    EXPECT_EQ(ReadChannel(record), expected);
}

TEST_F(MediaTest, BadFilesAreRefusedOrCutWithoutACrash)
{
    // Garbage, an empty file and a file that names a format but holds none.
    std::vector<uint8_t> garbage(20000);
    uint32_t x = 12345;
    for (uint8_t& b : garbage)
        b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    for (const std::string& bad : {Put("g.mp3", garbage), Put("e.ogg", std::vector<uint8_t>{}),
                                   Put("h.flac", std::vector<uint8_t>{'f', 'L', 'a', 'C', 0, 0, 0, 34})}) {
        EXPECT_EQ(CanImportMedia(bad.c_str()), 0) << bad;
        EXPECT_EQ(Import(bad), nullptr);
        EXPECT_TRUE(ui.Shown("Falsches Datei-Format!"));
    }
    // A file cut in the middle imports what is there.
    const std::string whole = Make("cut.mp3", "-c:a libmp3lame", 2, 3.0);
    std::vector<uint8_t> bytes = ReadFile(whole);
    bytes.resize(bytes.size() / 2);
    const std::string cut = Put("cut2.mp3", bytes);
    ProjektInfo* p = Import(cut);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->pi_Length, 44100 / 2);
    EXPECT_LT(p->pi_Length, 44100 * 2);
}

// An MPEG sound stream whose frames turn from stereo to mono in the middle: the decoder's own
// layout follows the frames, so only the layout the conversion was set up for tells the change.
// What came before the change is the sound; nothing reads planes the frames do not have.
TEST_F(MediaTest, AStreamThatTurnsMonoInTheMiddleEndsAtTheChange)
{
    std::vector<uint8_t> bytes = ReadFile(Make("st.mp2", "-c:a mp2 -b:a 192k", 2, 1.0));
    const std::vector<uint8_t> mono = ReadFile(Make("mo.mp2", "-c:a mp2 -b:a 96k", 1, 1.0));
    ASSERT_FALSE(bytes.empty());
    ASSERT_FALSE(mono.empty());
    bytes.insert(bytes.end(), mono.begin(), mono.end());
    const std::string path = Put("turns.mp2", bytes);
    std::unique_ptr<MediaDecoder> d = MediaDecoder::Open(path);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> buffer(4096);
    int64_t frames = 0;
    int32_t got = 0;
    while ((got = d->Read(buffer.data(), int32_t(buffer.size()))) > 0)
        frames += got / d->Format().ma_BlockAlign;
    EXPECT_GT(frames, 44100 / 2);
    EXPECT_LE(frames, 44100 + 1152);
}

// A FLAC file with a damaged stretch in its middle: the frames it hits are skipped as ffmpeg
// skips them, and the sound goes on behind them, also with the decoder on several threads.
TEST_F(MediaTest, ADamagedStretchInTheMiddleIsSkippedAndTheSoundGoesOn)
{
    std::vector<uint8_t> bytes = ReadFile(Make("whole.flac", "-c:a flac", 2, 6.0));
    ASSERT_GT(bytes.size(), 100000u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 300; ++i)
        bytes[i] = uint8_t(i * 97);
    const std::string path = Put("damaged.flac", bytes);
    std::unique_ptr<MediaDecoder> d = MediaDecoder::Open(path, nullptr, true);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> buffer(4096), pcm;
    int32_t got = 0;
    while ((got = d->Read(buffer.data(), int32_t(buffer.size()))) > 0)
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got);
    EXPECT_TRUE(d->Error().empty()) << d->Error();
    const std::vector<uint8_t> reference = FfmpegDecode(path);
    EXPECT_GT(reference.size(), size_t(5 * 44100 * 4));
    EXPECT_EQ(pcm.size(), reference.size());
    EXPECT_TRUE(pcm == reference);
}

TEST_F(MediaTest, ImportRefusesTheSourceAsItsOwnWavAndAsksBeforeReplacing)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    RegisterString(61368, "Abbruch");
    // A WAV file in a codec the store's readers do not decode goes to the media import.
    const std::string source = Make("Song.wav", "-c:a adpcm_ms", 2, 1.0);
    CanImportMediaFile = &CanImportMedia;
    MMFile* file = MMOpen(source.c_str(), MM_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetFileType(file, source.c_str()), FT_MEDIA);
    MMClose(file);
    // Its own name first (1564, asked again), then a name whose WAV exists: "Abbruch" asks
    // again, then "Überschreiben".
    std::ofstream((dir / "Other.WAV").string()) << "old";
    ui.QueueFileAnswer((dir / "Song.hdp").string());
    ui.QueueFileAnswer((dir / "Other.hdp").string());
    ui.QueueAnswer(2);
    ui.QueueFileAnswer((dir / "Other.hdp").string());
    ui.QueueAnswer(1);
    ProjektInfo* p = ImportMediaFile(source.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(ui.ShownContaining("nicht unter dem gleichen Namen"));
    EXPECT_GT(std::filesystem::file_size(dir / "Other.WAV"), 1000u);
    EXPECT_EQ(ReadFile(source).size() > 1000, true); // the source is untouched
    EXPECT_EQ(AsS16(FfmpegDecode(source)), ReadChannel(GetProjektSample(p, 0)));
}

// Export --------------------------------------------------------------------------------------

float Ramp(int64_t i)
{
    return float(int16_t((i * 37) % 65536 - 32768));
}

// A media import onto an existing project's name ("Überschreiben") takes the way of every
// import: the new project is made whole under a temporary name and only then takes the old one's
// place. Killed at any change of a file and started again, the files of that name are all the
// old project's or all the new one's, nothing is left beside them, and the project opens without
// a word; on a full disk, whichever write fails, the old project stays and one box names its file.
TEST_F(MediaTest, AnImportOverAProjectKilledOrOnAFullDiskLeavesTheOldOrTheNewProject)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    RegisterString(61368, "Abbruch");
    // The sources: FLAC files of the program's own export (this test needs no ffmpeg tool).
    auto flac = [&](const char* name, int32_t frames) {
        ProjektInfo* p = MakeProjekt(frames, 16, 2, false, Ramp);
        std::string written;
        EXPECT_EQ(ExportToCodecFile((dir / name).c_str(), p, Choose("flac"), nullptr, &written), 1);
        DeleteProjekt(p);
        return written;
    };
    const std::string source = flac("in.wav", 22050);
    const std::string older = flac("older.wav", 33075);
    ASSERT_EQ(source, (dir / "in.flac").string());
    const std::vector<std::string> names = {"Song.HDP", "Song.WAV", "Song.H0"};
    const std::vector<std::string> all = {"in.flac", "older.flac", "Song.HDP", "Song.WAV", "Song.H0"};
    int64_t writes = 0;
    auto import = [&](const std::string& from, bool exists) {
        ui.QueueFileAnswer((dir / "Song.hdp").string());
        if (exists)
            ui.QueueAnswer(1); // "Überschreiben"
        ProjektInfo* p = ImportMediaFile(from.c_str());
        const int32_t length = p ? p->pi_Length : -1;
        // The close is no part of the step (it seals the overview with the time of the channel
        // file, which no two runs share).
        writes = FileWriteCallCount();
        FileFailNthWrite(0);
        return length;
    };
    auto closeAll = [] {
        while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(q);
    };
    ASSERT_EQ(import(older, false), 33075) << ui.LastText();
    closeAll();
    const projektset::Files old = projektset::Read(dir, names);
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_FALSE(old[i].empty()) << names[i];
    projektset::Replacement r;
    r.dir = dir;
    r.names = names;
    r.keep = all;
    r.old = old;
    r.prepare = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path() != source && e.path() != older)
                std::filesystem::remove(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            std::ofstream((dir / names[i]).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(old[i].data()), std::streamsize(old[i].size()));
    };
    r.step = [&](int64_t failAt) {
        FileFailNthWrite(failAt);
        return import(source, true) > 0;
    };
    r.restart = [] { CleanUpAfterCrash(nullptr); };
    r.close = closeAll;
    r.opens = [&](int which) {
        ui.ClearEvents();
        ProjektInfo* q = OpenWaveProjekt((dir / "Song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(q->pi_Length, which == 1 ? 22050 : 33075);
        DeleteProjekt(q);
        EXPECT_TRUE(projektset::WavDeclaresNoMoreThanItHolds(ReadFile((dir / "Song.WAV").string())));
    };

    const projektset::Files fresh = projektset::NewSet(r);
    ASSERT_FALSE(HasFailure());
    RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));
    r.prepare();
    FileFailNthWrite(0);
    ASSERT_EQ(import(source, true), 22050) << ui.LastText();
    closeAll();
    RecordProperty("failed_writes", int(writes));
    EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, "Song.HDP"), 0);
}

TEST_F(MediaTest, TwoTracksExportInterleavedAndNoneWritesThePcm)
{
    // 1234 frames of two 16-bit records: 4936 bytes of PCM, left and right interleaved.
    ProjektInfo* p = MakeProjekt(1234, 16, 2, false, Ramp);
    ASSERT_NE(p, nullptr);
    int64_t bytes = 0;
    std::string written;
    const std::string target = (dir / "two.wav").string();
    EXPECT_EQ(ExportToCodecFile(target.c_str(), p, Choose(""), &bytes, &written), 1);
    EXPECT_EQ(bytes, 4936);
    EXPECT_EQ(written, target);
    const std::vector<int32_t> got = AsS16(FfmpegDecode(target));
    ASSERT_EQ(got.size(), 2468u);
    for (size_t f = 0; f < 1234; ++f) {
        ASSERT_EQ(got[2 * f], int32_t(Ramp(int64_t(f))));
        ASSERT_EQ(got[2 * f + 1], int32_t(Ramp(int64_t(1234 + f))));
    }
    EXPECT_TRUE(TemporaryFilesIn(std::filesystem::path(target).parent_path().string()).empty());
    // One interleaved stereo record exports all its frames.
    ProjektInfo* q = MakeProjekt(1000, 16, 1, true, Ramp);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ExportToCodecFile((dir / "one.wav").c_str(), q, Choose(""), &bytes, nullptr), 1);
    EXPECT_EQ(bytes, 4000);
    const std::vector<int32_t> one = AsS16(FfmpegDecode((dir / "one.wav").string()));
    ASSERT_EQ(one.size(), 2000u);
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_EQ(one[i], int32_t(Ramp(int64_t(i))));
}

TEST_F(MediaTest, FloatProjectsExportScaledBy32767AndEightBitAsUnsigned)
{
    ProjektInfo* f = MakeProjekt(500, 24, 1, false, [](int64_t i) { return float(i % 7 - 3) * 0.4f; });
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ExportToCodecFile((dir / "f.wav").c_str(), f, Choose(""), nullptr, nullptr), 1);
    const std::vector<int32_t> got = AsS16(FfmpegDecode((dir / "f.wav").string()));
    ASSERT_EQ(got.size(), 500u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], FloatToExport16(float(int64_t(i) % 7 - 3) * 0.4f)) << i;
    EXPECT_EQ(FloatToExport16(1.2f), 32767);
    EXPECT_EQ(FloatToExport16(-1.2f), -32768);
    EXPECT_EQ(FloatToExport16(0.5f), 16383);

    ProjektInfo* e = MakeProjekt(300, 8, 1, false, [](int64_t i) { return float(i % 256 - 128); });
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(ExportToCodecFile((dir / "e.wav").c_str(), e, Choose(""), nullptr, nullptr), 1);
    const std::vector<uint8_t> u8 = FfmpegDecode((dir / "e.wav").string(), "u8");
    ASSERT_EQ(u8.size(), 300u);
    for (size_t i = 0; i < u8.size(); ++i)
        ASSERT_EQ(int(u8[i]), int(i % 256)) << i;
}

TEST_F(MediaTest, FlacExportDecodesBackBitExactAndLossyCodecsKeepTheLength)
{
    const int32_t frames = 44100 * 2 + 123;
    ProjektInfo* p = MakeProjekt(frames, 16, 2, false, [](int64_t i) {
        return float(int32_t(12000 * std::sin(double(i) * 0.031)) + int32_t(i % 13));
    });
    ASSERT_NE(p, nullptr);
    std::string written;
    ASSERT_EQ(ExportToCodecFile((dir / "song.wav").c_str(), p, Choose("flac"), nullptr, &written), 1);
    EXPECT_EQ(written, (dir / "song.flac").string());
    const std::vector<int32_t> flac = AsS16(FfmpegDecode(written));
    ASSERT_EQ(flac.size(), size_t(frames) * 2);
    for (int32_t f = 0; f < frames; f += 97) {
        ASSERT_EQ(flac[size_t(2 * f)], int32_t(int32_t(12000 * std::sin(double(f) * 0.031)) + f % 13));
        ASSERT_EQ(flac[size_t(2 * f + 1)],
                  int32_t(int32_t(12000 * std::sin(double(frames + f) * 0.031)) + (frames + f) % 13));
    }
    struct Lossy {
        const char* encoder;
        const char* extension;
        int32_t rate;
    };
    for (const Lossy& l : {Lossy{"libmp3lame", "mp3", 44100}, Lossy{"libvorbis", "ogg", 44100},
                           Lossy{"libopus", "opus", 48000}}) {
        SCOPED_TRACE(l.encoder);
        if (!HasEncoder(l.encoder))
            continue;
        ASSERT_EQ(ExportToCodecFile((dir / "song.wav").c_str(), p, Choose(l.encoder, 1), nullptr, &written), 1);
        EXPECT_EQ(written, (dir / (std::string("song.") + l.extension)).string());
        const std::vector<int32_t> back = AsS16(FfmpegDecode(written));
        const int64_t expected = int64_t(frames) * l.rate / 44100;
        EXPECT_NEAR(double(back.size() / 2), double(expected), l.rate == 44100 ? 0.0 : 2.0);
        // It plays: the sound is there, not silence.
        int32_t peak = 0;
        for (int32_t v : back)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 8000);
    }
}

// Only what encodes the project is offered: the telephone codecs that take one rate and one
// channel are left out for a 44.1 kHz stereo project (their exports always failed), and a mono
// 8 kHz project gets its PCM and FLAC as before; Speex goes into Ogg, which ffmpeg reads back
// whole (in a WAV file it read back as a sliver of the sound).
TEST_F(MediaTest, OnlyEncodersAndFormatsThatEncodeTheProjectAreOffered)
{
    const CodecExportPcm cd{2, 16, 44100, 4};
    const CodecExportPcm phone{1, 16, 8000, 2};
    auto offered = [](const CodecExportPcm& pcm, const char* name) {
        for (const MediaEncoderEntry& e : EncodableEncoders(pcm))
            if (e.me_Name == name)
                return true;
        return false;
    };
    for (const char* narrow : {"g723_1", "g722", "g726", "libgsm_ms"}) {
        SCOPED_TRACE(narrow);
        if (!HasEncoder(narrow))
            continue;
        EXPECT_FALSE(EncoderFormats(narrow, 44100, 2).empty()) << "its list alone would offer it";
        EXPECT_TRUE(EncodableFormats(narrow, cd).empty());
        EXPECT_FALSE(offered(cd, narrow));
    }
    EXPECT_TRUE(offered(phone, "flac"));
    EXPECT_TRUE(offered(cd, "flac"));
    EXPECT_FALSE(EncodableFormats("flac", cd).empty());

    if (!HasEncoder("libspeex"))
        return;
    const int32_t frames = 44100 * 3 + 1000;
    ProjektInfo* p = MakeProjekt(frames, 16, 1, false, [](int64_t i) {
        return float(int32_t(12000 * std::sin(double(i) * 0.05)));
    });
    ASSERT_NE(p, nullptr);
    const std::vector<MediaEncoderFormat> speex = EncodableFormats("libspeex", CodecExportFormat(p));
    ASSERT_FALSE(speex.empty());
    std::string written;
    auto chooseSpeex = [&](const CodecExportPcm&, CodecChoice& choice) {
        choice.cc_Encoder = "libspeex";
        choice.cc_Format = speex[0];
        return true;
    };
    ASSERT_EQ(ExportToCodecFile((dir / "talk.wav").c_str(), p, chooseSpeex, nullptr, &written), 1);
    EXPECT_EQ(written, (dir / "talk.ogg").string());
    const std::vector<int32_t> back = AsS16(FfmpegDecode(written));
    const double seconds = double(back.size()) / speex[0].mf_SampleRate;
    EXPECT_NEAR(seconds, double(frames) / 44100, 0.1) << "the whole sound reads back";
}

TEST_F(MediaTest, ExportRefusesTheProjectsOwnWavAndOtherFormats)
{
    RegisterString(61219, "Export nur mit 8- oder 16-Bit-Projekten");
    RegisterString(61220, "Export nur mit Mono- oder Stereo-Projekten");
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    ProjektInfo* p = MakeProjekt(100, 16, 1, false, Ramp);
    ASSERT_NE(p, nullptr);
    char own[kMaxPathChars];
    MakeFullPathTo(p->pi_Directory, "Export.WAV", own);
    ui.QueueFileAnswer(std::string(own));
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(ExportWithCodec(p, Choose("")), 1);
    EXPECT_TRUE(ui.ShownContaining("nicht unter dem gleichen Namen"));
    EXPECT_FALSE(std::filesystem::exists(own));
    // An existing file: "Abbruch" ends without writing.
    std::ofstream((dir / "old.wav").string()) << "old";
    ui.QueueFileAnswer((dir / "old.wav").string());
    ui.QueueAnswer(2);
    EXPECT_EQ(ExportWithCodec(p, Choose("")), 0);
    EXPECT_EQ(ReadFile((dir / "old.wav").string()).size(), 3u);
    // "Überschreiben" replaces it; a name without extension gets ".WAV".
    ui.QueueFileAnswer((dir / "old.wav").string());
    ui.QueueAnswer(1);
    EXPECT_EQ(ExportWithCodec(p, Choose("")), 1);
    EXPECT_EQ(AsS16(FfmpegDecode((dir / "old.wav").string())).size(), 100u);
    ui.QueueFileAnswer((dir / "plain").string());
    EXPECT_EQ(ExportWithCodec(p, Choose("")), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "plain.WAV"));
    // More than two channel records: refused.
    p->pi_Mode = 3;
    EXPECT_EQ(ExportWithCodec(p, Choose("")), 0);
    p->pi_Mode = 1;
    EXPECT_TRUE(ui.Shown("Export nur mit Mono- oder Stereo-Projekten"));
}

TEST_F(MediaTest, AnEscapeLeavesNoFileAndTheOldOneAsItWas)
{
    ProjektInfo* p = MakeProjekt(200000, 16, 1, false, Ramp);
    ASSERT_NE(p, nullptr);
    std::ofstream((dir / "keep.flac").string()) << "old";
    int calls = 0;
    CodecChooser chooser = [&](const CodecExportPcm& pcm, CodecChoice& c) {
        ++calls;
        const bool ok = Choose("flac")(pcm, c);
        ContinueFlag = 0; // as an Escape during the run does
        return ok;
    };
    std::string written;
    EXPECT_EQ(ExportToCodecFile((dir / "keep.flac").c_str(), p, chooser, nullptr, &written), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(written, "");
    EXPECT_EQ(ReadFile((dir / "keep.flac").string()).size(), 3u);
    EXPECT_TRUE(TemporaryFilesIn(dir.string()).empty());
}

// The codec export over a WAV that a hard-disk project of the same name plays from takes that
// project's file away in the same step as the new WAV takes its name: killed before any change
// of a file and started again, the folder holds the old WAV with its project file, or the new
// WAV alone; with any change failing (and the program ended), the same, and a failure that
// changed nothing says once that the WAV could not be written.
TEST_F(MediaTest, ACodecExportOverAProjectsWavTakesItsProjectFileInTheSameStep)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(65720, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
    ProjektInfo* p = MakeProjekt(5000, 16, 1, false, Ramp);
    ASSERT_NE(p, nullptr);
    const std::vector<std::string> names = {"song.WAV", "song.HDP"};
    const projektset::Files old = {std::vector<uint8_t>(300, 7), std::vector<uint8_t>(120, 9)};
    auto prepare = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove_all(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            std::ofstream((dir / names[i]).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(old[i].data()), std::streamsize(old[i].size()));
    };
    auto exportOver = [&] {
        GetInternalProjektFolder(); // as at the program's start
        ui.QueueFileAnswer((dir / "song.WAV").string());
        ui.QueueAnswer(1); // "Überschreiben"
        return ExportWithCodec(p, Choose(""));
    };
    prepare();
    ASSERT_EQ(exportOver(), 1);
    const projektset::Files fresh = projektset::Read(dir, names);
    ASSERT_TRUE(fresh[1].empty());
    ASSERT_EQ(AsS16(FfmpegDecode((dir / "song.WAV").string())).size(), 5000u);

    const int points = projektset::KillPointsLeaveOldOrNew(prepare, [&] { exportOver(); }, dir, names, old, fresh,
                                                           "the new WAV beside the old project file");
    RecordProperty("kill_points", points);

    int failures = 0;
    for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        prepare();
        ui.ClearEvents();
        RunFailingAt(k, [&] { exportOver(); });
        const std::vector<std::string> boxes = ui.BoxTexts();
        RemoveInternalProjektFolder(); // the exit finishes a step begun
        const int which = projektset::Which(names, projektset::Read(dir, names), old, fresh);
        EXPECT_NE(which, -1);
        EXPECT_EQ(projektset::Others(dir, names), std::vector<std::string>{});
        if (which == 0) {
            ++failures;
            ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
            EXPECT_NE(boxes.front().find("song.WAV\nkonnte nicht geschrieben"), std::string::npos) << boxes.front();
        }
    }
    EXPECT_GT(failures, 0);
    RecordProperty("failed_changes", failures);
}

} // namespace
