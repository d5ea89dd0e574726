#pragma once
// Reading audio CDs: the drive map the drive list edits (one TDriveInfo record per drive, with
// the device node or disc image it stands for), the CD object on one drive with its error codes,
// the WAV writer a copy fills, and the copy job that reads one track through the platform's
// paranoia reader into that writer, reporting to virtual callbacks that the progress dialog
// overrides. CopySelectedTracks is the whole copy command: the WAV file, then the tracks as
// objects and markers in the current VIP.
//
// Drives are Linux device nodes or disc images (platform/CdDrive.h); a record's SCSI address is
// what sysfs says of its node. The record's "sectors per cycle" is paranoia's read size, its
// "sync sectors" the overlap paranoia matches each read against, its copy mode paranoia's mode
// (Normal: verify and correct; Sektor-Synchronisation: also never give up on a sector; Burst
// Copy: plain reads without paranoia, as many sectors a command as the drive takes).
//
// GUI thread only. A copy pumps the GUI through its callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CdDrive.h"

struct ProjektInfo;

// The drive record, a byte image: stored as it is in drive set-up files.
struct TDriveInfo {
    int32_t di_TargetId;        // SCSI target of the drive's node
    int32_t di_Lun;
    int32_t di_HostAdapter;     // kImageHostAdapter for a disc image
    int32_t di_Type;            // index into CdDriveTypeName, 0..19
    int32_t di_SectorsPerCycle; // 0 stands for 27
    int32_t di_SyncSectors;
    int32_t di_CopyMode;        // 0 Normal, 1 Sektor-Synchronisation, 2 Burst Copy
    uint8_t di_Reserved[9];
    char di_Name[35];           // at most 16 characters are entered
};
static_assert(sizeof(TDriveInfo) == 72, "TDriveInfo is a 72-byte record");
static_assert(offsetof(TDriveInfo, di_Name) == 37, "the name follows the reserved bytes");

inline constexpr int kDriveNameChars = 16;
inline constexpr int kDefaultSectorsPerCycle = 27;
inline constexpr int kDriveTypeCount = 20;
// An image is no SCSI device: its record names an adapter beyond every real one.
inline constexpr int32_t kImageHostAdapter = 99;
// The record "Add. Drive" starts from.
TDriveInfo NewDriveRecord();
// The type names of the "Alias" box, 0..19.
const char* CdDriveTypeName(int type);
// The type a disc image gets.
inline constexpr int32_t kImageDriveType = 19;

// A drive of the map: its record and the device node or image file it reads.
struct CdDriveEntry {
    TDriveInfo info {};
    std::string source;
};

// The drive set-up file: a header and one fixed record per drive.
struct CdDriveSetupHeader {
    char ds_Magic[8];      // "ZUBCDCFG"
    uint32_t ds_Version;   // 1
    uint32_t ds_Count;
};
static_assert(sizeof(CdDriveSetupHeader) == 16, "set-up header");
inline constexpr int kDriveSourceChars = 512;
struct CdDriveSetupRecord {
    TDriveInfo dr_Info;
    char dr_Source[kDriveSourceChars];
};
static_assert(sizeof(CdDriveSetupRecord) == 72 + 512, "set-up record");
inline constexpr uint32_t kMaxSetupDrives = 64;
// Reads the bytes of a set-up file; false (and out untouched) for anything damaged.
bool ParseDriveSetup(const uint8_t* bytes, size_t size, std::vector<CdDriveEntry>* out);
std::vector<uint8_t> FormatDriveSetup(const std::vector<CdDriveEntry>& drives);

// The drives the drive list shows and edits.
class CMapDrive {
public:
    // 1: with the drives the machine has.
    explicit CMapDrive(int scan = 1);
    int GetMaxDrives() const { return static_cast<int>(m_drives.size()); }
    // Host adapters the machine's drives sit on.
    int GetMaxHostAdapters() const { return m_hostAdapters; }
    TDriveInfo& GetInfo(int index) { return m_drives[static_cast<size_t>(index)].info; }
    CdDriveEntry& GetEntry(int index) { return m_drives[static_cast<size_t>(index)]; }
    void AppendInfo(const TDriveInfo& info, const std::string& source);
    void DeleteInfo(int index);
    // The machine's drives afresh.
    void Reset();
    // Writes the set-up file whole (temporary file and rename). Non-zero on success.
    int Store(const std::string& path) const;
    // Replaces the map from a set-up file; non-zero on success, the map untouched on failure.
    int Read(const std::string& path);

private:
    std::vector<CdDriveEntry> m_drives;
    int m_hostAdapters = 0;
};

// One line of the drive list: name, host adapter, target, LUN and type, tab-separated; an
// image shows "Laufwerk" and its file name instead of the SCSI address.
std::string DriveListLine(const CdDriveEntry& drive, int hostAdapters);

// The track record.
struct TTrackList {
    uint8_t tl_Track;
    uint8_t tl_Pad[3];
    int32_t tl_Start;     // CD frames
    int32_t tl_Length;    // CD frames
    int32_t tl_Reserved[2];
    int32_t tl_Data;
    int32_t tl_CopyProtected;
};
static_assert(sizeof(TTrackList) == 28, "TTrackList");

// Error codes of the CD object and the copy job (ShowDacError's table).
enum : int {
    kDacUnknownDrive = 1,
    kDacNotReady = 2,
    kDacUnknownCommand = 3,
    kDacSeekError = 6,
    kDacSectorNotFound = 8,
    kDacReadError = 11,
    kDacGeneralError = 12,
    kDacNoDisc = 14,
    kDacDiscChanged = 15,
    kDacDriveNotFound = 256,
    kDacNoMemory = 257,
    kDacInternalError = 258,
    kDacAspiError = 259,
    kDacUserAbort = 260,
};
// The string id of an error code's message, 0 for a code without one.
int DacErrorStringId(int code);

// The CD object on one drive. On a disc image the audio play goes through the program's
// output units.
class CSCSICD {
public:
    explicit CSCSICD(const CdDriveEntry& drive);
    ~CSCSICD();
    CSCSICD(const CSCSICD&) = delete;
    CSCSICD& operator=(const CSCSICD&) = delete;

    int ReadMaxTracks();
    void ReadTrackInfo(TTrackList& track);
    void PlayAudio(int32_t start, int32_t frames);
    void StopAudio();
    void PauseAudio();
    void ResumeAudio();
    // Eleven words; word 9 non-zero: a disc is in the drive.
    void GetDriveStatus(int32_t status[11]);
    int DiscChanged();
    // Seven words: word 0 paused, word 1 playing.
    void GetAudioStatus(int32_t status[7]);
    void EjectDisc();
    void CloseTray();
    void ReloadToc();
    int Lasterror() const { return m_error; }

    CdReadDrive* Drive() { return m_drive.get(); }
    const CdDriveEntry& Entry() const { return m_entry; }

private:
    bool Ready();
    void StopImagePlay();
    CdDriveEntry m_entry;
    std::unique_ptr<CdReadDrive> m_drive;
    int m_error = 0;
    // An image's play: the stretch and where a pause left it.
    bool m_imagePlaying = false;
    bool m_imagePaused = false;
    int32_t m_imageStart = 0;
    int32_t m_imageFrames = 0;
    int32_t m_imagePausedAt = 0;
};

// The WAV file a copy writes: 16-bit stereo at 44.1 kHz, written under a temporary name in
// the chosen folder and renamed to the chosen name by Finish, so the name never holds half a
// file.
class CHDSave {
public:
    explicit CHDSave(const std::string& path);
    ~CHDSave();
    CHDSave(const CHDSave&) = delete;
    CHDSave& operator=(const CHDSave&) = delete;
    int Lasterror() const { return m_error; }
    bool Write(const uint8_t* bytes, size_t count);
    // Where the next bytes go, straight into the block the file gets next (null after an
    // error): *room bytes fit there, and the block is complete after *toBlockEnd of them, at
    // least one. Whatever the count, a whole CD sector past the block's end still fits.
    uint8_t* WriteSpace(size_t* room, size_t* toBlockEnd);
    // Takes count bytes placed at WriteSpace; a completed block goes to the file.
    bool Commit(size_t count);
    // Sets aside room on the disk for dataBytes of data in all (the file's length stays what is
    // written); false when the file system cannot, which changes nothing else.
    bool Reserve(int64_t dataBytes);
    // Data bytes written so far.
    int64_t DataBytes() const { return m_data; }
    // Takes the data back to a length written before (a track that did not finish).
    bool Truncate(int64_t dataBytes);
    // Completes the header and gives the file its name; false when that failed. `stale` are
    // files of the name's old set that must not stand beside the new file (its project file,
    // its overview): they go after the rename, in one step with it (store/Internal.h
    // PlaceAsOneStep). Lasterror 3: nothing changed; 4: placed in part, Unplaced() names the
    // file left, and the next start finishes the step.
    bool Finish(const std::vector<std::string>& stale = {});
    const std::string& Unplaced() const { return m_unplaced; }
    // Removes the temporary file; the chosen name is not touched.
    void Abandon();
    const std::string& TempPath() const { return m_temp; }

private:
    std::string m_path;
    std::string m_temp;
    std::string m_unplaced;
    bool Send(size_t count);
    // Sectors arrive a few at a time; the file gets them in large blocks that begin at multiples
    // of the block size in the file, so no page of it is written twice.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_fill = 0;      // bytes in the buffer
    int64_t m_sent = 0;     // bytes in the file before the buffer's first
    int m_fd = -1;
    int64_t m_data = 0;
    int m_error = 0;
};

// The copy of one stretch of the disc into the wave writer: sector by sector while paranoia
// verifies; in burst mode as many sectors per read as the drive takes, read straight into the
// writer's block, with the callbacks told once per read.
class CDAC {
public:
    CDAC(CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames);
    virtual ~CDAC() = default;
    // Reads to the end, the cancel or the first error.
    void Copy();
    // The running copy stops before its next read.
    void StopCopy() { m_stop = true; }
    int Lasterror() const { return m_error; }

    virtual void OnCopyStart() {}
    virtual void OnCopyProgress(float percent) { (void)percent; }
    virtual void OnReadOn() {}
    virtual void OnReadOff() {}
    virtual void OnSyncOn() {}
    virtual void OnSyncOff() {}
    virtual void OnWriteOn() {}
    virtual void OnWriteOff() {}
    virtual void OnSyncError() {}
    virtual void OnReread(int32_t first, int32_t count) { (void)first, (void)count; }
    virtual void OnSkip(int32_t first, int32_t count) { (void)first, (void)count; }
    virtual void OnCopyEnd() {}

protected:
    CSCSICD& m_cd;
    CHDSave& m_wave;

private:
    int32_t m_start;
    int32_t m_frames;
    bool m_stop = false;
    int m_error = 0;
};

// Sectors a copy reads between two looks at whether the disc is still there.
inline constexpr int kDiscCheckSectors = 75;

// The selected lines' statistics (UpdateTrackStatistics): audio tracks, their frames and the
// bytes they need.
struct TrackStatistics {
    int32_t count = 0;
    int32_t frames = 0;
    int64_t bytes = 0;
};
TrackStatistics CountSelectedTracks(CSCSICD& cd, const std::vector<int>& selectedLines);
// Text 321: string 268 with the count, minutes, seconds and bytes.
std::string TrackStatisticsText(const TrackStatistics& stats);
// One line of the track list.
std::string TrackListLine(const TTrackList& track);

// The copy command. lines: the list's line count; selected: the selected lines (0-based);
// makeJob builds the job of one track (null: a plain CDAC). The track copy counter numbers
// the proposed names. 1 when tracks were copied.
using CdCopyJobFactory =
    std::function<std::unique_ptr<CDAC>(CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames, int line)>;
int CopySelectedTracks(CSCSICD& cd, int lines, const std::vector<int>& selected, ProjektInfo* current,
                       const CdCopyJobFactory& makeJob);
extern int32_t TrackCopyCounter;
// What the last CopySelectedTracks wrote: its path and each line's length in sample frames.
struct CopyOutcome {
    std::string path;
    std::vector<int32_t> lengths;
    ProjektInfo* wave = nullptr;
};
const CopyOutcome& LastCopyOutcome();

// Places the copied lines of the opened WAV project at the end of the VIP (step 11 and 12 of
// the copy). 1 when objects were placed.
int PlaceCopiedTracks(ProjektInfo* vip, ProjektInfo* wave, const std::vector<int32_t>& lengths);

inline constexpr int IdsWriteDataError = 250;
inline constexpr int IdsReadDataError = 251;
inline constexpr int IdsSyncSectors = 252;
inline constexpr int IdsDriveAccessError = 253;
inline constexpr int IdsNoTrackSelected = 254;
inline constexpr int IdsDataTrack = 255;
inline constexpr int IdsPlayError = 256;
inline constexpr int IdsWaveOpenError = 257;
inline constexpr int IdsStopError = 258;
inline constexpr int IdsDiscIn = 259;
inline constexpr int IdsNoDisc = 260;
inline constexpr int IdsTrackStatistics = 268;
inline constexpr int IdsCopyingTrack = 269;
inline constexpr int IdsLoadCdTracks = 541;
