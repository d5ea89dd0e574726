#pragma once
// A CD recorder as the CD-R writing document uses it: opened on construction (with a
// retry/cancel question while the engine cannot open it), switched into and out of write mode
// around one disc, closed on destruction. One device lives for one disc.
//
// The capability word the write code tests is the recorder's in its own bit layout
// (kCdrCap... below), made from the engine's record. GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cd/burn/CdEngine.h"

class CdProgress;
class CCDRDevice;
class EngineResultsSink;

// The capability word of a recorder.
enum : uint32_t {
    kCdrCapChooseSpeed = 0x02,
    kCdrCapSelftest = 0x08,
    kCdrCapBigEndian = 0x10,
    kCdrCapDiscAtOnce = 0x80,
    kCdrCapIsrc = 0x100,
    kCdrCapCatalog = 0x200,
    kCdrCapCopyProtection = 0x400,
    kCdrCapSecondGeneration = 0x800,
    kCdrCapIndices = 0x1000,
    kCdrCapPostGap = 0x2000,
};
uint32_t CdrCapabilityWord(const CdRecorderConf& conf);

// What the CD-R commands ask the user through windows; the ui library installs the real one,
// tests a scripted one. The default chooses nothing and cancels.
class CdWriteUi {
public:
    virtual ~CdWriteUi() = default;
    // A progress window (the message bar with progress, or the plain one).
    virtual std::unique_ptr<CdProgress> CreateProgress(bool withProgress);
    // The index of the recorder chosen from several, -1 for none.
    virtual int ChooseRecorder(const std::vector<CdDeviceEntry>& list);
    // The write settings: true with speed (X), copies (1..100) and the simulate switch.
    virtual bool WriteSettings(CCDRDevice& device, int32_t* speed, int32_t* copies, int32_t* simulate);
    virtual void ShowDiscInfo(CCDRDevice& device, int64_t projectFrames);
    virtual void ShowRecorderInfo(CCDRDevice& device);
    // Status-bar pane 0.
    virtual void SetStatusText(const std::string& text);
    // The results window of a CD creation run (it takes the engine's lines while it lives).
    virtual std::unique_ptr<EngineResultsSink> CreateResultsWindow();
};
void SetCdWriteUi(CdWriteUi* ui);
CdWriteUi& GetCdWriteUi();
// The installed windows, null while the plain default serves (the wiring test).
CdWriteUi* InstalledCdWriteUi();

// The recorders the engine lists (made once; RefreshDeviceList forgets it).
const std::vector<CdDeviceEntry>* EnsureDeviceList();
void RefreshDeviceList();
// The recorder to use: id "" asks when there are several (8028 when there is none), "\xff" the
// first, anything else the entry with that id. False when there is none.
bool FindDeviceEntry(CdProgress* progress, const std::string& id, CdDeviceEntry* entry);

class CCDRDevice {
public:
    CCDRDevice(CdProgress* progress, const CdDeviceEntry& entry);
    ~CCDRDevice();
    CCDRDevice(const CCDRDevice&) = delete;
    CCDRDevice& operator=(const CCDRDevice&) = delete;

    bool IsOpen() const { return m_open; }
    int Handle() const { return m_handle; }
    const CdDeviceEntry& Entry() const { return m_entry; }
    const CdRecorderConf* GetConf();
    uint32_t Capabilities();
    int SetSpeed(CdProgress* progress, int32_t speed, int simulate);
    bool Simulating() const { return m_simulate; }
    // Into write mode (asks 8154 once when the recorder lacks disc-at-once); the write-mode flag.
    int BeginWriting(void* window);
    // Out of write mode; the open flag.
    int EndWriting(void* window);
    bool WriteMode() const { return m_writeMode; }
    const CdDiscToc* GetTocNodes(void* window);
    // The self-test with its questions and answers; 0 when the test failed.
    int Selftest(CdProgress* progress);
    std::string LastError() const { return DevLastError(m_handle); }

private:
    void Close();
    CdDeviceEntry m_entry;
    int m_handle = -1;
    bool m_open = false;
    bool m_writeMode = false;
    bool m_allowTao = false;
    bool m_simulate = false;
    const CdDiscToc* m_toc = nullptr;
};
