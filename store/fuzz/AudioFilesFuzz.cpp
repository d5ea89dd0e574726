// Feeds arbitrary bytes to the readers of files that other programs wrote: detection,
// the WAV and AIFF readers with the import of their samples, the WAV metadata and the
// legacy headers, the in-place open of a WAV file, and the TOC readers (the text form
// with its line store and grammar, the sealed Unicode form both as found and sealed
// afresh so the seal does not hide the text behind it). Every input must end in a
// project, a TOC or a clean refusal, with no crash, no leak and no read outside the file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "cd/TocFile.h"
#include "cd/TocWriters.h"
#include "platform/UiBridge.h"
#include "store/FileType.h"
#include "store/OpenFiles.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/Settings.h"

namespace {

// Answers every box as Escape would, silently.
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
std::string gPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUiBridge(&gQuiet);
    if (!InitPrim())
        return 1;
    gFolder = (std::filesystem::temp_directory_path() / ("zub_fuzz_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(gFolder);
    gPath = gFolder + "in.wav";
    std::snprintf(Settings.ImportDirectory, sizeof Settings.ImportDirectory, "%s", gFolder.c_str());
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", gFolder.c_str());
    std::snprintf(Settings.RamDirectory, sizeof Settings.RamDirectory, "%s", gFolder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(gPath.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ContinueFlag = 1;

    if (ProjektInfo* p = ImportAudioFile(gPath.c_str(), 0, 0, 0, 1))
        DeleteProjekt(p);
    if (ProjektInfo* p = OpenWaveProjekt(gPath.c_str(), 0, OPEN_WAV_IN_PLACE, 0, nullptr))
        DeleteProjekt(p);
    if (ProjektInfo* p = OpenWaveProjekt(gPath.c_str(), 0, OPEN_RAM_PROJEKT, 0, nullptr))
        DeleteProjekt(p);
    std::error_code ec;
    std::filesystem::remove(gFolder + "in.H0", ec);

    // TOC text as read from a ".TOC" file, and through the line store's walk.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TocContents toc = ReadTocContents(text);
    (void)toc;
    KeyedStringList lines;
    ReadTocText(text, &lines);
    for (KeyedStringList::Node* n = lines.First(); n; n = lines.Next())
        if (n->key % 3 == 0)
            lines.Remove(n->key);

    // The Unicode form: the input as a ".TCX" file, then the input sealed as one.
    const std::string tcx = gFolder + "in.tcx";
    if (FILE* t = std::fopen(tcx.c_str(), "wb")) {
        std::fwrite(data, 1, size, t);
        std::fclose(t);
        std::string loaded;
        if (LoadTocText(tcx, &loaded))
            ReadTocContents(loaded);
    }
    std::vector<uint8_t> sealed(data, data + size);
    sealed.resize(sealed.size() + kTocSealBytes);
    SealTocBuffer(sealed.data(), sealed.size());
    if (FILE* t = std::fopen(tcx.c_str(), "wb")) {
        std::fwrite(sealed.data(), 1, sealed.size(), t);
        std::fclose(t);
        TocArchiveStream stream;
        if (stream.Attach(tcx, false)) {
            std::vector<char> chunk(4096);
            std::string all;
            while (size_t got = stream.Read(chunk.data(), chunk.size()))
                all.append(chunk.data(), got);
            ReadTocContents(all);
        }
    }
    std::filesystem::remove(tcx, ec);
    return 0;
}
