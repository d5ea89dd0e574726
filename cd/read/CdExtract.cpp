/*
 * Copies audio tracks from a CD drive or a disc image into one 16-bit stereo WAV file and can lay
 * them out in a VIP. CopySelectedTracks leads: it settles the name, opens a CHDSave on a temporary
 * file, runs a CDAC job for each selected track, has Finish put the file under its name and then
 * calls PlaceCopiedTracks. Jobs read sectors straight into the writer's buffer, so space got from
 * WriteSpace is good only until the next Commit. CSCSICD wraps the drive and sets its error anew
 * in Ready, so Lasterror must be asked right after the call it concerns. CMapDrive keeps the drive
 * list and its set-up file.
 */
#include "cd/read/CdExtract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cd/CDMarkers.h"
#include "edit/ObjectPlacement.h"
#include "edit/RecordTakes.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/display/PositionText.h"
#include "engine/play/Units.h"
#include "platform/Drives.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/Riff.h"
#include "platform/StringTable.h"
#include "store/Export.h"
#include "store/ExportCommands.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/FileErrors.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

// The first number tried for a proposed WAV name. Only PlaceCopiedTracks raises it, so a copy that
// places nothing in a VIP leaves it as it was and relies on the search for a free name.
int32_t TrackCopyCounter = 1;

namespace {

// 75 sectors a second x 60. Positions and lengths of tracks count in these frames, not in samples.
constexpr int32_t kFramesPerMinute = 4500;
// One stereo sample: two channels of two bytes. A sector of 2352 bytes therefore holds 588
// samples.
constexpr int32_t kBytesPerSample = 4;
constexpr const char* kSetupMagic = "ZUBCDCFG";
constexpr int IdsWavFilter = 61265;
constexpr int IdsWaveOpenTwice = 61235;
constexpr int IdsLowDiskSpace = 61407;

// Indexed by di_Type, which is written to the set-up file as a number: reordering the names would
// give stored drives another type.
const char* const kTypeNames[kDriveTypeCount] = {
    "Standard MMC", "ATAPI",       "SCSI-2",   "SCSI-3",  "Plextor", "Pioneer", "Sony",
    "Toshiba",      "NEC",         "Yamaha",   "Teac",    "Ricoh",   "Philips", "Hitachi",
    "Panasonic",    "Lite-On",     "LG",       "Samsung", "USB",     "Disk-Image",
};

// Emptied when a copy command starts and filled only after the WAV has its final name, so after a
// failed or cancelled copy it holds no path. LastCopyOutcome hands out a reference to it, whose
// contents change with the next copy.
CopyOutcome g_lastCopy;

// An id without a string gives an empty text, as std::string must not be built from a null
// pointer.
std::string Str(int id)
{
    const char* s = GetStringById(id);
    return s ? s : "";
}

} // namespace

// Records --------------------------------------------------------------------------------------

TDriveInfo NewDriveRecord()
{
    // The braces zero every other field, so a new record has address 0/0/0, type 0 and copy mode
    // 0, and passes the range checks of ParseDriveSetup as it stands.
    TDriveInfo info {};
    std::snprintf(info.di_Name, sizeof info.di_Name, "%s", "<New Drive>");
    info.di_SectorsPerCycle = kDefaultSectorsPerCycle;
    info.di_SyncSectors = 3;
    return info;
}

const char* CdDriveTypeName(int type)
{
    return type >= 0 && type < kDriveTypeCount ? kTypeNames[type] : "";
}

// Takes a set-up file whole or not at all: the entries gather in a local list and *out is written
// only after the last one has passed, so on false the caller's list is untouched.
bool ParseDriveSetup(const uint8_t* bytes, size_t size, std::vector<CdDriveEntry>* out)
{
    if (!bytes || size < sizeof(CdDriveSetupHeader))
        return false;
    CdDriveSetupHeader header;
    // Copied out rather than cast, since the bytes need not be aligned for the structure.
    std::memcpy(&header, bytes, sizeof header);
    // The count is held against its limit before it is multiplied, and the size must match
    // exactly: a file that is cut short or has bytes after its last record is refused.
    if (std::memcmp(header.ds_Magic, kSetupMagic, sizeof header.ds_Magic) != 0 || header.ds_Version != 1 ||
        header.ds_Count > kMaxSetupDrives ||
        size != sizeof header + static_cast<size_t>(header.ds_Count) * sizeof(CdDriveSetupRecord))
        return false;
    std::vector<CdDriveEntry> drives;
    for (uint32_t i = 0; i < header.ds_Count; ++i) {
        CdDriveSetupRecord r;
        std::memcpy(&r, bytes + sizeof header + i * sizeof r, sizeof r);
        const TDriveInfo& d = r.dr_Info;
        // Both texts must end inside their fields. dr_Source is turned into a string below, which
        // would otherwise read on past the record.
        const void* nameEnd = std::memchr(d.di_Name, 0, sizeof d.di_Name);
        const void* sourceEnd = std::memchr(r.dr_Source, 0, sizeof r.dr_Source);
        if (!nameEnd || !sourceEnd)
            return false;
        const bool addressOk = d.di_TargetId >= 0 && d.di_TargetId <= 255 && d.di_Lun >= 0 && d.di_Lun <= 255 &&
                               d.di_HostAdapter >= 0 && d.di_HostAdapter <= 255;
        // 0 sectors per cycle is allowed because CDAC::Copy takes it as the default; other values
        // must lie in 3 to 999. The overlap has no such default and must be 1 to 9.
        const bool readOk = (d.di_SectorsPerCycle == 0 || (d.di_SectorsPerCycle >= 3 && d.di_SectorsPerCycle <= 999)) &&
                            d.di_SyncSectors >= 1 && d.di_SyncSectors <= 9;
        if (!addressOk || !readOk || d.di_Type < 0 || d.di_Type >= kDriveTypeCount || d.di_CopyMode < 0 ||
            d.di_CopyMode > 2)
            return false;
        drives.push_back({d, r.dr_Source});
    }
    *out = std::move(drives);
    return true;
}

// The counterpart of ParseDriveSetup: one header, then the records without gaps, in list order.
std::vector<uint8_t> FormatDriveSetup(const std::vector<CdDriveEntry>& drives)
{
    CdDriveSetupHeader header {};
    std::memcpy(header.ds_Magic, kSetupMagic, sizeof header.ds_Magic);
    header.ds_Version = 1;
    header.ds_Count = static_cast<uint32_t>(drives.size());
    std::vector<uint8_t> bytes(sizeof header + drives.size() * sizeof(CdDriveSetupRecord), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (size_t i = 0; i < drives.size(); ++i) {
        CdDriveSetupRecord r {};
        r.dr_Info = drives[i].info;
        // The name is ended by force and the source is cut to its field by snprintf, so both have
        // the terminator that ParseDriveSetup demands. A source longer than the field comes back
        // shortened.
        r.dr_Info.di_Name[sizeof r.dr_Info.di_Name - 1] = 0;
        std::snprintf(r.dr_Source, sizeof r.dr_Source, "%s", drives[i].source.c_str());
        std::memcpy(bytes.data() + sizeof header + i * sizeof r, &r, sizeof r);
    }
    return bytes;
}

// The drive map ----------------------------------------------------------------------------------

CMapDrive::CMapDrive(int scan)
{
    if (scan)
        Reset();
}

void CMapDrive::AppendInfo(const TDriveInfo& info, const std::string& source)
{
    m_drives.push_back({info, source});
}

// An index outside the list is ignored. The entries behind the removed one move up, so indices
// kept by a caller shift by one.
void CMapDrive::DeleteInfo(int index)
{
    if (index >= 0 && index < GetMaxDrives())
        m_drives.erase(m_drives.begin() + index);
}

// Builds the list from the device nodes alone: entries added with AppendInfo or loaded with Read
// are dropped.
void CMapDrive::Reset()
{
    m_drives.clear();
    m_hostAdapters = 0;
    for (const std::string& node : CdReadDeviceNodes()) {
        TDriveInfo info = NewDriveRecord();
        // At most 16 bytes of the node's file name are taken.
        std::snprintf(info.di_Name, sizeof info.di_Name, "%.16s", std::filesystem::path(node).filename().c_str());
        int host = 0, target = 0, lun = 0;
        // A node without a SCSI address keeps the zeros of the new record and does not count
        // towards the adapters. m_hostAdapters ends as the highest adapter number + 1: nodes on
        // adapters 0 and 2 give 3.
        if (CdDeviceScsiAddress(node, &host, &target, &lun)) {
            info.di_HostAdapter = host;
            info.di_TargetId = target;
            info.di_Lun = lun;
            m_hostAdapters = std::max(m_hostAdapters, host + 1);
        }
        m_drives.push_back({info, node});
    }
}

int CMapDrive::Store(const std::string& path) const
{
    const std::vector<uint8_t> bytes = FormatDriveSetup(m_drives);
    return ReplaceFileWhole(path.c_str(), bytes.data(), int64_t(bytes.size()));
}

// Returns 1 when the list was replaced. On 0 the old list stays, and m_hostAdapters is left alone
// either way, since it comes from the scan and not from the file.
int CMapDrive::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    // A set-up file is small: anything bigger than the largest one is not one.
    const size_t limit = sizeof(CdDriveSetupHeader) + kMaxSetupDrives * sizeof(CdDriveSetupRecord);
    // One byte more than the largest file, so that a longer one shows itself by filling it;
    // without the extra byte it would look like a file of exactly the limit.
    std::vector<uint8_t> bytes(limit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::vector<CdDriveEntry> drives;
    if (bytes.size() > limit || !ParseDriveSetup(bytes.data(), bytes.size(), &drives))
        return 0;
    m_drives = std::move(drives);
    return 1;
}

// Tabs part the columns of the list box. An image shows its file name in place of the three
// address numbers.
std::string DriveListLine(const CdDriveEntry& drive, int hostAdapters)
{
    const TDriveInfo& d = drive.info;
    char text[kDriveSourceChars + 128];
    // The number set apart for images counts as one only while the scan found no real adapter that
    // high; otherwise the entry is shown by its address.
    if (d.di_HostAdapter >= hostAdapters && d.di_HostAdapter == kImageHostAdapter) {
        std::snprintf(text, sizeof text, "%s\tLaufwerk %s:\t%s", d.di_Name,
                      std::filesystem::path(drive.source).filename().c_str(), CdDriveTypeName(d.di_Type));
    } else {
        std::snprintf(text, sizeof text, "%s\t%.2d\t%.2d\t%.2d\t%s", d.di_Name, d.di_HostAdapter, d.di_TargetId,
                      d.di_Lun, CdDriveTypeName(d.di_Type));
    }
    return text;
}

// 0 means that there is no text for the code, and CopySelectedTracks then shows no box.
int DacErrorStringId(int code)
{
    switch (code) {
    case kDacUnknownDrive: return 270;
    case kDacNotReady: return 271;
    case kDacUnknownCommand: return 272;
    case kDacSeekError: return 273;
    case kDacSectorNotFound: return 274;
    case kDacReadError: return 275;
    case kDacGeneralError: return 276;
    case kDacNoDisc: return 277;
    case kDacDiscChanged: return 278;
    case kDacDriveNotFound: return 279;
    case kDacNoMemory: return 280;
    case kDacInternalError: return 281;
    case kDacAspiError: return 282;
    case kDacUserAbort: return 283;
    default: return 0;
    }
}

// The CD object ---------------------------------------------------------------------------------

CSCSICD::CSCSICD(const CdDriveEntry& drive) : m_entry(drive)
{
    // A drive that does not open still gives a usable object: every later call goes through Ready,
    // which reports kDacDriveNotFound instead of touching the null m_drive.
    std::string error;
    m_drive = CdReadDrive::Open(drive.source, &error);
    m_error = m_drive ? 0 : kDacDriveNotFound;
}

CSCSICD::~CSCSICD()
{
    StopImagePlay();
}

// The gate of the drive calls: it clears the error of the call before, so an error seen afterwards
// belongs to the current call.
bool CSCSICD::Ready()
{
    if (!m_drive) {
        m_error = kDacDriveNotFound;
        return false;
    }
    m_error = 0;
    return true;
}

int CSCSICD::ReadMaxTracks()
{
    if (!Ready())
        return 0;
    // The table of contents is loaded only when the drive has no tracks yet. An exchanged disc is
    // not noticed here; that takes DiscChanged and ReloadToc.
    if (m_drive->Tracks().empty() && !m_drive->ReloadToc()) {
        m_error = kDacNoDisc;
        return 0;
    }
    return static_cast<int>(m_drive->Tracks().size());
}

// The caller puts the wanted number in tl_Track and the rest is filled in. The record is zeroed
// first, so an unknown track comes back with length 0, which the CDAC constructor refuses.
void CSCSICD::ReadTrackInfo(TTrackList& track)
{
    const uint8_t number = track.tl_Track;
    std::memset(&track, 0, sizeof track);
    track.tl_Track = number;
    if (!Ready())
        return;
    for (const CdDriveTrack& t : m_drive->Tracks()) {
        if (t.number == number) {
            track.tl_Start = t.startLsn;
            track.tl_Length = t.frames;
            track.tl_Data = t.data ? 1 : 0;
            // A track whose copy is not permitted carries the protection flag.
            track.tl_CopyProtected = t.copyPermitted || t.data ? 0 : 1;
            return;
        }
    }
    // Reached when no track has the number. The track list is not reloaded here; ReadMaxTracks
    // does that when it is empty.
    m_error = kDacSectorNotFound;
}

// The output units are shared with the rest of the program. Unit 0 is stopped only if it is still
// playing file data; once the image's stretch has ended, something else may be using it.
void CSCSICD::StopImagePlay()
{
    if (m_imagePlaying && PlayActive && AOUTable[0].pu_Mode == UNIT_FILEDATA)
        StopPreviewPlay();
    m_imagePlaying = false;
}

// start and frames count in sectors. A real drive plays by itself; an image has its stretch copied
// to a file first, so the call returns only after the whole stretch has been read.
void CSCSICD::PlayAudio(int32_t start, int32_t frames)
{
    if (!Ready())
        return;
    if (!m_drive->IsImage()) {
        if (!m_drive->PlayAudio(start, frames))
            m_error = kDacGeneralError;
        return;
    }
    // An image plays through the program's output units: its stretch goes into a file of its
    // own in the temporary folder, which the unit reads and closes (the name goes at once).
    StopImagePlay();
    // Cleared before anything can fail, so a failed start leaves neither a pause nor a play
    // behind. ResumeAudio relies on it to end the pause.
    m_imagePaused = false;
    if (frames <= 0) {
        m_error = kDacGeneralError;
        return;
    }
    std::string temp = (std::filesystem::temp_directory_path() / "zub-cdplay-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        m_error = kDacGeneralError;
        return;
    }
    // One second at a time: 75 sectors of 2352 bytes are 176400 bytes. A stretch of 200 sectors
    // goes in steps of 75, 75 and 50.
    std::vector<uint8_t> buffer(static_cast<size_t>(kCdReadSectorBytes) * 75);
    bool ok = true;
    for (int32_t done = 0; ok && done < frames;) {
        const int32_t n = std::min<int32_t>(75, frames - done);
        // A short write counts as a failure as well, since the unit is later told the full length
        // in bytes.
        ok = m_drive->ReadRawSectors(start + done, n, buffer.data()) &&
             ::write(fd, buffer.data(), static_cast<size_t>(n) * kCdReadSectorBytes) ==
                 static_cast<ssize_t>(static_cast<size_t>(n) * kCdReadSectorBytes);
        done += n;
    }
    ::close(fd);
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", temp.c_str());
    MMFile* file = ok ? OpenMMFile(name, MM_READ, 0) : nullptr;
    ::unlink(temp.c_str());
    if (!file) {
        // A failed read, write or open all end here; the drive is asked again so that a missing
        // disc gets its own message.
        m_error = m_drive->DiscPresent() ? kDacGeneralError : kDacNoDisc;
        return;
    }
    const int64_t bytes = static_cast<int64_t>(frames) * kCdReadSectorBytes;
    if (!PlayFileData(nullptr, MainDriverWindow, UNIT_FILEDATA, 2, 16, file, 44100, bytes)) {
        m_error = kDacGeneralError;
        return;
    }
    // Set only once the unit plays. Start and length are kept because PauseAudio works out its
    // place from them.
    m_imagePlaying = true;
    m_imageStart = start;
    m_imageFrames = frames;
}

void CSCSICD::StopAudio()
{
    if (!Ready())
        return;
    if (m_drive->IsImage()) {
        StopImagePlay();
        m_imagePaused = false;
        return;
    }
    if (!m_drive->StopAudio())
        m_error = kDacGeneralError;
}

// For an image there is no pause in the unit: the place is noted, the play is stopped, and
// ResumeAudio starts a new play from that place.
void CSCSICD::PauseAudio()
{
    if (!Ready())
        return;
    if (m_drive->IsImage()) {
        int32_t status[7];
        // Called for its side effect too: it drops m_imagePlaying when the unit has already
        // finished, so there is nothing to pause.
        GetAudioStatus(status);
        if (!status[1])
            return;
        // Where the unit is: what it still has to play, counted back from the stretch's end.
        const int64_t left = AOUTable[0].pu_FileBytes / kCdReadSectorBytes;
        // Read before the unit is stopped. With a stretch from 1000 of 500 sectors and 200 still
        // to play, the place is 1000 + 500 - 200 = 1300. The limit keeps it from falling before
        // the start.
        m_imagePausedAt = m_imageStart + m_imageFrames - static_cast<int32_t>(std::min<int64_t>(left, m_imageFrames));
        StopImagePlay();
        m_imagePaused = true;
        return;
    }
    if (!m_drive->PauseAudio())
        m_error = kDacGeneralError;
}

void CSCSICD::ResumeAudio()
{
    if (!Ready())
        return;
    if (m_drive->IsImage()) {
        if (!m_imagePaused)
            return;
        // Both are taken before PlayAudio, which overwrites the members with the remainder: after
        // a pause at 1300 of 1000 to 1500 it would leave 1300 and 200, and the lines below put
        // 1000 and 500 back.
        const int32_t end = m_imageStart + m_imageFrames;
        const int32_t start = m_imageStart;
        PlayAudio(m_imagePausedAt, end - m_imagePausedAt);
        // The stretch stays the track's, so a second pause counts from its start.
        m_imageFrames = end - start;
        m_imageStart = start;
        return;
    }
    if (!m_drive->ResumeAudio())
        m_error = kDacGeneralError;
}

// The caller's array must have 11 entries. Only entry 9, disc present, is ever set; the others are
// always 0.
void CSCSICD::GetDriveStatus(int32_t status[11])
{
    std::fill(status, status + 11, 0);
    if (!Ready())
        return;
    status[9] = m_drive->DiscPresent() ? 1 : 0;
}

int CSCSICD::DiscChanged()
{
    if (!Ready())
        return 0;
    return m_drive->DiscChanged() ? 1 : 0;
}

// The caller's array must have 7 entries: 0 is paused, 1 is playing, the rest stay 0. Both are 0
// when stopped or without a drive.
void CSCSICD::GetAudioStatus(int32_t status[7])
{
    std::fill(status, status + 7, 0);
    if (!Ready())
        return;
    if (m_drive->IsImage()) {
        // Nothing reports the end of an image's play, so it is found here, when the status is
        // asked for: the flag falls once unit 0 no longer plays file data.
        if (m_imagePlaying && !(PlayActive && AOUTable[0].pu_Mode == UNIT_FILEDATA))
            m_imagePlaying = false;
        status[0] = m_imagePaused ? 1 : 0;
        status[1] = m_imagePlaying ? 1 : 0;
        return;
    }
    const CdAudioPlay play = m_drive->AudioState();
    status[0] = play == CdAudioPlay::Paused ? 1 : 0;
    status[1] = play == CdAudioPlay::Playing ? 1 : 0;
}

// An image's play is stopped first, as it runs from its own file and would go on after the disc is
// gone.
void CSCSICD::EjectDisc()
{
    if (!Ready())
        return;
    StopImagePlay();
    if (!m_drive->Eject())
        m_error = kDacGeneralError;
}

void CSCSICD::CloseTray()
{
    if (!Ready())
        return;
    if (!m_drive->CloseTray())
        m_error = kDacGeneralError;
}

void CSCSICD::ReloadToc()
{
    if (!Ready())
        return;
    // Tells a disc that cannot be read from an empty drive.
    if (!m_drive->ReloadToc())
        m_error = m_drive->DiscPresent() ? kDacReadError : kDacNoDisc;
}

// The WAV writer ---------------------------------------------------------------------------------

namespace {

// A write call per sector costs more than reading it from an image: the file gets 128 KiB at a
// time. Not more: from 256 KiB a write may make the kernel gather a large block of memory for its
// page cache, which costs many times the copy itself once memory is fragmented.
constexpr size_t kWaveWriteBlock = size_t(128) << 10;
// Room past a block's end: a read that completes the block may end up to a sector beyond it.
constexpr size_t kWaveWriteSlack = kCdReadSectorBytes;

// Lowest byte first whatever the machine's own order: 44100 (0xAC44) becomes 44 AC 00 00.
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A canonical 44-byte header of 16-bit stereo at 44.1 kHz.
void WaveHeader(uint8_t header[44], int64_t dataBytes)
{
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: one second of sound, 176400 bytes, gives
    // 176436 here and 176400 in the data field.
    PutLe32(header + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, 2);
    PutLe32(header + 24, 44100);
    PutLe32(header + 28, 44100 * 4);
    PutLe16(header + 32, 4);
    PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, static_cast<uint32_t>(dataBytes));
}

} // namespace

// Nothing is written under the chosen name until Finish; an existing file there stays whole if the
// copy fails. Lasterror is 1 when the temporary file cannot be made, 2 after a failed write, 3
// when the file was not put in place and 4 when that was done only in part.
CHDSave::CHDSave(const std::string& path) : m_path(path)
{
    m_temp = BeginReplacementName(path.c_str());
    m_fd = m_temp.empty() ? -1 : ::open(m_temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = 1;
        Abandon();
        return;
    }
    // Not zeroed: every byte of it is written before it is sent.
    m_buffer.reset(new uint8_t[kWaveWriteBlock + kWaveWriteSlack]);
    // The header goes first in the first block and is completed by Finish.
    WaveHeader(m_buffer.get(), 0);
    // From here on m_sent + m_fill = 44 + m_data holds between calls: bytes in the file plus bytes
    // in the buffer are the header plus the sound. Truncate and Finish rest on it.
    m_fill = 44;
}

CHDSave::~CHDSave()
{
    Abandon();
}

// Writes the first count bytes of the buffer at m_sent and moves what is left to the front. The
// counters change only after all of it is out, so a failure leaves them as they were, with m_error
// set.
bool CHDSave::Send(size_t count)
{
    size_t done = 0;
    while (done < count) {
        // The offset is given each time, so a partial write goes on at the right place and the
        // header can later be written at 0 without moving a file position.
        const ssize_t n = ::pwrite(m_fd, m_buffer.get() + done, count - done, m_sent + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = 2;
            return false;
        }
        done += size_t(n);
    }
    m_sent += int64_t(count);
    m_fill -= count;
    if (m_fill)
        std::memmove(m_buffer.get(), m_buffer.get() + count, m_fill);
    return true;
}

// Gives the place for the next bytes without counting them: only Commit does that. toBlockEnd is
// never 0, since Commit sends a block as soon as it is full. Null after an error or once the file
// is closed.
uint8_t* CHDSave::WriteSpace(size_t* room, size_t* toBlockEnd)
{
    if (m_fd < 0 || m_error)
        return nullptr;
    // The block ends at the next multiple of its size in the file.
    const size_t blockEnd = kWaveWriteBlock - size_t(m_sent % int64_t(kWaveWriteBlock));
    *toBlockEnd = blockEnd - m_fill;
    *room = *toBlockEnd + kWaveWriteSlack;
    return m_buffer.get() + m_fill;
}

// Counts bytes already put at WriteSpace; count must not exceed the room given there. False also
// when the write of a full block failed.
bool CHDSave::Commit(size_t count)
{
    if (m_fd < 0 || m_error)
        return false;
    // A RIFF file counts its bytes in 32 bits.
    if (m_data + static_cast<int64_t>(count) > 0xFFFFFFFFLL - 44) {
        m_error = 2;
        return false;
    }
    m_fill += count;
    m_data += static_cast<int64_t>(count);
    // After a Truncate m_sent may lie inside a block; the next one is then shorter, so that writes
    // meet the multiples of 128 KiB again. Bytes past the block's end stay in the buffer, at most
    // one sector of them.
    const size_t blockEnd = kWaveWriteBlock - size_t(m_sent % int64_t(kWaveWriteBlock));
    return m_fill < blockEnd || Send(blockEnd);
}

bool CHDSave::Write(const uint8_t* bytes, size_t count)
{
    while (count) {
        size_t room = 0, toBlockEnd = 0;
        uint8_t* at = WriteSpace(&room, &toBlockEnd);
        if (!at)
            return false;
        // Stops at the block's end rather than using the slack, so any count is cut into pieces
        // that each complete at most one block.
        const size_t n = std::min(count, toBlockEnd);
        std::memcpy(at, bytes, n);
        if (!Commit(n))
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

// Sets blocks aside without changing the file's length. It is only a help: the copy ignores a
// false, as from a file system that cannot do it, and the writes then take their blocks as they
// go.
bool CHDSave::Reserve(int64_t dataBytes)
{
    return m_fd >= 0 && dataBytes > 0 && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, 44 + dataBytes) == 0;
}

// Takes sound back to an earlier DataBytes value; it cannot lengthen. It works after a write error
// too, but leaves m_error set, so Finish still refuses.
bool CHDSave::Truncate(int64_t dataBytes)
{
    if (m_fd < 0 || dataBytes > m_data || dataBytes < 0)
        return false;
    const int64_t end = 44 + dataBytes;
    if (end >= m_sent) {
        // What goes is still in the buffer.
        m_fill = size_t(end - m_sent);
    } else {
        // The end lies in the part already written: the file is cut there and the whole buffer
        // dropped. With 200000 bytes sent, cutting to 100000 of sound leaves m_sent at 100044.
        if (::ftruncate(m_fd, end) != 0)
            return false;
        m_sent = end;
        m_fill = 0;
    }
    m_data = dataBytes;
    return true;
}

// Completes the file and gives it its name; stale files go in the same step. After it the writer
// is closed, and WriteSpace and Commit refuse, whatever the result.
bool CHDSave::Finish(const std::vector<std::string>& stale)
{
    if (m_fd < 0 || m_error)
        return false;
    uint8_t header[44];
    WaveHeader(header, m_data);
    bool ok = Send(m_fill);
    // Room reserved past the end is given back.
    ok = ok && ::ftruncate(m_fd, m_sent) == 0;
    // The header goes in last, when the length is final, and fsync comes before the renaming, so
    // the name never stands for a file whose bytes are not on the disk yet.
    ok = ok && ::pwrite(m_fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && ::fsync(m_fd) == 0;
    // close stands first in the expression so that the descriptor is closed even when a step
    // before it failed.
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok) {
        AbandonReplacement(m_temp.c_str());
        m_temp.clear();
        m_error = 3;
        return false;
    }
    int placed = kPlacedWhole;
    if (stale.empty())
        placed = FinishReplacement(m_temp.c_str(), m_path.c_str()) ? kPlacedWhole : kPlacedNothing;
    else
        placed = PlaceAsOneStep({{m_temp, m_path}}, stale, &m_unplaced);
    m_temp.clear();
    if (placed != kPlacedWhole) {
        m_error = placed == kPlacedInPart ? 4 : 3;
        return false;
    }
    return true;
}

// Drops the temporary file and leaves the target as it is. The destructor calls it too, so an
// early return from the copy needs no clean-up; after Finish the descriptor is closed and the name
// empty.
void CHDSave::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    AbandonReplacement(m_temp.c_str());
    m_temp.clear();
}

// The copy job -----------------------------------------------------------------------------------

CDAC::CDAC(CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames)
    : m_cd(cd), m_wave(wave), m_start(start), m_frames(frames)
{
    // Only noted here: Copy returns at once when an error is set, and CopySelectedTracks asks for
    // it before it starts the job.
    if (!cd.Drive())
        m_error = kDacDriveNotFound;
    else if (frames <= 0)
        m_error = kDacSectorNotFound;
}

// Appends the stretch to the writer. Problems found before OnCopyStart return without any
// callback; after it, OnCopyEnd follows however the loop ends.
void CDAC::Copy()
{
    if (m_error)
        return;
    CdReadDrive& drive = *m_cd.Drive();
    const TDriveInfo& info = m_cd.Entry().info;
    CdReadSettings settings;
    settings.sectorsPerRead = info.di_SectorsPerCycle > 0 ? info.di_SectorsPerCycle : kDefaultSectorsPerCycle;
    settings.overlapSectors = info.di_SyncSectors;
    settings.mode = info.di_CopyMode;
    if (!drive.DiscPresent()) {
        m_error = kDacNoDisc;
        return;
    }
    CdStretchReader reader(drive, m_start, m_frames, settings);
    if (!reader.Ok()) {
        m_error = kDacNotReady;
        return;
    }
    // paranoia's reports become the callbacks; runs of re-reads and skips are told once.
    int32_t rereadFirst = -1, rereadCount = 0, skipFirst = -1, skipCount = 0;
    bool reading = false, syncing = false;
    // The sink only gathers while ReadSectors runs. Read and verify are told at their first event
    // in a call, a correction each time; re-reads and skips keep their first sector and a count
    // and are told after the read.
    reader.SetEventSink([&](CdReadEvent e, int32_t sector) {
        switch (e) {
        case CdReadEvent::Read:
            if (!reading)
                OnReadOn();
            reading = true;
            break;
        case CdReadEvent::Verify:
            if (!syncing)
                OnSyncOn();
            syncing = true;
            break;
        case CdReadEvent::Corrected: OnSyncError(); break;
        case CdReadEvent::Reread:
            if (rereadFirst < 0)
                rereadFirst = sector;
            ++rereadCount;
            break;
        case CdReadEvent::Skipped:
            if (skipFirst < 0)
                skipFirst = sector;
            ++skipCount;
            break;
        }
    });
    OnCopyStart();
    const int64_t startBytes = m_wave.DataBytes();
    int32_t lastPercent = -1;
    int32_t nextDiscCheck = kDiscCheckSectors;
    for (int32_t done = 0; done < m_frames;) {
        // Looked at between reads, so a stop takes effect once the read under way is done.
        if (m_stop) {
            m_error = kDacUserAbort;
            break;
        }
        if (done >= nextDiscCheck) {
            // The next multiple of the interval above done, as reads need not land on one.
            nextDiscCheck = (done / kDiscCheckSectors + 1) * kDiscCheckSectors;
            if (!drive.DiscPresent()) {
                m_error = kDacNoDisc;
                break;
            }
        }
        // The sectors go straight into the writer's block: as many as the reader gives at once,
        // but no more than complete the block, so the block leaves in one piece.
        size_t room = 0, toBlockEnd = 0;
        uint8_t* at = m_wave.WriteSpace(&room, &toBlockEnd);
        if (!at) {
            m_error = kDacGeneralError;
            break;
        }
        // Rounded up, so the last sector may cross the block's end into the slack. In the first
        // block 131072 - 44 = 131028 bytes are free: 56 sectors, 131712 bytes, of which 684 are
        // carried into the next block.
        const int32_t fill = static_cast<int32_t>((toBlockEnd + kCdReadSectorBytes - 1) / kCdReadSectorBytes);
        const int32_t want = std::min({m_frames - done, reader.SectorsPerRead(), fill,
                                       static_cast<int32_t>(room / kCdReadSectorBytes)});
        reading = syncing = false;
        // May give fewer sectors than asked for; all counting below goes by got.
        const int32_t got = reader.ReadSectors(at, want);
        if (got <= 0) {
            m_error = drive.DiscPresent() ? kDacReadError : kDacNoDisc;
            break;
        }
        if (reading)
            OnReadOff();
        if (syncing)
            OnSyncOff();
        if (rereadCount) {
            OnReread(rereadFirst, rereadCount);
            rereadFirst = -1;
            rereadCount = 0;
        }
        if (skipCount) {
            OnSkip(skipFirst, skipCount);
            skipFirst = -1;
            skipCount = 0;
        }
        OnWriteOn();
        const bool written = m_wave.Commit(static_cast<size_t>(got) * kCdReadSectorBytes);
        OnWriteOff();
        if (!written) {
            m_error = kDacGeneralError;
            break;
        }
        done += got;
        // In tenths of a percent, told only when the figure changes: 4500 of 18000 frames give
        // 250, reported as 25.0. The product is taken in 64 bits so that long stretches cannot
        // overflow.
        const int32_t percent = static_cast<int32_t>(int64_t(done) * 1000 / m_frames);
        if (percent != lastPercent) {
            lastPercent = percent;
            OnCopyProgress(static_cast<float>(percent) / 10.0f);
        }
    }
    // A track that did not finish leaves nothing of itself in the file.
    if (m_error)
        m_wave.Truncate(startBytes);
    OnCopyEnd();
}

// Statistics ------------------------------------------------------------------------------------

TrackStatistics CountSelectedTracks(CSCSICD& cd, const std::vector<int>& selectedLines)
{
    // Lines count from 0, tracks from 1. Data tracks and lines whose track cannot be read are left
    // out of all three figures.
    TrackStatistics s;
    for (int line : selectedLines) {
        TTrackList t {};
        t.tl_Track = static_cast<uint8_t>(line + 1);
        cd.ReadTrackInfo(t);
        if (cd.Lasterror() || t.tl_Data)
            continue;
        ++s.count;
        s.frames += t.tl_Length;
    }
    // Whole seconds at 176400 bytes, plus 1/128: 18000 frames are 240 seconds, 42336000 bytes, and
    // with 330750 on top 42666750. It is an estimate for the display and the disk check; the space
    // reserved goes by the frames.
    const double bytes = static_cast<double>(s.frames / 75) * 176400.0;
    s.bytes = static_cast<int64_t>(bytes);
    s.bytes += s.bytes / 128;
    return s;
}

std::string TrackStatisticsText(const TrackStatistics& stats)
{
    char bytes[48];
    FormatSampleCount64(stats.bytes, bytes);
    char text[256];
    // The format comes from the string table and must take two longs, an int and a text in this
    // order. 20000 frames show as 4 minutes and 2000 / 75 = 26 seconds.
    std::snprintf(text, sizeof text, Str(IdsTrackStatistics).c_str(), static_cast<long>(stats.count),
                  static_cast<long>(stats.frames / kFramesPerMinute), static_cast<int>(stats.frames % kFramesPerMinute / 75),
                  bytes);
    return text;
}

// Number, start, length, kind and protection, parted by tabs for the list's columns. Times are
// minutes and seconds with the odd frames dropped.
std::string TrackListLine(const TTrackList& t)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2d\t %.2d:%.2d \t%.2d:%.2d \t%s%s", t.tl_Track, t.tl_Start / kFramesPerMinute,
                  t.tl_Start % kFramesPerMinute / 75, t.tl_Length / kFramesPerMinute, t.tl_Length % kFramesPerMinute / 75,
                  t.tl_Data ? "Data\t" : "Audio\t", t.tl_CopyProtected ? "Yes\t" : "No\t");
    return text;
}

// The copy command ------------------------------------------------------------------------------

const CopyOutcome& LastCopyOutcome()
{
    return g_lastCopy;
}

// Returns 1 once the WAV stands under its name, even if a later track failed or nothing could be
// placed in the VIP; 0 when no file came of it. makeJob may supply a job of the caller's own,
// otherwise a plain CDAC is used.
int CopySelectedTracks(CSCSICD& cd, int lines, const std::vector<int>& selected, ProjektInfo* current,
                       const CdCopyJobFactory& makeJob)
{
    g_lastCopy = CopyOutcome {};
    if (selected.empty()) {
        MsgBoxId(IdsNoTrackSelected, MB_OK);
        return 0;
    }
    lines = std::min(lines, 100);
    int32_t audio[7];
    cd.GetAudioStatus(audio);
    // The drive is stopped first if it plays or is paused; if it cannot be stopped, the copy does
    // not begin.
    if (audio[0] || audio[1]) {
        cd.StopAudio();
        if (cd.Lasterror()) {
            MsgBoxId(IdsStopError, MB_OK);
            return 0;
        }
    }

    // 3: the name, proposed from the current project and the copy counter; a number whose WAV
    // or project file is there already (a take of the same name) is passed over, so Return
    // never picks a file that exists.
    char name[kMaxPathChars] = "";
    const std::string base = current ? std::filesystem::path(current->pi_Name).stem().string() : std::string();
    // With project "Song" and the counter at 1, Song1.WAV is proposed, or Song2.WAV if a Song1
    // file exists. The search uses its own number and leaves the counter alone.
    for (int32_t n = TrackCopyCounter;; ++n) {
        std::snprintf(name, sizeof name, "%s%d.WAV", base.c_str(), n);
        char wavPath[kMaxPathChars], projectPath[kMaxPathChars];
        if (!MakeFullPathTo(Settings.HDDirectory, name, wavPath))
            break;
        std::snprintf(projectPath, sizeof projectPath, "%s", wavPath);
        SetExtHDP(projectPath, 1);
        if (!FileExists(FileResolveCase(wavPath).c_str()) && !FileExists(FileResolveCase(projectPath).c_str()))
            break;
    }
    if (!FileDialogById(IdsExportTitle, Settings.HDDirectory, name, IdsWavFilter, FileDialogSave))
        return 0;
    char path[kMaxPathChars];
    // The dialog leaves the chosen path in PathBuffer. It is copied at once, because the calls
    // that follow work on the path for the rest of the command.
    std::snprintf(path, sizeof path, "%s", PathBuffer);
    SetExtWAV(path, 1);
    const std::filesystem::path chosen(path);
    const std::string folder = chosen.parent_path().string() + "/";

    // 4: a hard-disk project of that name that is open.
    char hdpName[kMaxPathChars];
    std::snprintf(hdpName, sizeof hdpName, "%s", chosen.filename().c_str());
    SetExtHDP(hdpName, 1);
    NewProjektInfo lookup {};
    lookup.np_Name = hdpName;
    lookup.np_Directory = folder.c_str();
    lookup.np_Kind = PK_WAVE;
    // Also a WAV of that name opened in place: its file is the copy's target.
    if (FindWaveProjekt(&lookup) || OpenProjektOfName(path)) {
        MsgBoxId(IdsWaveOpenTwice, MB_OK);
        return 0;
    }
    // An existing file of that name (or the project file of one) is replaced only when the
    // user says so.
    {
        char projectPath[kMaxPathChars];
        std::snprintf(projectPath, sizeof projectPath, "%s", path);
        SetExtHDP(projectPath, 1);
        const std::string wavOnDisk = FileResolveCase(path), projectOnDisk = FileResolveCase(projectPath);
        // One question stands for both files: it names the WAV if that exists, otherwise the
        // project file.
        const std::string& existing = FileExists(wavOnDisk.c_str()) ? wavOnDisk : projectOnDisk;
        if (!MayReplaceFile(existing.c_str()))
            return 0;
    }

    // 5: room for it.
    const TrackStatistics needed = CountSelectedTracks(cd, selected);
    // No estimate means nothing to copy, for example when only data tracks are selected. It ends
    // without a message and before any file is made.
    if (needed.bytes == 0)
        return 0;
    const uint64_t free = GetDriveFreeBytes(folder.c_str());
    // 1000 bytes are kept as a margin. Low space is a question rather than a refusal, since the
    // figure is an estimate; only the answer 1 goes on.
    if (free < static_cast<uint64_t>(needed.bytes) + 1000) {
        char freeText[48], neededText[48];
        FormatSampleCount64(static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX)), freeText);
        FormatSampleCount64(needed.bytes, neededText);
        const std::string text = LowDiskSpaceText(folder.c_str(), freeText, neededText);
        if (AskUserText(text.c_str(), IdsWeiter, IdsAbbruch2) != 1)
            return 0;
    }

    // 6
    CHDSave wave(path);
    if (wave.Lasterror()) {
        // The file and why it could not be made (a read-only folder, no permission, a full disk).
        const std::string text = Str(IdsWaveOpenError) + "\n" + FileNotWrittenText(path);
        MsgBoxText(text.c_str());
        return 0;
    }
    // The file's blocks are set aside at once: the copy's writes then only fill them.
    wave.Reserve(int64_t(needed.frames) * kCdReadSectorBytes);

    // 7: the tracks, in list order.
    std::vector<int32_t> lengths(static_cast<size_t>(std::max(lines, 0)), 0);
    int lastCopied = -1;
    for (int line = 0; line < lines; ++line) {
        if (std::find(selected.begin(), selected.end(), line) == selected.end())
            continue;
        TTrackList t {};
        t.tl_Track = static_cast<uint8_t>(line + 1);
        cd.ReadTrackInfo(t);
        // A data track ends the run instead of being skipped; the tracks copied before it are
        // still finished and placed.
        if (t.tl_Data) {
            MsgBoxId(IdsDataTrack, MB_OK);
            break;
        }
        const int64_t before = wave.DataBytes();
        std::unique_ptr<CDAC> job = makeJob ? makeJob(cd, wave, t.tl_Start, t.tl_Length, line)
                                            : std::make_unique<CDAC>(cd, wave, t.tl_Start, t.tl_Length);
        if (job->Lasterror()) {
            MsgBoxText("Error starting data copy!");
            break;
        }
        job->Copy();
        if (const int error = job->Lasterror()) {
            // The job is destroyed before the box opens, so it is not alive while the message
            // waits for an answer.
            job.reset();
            if (const int id = DacErrorStringId(error))
                MsgBoxId(id, MB_OK);
            break;
        }
        job.reset();
        // The bytes this track added, as samples: 18000 sectors make 42336000 bytes and so
        // 10584000 samples.
        lengths[static_cast<size_t>(line)] = static_cast<int32_t>((wave.DataBytes() - before) / kBytesPerSample);
        lastCopied = line;
    }

    // 8
    if (lastCopied < 0) {
        wave.Abandon();
        return 0;
    }
    // 9: a project file of the old name (and its overview) would open with the new samples:
    // they go in one step with the new file taking the name, once it has.
    std::vector<std::string> stale;
    {
        char hdpPath[kMaxPathChars], overviewPath[kMaxPathChars];
        std::snprintf(hdpPath, sizeof hdpPath, "%s", path);
        SetExtHDP(hdpPath, 1);
        MakeSubSampleFileNameFromPath(path, 0, overviewPath);
        for (const char* file : {hdpPath, overviewPath}) {
            // The name on disk may differ in case from the one built here; only files that exist
            // go on the list.
            const std::string onDisk = FileResolveCase(file);
            if (FileExists(onDisk.c_str()))
                stale.push_back(onDisk);
        }
    }
    if (!wave.Finish(stale)) {
        // Placed in part: the next start finishes it (the new set), the box says what is left.
        const std::string& left = wave.Unplaced();
        if (wave.Lasterror() != 4)
            MsgBoxText((Str(IdsWaveOpenError) + "\n" + FileNotWrittenText(path)).c_str());
        else if (std::find(stale.begin(), stale.end(), left) != stale.end())
            ShowFileMessage(IdsFileDeleteFailed, left.c_str());
        else
            ShowFileMessage(IdsFileRenameFailed, left.c_str(), path);
        return 0;
    }
    g_lastCopy.path = path;
    g_lastCopy.lengths = lengths;

    // 10
    if (!current || current->pi_Kind != PK_VIP)
        return 1;
    ProjektInfo* opened = OpenWaveProjekt(path, 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    g_lastCopy.wave = opened;
    if (!opened)
        return 1;
    PlaceCopiedTracks(current, opened, lengths);
    return 1;
}

// Cuts the WAV into its tracks and puts them at the end of the VIP. lengths must have one entry
// per list line, in the order the tracks lie in the file. A VIP whose first sample is missing or
// not stereo is left unchanged, and 0 is returned.
int PlaceCopiedTracks(ProjektInfo* vip, ProjektInfo* wave, const std::vector<int32_t>& lengths)
{
    SampleInfo* first = GetProjektSample(vip, 0);
    if (!first || first->si_Channels != 2)
        return 0;
    int32_t position = GetVipEnd(vip);
    // The pause goes only between things: in an empty VIP the first track starts at 0.
    if (position > 0)
        position += Settings.CDPauseInSamples;
    int32_t start = 0;
    int placed = 0;
    for (size_t line = 0; line < lengths.size(); ++line) {
        const int32_t length = lengths[line];
        if (length <= 0)
            continue;
        char name[48];
        // The number is that of the list line, so copying tracks 1 and 3 names them 1 and 3.
        std::snprintf(name, sizeof name, "%ld. CD-Track", static_cast<long>(line + 1));
        if (IsCDTocVip(vip)) {
            SetCDMarker(vip, kCDTrack, name, position, 1);
        }
        RangeEntryDesc marker {start, start, 0, 0, name};
        NewCursorEntry(wave, &marker);
        if (SysBase)
            SysBase->sb_ActiveProjekt = wave;
        wave->pi_CurrentRange = nullptr;
        // InsertClipIntoVIP is passed neither the source project nor the stretch, so the active
        // project and its range are set before each call. The right end is held to the project's
        // length.
        wave->pi_RangeInfo.ri_Left = start;
        wave->pi_RangeInfo.ri_Right = std::min(start + length, wave->pi_Length);
        const uint32_t colour = static_cast<uint32_t>(115) | (147u << 8) | (180u << 16);
        // The palette colour follows the line and repeats after 32, so track 33 looks like track
        // 1.
        if (InsertClipIntoVIP(vip, position, 0, colour, static_cast<int32_t>(GetPaletteColor(2, line % 32)), 0, name, 1))
            ++placed;
        start += length;
        position += length + Settings.CDPauseInSamples;
    }
    // Called once after the loop, so the whole set of tracks makes one undo entry, not one for
    // each track.
    CreateUndoProjekt(vip, IdsLoadCdTracks);
    // Saved after the loop, when the markers of all tracks have been entered in the wave project.
    SaveWaveProjekt(wave);
    ProjektViews().BringToTop(vip);
    ++TrackCopyCounter;
    return placed ? 1 : 0;
}
