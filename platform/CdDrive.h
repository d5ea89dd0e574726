#pragma once
// The machine's CD-ROM drives and disc images, read through libcdio: the drives the system
// knows, one drive (or image) with its disc state, table of contents, tray and the drive's own
// audio play, and the digital extraction of a stretch of the disc through libcdio's paranoia
// layer, which verifies what it reads and corrects jitter, or, unverified, through its plain
// reads of many sectors at once.
//
// A disc image (a CUE sheet with its BIN file, a cdrdao TOC, an NRG file: whatever libcdio's
// image drivers read) stands in for a drive with its disc inserted: its "disc" is there while
// the image file is, "eject" takes it out and "close tray" puts it back. An image has no audio
// output of its own; its callers play its tracks themselves.
//
// Sectors come back as 2352 bytes of 16-bit stereo samples, least significant byte first (the
// layout of a WAV file's data and of a BIN image). libcdio's own messages are kept out of the
// terminal. Nothing here knows samples, projects or windows. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kCdReadSectorBytes = 2352;
// The first track of a disc starts at 2 seconds of absolute time; addresses here are logical
// sector numbers counted from there.
inline constexpr int kCdMsfOffset = 150;

struct CdDriveTrack {
    int32_t number = 0;
    int32_t startLsn = 0;
    int32_t frames = 0;
    bool data = false;
    bool copyPermitted = false;
    bool preemphasis = false;
};

enum class CdAudioPlay { Idle, Playing, Paused };

// The device nodes of the machine's CD-ROM drives ("/dev/sr0", ...). Nothing while the
// environment variable ZUB_NO_CD_DRIVES is set: test runs never touch the host's drives.
std::vector<std::string> CdReadDeviceNodes();
// The SCSI address (host, channel, target, LUN) of a device node from sysfs; false when the
// node has none.
bool CdDeviceScsiAddress(const std::string& node, int* host, int* target, int* lun);
// Whether a path names a disc image rather than a device (a regular file).
bool IsCdImagePath(const std::string& path);

class CdReadDrive {
public:
    // Opens a device node or an image; null with the reason when there is no such drive or
    // libcdio cannot read the image. A drive without a disc opens.
    static std::unique_ptr<CdReadDrive> Open(const std::string& source, std::string* error);
    ~CdReadDrive();
    CdReadDrive(const CdReadDrive&) = delete;
    CdReadDrive& operator=(const CdReadDrive&) = delete;

    const std::string& Source() const { return m_source; }
    bool IsImage() const { return m_image; }

    // Asks the drive now whether a disc is in it.
    bool DiscPresent();
    // True once after the disc came or went (or another one came) since the last ask.
    bool DiscChanged();
    // Reads the table of contents of the disc in the drive again; false without a disc.
    bool ReloadToc();
    const std::vector<CdDriveTrack>& Tracks() const { return m_tracks; }
    // The sector behind the last track.
    int32_t LeadOutLsn() const { return m_leadOut; }

    // The drive's analogue audio play (real drives only: an image says no).
    bool PlayAudio(int32_t startLsn, int32_t frames);
    bool StopAudio();
    bool PauseAudio();
    bool ResumeAudio();
    CdAudioPlay AudioState();

    bool Eject();
    bool CloseTray();

    // Plain reads without verification (images play from them): frames sectors from lsn.
    bool ReadRawSectors(int32_t lsn, int32_t frames, uint8_t* out);

    const std::string& LastError() const { return m_error; }

    // For the extraction: libcdio's handle.
    void* Handle() const { return m_cdio; }

private:
    CdReadDrive() = default;
    bool Reopen();
    void Close();
    bool Fail(const std::string& text);
    std::string ImageIdentity() const;

    std::string m_source;
    bool m_image = false;
    bool m_ejected = false;
    void* m_cdio = nullptr;
    std::vector<CdDriveTrack> m_tracks;
    int32_t m_leadOut = 0;
    std::string m_identity;  // what the last ask saw: "" no disc
    bool m_identityKnown = false;
    bool m_pendingChange = false;
    std::string m_error;
};

// How an extraction reads: paranoia's read size and overlap in sectors, and its mode.
struct CdReadSettings {
    // Sectors the drive is asked for in one read command (paranoia's read size).
    int sectorsPerRead = 27;
    // Sectors of each read that overlap the one before: paranoia matches them to find and
    // correct jitter.
    int overlapSectors = 3;
    // 0: verify and correct, give up on a sector after its retries; 1: verify and correct,
    // never give up; 2: plain reads without verification.
    int mode = 0;
};

// What paranoia reports while it reads; the sector is the one it was at.
enum class CdReadEvent { Read, Verify, Corrected, Reread, Skipped };
using CdReadEventSink = std::function<void(CdReadEvent event, int32_t sector)>;

// A plain read asks the drive for at most this many sectors, one second of sound: the most
// Linux's CD driver takes in one audio read.
inline constexpr int kCdMostSectorsPerRead = 75;

// Reads a stretch of the disc: sector by sector through paranoia when it verifies, many sectors
// per read of the drive in the mode that does not.
class CdStretchReader {
public:
    CdStretchReader(CdReadDrive& drive, int32_t firstLsn, int32_t frames, const CdReadSettings& settings);
    ~CdStretchReader();
    CdStretchReader(const CdStretchReader&) = delete;
    CdStretchReader& operator=(const CdStretchReader&) = delete;

    // False when the drive could not be set up for reading (Error() says why).
    bool Ok() const { return m_cdda != nullptr; }
    void SetEventSink(CdReadEventSink sink) { m_sink = std::move(sink); }
    // The next sector into out (2352 bytes); false at the end or on a read error.
    bool ReadSector(uint8_t* out);
    // The most sectors one ReadSectors gives: 1 while paranoia verifies.
    int32_t SectorsPerRead() const { return m_paranoia ? 1 : kCdMostSectorsPerRead; }
    // The next sectors into out, at most `most` and SectorsPerRead() of them: how many came, 0 at
    // the end or on a read error. A drive that cannot read a stretch without verification gives
    // silence for it and reports the sectors as re-read, as paranoia does; an image that cannot
    // is a read error.
    int32_t ReadSectors(uint8_t* out, int32_t most);
    int32_t SectorsRead() const { return m_done; }
    int32_t Frames() const { return m_frames; }
    const std::string& Error() const { return m_error; }

private:
    CdReadDrive& m_drive;
    void* m_cdda = nullptr;
    void* m_paranoia = nullptr;
    int32_t m_first = 0;
    int32_t m_frames = 0;
    int32_t m_done = 0;
    // After a group read failed on a drive, its sectors are read one at a time up to here.
    int32_t m_singleUntil = 0;
    CdReadEventSink m_sink;
    std::string m_error;
};
