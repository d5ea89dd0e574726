// The plug-in host record: start-up and shut-down, the installed list, the log.

#include "engine/plugins/PlugInChain.h"

#include <cstdio>
#include <cstring>

#include "platform/Files.h"
#include "platform/Lv2Host.h"
#include "store/AppProfile.h"
#include "store/Messages.h"

DxHostRecord DxHost = {0, {}, {}, {}, {}, nullptr, 0, nullptr, nullptr, nullptr, {}, 0, 1};
DxChain* DxOfflineChain = nullptr;

namespace {

const char* const kSection = "DirectX";
const std::string kNoUri;

} // namespace

namespace {

// The log is a plain file of the program's own: a FIFO, a device or a link in its place is
// refused by the file layer (never waited on, never followed). Null when it cannot be had.
OsFile* OpenLog(bool empty)
{
    if (!empty)
        if (OsFile* f = FileOpen(DxHost.LogPath, FileAccessWrite | FileAccessNoLink))
            return f;
    if (!empty && FileExists(DxHost.LogPath))
        return nullptr;
    return FileCreate(DxHost.LogPath, FileAccessNoLink);
}

} // namespace

void DxLog(const char* text)
{
    if (!DxHost.Logging || !text)
        return;
    if (OsFile* f = OpenLog(false)) {
        const int64_t size = std::strlen(text);
        if (FileSeek(f, 0, FileEnd) >= 0)
            FileWrite(f, text, size);
        FileClose(f);
    }
}

void DxLogResult(int ok)
{
    DxLog(ok ? "...successful\n" : "...failed\n");
}

void DxLogCode(int ok, unsigned long number)
{
    if (!DxHost.Logging)
        return;
    char line[96];
    std::snprintf(line, sizeof line, ok ? "...successful, additional info: %lx\n" : "...failed, error code: %lx\n",
                  number);
    DxLog(line);
}

void SetLogging(int on)
{
    if (on) {
        OsFile* f = OpenLog(true);
        if (!f)
            DxError("PlugIn Logfile could not be opened!");
        else
            FileClose(f);
    }
    DxHost.Logging = on ? 1 : 0;
}

void DxError(const char* text)
{
    MsgBoxText(text);
}

namespace {

// The installed bundles are read when a plug-in is first asked for, not at start-up: reading
// every bundle costs a short run a fifth of its time and holds their data in memory for a
// session that may never use a plug-in.
bool PlugInListPending = false;

} // namespace

void EnsurePlugInList()
{
    if (!PlugInListPending)
        return;
    PlugInListPending = false;
    // The lilv world stands where the component runtime starts; the log keeps its line.
    DxLog("COM initialization");
    const bool ok = Lv2OpenWorld();
    DxLogCode(ok, ok ? 0 : 1);
    BuildPlugInList();
}

void StartPlugInHost()
{
    const std::string path = GetSettingsFolder() + "AMLog.txt";
    std::snprintf(DxHost.LogPath, sizeof DxHost.LogPath, "%s", path.c_str());
    const int logging = GetIniInt(kSection, "Logging", 0) == 1;
    SetLogging(logging);
    DxHost.ImmObjectStart = GetIniInt(kSection, "ImmObjectStart", 0) == 1 ? 1 : 0;
    PlugInListPending = true;
}

bool PlugInListScanned()
{
    return !PlugInListPending && Lv2WorldOpen();
}

void StopPlugInHost()
{
    PlugInListPending = false;
    WriteIniInt(kSection, "Logging", DxHost.Logging ? 1 : 0);
    WriteIniInt(kSection, "ImmObjectStart", DxHost.ImmObjectStart ? 1 : 0);
    FreeChainSnapshot(&DxHost.Slot2);
    FreeChainSnapshot(&DxHost.Slot1);
    FreeChainSnapshot(&DxHost.LastOffline);
    if (DxOfflineChain)
        DestroyEffectChain(&DxOfflineChain, 0);
    while (!DxHost.Snapshots.empty()) {
        DxSnapshot* s = DxHost.Snapshots.back();
        FreeChainSnapshot(&s);
    }
    DxLog("COM uninitialization");
    FreePlugInList();
    Lv2CloseWorld();
    DxLogResult(1);
}

void FreePlugInList()
{
    DxHost.List.clear();
    DxHost.Uris.clear();
    DxHost.PlugInCount = 0;
}

void BuildPlugInList()
{
    DxLog("temporary Filtergraph CoGetClassObject");
    DxLogCode(Lv2WorldOpen(), 0);
    DxLog("temporary Filtergraph instanciation");
    DxLogCode(Lv2WorldOpen(), 0);
    if (!Lv2WorldOpen()) {
        DxError("Could not get FilterMapper!");
        return;
    }
    const auto all = Lv2ScanPlugIns([](const std::string& uri, const std::string& reason) {
        DxLog(("left out " + uri + ": " + reason + "\n").c_str());
    });
    int32_t number = 1;
    for (const Lv2PlugInDesc& d : all) {
        DxPlugInInfo info{};
        // A name longer than the field is cut at a character boundary of its UTF-8 text.
        size_t n = std::min<size_t>(d.Name.size(), sizeof info.pi_Name - 1);
        while (n > 0 && n < d.Name.size() && (static_cast<unsigned char>(d.Name[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(info.pi_Name, d.Name.data(), n);
        if (GetIniInt(kSection, info.pi_Name, 0) != 0)
            continue;
        std::memcpy(info.pi_Clsid, d.Id, 16);
        info.pi_Number = number++;
        DxHost.List.push_back(info);
        DxHost.Uris.push_back(d.Uri);
    }
    DxHost.PlugInCount = number;
}

void RebuildPlugInList()
{
    if (PlugInListPending) {
        EnsurePlugInList();
        return;
    }
    FreePlugInList();
    BuildPlugInList();
}

void RefreshPlugInLists()
{
    RebuildPlugInList();
    for (DxChain* chain : DxHost.Chains)
        if (chain->dc_Window)
            chain->dc_Window->RefillInstalledList();
}

int32_t GetPlugInCount()
{
    EnsurePlugInList();
    return DxHost.PlugInCount;
}

int GetPlugInName(int32_t n, char* buffer, size_t size)
{
    EnsurePlugInList();
    if (n < 1 || static_cast<size_t>(n) > DxHost.List.size())
        return 0;
    std::snprintf(buffer, size, "%s", DxHost.List[n - 1].pi_Name);
    return 1;
}

int GetPlugInClsid(int32_t n, uint8_t clsid[16])
{
    EnsurePlugInList();
    if (n < 1 || static_cast<size_t>(n) > DxHost.List.size())
        return 0;
    std::memcpy(clsid, DxHost.List[n - 1].pi_Clsid, 16);
    return 1;
}

const std::string& GetPlugInUri(int32_t n)
{
    EnsurePlugInList();
    if (n < 1 || static_cast<size_t>(n) > DxHost.Uris.size())
        return kNoUri;
    return DxHost.Uris[n - 1];
}

int32_t FindPlugInByClsid(const uint8_t clsid[16])
{
    EnsurePlugInList();
    static const uint8_t kNull[16] = {};
    if (std::memcmp(clsid, kNull, 16) == 0)
        return 1;
    for (const DxPlugInInfo& info : DxHost.List)
        if (std::memcmp(info.pi_Clsid, clsid, 16) == 0)
            return info.pi_Number + 1;
    return 0;
}
