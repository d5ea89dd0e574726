// The AVI sound-track jobs against files made by ffmpeg and by a small RIFF builder of the test's
// own (ffmpeg writes no "rec " groups). Results are checked with ffmpeg and ffprobe: the video
// chunks by their frame checksums, the audio by decoding it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cd/media/AviJobs.h"
#include "cd/tests/AviTestFiles.h"
#include "platform/FileReplacement.h"
#include "platform/testing/KillPoints.h"
#include "store/OpenFiles.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/TestFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace avitest;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Decode(const std::string& path, const char* map = "0:a", const char* format = "s16le")
{
    const std::string out = Output(std::string("ffmpeg -v quiet -i '") + path + "' -map " + map + " -f " + format +
                                   " -");
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The checksums of the video packets, without the timing columns' header lines.
std::string VideoChecksums(const std::string& path)
{
    std::string all = Output("ffmpeg -v quiet -i '" + path + "' -map 0:v -c copy -f framemd5 -");
    std::string out;
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line[0] != '#') {
            // stream, dts, pts, duration, size, hash: keep size and hash.
            const size_t comma4 = [&] {
                size_t p = 0;
                for (int i = 0; i < 4 && p != std::string::npos; ++i)
                    p = line.find(',', p + 1);
                return p;
            }();
            out += line.substr(comma4 == std::string::npos ? 0 : comma4) + "\n";
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

struct Progress : AviJobProgress {
    uint32_t low = 0, high = 0, pos = 0;
    int cancelAfter = -1; // cancels after that many advances
    int advances = 0;
    void SetRange(uint32_t l, uint32_t h) override
    {
        low = l;
        high = h;
    }
    void Advance(uint32_t d) override
    {
        pos += d;
        ++advances;
    }
    bool IsCancelled() const override { return cancelAfter >= 0 && advances >= cancelAfter; }
};

std::vector<uint8_t> WavBytes(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples)
{
    Riff r;
    r.Begin("RIFF", "WAVE");
    r.Begin("fmt ");
    r.U16(1);
    r.U16(channels);
    r.U32(rate);
    r.U32(rate * channels * 2);
    r.U16(uint16_t(channels * 2));
    r.U16(16);
    r.End();
    r.Begin("data");
    for (int16_t v : samples)
        r.U16(uint16_t(v));
    r.End();
    r.End();
    return r.b;
}

std::vector<int16_t> AsS16(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return v;
}

class AviJobsTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override { dir = MakeTestFolder("zub_avi_"); }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    bool NoTemporaryFiles() const
    {
        for (const auto& e : fs::directory_iterator(dir))
            if (IsReplacementTempName(e.path().filename().string()))
                return false;
        return true;
    }
    // A video by ffmpeg: 320 x 240 at 30 frames per second with PCM sound of the arguments.
    std::string MakeVideo(const std::string& name, const std::string& audioArgs, double seconds = 2.0)
    {
        const std::string path = P(name);
        const std::string d = std::to_string(seconds);
        std::string command = "ffmpeg -y -v quiet -f lavfi -i testsrc=s=320x240:r=30:d=" + d;
        if (!audioArgs.empty())
            command += " -f lavfi -i \"aevalsrc=0.5*sin(440*2*PI*t)|0.3*sin(660*2*PI*t):s=22050:d=" + d + "\" " +
                       audioArgs;
        command += " -c:v mpeg4 -q:v 5 '" + path + "'";
        EXPECT_TRUE(Shell(command));
        return path;
    }
};

TEST_F(AviJobsTest, ExtractTakesAudioFromRecGroupsAndFromMovi)
{
    for (bool rec : {false, true}) {
        SCOPED_TRACE(rec ? "rec lists" : "movi");
        AviSpec spec;
        spec.recLists = rec;
        const std::string avi = Put(rec ? "rec.avi" : "plain.avi", BuildAvi(spec));
        Progress p;
        ASSERT_EQ(AviExtractAudioJob(avi.c_str(), {P("out.wav")}, p), AVI_OK);
        const std::vector<int16_t> got = AsS16(Decode(P("out.wav")));
        ASSERT_EQ(got.size(), size_t(spec.frames * spec.audioFrames * 2));
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], int16_t(i)) << i;
        EXPECT_EQ(p.high, spec.frames * spec.audioFrames * 4);
        EXPECT_EQ(p.pos, p.high);
        // Two channel files: left and right.
        ASSERT_EQ(AviExtractAudioJob(avi.c_str(), {P("l.wav"), P("r.wav")}, p), AVI_OK);
        const std::vector<int16_t> left = AsS16(Decode(P("l.wav")));
        const std::vector<int16_t> right = AsS16(Decode(P("r.wav")));
        ASSERT_EQ(left.size(), got.size() / 2);
        ASSERT_EQ(right.size(), got.size() / 2);
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_EQ(left[i], got[2 * i]);
            ASSERT_EQ(right[i], got[2 * i + 1]);
        }
    }
}

TEST_F(AviJobsTest, ExtractFromAnFfmpegVideoGivesItsSound)
{
    const std::string avi = MakeVideo("v.avi", "-c:a pcm_s16le -ac 2");
    Progress p;
    ASSERT_EQ(AviExtractAudioJob(avi.c_str(), {P("out.wav")}, p), AVI_OK);
    EXPECT_EQ(Decode(P("out.wav")), Decode(avi));
    EXPECT_FALSE(Decode(avi).empty());
}

TEST_F(AviJobsTest, BadInputGivesResultsAndNoCrash)
{
    AviSpec silent;
    silent.audio = false;
    const std::string noAudio = Put("silent.avi", BuildAvi(silent));
    bool none = false;
    EXPECT_EQ(ProbeAviAudio(noAudio.c_str(), &none), 0);
    EXPECT_TRUE(none);
    Progress p;
    EXPECT_EQ(AviExtractAudioJob(noAudio.c_str(), {P("x.wav")}, p), AVI_BAD_STRUCTURE);
    EXPECT_EQ(AviReplaceAudioJob(noAudio.c_str(), P("x.wav").c_str(), p), AVI_NO_AUDIO);
    EXPECT_EQ(AviExtractAudioJob(P("missing.avi").c_str(), {P("x.wav")}, p), AVI_CANNOT_OPEN);
    EXPECT_EQ(AviJobMessageId(AVI_OK), 0);
    // Every cut of a valid AVI, and garbage: a result, never a crash.
    const std::vector<uint8_t> whole = BuildAvi(AviSpec{});
    const std::string wav = Put("w.wav", WavBytes(2, 8000, std::vector<int16_t>(1000, 7)));
    for (size_t cut = 0; cut < whole.size(); cut += 331) {
        const std::string part = Put("cut.avi", std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        AviExtractAudioJob(part.c_str(), {P("c.wav")}, p);
        AviCopyWithAudioJob(part.c_str(), P("c.avi").c_str(), wav.c_str(), p);
        AviReplaceAudioJob(part.c_str(), wav.c_str(), p);
    }
    EXPECT_EQ(AviJobMessageId(AVI_NOT_PCM), IdsAviNotPcm);
    EXPECT_EQ(AviJobMessageId(AVI_INCOMPATIBLE), IdsAviIncompatible);
    EXPECT_EQ(AviJobMessageId(AVI_NO_AUDIO_CHUNKS), IdsAviNoAudioData);
}

TEST_F(AviJobsTest, ReplaceWritesTheWavThenSilenceAndKeepsTheVideo)
{
    const std::string avi = MakeVideo("v.avi", "-c:a pcm_s16le -ac 2");
    const std::string video = VideoChecksums(avi);
    ASSERT_FALSE(video.empty());
    const size_t soundValues = Decode(avi).size() / 2;
    // Half as long as the video's sound: the rest becomes silence.
    std::vector<int16_t> samples(soundValues / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 91) % 20000 - 10000);
    const std::string wav = Put("w.wav", WavBytes(2, 22050, samples));
    const uint64_t size = fs::file_size(avi);
    Progress p;
    ASSERT_EQ(AviReplaceAudioJob(avi.c_str(), wav.c_str(), p), AVI_OK);
    EXPECT_EQ(fs::file_size(avi), size);
    EXPECT_TRUE(NoTemporaryFiles());
    EXPECT_EQ(VideoChecksums(avi), video);
    const std::vector<int16_t> got = AsS16(Decode(avi));
    ASSERT_EQ(got.size(), soundValues);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i < samples.size() ? samples[i] : 0) << i;
    // A WAV of another format is refused and the AVI stays.
    const std::vector<uint8_t> before = ReadFile(avi);
    const std::string mono = Put("m.wav", WavBytes(1, 22050, samples));
    EXPECT_EQ(AviReplaceAudioJob(avi.c_str(), mono.c_str(), p), AVI_INCOMPATIBLE);
    // A cancel in the middle leaves the AVI as it was, not half replaced.
    Progress cancel;
    cancel.cancelAfter = 3;
    const std::string other = Put("o.wav", WavBytes(2, 22050, std::vector<int16_t>(soundValues, 1234)));
    EXPECT_EQ(AviReplaceAudioJob(avi.c_str(), other.c_str(), cancel), AVI_CANCELLED);
    EXPECT_EQ(ReadFile(avi), before);
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(AviJobsTest, NewAudioFiguresFollowTheFrameTime)
{
    AviHeaderInfo info;
    const uint32_t us = 33333, frames = 60;
    std::memcpy(info.ah_MainHeader, &us, 4);
    std::memcpy(info.ah_MainHeader + 16, &frames, 4);
    AviWaveFormat stereo44{1, 2, 44100, 176400, 4, 16};
    const AviNewAudio a = MakeNewAudioHeader(info, stereo44);
    EXPECT_EQ(a.na_SamplesPerFrame, 1455u);
    EXPECT_EQ(a.na_BytesPerFrame, 5820u);
    uint32_t length;
    std::memcpy(&length, a.na_Header + 32, 4);
    EXPECT_EQ(length, 1455u * 60);
    AviWaveFormat mono22{1, 1, 22050, 44100, 2, 16};
    EXPECT_EQ(NewAudioChunkSize(4410, mono22, stereo44), 17640u);
}

TEST_F(AviJobsTest, CopyRebuildsTheIndexAndKeepsEveryVideoChunk)
{
    const std::string avi = MakeVideo("v.avi", "-c:a pcm_s16le -ac 1");
    const std::string video = VideoChecksums(avi);
    std::vector<int16_t> samples(44100 * 2 * 3 / 2); // 1.5 s of 44.1 kHz stereo: the rest is silence
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 13) % 30000 - 15000);
    const std::string wav = Put("w.wav", WavBytes(2, 44100, samples));
    Progress p;
    ASSERT_EQ(AviCopyWithAudioJob(avi.c_str(), P("copy.avi").c_str(), wav.c_str(), p), AVI_OK);
    EXPECT_EQ(Output("ffprobe -v error '" + P("copy.avi") + "' 2>&1"), "");
    EXPECT_EQ(Output("ffmpeg -v error -i '" + P("copy.avi") + "' -f null - 2>&1"), "");
    EXPECT_EQ(VideoChecksums(P("copy.avi")), video);
    const std::vector<int16_t> got = AsS16(Decode(P("copy.avi")));
    ASSERT_GT(got.size(), samples.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i < samples.size() ? samples[i] : 0) << i;
    // The source's audio stream (the last one) was replaced in place: two streams, one of sound.
    const std::string streams = Output("ffprobe -v error -show_entries stream=codec_type,channels,sample_rate -of csv=p=0 '" +
                                       P("copy.avi") + "'");
    EXPECT_EQ(streams, "video\naudio,44100,2\n");
}

// A damaged AVI (one size or count at an extreme, as a bad sector or a cut download gives) is
// refused by every job before anything is written: the AVI and a file under the copy's name
// stay as they were, nothing is left beside them, and the user sees the wrong-format message.
TEST_F(AviJobsTest, DamagedAvisAreRefusedBeforeAnythingIsWritten)
{
    const std::string good = MakeVideo("good.avi", "-c:a pcm_s16le -ac 2", 1.0);
    const std::vector<uint8_t> whole = ReadFile(good);
    const std::string text(whole.begin(), whole.end());
    const size_t movi = text.find("movi");
    const size_t sound = text.find("01wb", movi);
    const size_t avih = text.find("avih");
    const size_t idx1 = text.rfind("idx1");
    ASSERT_NE(movi, std::string::npos);
    ASSERT_NE(sound, std::string::npos);
    ASSERT_NE(avih, std::string::npos);
    ASSERT_NE(idx1, std::string::npos);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"a sound chunk of 2 GB", sound + 4, 0x7FFFFFFFu},
        {"a sound chunk of 4 GB", sound + 4, 0xFFFFFFFFu},
        {"a RIFF size beyond the file", 4, 0xFFFFFFF0u},
        {"the movie list beyond the file", movi - 4, 0x7FFFFFF0u},
        {"a frame time of 71 minutes", avih + 8, 0xFFFFFFFFu},
        {"more frames than chunks", avih + 8 + 16, 0x7FFFFFFFu},
        {"more streams than lists", avih + 8 + 24, 0xFFFFFFFFu},
        {"an index beyond the file", idx1 + 4, 0x7FFFFFF0u},
        {"an index entry beyond the movie list", idx1 + 8 + 8, 0x7FFFFFF0u},
        {"an index entry of 4 GB", idx1 + 8 + 12, 0xFFFFFFFFu},
    };
    const std::string wav = Put("w.wav", WavBytes(2, 22050, std::vector<int16_t>(22050 * 2, 5)));
    const std::vector<uint8_t> oldCopy = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = whole;
        for (int b = 0; b < 4; ++b)
            bad[c.at + size_t(b)] = uint8_t(c.value >> (8 * b));
        const std::string avi = Put("bad.avi", bad);
        const std::string copy = Put("copy.avi", oldCopy);
        Progress p;
        EXPECT_EQ(AviExtractAudioJob(avi.c_str(), {P("x.wav")}, p), AVI_BAD_STRUCTURE);
        EXPECT_EQ(AviCopyWithAudioJob(avi.c_str(), copy.c_str(), wav.c_str(), p), AVI_BAD_STRUCTURE);
        EXPECT_EQ(AviReplaceAudioJob(avi.c_str(), wav.c_str(), p), AVI_BAD_STRUCTURE);
        EXPECT_EQ(ReadFile(avi), bad);
        EXPECT_EQ(ReadFile(copy), oldCopy);
        EXPECT_TRUE(NoTemporaryFiles());
    }
    EXPECT_EQ(AviJobMessageId(AVI_BAD_STRUCTURE), IdsWrongFileFormat);
    // The undamaged file passes the same checks.
    Progress p;
    EXPECT_EQ(AviCopyWithAudioJob(good.c_str(), P("copy.avi").c_str(), wav.c_str(), p), AVI_OK);
}

// A copy onto an existing AVI is written beside it: killed at any change, cancelled, or onto
// its own source, the name holds the old file or the whole copy, never part of one.
TEST_F(AviJobsTest, ACopyOntoAnExistingAviLeavesItOrReplacesItWhole)
{
    AviSpec spec;
    const std::string avi = Put("v.avi", BuildAvi(spec));
    const std::string wav = Put("w.wav", WavBytes(2, 22050, std::vector<int16_t>(8000, 3)));
    const std::vector<uint8_t> old = ReadFile(avi);
    const std::string target = P("old.avi");
    Progress done;
    ASSERT_EQ(AviCopyWithAudioJob(avi.c_str(), target.c_str(), wav.c_str(), done), AVI_OK);
    const std::vector<uint8_t> copy = ReadFile(target);
    const int points = ForEachKillPoint([&] { Put("old.avi", old); },
                                        [&] {
                                            Progress p;
                                            AviCopyWithAudioJob(avi.c_str(), target.c_str(), wav.c_str(), p);
                                        },
                                        [&](int n) {
                                            const std::vector<uint8_t> now = ReadFile(target);
                                            EXPECT_TRUE(now == old || now == copy) << "killed before change " << n;
                                        });
    EXPECT_GT(points, 3);
    // What the kills left beside it the next start removes.
    RemoveStaleReplacements(dir.c_str());
    EXPECT_TRUE(NoTemporaryFiles());
    Put("old.avi", old);
    Progress cancel;
    cancel.cancelAfter = 2;
    EXPECT_EQ(AviCopyWithAudioJob(avi.c_str(), target.c_str(), wav.c_str(), cancel), AVI_CANCELLED);
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_TRUE(NoTemporaryFiles());
    // Onto its own source: the source is read whole before it is replaced.
    Progress self;
    ASSERT_EQ(AviCopyWithAudioJob(target.c_str(), target.c_str(), wav.c_str(), self), AVI_OK);
    EXPECT_EQ(ReadFile(target), copy);
}

TEST_F(AviJobsTest, CopyOfRecGroupsAndOfAnAviWithoutIndexOrSound)
{
    // "rec " groups: each gets one new audio chunk of a frame's bytes; no index in the source
    // gives an index of the new audio chunks and "rec " lists only.
    for (bool index : {true, false}) {
        SCOPED_TRACE(index ? "index" : "no index");
        AviSpec spec;
        spec.recLists = true;
        spec.index = index;
        spec.audioFirst = true;
        const std::string avi = Put("rec.avi", BuildAvi(spec));
        const std::string wav = Put("w.wav", WavBytes(1, 8000, std::vector<int16_t>(8000, 5)));
        Progress p;
        ASSERT_EQ(AviCopyWithAudioJob(avi.c_str(), P("copy.avi").c_str(), wav.c_str(), p), AVI_OK);
        const std::vector<uint8_t> copy = ReadFile(P("copy.avi"));
        // Find idx1 and count its entries by kind.
        const std::string text(copy.begin(), copy.end());
        const size_t idx = text.rfind("idx1");
        ASSERT_NE(idx, std::string::npos);
        uint32_t size;
        std::memcpy(&size, &copy[idx + 4], 4);
        int rec = 0, audio = 0, video = 0;
        for (uint32_t k = 0; k < size / 16; ++k) {
            const std::string id = text.substr(idx + 8 + k * 16, 4);
            rec += id == "rec ";
            audio += id == "00wb";
            video += id == "01dc";
        }
        EXPECT_EQ(rec, 10);
        EXPECT_EQ(audio, 10);
        EXPECT_EQ(video, index ? 10 : 0);
        // 40 ms per frame at 8 kHz mono: 320 frames of 2 bytes per group.
        const std::vector<int16_t> got = AsS16(Decode(P("copy.avi")));
        EXPECT_EQ(got.size(), 3200u);
        EXPECT_EQ(Output("ffprobe -v error '" + P("copy.avi") + "' 2>&1"), "");
    }
    // A source without sound gets an audio stream after its last one.
    AviSpec silent;
    silent.audio = false;
    const std::string avi = Put("silent.avi", BuildAvi(silent));
    const std::string wav = Put("w2.wav", WavBytes(1, 8000, std::vector<int16_t>(3200, 9)));
    Progress p;
    ASSERT_EQ(AviCopyWithAudioJob(avi.c_str(), P("withsound.avi").c_str(), wav.c_str(), p), AVI_OK);
    const std::vector<int16_t> got = AsS16(Decode(P("withsound.avi")));
    EXPECT_EQ(got, std::vector<int16_t>(3200, 9));
}

} // namespace
