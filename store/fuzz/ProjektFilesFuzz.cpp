// Feeds arbitrary bytes to the readers of the program's own files, which users copy between
// machines and which other tools or a crash may have cut: project files of every kind (an
// HD, RAM or VIP file read by type, the older VIP generations and play lists among them, an
// object file pasted into a VIP), the header peek, session files and edit-decision lists, and
// the start's readers of what a killed program left: placement plans and scratch lists (read
// and held to their rules only: a fuzzed plan must never act on the machine's files).
// Every input must end in a project or a clean refusal, with no crash, no leak, no read
// outside the file and no project left open after a refusal. The seeds (seeds/projectfiles)
// hold VIPs whose objects play a source that exists beside them, so the clean-up closes a
// source while objects still lock it; seeds/edl and seeds/oldformats are made by the store's
// tests (ZUB_FUZZ_SEEDS=<folder> store_tests --gtest_filter='*Seeds*').

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "effects/PlugInChains.h"
#include "engine/EngineParticipant.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/UiBridge.h"
#include "shell/Session.h"
#include "shell/ViewWindow.h"
#include "store/Settings.h"
#include "store/FilePrim.h"
#include "store/Edl.h"
#include "store/Internal.h"
#include "store/WavJournal.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/VPointer.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/SystemBase.h"

namespace {

// Answers every box and question as Escape would, silently.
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
ProjektInfo* gTarget = nullptr;

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

int PlacedMain = 0;
// The session reader places the main frame through the window; the fuzzer counts it.
struct CountingWindow final : IViewWindow {
    void SetMainPlacement(const SessionPlacement&) override { ++PlacedMain; }
};
CountingWindow gWindow;

void CloseAllButTarget()
{
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    for (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts); p;) {
        ProjektInfo* next = ListNext(p);
        if (p != gTarget)
            DeleteProjekt(p);
        p = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUiBridge(&gQuiet);
    if (!InitPrim())
        return 1;
    // The VIPs' plug-in chain chunks reach the plug-in host, which loads the installed LV2
    // plug-ins they name (mix records first: the track chains live in them).
    RegisterProjektParticipant(&EffectsProjektParticipant());
    RegisterProjektParticipant(&EngineProjektParticipant());
    StartPlugInHost();
    gFolder = (std::filesystem::temp_directory_path() / ("zub_fuzzp_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(gFolder);
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", gFolder.c_str());
    std::snprintf(Settings.RamDirectory, sizeof Settings.RamDirectory, "%s", gFolder.c_str());
    std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s", gFolder.c_str());
    SetViewWindow(&gWindow);
    // The VIP that object files are pasted into.
    NewProjektInfo r{};
    r.np_Length = 100000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 3;
    r.np_Name = "target.VIP";
    r.np_Directory = gFolder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    gTarget = CreateProjekt(&r);
    if (!gTarget)
        return 1;
    // The source the seed VIPs name ("src.RAP", found beside the VIP): their objects lock its
    // channel, and the clean-up closes it before the VIP.
    NewProjektInfo w{};
    w.np_Length = 3000;
    w.np_Bits = 16;
    w.np_Flags = MEM_RAM;
    w.np_Count = 1;
    w.np_Name = "src.RAP";
    w.np_Directory = gFolder.c_str();
    w.np_Kind = PK_WAVE;
    w.np_SampleRate = 48000;
    w.np_FirstFlaggedTrack = 1;
    ProjektInfo* source = CreateProjekt(&w);
    if (!source)
        return 1;
    const int saved = SaveProjektFile(source, (gFolder + "src.RAP").c_str(), 0, 0);
    DeleteProjekt(source);
    return saved ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ContinueFlag = 1;
    const std::string hd = gFolder + "in.HDP";
    const std::string ram = gFolder + "in.RAP";
    const std::string vip = gFolder + "in.VIP";
    const std::string obj = gFolder + "in.OBJ";
    const std::string session = gFolder + "in.ZUB";

    Write(ram, data, size);
    OpenWaveProjekt(ram.c_str(), 0, OPEN_RAM_PROJEKT, 0, nullptr);
    CloseAllButTarget();

    Write(vip, data, size);
    OpenProjektFile(vip.c_str(), 0);
    CloseAllButTarget();

    // An HD project reads only its description here; its channel files do not exist, so the
    // read ends at the header or opens on empty channel files made for it.
    Write(hd, data, size);
    if (MMFile* f = MMOpen(hd.c_str(), MM_READ)) {
        PeekProjectHeader(hd.c_str(), f, 1);
        PeekProjectHeader(hd.c_str(), f, 2);
        MMClose(f);
    }

    Write(obj, data, size);
    if (MMFile* f = MMOpen(obj.c_str(), MM_READ)) {
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            p->pi_SourceIndex = -1;
        LoadProjektFile(obj.c_str(), f, 0, gTarget);
        MMClose(f);
    }
    // The pasted objects go again so the target stays small.
    for (SampleInfo* t : ListItems<SampleInfo>(gTarget->pi_Samples))
        FreePlayListCounted(&t->si_Objects, &t->si_ObjectCount);
    CloseAllButTarget();

    Write(session, data, size);
    LoadSessionFile(session.c_str(), 0, 1, 0);
    // What the start-up session keeps once a stop signal's copies were told of.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (WithoutKeptCopyLines(text).size() > text.size())
        __builtin_trap();

    // An edit-decision list (seeds/edl): its sources are found by path, src.RAP among them.
    ImportEDLText(std::string(reinterpret_cast<const char*>(data), size), (gFolder + "in.EDL").c_str());
    CloseAllButTarget();

    // A plan and a scratch list a killed program left (dictionary entries "F ", "T ", "D ",
    // "E ", "W "): whatever the bytes, a verdict.
    IsPlanToCarryOut(text);
    IsScratchListOwn(text);
    // A killed program's list of the files it edited in place ("J "): each one named is whole.
    for (const std::string& file : ParseEditedFilesList(text))
        if (file.empty() || file[0] != '/' || file.find('\n') != std::string::npos)
            __builtin_trap();

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(gFolder, ec))
        if (entry.path().filename() != "in.RAP" && entry.path().filename() != "src.RAP")
            std::filesystem::remove(entry.path(), ec);
    return 0;
}
