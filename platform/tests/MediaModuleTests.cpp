// The media module is loaded on first use: the program itself links no FFmpeg library, finds
// the module beside itself in an installation and in the build tree, and without it every
// media function fails as for an unreadable file, says why, and the user is told once.
#include "platform/MediaModule.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void TouchModuleFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

} // namespace

class MediaModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTestFolder("mediamodule");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        UseMediaModule(nullptr);
        fs::remove_all(folder);
    }
    std::string folder;
};

TEST(MediaModuleLink, TheTestProgramLinksNoFfmpegLibrary)
{
    const std::string libraries = Output("ldd /proc/" + std::to_string(::getpid()) + "/exe");
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswresample", "libswscale"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library;
}

TEST_F(MediaModuleTest, FoundBesideTheProgramInBothLayouts)
{
    struct Layout {
        const char* program;
        const char* module; // "" none
        const char* found;  // "" none
    };
    const Layout layouts[] = {
        // An installation: bin/ beside lib/zubrano.
        {"inst/bin/zubrano", "inst/lib/zubrano/zubrano-ffmpeg.so", "inst/lib/zubrano/zubrano-ffmpeg.so"},
        // The build tree: the program in the build folder, a test program one folder below.
        {"build/zubrano", "build/lib/zubrano/zubrano-ffmpeg.so", "build/lib/zubrano/zubrano-ffmpeg.so"},
        {"build2/platform/platform_tests", "build2/lib/zubrano/zubrano-ffmpeg.so", "build2/lib/zubrano/zubrano-ffmpeg.so"},
        // Only a folder of that name, or the module under another name: not found.
        {"dir/bin/zubrano", "dir/lib/zubrano/zubrano-ffmpeg.so/", ""},
        {"other/bin/zubrano", "other/lib/zubrano/ffmpeg.so", ""},
    };
    for (const Layout& l : layouts) {
        const fs::path module = fs::path(folder) / l.module;
        if (std::string(l.module).back() == '/')
            fs::create_directories(module);
        else
            TouchModuleFile(module);
        const std::string expected = *l.found ? (fs::path(folder) / l.found).string() : std::string();
        EXPECT_EQ(MediaModuleOf((fs::path(folder) / l.program).string()), expected) << l.program;
    }
    EXPECT_EQ(MediaModuleOf(""), "");
}

TEST_F(MediaModuleTest, BadModuleFilesAreRefusedWithTheirReason)
{
    const std::string garbage = folder + "/garbage.so";
    std::ofstream(garbage) << "not a shared library";
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {folder + "/none/zubrano-ffmpeg.so", "ist nicht installiert"},
        {garbage, "lässt sich nicht laden"},
        // A shared library that is no module of ours.
        {"libm.so.6", "hat keinen Einsprungpunkt"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(LoadMediaModule(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

TEST_F(MediaModuleTest, WithoutTheModuleEveryMediaFunctionFailsAndTheUserIsToldOnce)
{
    const std::string flac = folder + "/tone.flac";
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 '" + flac + "' synth 1 sine 440"));
    const std::string missing = folder + "/lib/zubrano/zubrano-ffmpeg.so";
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    UseMediaModule(nullptr, missing);

    std::string error;
    EXPECT_EQ(MediaDecoder::Open(flac, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_EQ(ProbeMediaFile(flac), 0);
    EXPECT_EQ(MediaVideoLengthMs(flac), -1);
    EXPECT_EQ(MediaStreamCount(flac), -1);
    EXPECT_TRUE(ListAudioEncoders().empty());
    EXPECT_TRUE(EncoderFormats("flac", 44100, 2).empty());
    EXPECT_EQ(EncoderFileExtension("flac"), "wav");
    const std::string out = folder + "/out.flac";
    error.clear();
    EXPECT_EQ(MediaEncoder::Create(out, "flac", {}, 2, 44100, 16, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(VideoFrameReader::Open(flac, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(RemuxVideoWithSound(flac, flac, folder + "/out.avi"), "");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(folder + "/out.avi"));

    // One box, however many calls failed, naming what did not load, in German throughout (the
    // loader's own English report stays out of it).
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts()[0].find("lässt sich nicht laden"), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_NE(ui.BoxTexts()[0].find("Das Medienmodul " + missing + " ist nicht installiert."), std::string::npos)
        << ui.BoxTexts()[0];
    for (const char* english : {"media module", "cannot open", "shared object", "No such file"})
        EXPECT_EQ(ui.BoxTexts()[0].find(english), std::string::npos) << ui.BoxTexts()[0];

    // The module of this build loads again where it lies, and decodes the file as sox wrote it.
    UseMediaModule(nullptr);
    std::unique_ptr<MediaDecoder> decoder = MediaDecoder::Open(flac, &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(decoder->Format().ma_Channels, 2);
    EXPECT_EQ(decoder->Format().ma_SampleRate, 44100);
    EXPECT_EQ(decoder->DurationFrames(), 44100);
    EXPECT_EQ(ProbeMediaFile(flac), 1);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}
