#pragma once
// The machine's CD-R drives through libburn, in the shape the CD writer uses them: the drive
// scan, one grabbed drive with its facts, the state and table of contents of its disc, and a
// disc-at-once audio write whose tracks libburn pulls from a byte source on a thread of its own.
//
// libburn's own messages are kept out of the terminal and queued; a failure's text is the
// newest of them (BurnMessage). Nothing here knows samples, projects or windows.
//
// GUI thread only, except the byte source, which libburn's write thread calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One CD audio sector.
inline constexpr int kBurnSectorBytes = 2352;

struct BurnDriveFacts {
    std::string address;  // the drive's libburn address ("/dev/sr0", "stdio:/path")
    std::string vendor;
    std::string product;
    std::string revision;
    bool writeCdr = false;
    bool writeCdrw = false;
    bool simulate = false;
    bool sessionAtOnce = false;
    bool trackAtOnce = false;
    int64_t bufferBytes = 0;  // the drive's own cache
};

enum class BurnDiscState { Empty, Unready, Blank, Appendable, Full, Other };

struct BurnTocEntry {
    int32_t number = 0;
    int32_t startLba = 0;
    int32_t blocks = 0;
    int32_t control = 0;
    int32_t session = 0;
};

struct BurnDiscToc {
    std::vector<BurnTocEntry> tracks;
    int32_t leadOutLba = 0;  // of the last session
};

// One audio track of a disc-at-once session; lengths in sectors.
struct BurnAudioTrack {
    int64_t sectors = 0;
    int64_t pregapSectors = 0;  // the first track's is at least 150 whatever is given
    int64_t postgapSectors = 0;
    std::vector<int64_t> indexOffsets;  // indexes 2, 3, ... from the track's start
    std::string isrc;                   // 12 characters, or empty
    bool copyPermitted = false;
    bool preemphasis = false;
    bool fourChannel = false;
};

// The audio of the write, track after track: fills up to `size` bytes and returns how many,
// waiting until it has them; fewer only at the end, -1 to stop the write.
using BurnByteSource = std::function<int64_t(uint8_t* buffer, int64_t size)>;

// Starts libburn once; false when it cannot start.
bool BurnStart();
// Shuts libburn down when it was started.
void BurnStop();
// libburn's newest queued message of severity SORRY or worse, or `fallback` (the queue is
// emptied).
std::string BurnMessage(const std::string& fallback);
// Every drive the machine has (nothing when libburn cannot start).
std::vector<BurnDriveFacts> BurnScanDrives();

class BurnDrive {
public:
    // The drive at `address`, grabbed for this program; null with the error's text.
    static std::unique_ptr<BurnDrive> Grab(const std::string& address, std::string* error);
    ~BurnDrive();
    BurnDrive(const BurnDrive&) = delete;
    BurnDrive& operator=(const BurnDrive&) = delete;

    const BurnDriveFacts& Facts() const { return m_facts; }
    // The write speeds the drive offers in kB/s, fastest first, each once.
    std::vector<int32_t> WriteSpeeds() const;
    BurnDiscState DiscState() const;
    // What the disc can still take, in 2048-byte blocks.
    int64_t FreeBlocks() const;
    // The disc's table of contents; false when the disc has none (blank).
    bool ReadToc(BurnDiscToc* toc) const;
    // 0: as fast as the drive can.
    void SetWriteSpeed(int32_t kiloBytesPerSecond);

    // Lays out a disc-at-once audio session (the catalog: 13 digits or empty) and asks the
    // drive whether it will write it; false with the reason. Nothing is written yet.
    bool PrepareAudioWrite(const std::vector<BurnAudioTrack>& tracks, const std::string& catalog, bool simulate,
                           BurnByteSource source, std::string* error);
    // Starts the prepared write; returns once libburn's thread runs and pulls from the source.
    void StartWrite();
    bool Started() const { return m_started; }
    // The write thread has ended (or never started).
    bool Idle() const;
    void WaitUntilIdle() const;
    // Whether the write that ended went well.
    bool WroteWell() const;
    // Stops a write under way and frees the prepared session.
    void CancelWrite();
    // Frees the prepared session after the write ended.
    void ReleaseWrite();

private:
    struct Handles;
    BurnDrive();
    BurnDriveFacts m_facts;
    std::unique_ptr<Handles> m_h;
    BurnByteSource m_source;
    bool m_started = false;
};
