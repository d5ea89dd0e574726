// Who may write a user's audio file. A WAV opened in place is changed only through the store's
// page cache inside a WavTransaction; these tests read the program's sources and fail when code
// appears that opens files for writing or writes project samples without saying why it may.
// A new entry in one of the tables below is a decision to review, not a formality.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"

namespace fs = std::filesystem;

namespace {

const char* const kLibraries[] = {"platform", "store", "engine", "edit", "effects", "spectral",
                                  "mixer",    "cd",    "shell",  "app"};

// Comments say what code does; only the code counts.
std::string WithoutComments(const std::string& text)
{
    static const std::regex lineComment("//[^\n]*");
    return std::regex_replace(text, lineComment, "");
}

// The program's own sources without their comments: tests, their stand-ins, benchmarks and
// fuzz targets left out.
const std::map<std::string, std::string>& ProgramSources()
{
    static std::map<std::string, std::string> out;
    if (!out.empty())
        return out;
    for (const char* library : kLibraries) {
        const fs::path root = fs::path(ZUB_SOURCE_DIR) / library;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), ZUB_SOURCE_DIR).generic_string();
            if (it->is_directory()) {
                const std::string name = it->path().filename().string();
                if (name == "tests" || name == "testing" || name == "bench" || name == "fuzz")
                    it.disable_recursion_pending();
                continue;
            }
            const std::string ext = it->path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            out[rel] = WithoutComments(text.str());
        }
    }
    return out;
}

std::set<std::string> FilesMatching(const std::map<std::string, std::string>& sources, const std::regex& pattern,
                                    const char* underFolder = nullptr)
{
    std::set<std::string> out;
    for (const auto& [path, text] : sources) {
        if (underFolder && path.rfind(underFolder, 0) == 0)
            continue;
        if (std::regex_search(text, pattern))
            out.insert(path);
    }
    return out;
}

std::string Unlisted(const std::set<std::string>& found, const std::map<std::string, const char*>& allowed)
{
    std::string out;
    for (const std::string& f : found)
        if (!allowed.count(f))
            out += "  " + f + "\n";
    return out;
}

}  // namespace

// Every code that opens a file for writing, by what it writes. The user's audio files are
// opened read-write only on the road that hands them to the store (the open, the page cache,
// the header and the journal); everything else writes files of its own.
TEST(FileWriters, OnlyTheStoreOpensAUsersAudioFileForWriting)
{
    static const std::regex opensForWriting(
        R"(FileAccessReadWrite|FileAccessWrite\b|FileCreate\s*\(|MM_READWRITE|MM_WRITE\b|MM_CREATE\b|O_RDWR|O_WRONLY|)"
        R"re(fopen\s*\([^;]*"([wa][+b]?[+b]?|r\+b?|rb\+)"|std::ofstream|std::fstream|QIODevice::(WriteOnly|ReadWrite|Append)|QSaveFile)re");
    const std::map<std::string, const char*> allowed = {
        // The layers under everything: what the opens below go through.
        {"platform/Files.h", "the file layer"},
        {"platform/Files.cpp", "the file layer"},
        {"platform/Riff.h", "the RIFF layer"},
        {"platform/Riff.cpp", "the RIFF layer"},
        {"platform/FileReplacement.cpp", "whole files replaced through a temporary file, and the scratch list"},
        // The one road of a user's audio file.
        {"store/FilePrim.cpp", "the store's file opens and saves through a temporary file"},
        {"store/SampleInfo.cpp", "a channel's file: opened into its record, header written"},
        {"store/OpenFiles.cpp", "opens a WAV in place into its project"},
        {"store/ProjektOps.cpp", "reopens a renamed channel file into its record"},
        {"store/WavJournal.cpp", "the journal, and the file put back from it"},
        {"shell/OpenByType.cpp", "hands the opened file to the store's project"},
        // Files the program makes itself.
        {"store/WavFile.cpp", "new WAV files, through a temporary file"},
        {"store/Internal.cpp", "the plans of placements, in the program's private folder"},
        {"engine/plugins/PlugInHost.cpp", "the plug-in log"},
        {"cd/burn/EngineMessages.cpp", "the CD engine's log"},
        {"cd/read/CdExtract.cpp", "copied CD tracks and drive set-ups, through a temporary file"},
        {"cd/toc/TocImport.cpp", "opens a TOC's audio file in place into its project, as the store's open does"},
        {"shell/ui/ShellFileType.cpp", "desktop entries"},
        {"platform/DriverWave.cpp", "/dev/null for a driver's child"},
        {"cd/media/AviJobs.cpp", "AVI sound tracks: new AVI and channel files, a replaced AVI through a temporary file"},
    };
    const std::set<std::string> found = FilesMatching(ProgramSources(), opensForWriting);
    EXPECT_EQ(Unlisted(found, allowed), "") << "these open files for writing without being listed";
    // The list follows the code: an entry that no longer opens anything goes.
    for (const auto& [file, why] : allowed)
        EXPECT_TRUE(found.count(file)) << file << " (" << why << ") no longer opens files for writing";
}

// Every code above the store that writes samples of a project either runs its change inside a
// WavTransaction or is a helper reached only from inside one, or writes only records the
// program made itself.
TEST(FileWriters, SamplesOfAProjectChangeOnlyInsideAStep)
{
    static const std::regex writesSamples(
        R"(VP_WRITE|CopySampleRange(Backward)?\s*\(|CopySampleRun(Backward)?\s*\(|ZeroSampleRun\s*\(|)"
        R"(ZeroSampleRange\s*\(|MixSampleRun\s*\(|ConvertSampleRun\s*\(|CrossfadeSampleRun\s*\(|)"
        R"(WriteValues\s*\(|WriteFloatBlock\s*\(|TransformValues\s*\(|ConvertPages\s*\(|TransferLayoutRun\s*\()");
    static const std::regex opensAStep(R"(WavTransaction\s+\w+\s*[({]|make_unique<WavTransaction>)");
    const std::map<std::string, const char*> helpers = {
        {"effects/SampleBlocks.cpp", "block readers and writers of the effects"},
        {"effects/SampleBlocks.h", "block readers and writers of the effects"},
        {"effects/Fade.cpp", "fade engine: run by the fade command's step"},
        {"effects/Filters.cpp", "filter engine: run by the filter command's step"},
        {"effects/EchoRange.cpp", "echo engine: run by the echo command's step"},
        {"effects/EqRange.cpp", "equalizer engine: run by the launcher's step"},
        {"effects/DynamicsProcess.cpp", "dynamics engine: run by the launcher's step"},
        {"effects/PlugInOffline.cpp", "offline plug-in engine: run by the launcher's step"},
        {"effects/ResampleKernels.cpp", "resampling engines: run by the launcher's step or into a new project"},
        {"effects/PolyphaseResample.cpp", "rate converter: writes only the new project it makes"},
        {"effects/PhaseVocoder.cpp", "phase vocoder: run by the launcher's step or into a new project"},
        {"effects/TimeStretch.cpp", "splice stretch: run by the launcher's step or into a new project"},
        {"edit/SaveAs.cpp", "writes the copy it makes under a new name, never the source"},
        {"spectral/fft/FftFilter.cpp", "FFT filter engine: runs on the records it is handed"},
        {"engine/kernels/BandBlocks.cpp", "block writer shared by the engines"},
        {"engine/kernels/BandBlocks.h", "block writer shared by the engines"},
        {"engine/master/Multiband.cpp", "writes its output buffers"},
        {"engine/master/StereoEnhancer.cpp", "writes its output buffers"},
        {"engine/record/RecordWrite.cpp", "new takes the recording makes"},
        {"spectral/room/Convolution.cpp", "convolution engine: run by the launcher's step"},
        {"spectral/room/Reverb.cpp", "reverb engine: run by the launcher's step"},
        {"spectral/noise/NoiseChannelIo.cpp", "noise effects' channel writer: run by the launcher's step"},
        {"cd/media/MediaImport.cpp", "media import: writes only the new project it makes"},
        {"effects/Declip.cpp", "declipping engine: run by the launcher's step"},
        {"effects/Dsp7.cpp", "delay bank: run by its command's step (effects/ui/Dsp7Dlg.cpp)"},
        {"effects/Generator.cpp", "waveform generator: writes only the new project it makes"},
    };
    const std::map<std::string, std::string>& sources = ProgramSources();
    const std::set<std::string> found = FilesMatching(sources, writesSamples, "store/");
    std::string missing;
    for (const std::string& file : found) {
        if (helpers.count(file))
            continue;
        if (!std::regex_search(sources.at(file), opensAStep))
            missing += "  " + file + "\n";
    }
    EXPECT_EQ(missing, "") << "these write project samples outside a WavTransaction";
    for (const auto& [file, why] : helpers)
        EXPECT_TRUE(found.count(file)) << file << " (" << why << ") no longer writes samples";
}
