#pragma once
// The CD-writing engine: the device, session, write and message calls the CD mastering code
// uses, over two kinds of recorder behind one interface: real drives through libburn, and
// image recorders of our own that write a BIN/CUE pair (for tests, for simulated hardware
// and for burning later with any other program).
//
// Calls take the owner window of the current progress display (or null) first, as the
// callers pass it on; results follow the callers' expectations: a handle or -1, 0 for
// success where a status is returned. A failed device call is reported with
// DevPrintErrorMessage; box type 5 asks retry/cancel and answer 4 means retry.
// GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t kCdSectorBytes = 2352;
inline constexpr int32_t kCdFramesPerSecond = 75;

// One recorder of the device list.
struct CdDeviceEntry {
    std::string id;        // "image:NAME" or the drive's address
    std::string vendor;
    std::string product;
    std::string revision;
    bool image = false;
};

// Capability bits of a recorder.
enum : uint32_t {
    CDCAP_WRITE_CDR = 0x1,
    CDCAP_WRITE_CDRW = 0x2,
    CDCAP_SAO = 0x4,
    CDCAP_TAO = 0x8,
    CDCAP_SIMULATE = 0x10,
    CDCAP_ISRC = 0x20,
    CDCAP_CATALOG = 0x40,
    CDCAP_INDICES = 0x80,
    CDCAP_COPY_PROTECTION = 0x100,
    CDCAP_SECOND_GENERATION = 0x200,
    CDCAP_POST_GAP = 0x400,        // wants 150 frames after the last track
    CDCAP_BIG_ENDIAN = 0x800,      // takes samples most significant byte first
    CDCAP_SELFTEST = 0x1000,
    CDCAP_CHOOSE_SPEED = 0x2000,
};

// Recorder and disc, as DevGetConf gives them.
struct CdRecorderConf {
    CdDeviceEntry device;
    uint32_t capabilities = 0;
    std::vector<int32_t> writeSpeeds;  // speed factors, highest first
    int32_t currentSpeed = 0;
    bool discPresent = false;
    bool discBlank = false;
    bool discAppendable = false;
    int64_t capacityFrames = 0;
    int64_t freeFrames = 0;
    int64_t cacheBytes = 0;           // the drive's buffer; 0 when it does not say
};

// A disc's table of contents, as DevGetToc gives it.
struct CdDiscToc {
    struct Track {
        int32_t number = 0;
        int64_t startFrame = 0;
        int64_t frames = 0;
        uint32_t flags = 0;
        int32_t session = 1;
    };
    std::vector<Track> tracks;
    int64_t leadOutFrame = 0;
    int32_t firstSession = 0;   // 0 on a disc without sessions
    int32_t lastSession = 0;
};

// Track control flags of a session layout.
enum : uint32_t {
    CDTRACK_COPY_PERMITTED = 0x1,
    CDTRACK_PREEMPHASIS = 0x2,
    CDTRACK_FOUR_CHANNEL = 0x4,
};

// What DevSetSession lays out and DevGetSession gives back adjusted.
struct CdSessionLayout {
    struct Track {
        int64_t pauseFrames = 0;              // written as zero sectors before the track
        int64_t frames = 0;                   // audio frames
        std::vector<int64_t> indexOffsets;    // index 2, 3, ... in frames from the track start
        int64_t postGapFrames = 0;
        uint32_t flags = 0;
        std::string isrc;
        std::string title;
        // What the engine changed when it accepted the layout: 0x02 the pause, 0x01 the length.
        uint8_t changes = 0;
        int32_t number = 0;
    };
    // Filled by the engine when it accepts the layout.
    int64_t leadInFrames = 0;
    int64_t leadOutFrames = 0;
    int64_t neededFrames = 0;
    int64_t freeFrames = 0;
    std::string catalog;
    std::string title;
    std::vector<Track> tracks;
};

// Status words of DevGetStatus.
struct CdDeviceStatus {
    int32_t state = 0;        // 0 idle, 1 session set, 2 writing, 3 finalised
    int32_t track = 0;        // 1-based track being written
};

// The engine's messages: type 0 notice, 1 warning, 2 error, 3 fatal error.
using CdMessageCallback = void (*)(int type, int textId, const char* text, void* context);

// Image recorders -----------------------------------------------------------------------------
struct ImageRecorderConfig {
    std::string name = "Zubrano Image Recorder";
    std::string folder;       // where the BIN and CUE files go
    std::string baseName = "disc";
    uint32_t capabilities = CDCAP_WRITE_CDR | CDCAP_SAO | CDCAP_SIMULATE | CDCAP_ISRC | CDCAP_CATALOG | CDCAP_INDICES |
                            CDCAP_COPY_PROTECTION | CDCAP_SECOND_GENERATION | CDCAP_CHOOSE_SPEED;
    // Red Book: the first track starts after a pause of at least two seconds; a shorter one is
    // lengthened and reported as a change of the layout.
    bool redBookPregap = false;
    int64_t capacityFrames = 80LL * 60 * kCdFramesPerSecond;
    std::vector<int32_t> writeSpeeds = {48, 24, 16, 8, 4};
    bool discPresent = true;
    int64_t cacheBytes = 0;
    // Error injection.
    int failOpens = 0;              // the next this many opens fail
    int64_t failWriteAfterBytes = -1;  // a write that would pass this many bytes fails
    bool failCloseTrack = false;
    bool failFinalise = false;
};
// Adds an image recorder to the device list (replacing one of the same name); its id.
std::string AddImageRecorder(const ImageRecorderConfig& config);
void RemoveImageRecorders();
// The live configuration of an image recorder (tests change its error injection); null when
// there is none by that id.
ImageRecorderConfig* ImageRecorderConfigOf(const std::string& id);

// Engine calls --------------------------------------------------------------------------------
void DevSetIOParms(void* window, int polled, int unused, int32_t bufferBytes);
// Fills the list with the image recorders and the drives libburn finds; 0 when done.
int DevGetDevList(void* window, std::vector<CdDeviceEntry>* list);
// The device id of a list entry; non-zero on failure.
int DevMapLetter(void* window, const CdDeviceEntry& entry, std::string* deviceId);
int DevOpen(void* window, const std::string& deviceId, int mode);
int DevReOpen(void* window, int handle, int mode);
int DevClose(void* window, int handle);
const CdRecorderConf* DevGetConf(void* window, int handle);
const CdDiscToc* DevGetToc(void* window, int handle);
int DevSetSpeed(void* window, int handle, int32_t speed, int simulate);
int DevSetSession(void* window, int handle, const CdSessionLayout& layout, int unused);
const CdSessionLayout* DevGetSession(void* window, int handle);
int64_t DevWrite(void* window, int handle, const void* buffer, int64_t bytes);
int64_t DevLSeek(void* window, int handle, int64_t bytes, int whence);
int DevCloseTrack(void* window, int handle, int completed);
int DevFinalise(void* window, int handle, int unused1, int unused2);
int DevSelftest(void* window, int handle);
void DevGetStatus(int handle, CdDeviceStatus* status);
// Shows the last error of the handle (or of the last failed open for -1) in a box of type 0
// (OK) or 5 (retry/cancel); the button pressed: 4 retry, 2 cancel, 1 OK.
int DevPrintErrorMessage(void* window, int handle, int boxType);
// The text of the last error of a handle ("" when none).
std::string DevLastError(int handle);

// Opens a recorder, asking retry/cancel while it fails; -1 when the user cancels.
int OpenRecorderWithRetry(void* window, const std::string& deviceId, int mode);

// Messages: the callback gets every MsgPrint and every device error; null unregisters.
// Non-zero when done.
int MsgRegisterMsgCbFunc(CdMessageCallback callback, const char* applicationName, void* context = nullptr);
void MsgPrint(int type, int textId, const std::string& text);
// The name the engine knows the program by ("Zubrano").
const std::string& CdEngineApplicationName();

// Shuts libburn down when it was started.
void ShutDownCdEngine();
