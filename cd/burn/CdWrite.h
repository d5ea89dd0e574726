#pragma once
// Writing one CD-R from a TOC model: the session layout the engine is given (and may adjust),
// and the write pass that streams every entry of the model to the recorder.
//
// The layout is the engine's wire record of 43208 bytes: a header and 99 track records of 436.
// Audio moves through one 262144-byte buffer; on the fly it comes from the render stream.
// GUI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "cd/burn/CdEngine.h"

class CTocDisc;
class CTocEntry;
class CCDRDevice;
class CdProgress;

#pragma pack(push, 1)
struct CdrTrackRecord {
    int32_t frames;          // without the pause
    int32_t framesBefore;    // further frames before the track (the engine's)
    int32_t pauseFrames;     // 16 bits used
    int32_t postGapFrames;
    uint32_t flags;          // control byte, subindex count << 8, 0x10000 copy protection, ...
    int32_t subIndex[98];    // frames from the track's index point
    char isrc[13];
    uint8_t zero425[3];
    uint8_t changes;         // engine: 0x02/0x04 pause changed, 0x01/0x08 length changed
    uint8_t number;          // engine: track number
    uint8_t zero430[6];
};
static_assert(sizeof(CdrTrackRecord) == 436);

struct CdrSessionRecord {
    uint8_t discAtOnce;      // 255 for disc-at-once
    uint8_t zero1;
    uint8_t trackAtOnce;     // 2 for track-at-once
    uint8_t zero3;
    char catalog[14];
    uint8_t zero18[2];
    int32_t leadInFrames;
    int32_t leadOutFrames;
    int32_t neededFrames;
    int32_t freeFrames;
    int32_t zero36;
    uint8_t firstTrack;
    uint8_t trackCount;
    uint8_t zero42[2];
    CdrTrackRecord tracks[99];
};
static_assert(sizeof(CdrSessionRecord) == 43208);
#pragma pack(pop)

enum : uint32_t {
    kCdrTrackControlAudio = 0x10,
    kCdrTrackPreEmphasis = 0x01,
    kCdrTrackCopyProtection = 0x10000,
    kCdrTrackSecondGeneration = 0x20000,
    kCdrTrackTaoShortened = 0x400000,
};

// The engine's layout of a record (titles from the model's tracks), and the engine's answer
// written back into the record.
CdSessionLayout LayoutFromRecord(const CdrSessionRecord& record, const CTocDisc& disc);
void RecordFromLayout(const CdSessionLayout& layout, CdrSessionRecord* record);

// The write state of a disc during one write.
struct CdWriteState {
    std::unique_ptr<CdrSessionRecord> layout;
    std::vector<uint8_t> buffer;
    CCDRDevice* device = nullptr;
    uint32_t capabilities = 0;
    int record = 0;                 // the current track's record
    int64_t progressTarget = 0;     // frames
    int64_t written = 0;
    int64_t nextStep = 0;
    int64_t stepSize = 0;
    CdProgress* progress = nullptr;
    // Transfer operations for the entries' Burn.
    int WriteBytes(const void* data, int64_t bytes);
    int Seek(int64_t bytes);
    int CloseTrack();
    void Abort();
};

inline constexpr int32_t kCdTransferBytes = 262144;

// Set by CheckCDRCapacity when the engine adjusted the layout: the write runs once more.
extern int32_t CdWriteAgain;

int CheckCDRCapacity(CTocDisc* disc, CCDRDevice* device, const CdRecorderConf* conf, CdProgress* progress);
int BurnDisc(CTocDisc* disc, CCDRDevice* device, const CdRecorderConf* conf, CdProgress* progress);
void MoveEntriesFrom(CTocDisc* disc, CTocEntry* entry, int64_t delta);
