// An installed copy: the build's install script (what `cmake --install` runs) into a fresh prefix
// lays out the program, its media module, its data and the desktop's files, all inside the
// prefix, and the installed program finds its data and its module beside itself and runs.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "HeldStopSignals.h"
#include "ProgramPath.h"
#include "platform/DataFolder.h"
#include "platform/MediaModule.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The developers' checks (platform/DebugCheck.h) stop a test at a broken rule; the program a user
// runs holds none of them, so nothing of the kind can stop it. The text a failed check prints
// is in this test program (the tests run with the checks) and nowhere in the program.
TEST(InstalledCopy, TheProgramHoldsNoneOfTheChecksTheTestsRunWith)
{
    const std::string failed = "debug check failed";
    EXPECT_NE(ReadAll("/proc/self/exe").find(failed), std::string::npos) << "the tests run without the checks";
    const std::string program = ReadAll(ZUB_PROGRAM_PATH);
    ASSERT_GT(program.size(), 100000u);
    EXPECT_EQ(program.find(failed), std::string::npos);
    EXPECT_EQ(program.find("written outside a WavTransaction"), std::string::npos);
}

TEST(InstalledCopy, InstallsAndStartsWithItsRoomTypesTipsAndHelp)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    // The install script as `cmake --install --prefix` runs it, except that the list of the files
    // it installed goes to the test's own folder: the script writes it into the build folder,
    // which a test leaves alone.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const fs::path own = work.path().toStdString();
    std::string script = ReadAll(fs::path(ZUB_BUILD_DIR) / "cmake_install.cmake");
    const std::string listed = "file(WRITE \"" ZUB_BUILD_DIR "/${CMAKE_INSTALL_MANIFEST}\"";
    const size_t at = script.find(listed);
    ASSERT_NE(at, std::string::npos) << "the install script no longer writes its list there";
    ASSERT_EQ(script.find(listed, at + 1), std::string::npos);
    script.replace(at, listed.size(), "file(WRITE \"" + own.string() + "/${CMAKE_INSTALL_MANIFEST}\"");
    std::ofstream(own / "install.cmake", std::ios::binary) << script;
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start("cmake", {"-DCMAKE_INSTALL_PREFIX=" + prefix.path(), "-P", work.path() + "/install.cmake"});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0);

    const fs::path root = prefix.path().toStdString();
    // Every file it installed is inside the prefix.
    std::ifstream manifest(own / "install_manifest.txt");
    int installed = 0;
    for (std::string file; std::getline(manifest, file); ++installed) {
        EXPECT_EQ(file.rfind(root.string() + "/", 0), 0u) << file;
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    EXPECT_GT(installed, 3);
    const fs::path program = root / "bin" / "zubrano";
    ASSERT_TRUE(fs::exists(program));
    const std::string data = DataFolderOf(program.string());
    ASSERT_EQ(data, (root / "share" / "zubrano").string());
    // The media module in lib/zubrano, loadable as installed (its FFmpeg libraries found).
    const std::string module = MediaModuleOf(program.string());
    EXPECT_EQ(module, (root / "lib" / "zubrano" / "zubrano-ffmpeg.so").string());
    std::string moduleError;
    EXPECT_NE(LoadMediaModule(module, &moduleError), nullptr) << moduleError;

    // Room types for the reverb, the tips with at least one tip line, the help pages.
    int roomTypes = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(data))
        roomTypes += e.path().extension() == ".rms";
    EXPECT_GE(roomTypes, 3);
    const std::string tips = ReadAll(fs::path(data) / "tips.txt");
    EXPECT_NE(tips.find('\n'), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(data) / "de" / "help" / "help.txt"));
    EXPECT_TRUE(fs::exists(fs::path(data) / "de" / "strings.txt"));

    // The desktop's entry names the program, its icon and its file types.
    const std::string entry = ReadAll(root / "share" / "applications" / "zubrano.desktop");
    EXPECT_NE(entry.find("\nExec=zubrano %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=zubrano\n"), std::string::npos);
    for (const char* type : {"application/x-zubra3-document;", "application/x-zubrano-vip;", "audio/x-wav;", "audio/mpeg;"})
        EXPECT_NE(entry.find(type), std::string::npos) << type;
    EXPECT_TRUE(fs::exists(root / "share" / "icons" / "hicolor" / "scalable" / "apps" / "zubrano.svg"));
    const std::string mime = ReadAll(root / "share" / "mime" / "packages" / "zubrano.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.vip\"/>"), std::string::npos);

    // The installed copy starts from a folder of its own, with no data folder named to it.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.remove("ZUBRANO_DATA");
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(config.path());
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    HoldStopSignalsInChild(proc);
    proc.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(proc.waitForStarted(10000));
    // It writes its settings file once it runs; wait for that, then end it as a logout does.
    const QString settings = config.path() + "/zubrano";
    for (int i = 0; i < 600 && !QDir(settings).exists() && proc.state() == QProcess::Running; ++i)
        proc.waitForFinished(50);
    EXPECT_EQ(proc.state(), QProcess::Running) << "the installed copy ended on its own";
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}
