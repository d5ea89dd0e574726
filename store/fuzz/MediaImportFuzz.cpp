// Feeds arbitrary bytes to the media import: the probe, then the import into a hard-disk wave
// project, then the decoder's seek as a linked file's sound uses it. Every input must end in a project or a refusal, with no crash, no leak and the input
// file left as it was.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "cd/media/MediaImport.h"
#include "platform/MediaDecoder.h"
#include "platform/MediaModule.h"
#include "platform/UiBridge.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace {

class QuietBridge : public IUiBridge {
public:
    int MessageBox(std::string_view, std::string_view, int style, int) override
    {
        return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    int SetStatusText(int, std::string_view) override { return 1; }
};

QuietBridge gQuiet;
std::string gFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUiBridge(&gQuiet);
    // The module's code is linked in, where the fuzzer sees its coverage.
    UseMediaModule(ZubranoMediaModule());
    gFolder = (std::filesystem::temp_directory_path() / ("zub_fuzz_media_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(gFolder);
    InitPrim();
    std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", gFolder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string path = gFolder + "in.bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ContinueFlag = 1;
    CanImportMedia(path.c_str());
    if (ProjektInfo* p = ImportMediaFileAs(path.c_str(), (gFolder + "out.HDP").c_str(), 0))
        DeleteProjekt(p);
    // The play-along sound's seek: to a frame the input names, then decoding on from there.
    if (std::unique_ptr<MediaDecoder> d = MediaDecoder::Open(path)) {
        uint8_t buffer[4096];
        d->Read(buffer, sizeof buffer);
        d->SeekToFrame(size > 0 ? int64_t(data[0]) * 97 : 0);
        for (int i = 0; i < 64 && d->Read(buffer, sizeof buffer) > 0; ++i) {
        }
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    if (back != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    std::error_code ec;
    std::filesystem::remove(gFolder + "out.HDP", ec);
    std::filesystem::remove(gFolder + "out.WAV", ec);
    return 0;
}
