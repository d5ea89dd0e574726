// CD recorders: the device list, opening, write mode and the self-test.
#include "cd/burn/CdrDevice.h"

#include "cd/burn/CdDoc.h"
#include "cd/burn/EngineMessages.h"
#include "platform/UiBridge.h"
#include "store/AppProfile.h"

namespace {

constexpr int IdsNoDrive = 8028;
constexpr int IdsSelftestCaption = 8030;
constexpr int IdsSelftestAsk = 8031;
constexpr int IdsSelftestPassed = 8033;
constexpr int IdsSelftestFailed = 8035;
constexpr int IdsNoSelftest = 8037;
constexpr int IdsSelftestRunning = 8039;
constexpr int IdsNoDiscAtOnce = 8154;
constexpr int IdsWaitingForDrive = 8902;
constexpr int IdsSearchingDrives = 8911;
constexpr const char* kDeviceIO = "DeviceIO";

CdWriteUi gDefaultUi;
// Never null: SetCdWriteUi(nullptr) puts gDefaultUi back, so GetCdWriteUi can dereference it
// unchecked. The pointer does not own its object, so an installed one must outlive its use or be
// uninstalled first.
CdWriteUi* gUi = &gDefaultUi;

std::vector<CdDeviceEntry> gDevices;
// Kept apart from gDevices.empty() so that a successful query that found no recorder also counts
// as done and is not repeated on each call.
bool gHaveDevices = false;

void Pump(CdProgress* progress)
{
    if (progress)
        progress->Pump();
}

bool CancelRequested(CdProgress* progress)
{
    return progress && progress->Cancelled();
}

// The buffer and polling the engine gets, kept in the program's settings (there is no system
// file of such settings here).
void SetDeviceIOParams(CdProgress* progress)
{
    const int polled = GetIniInt(kDeviceIO, "PolledScsiIO", 0);
    int kilobytes = GetIniInt(kDeviceIO, "MaxBufferMemKB", 0);
    // A missing, zero or negative setting becomes 3072 KB, which reaches the engine as 3072 * 1024
    // = 3145728 bytes. The value is written back below, so later calls read it as an ordinary
    // setting.
    if (kilobytes <= 0)
        kilobytes = 3072;
    WriteIniInt(kDeviceIO, "UseAspiWin", 1);
    WriteIniInt(kDeviceIO, "PolledScsiIO", polled ? 1 : 0);
    WriteIniInt(kDeviceIO, "MaxBufferMemKB", kilobytes);
    DevSetIOParms(progress ? progress->Window() : nullptr, polled, 1, kilobytes * 1024);
}

} // namespace

std::unique_ptr<CdProgress> CdWriteUi::CreateProgress(bool)
{
    return std::make_unique<CdProgress>();
}

int CdWriteUi::ChooseRecorder(const std::vector<CdDeviceEntry>&)
{
    // FindDeviceEntry takes a negative index as no choice and returns false.
    return -1;
}

bool CdWriteUi::WriteSettings(CCDRDevice&, int32_t*, int32_t*, int32_t*)
{
    return false;
}

void CdWriteUi::ShowDiscInfo(CCDRDevice&, int64_t) {}
void CdWriteUi::ShowRecorderInfo(CCDRDevice&) {}
void CdWriteUi::SetStatusText(const std::string&) {}

std::unique_ptr<EngineResultsSink> CdWriteUi::CreateResultsWindow()
{
    return std::make_unique<ResultLines>();
}

void SetCdWriteUi(CdWriteUi* ui)
{
    gUi = ui ? ui : &gDefaultUi;
}

CdWriteUi& GetCdWriteUi()
{
    return *gUi;
}

CdWriteUi* InstalledCdWriteUi()
{
    return gUi == &gDefaultUi ? nullptr : gUi;
}

// Translates bit by bit, since the engine's flags and the kCdrCap flags are separate layouts;
// engine bits not tested here are dropped. A recorder with just CDCAP_SAO and CDCAP_ISRC gives
// 0x80 | 0x100 = 0x180.
uint32_t CdrCapabilityWord(const CdRecorderConf& conf)
{
    const uint32_t c = conf.capabilities;
    uint32_t w = 0;
    if (c & CDCAP_CHOOSE_SPEED)
        w |= kCdrCapChooseSpeed;
    if (c & CDCAP_SELFTEST)
        w |= kCdrCapSelftest;
    if (c & CDCAP_BIG_ENDIAN)
        w |= kCdrCapBigEndian;
    if (c & CDCAP_SAO)
        w |= kCdrCapDiscAtOnce;
    if (c & CDCAP_ISRC)
        w |= kCdrCapIsrc;
    if (c & CDCAP_CATALOG)
        w |= kCdrCapCatalog;
    if (c & CDCAP_COPY_PROTECTION)
        w |= kCdrCapCopyProtection;
    if (c & CDCAP_SECOND_GENERATION)
        w |= kCdrCapSecondGeneration;
    if (c & CDCAP_INDICES)
        w |= kCdrCapIndices;
    if (c & CDCAP_POST_GAP)
        w |= kCdrCapPostGap;
    return w;
}

// Queries the engine on the first call and returns the cached list afterwards. The result points
// at gDevices itself, so RefreshDeviceList empties the list a caller still holds; copy an entry to
// keep it.
const std::vector<CdDeviceEntry>* EnsureDeviceList()
{
    if (gHaveDevices)
        return &gDevices;
    auto progress = GetCdWriteUi().CreateProgress(false);
    progress->MsgBarWndSetText(IdsSearchingDrives);
    SetDeviceIOParams(progress.get());
    // gHaveDevices stays false on failure, so the next call queries again.
    if (DevGetDevList(progress->Window(), &gDevices) != 0) {
        DevPrintErrorMessage(progress->Window(), -1, 0);
        return nullptr;
    }
    gHaveDevices = true;
    return &gDevices;
}

void RefreshDeviceList()
{
    gDevices.clear();
    gHaveDevices = false;
}

// Copies the match into *entry and leaves *entry untouched when it returns false.
bool FindDeviceEntry(CdProgress* progress, const std::string& id, CdDeviceEntry* entry)
{
    const std::vector<CdDeviceEntry>* list = EnsureDeviceList();
    if (!list)
        return false;
    if (id.empty()) {
        if (list->empty()) {
            EngineMessageBox(progress ? progress->Window() : nullptr, MB_ICONWARNING, IdsEngineNotice, IdsNoDrive, 2);
            return false;
        }
        if (list->size() == 1) {
            *entry = list->front();
            return true;
        }
        // The index comes from a replaceable window, so it is range-checked: with three recorders
        // 0 to 2 pass, and -1 or 3 ends as no choice.
        const int chosen = GetCdWriteUi().ChooseRecorder(*list);
        if (chosen < 0 || chosen >= static_cast<int>(list->size()))
            return false;
        *entry = (*list)[static_cast<size_t>(chosen)];
        return true;
    }
    if (id == "\xff") {
        // No message here, unlike the empty id; the caller just gets false.
        if (list->empty())
            return false;
        *entry = list->front();
        return true;
    }
    for (const CdDeviceEntry& e : *list)
        if (e.id == id) {
            *entry = e;
            return true;
        }
    return false;
}

// Failure and cancelling are reported through IsOpen() alone, so callers must test it after
// construction. Each early return leaves m_open false, and those before the open call leave
// m_handle at -1 with nothing to release.
CCDRDevice::CCDRDevice(CdProgress* progress, const CdDeviceEntry& entry) : m_entry(entry)
{
    void* window = progress ? progress->Window() : nullptr;
    if (progress)
        progress->MsgBarWndSetText(IdsWaitingForDrive);
    SetDeviceIOParams(progress);
    Pump(progress);
    if (CancelRequested(progress))
        return;
    m_allowTao = GetIniInt(kDeviceIO, "AllowTaoRecording", 0) != 0;
    WriteIniInt(kDeviceIO, "AllowTaoRecording", m_allowTao ? 1 : 0);
    std::string deviceId;
    if (DevMapLetter(window, m_entry, &deviceId) != 0) {
        DevPrintErrorMessage(window, -1, 0);
        return;
    }
    Pump(progress);
    if (CancelRequested(progress))
        return;
    m_handle = OpenRecorderWithRetry(window, deviceId, 0);
    if (m_handle == -1)
        return;
    Pump(progress);
    // A handle is not enough: the device counts as open only once the engine also delivers its
    // configuration. Otherwise, or on a cancel, the handle is given back through Close.
    if (!CancelRequested(progress) && DevGetConf(window, m_handle)) {
        m_open = true;
        return;
    }
    Close();
}

CCDRDevice::~CCDRDevice()
{
    // Must come before Close, because EndWriting needs m_open and a live handle.
    if (m_writeMode)
        EndWriting(nullptr);
    Close();
}

void CCDRDevice::Close()
{
    m_open = false;
    // Tests the handle rather than m_open, since a failed reopen or configuration read leaves a
    // handle behind with m_open false. The handle is forgotten even if DevClose fails, so it is
    // never closed twice.
    if (m_handle != -1) {
        if (DevClose(nullptr, m_handle) != 0)
            DevPrintErrorMessage(nullptr, m_handle, 0);
        m_handle = -1;
    }
}

const CdRecorderConf* CCDRDevice::GetConf()
{
    return m_open ? DevGetConf(nullptr, m_handle) : nullptr;
}

uint32_t CCDRDevice::Capabilities()
{
    const CdRecorderConf* conf = GetConf();
    // Without a configuration the word is 0, so every capability test fails.
    return conf ? CdrCapabilityWord(*conf) : 0;
}

int CCDRDevice::SetSpeed(CdProgress* progress, int32_t speed, int simulate)
{
    if (!m_open)
        return 0;
    void* window = progress ? progress->Window() : nullptr;
    if (DevSetSpeed(window, m_handle, speed, simulate) != 0) {
        DevPrintErrorMessage(window, m_handle, 0);
        return 0;
    }
    // Recorded only after the engine accepted the call; a failure keeps the previous value.
    m_simulate = simulate != 0;
    return 1;
}

int CCDRDevice::BeginWriting(void* window)
{
    if (!m_open)
        return m_writeMode;
    const bool dao = Capabilities() & kCdrCapDiscAtOnce;
    // A null window suppresses the question, leaving the AllowTaoRecording setting to decide. A
    // Yes lasts for this object only and is not stored; after a No, the next call asks again.
    if (!dao && !m_allowTao && window) {
        if (EngineMessageBox(window, MB_YESNO | MB_ICONWARNING, IdsEngineConfirm, IdsNoDiscAtOnce, 2) == IDYES)
            m_allowTao = true;
    }
    if (dao || m_allowTao) {
        if (DevReOpen(window, m_handle, 2) == -1) {
            DevPrintErrorMessage(window, m_handle, 0);
            // The handle is kept for Close to release, but the other operations now refuse to run.
            m_open = false;
            return 0;
        }
        m_writeMode = true;
        return 1;
    }
    EnginePrint(0, IdsNoDiscAtOnce, 2);
    return m_writeMode;
}

int CCDRDevice::EndWriting(void* window)
{
    if (!m_open)
        return 0;
    if (m_writeMode) {
        // A pass that stopped inside a track leaves it open; a finished one has nothing to close.
        CdDeviceStatus status;
        DevGetStatus(m_handle, &status);
        if (status.state == 2 && DevCloseTrack(window, m_handle, 0) != 0)
            DevPrintErrorMessage(window, m_handle, 0);
        // Follows the track close above, which has to happen while the recorder is still in write
        // mode.
        if (DevReOpen(window, m_handle, 0) == -1) {
            DevPrintErrorMessage(window, m_handle, 0);
            m_open = false;
        }
        m_writeMode = false;
    }
    // Drops the cached table of contents, as writing may have changed the disc; the next
    // GetTocNodes asks the engine again.
    m_toc = nullptr;
    return m_open;
}

const CdDiscToc* CCDRDevice::GetTocNodes(void* window)
{
    if (!m_open || !GetConf()) {
        m_toc = nullptr;
        return nullptr;
    }
    if (m_toc)
        return m_toc;
    m_toc = DevGetToc(window, m_handle);
    // One silent second attempt; an error is reported only if both fail. A failure is not cached,
    // so a later call tries afresh.
    if (!m_toc)
        m_toc = DevGetToc(window, m_handle);
    if (!m_toc)
        DevPrintErrorMessage(window, m_handle, 0);
    return m_toc;
}

// A result of 1 does not prove a pass: it is also returned when the recorder has no self-test or
// the user declines. A device that is not open gives 0, like a failed test.
int CCDRDevice::Selftest(CdProgress* progress)
{
    if (!m_open || !GetConf())
        return 0;
    void* window = progress ? progress->Window() : nullptr;
    if (!(Capabilities() & kCdrCapSelftest)) {
        EngineMessageBox(window, MB_ICONINFORMATION, IdsSelftestCaption, IdsNoSelftest, 2);
        return 1;
    }
    if (EngineMessageBox(window, MB_OKCANCEL | MB_ICONINFORMATION, IdsSelftestCaption, IdsSelftestAsk, 2) != IDOK)
        return 1;
    if (progress) {
        progress->MsgBarWndSetText(IdsSelftestRunning);
        progress->EnableCancel(false);
    }
    if (DevSelftest(window, m_handle) != 0) {
        EngineMessageBox(window, MB_ICONSTOP, IdsSelftestCaption, IdsSelftestFailed, 2);
        return 0;
    }
    EngineMessageBox(window, MB_ICONINFORMATION, IdsSelftestCaption, IdsSelftestPassed, 2);
    return 1;
}
