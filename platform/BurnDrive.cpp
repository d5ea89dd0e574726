// libburn behind the small interface of BurnDrive.h.
#include "platform/BurnDrive.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <libburn/libburn.h>

// The library declares its C interface inside this namespace when compiled as C++.
using namespace burn;

namespace {

// Set once burn_initialize has succeeded and cleared by BurnStop. BurnStart, BurnStop and
// BurnMessage all test it, and it has no lock, so those three belong on one thread.
bool gStarted = false;

// The audio of one track as libburn pulls it, sector by sector on its own thread, from the
// write's one byte source: every track reads its fixed size from it in turn.
struct TrackSource {
    // Points at the BurnDrive's m_source, which therefore has to outlive every track that libburn
    // still holds.
    const BurnByteSource* source;
    off_t size;
};

// Runs on libburn's write thread. A count below `size` passes through unchanged, and any negative
// result becomes the -1 that libburn takes as a read error.
int TrackSourceRead(struct burn_source* s, unsigned char* buffer, int size)
{
    auto* d = static_cast<TrackSource*>(s->data);
    const int64_t n = (*d->source)(buffer, size);
    return n < 0 ? -1 : static_cast<int>(n);
}

// In bytes. libburn plans the track's length from this before it has read any audio.
off_t TrackSourceSize(struct burn_source* s)
{
    return static_cast<TrackSource*>(s->data)->size;
}

int TrackSourceSetSize(struct burn_source* s, off_t size)
{
    static_cast<TrackSource*>(s->data)->size = size;
    return 1;
}

void TrackSourceFree(struct burn_source* s)
{
    delete static_cast<TrackSource*>(s->data);
}

// The caller owns the one reference the record starts with. A track that takes the source adds its
// own, so the caller still has to drop this one with burn_source_free.
struct burn_source* NewTrackSource(const BurnByteSource* source, off_t size)
{
    // libburn frees the record itself (free()), after TrackSourceFree.
    auto* s = static_cast<struct burn_source*>(std::calloc(1, sizeof(struct burn_source)));
    if (!s)
        return nullptr;
    s->refcount = 1;
    s->read = TrackSourceRead;
    s->get_size = TrackSourceSize;
    s->set_size = TrackSourceSetSize;
    s->free_data = TrackSourceFree;
    // Allocated with new because TrackSourceFree releases it with delete, unlike the record around
    // it.
    s->data = new TrackSource{source, size};
    return s;
}

BurnDriveFacts FactsOf(const struct burn_drive_info& info, const std::string& address)
{
    BurnDriveFacts f;
    f.address = address;
    f.vendor = info.vendor;
    f.product = info.product;
    f.revision = info.revision;
    f.writeCdr = info.write_cdr != 0;
    f.writeCdrw = info.write_cdrw != 0;
    f.simulate = info.write_simulate != 0;
    // The block type fields are bit masks, so any set bit means the drive knows that write mode.
    f.sessionAtOnce = info.sao_block_types != 0;
    f.trackAtOnce = info.tao_block_types != 0;
    // libburn reports the cache in units of 1024 bytes: 2048 becomes 2097152. The value is widened
    // before the multiplication, and a size of zero or less is reported as 0.
    f.bufferBytes = info.buffer_size > 0 ? int64_t{info.buffer_size} * 1024 : 0;
    return f;
}

} // namespace

// info is set for as long as a drive is grabbed. The other three are null except between
// PrepareAudioWrite and ReleaseWrite.
struct BurnDrive::Handles {
    struct burn_drive_info* info = nullptr;
    struct burn_disc* disc = nullptr;
    struct burn_session* session = nullptr;
    struct burn_write_opts* opts = nullptr;
};

bool BurnStart()
{
    if (gStarted)
        return true;
    if (!burn_initialize())
        return false;
    char never[] = "NEVER";
    char sorry[] = "SORRY";
    char prefix[] = "zubrano: ";
    // Messages from SORRY upwards go to the queue that BurnMessage reads, and NEVER as the print
    // threshold keeps them off the terminal.
    burn_msgs_set_severities(sorry, never, prefix);
    gStarted = true;
    return true;
}

// Grabbed drives must have been released by then, so BurnDrive objects go first. A later BurnStart
// initialises the library again.
void BurnStop()
{
    if (!gStarted)
        return;
    burn_finish();
    gStarted = false;
}

std::string BurnMessage(const std::string& fallback)
{
    if (!gStarted)
        return fallback;
    std::string text;
    char minimum[] = "SORRY";
    char msg[BURN_MSGS_MESSAGE_LEN] = "";
    char severity[80] = "";
    int code = 0, osErrno = 0;
    // Each call takes the oldest matching message off the queue, so the last one copied is the
    // newest. Draining it also keeps old errors from being reported for a later failure.
    while (burn_msgs_obtain(minimum, &code, msg, &osErrno, severity) > 0)
        text = msg;
    return text.empty() ? fallback : text;
}

std::vector<BurnDriveFacts> BurnScanDrives()
{
    std::vector<BurnDriveFacts> out;
    if (!BurnStart())
        return out;
    struct burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    if (burn_drive_scan(&infos, &count) > 0 && infos) {
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = "";
            if (burn_drive_get_adr(&infos[i], adr) > 0)
                out.push_back(FactsOf(infos[i], adr));
        }
        // The whole array is freed in one call; FactsOf has already copied its strings out of it.
        burn_drive_info_free(infos);
    }
    return out;
}

BurnDrive::BurnDrive() : m_h(std::make_unique<Handles>()) {}

std::unique_ptr<BurnDrive> BurnDrive::Grab(const std::string& address, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return std::unique_ptr<BurnDrive>();
    };
    if (!BurnStart())
        return fail("The CD drive library could not be started.");
    // libburn wants a writable C string, hence the copy with its own terminator.
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    std::unique_ptr<BurnDrive> drive(new BurnDrive());
    if (burn_drive_scan_and_grab(&drive->m_h->info, adr.data(), 1) <= 0 || !drive->m_h->info) {
        // With info null, the destructor that runs as `drive` goes out of scope does not try to
        // release a drive that was never grabbed.
        drive->m_h->info = nullptr;
        return fail(BurnMessage("The drive " + address + " cannot be opened."));
    }
    drive->m_facts = FactsOf(*drive->m_h->info, address);
    return drive;
}

BurnDrive::~BurnDrive()
{
    // Has to come first: the write thread uses the drive, the session and m_source, so it must
    // have ended before any of them goes.
    CancelWrite();
    if (m_h->info) {
        burn_drive_release(m_h->info->drive, 0);
        burn_drive_info_free(m_h->info);
    }
}

std::vector<int32_t> BurnDrive::WriteSpeeds() const
{
    std::vector<int32_t> speeds;
    struct burn_speed_descriptor* list = nullptr;
    if (burn_drive_get_speedlist(m_h->info->drive, &list) > 0) {
        for (auto* s = list; s; s = s->next)
            if (s->write_speed > 0)
                speeds.push_back(s->write_speed);
        burn_drive_free_speedlist(&list);
    }
    // Sorting through reverse iterators gives descending order and puts equal speeds side by side,
    // which unique needs: 1764, 7056, 7056 becomes 7056, 1764.
    std::sort(speeds.rbegin(), speeds.rend());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    return speeds;
}

BurnDiscState BurnDrive::DiscState() const
{
    switch (burn_disc_get_status(m_h->info->drive)) {
    case BURN_DISC_EMPTY:
        return BurnDiscState::Empty;
    case BURN_DISC_UNREADY:
        return BurnDiscState::Unready;
    case BURN_DISC_BLANK:
        return BurnDiscState::Blank;
    case BURN_DISC_APPENDABLE:
        return BurnDiscState::Appendable;
    case BURN_DISC_FULL:
        return BurnDiscState::Full;
    default:
        return BurnDiscState::Other;
    }
}

int64_t BurnDrive::FreeBlocks() const
{
    // libburn answers in bytes: 737280000 gives 360000 blocks.
    return burn_disc_available_space(m_h->info->drive, nullptr) / 2048;
}

bool BurnDrive::ReadToc(BurnDiscToc* toc) const
{
    *toc = BurnDiscToc{};
    struct burn_disc* disc = burn_drive_get_disc(m_h->info->drive);
    if (!disc)
        return false;
    int sessions = 0;
    struct burn_session** list = burn_disc_get_sessions(disc, &sessions);
    for (int s = 0; s < sessions; ++s) {
        int count = 0;
        struct burn_track** tracks = burn_session_get_tracks(list[s], &count);
        for (int k = 0; k < count; ++k) {
            struct burn_toc_entry e{};
            burn_track_get_entry(tracks[k], &e);
            // Track and session numbers come as a low and a high byte: point 44 with point_msb 1
            // is track 300.
            toc->tracks.push_back({e.point | (e.point_msb << 8), e.start_lba, e.track_blocks, e.control,
                                   e.session | (e.session_msb << 8)});
        }
        struct burn_toc_entry out{};
        burn_session_get_leadout_entry(list[s], &out);
        // Overwritten on each pass, so the last session's lead-out remains.
        toc->leadOutLba = out.start_lba;
    }
    // The session and track arrays belong to the disc, so this waits until everything has been
    // copied.
    burn_disc_free(disc);
    return true;
}

void BurnDrive::SetWriteSpeed(int32_t kiloBytesPerSecond)
{
    // The first 0 leaves the read speed at the maximum. Negative write speeds are raised to 0,
    // which also means maximum.
    burn_drive_set_speed(m_h->info->drive, 0, std::max(0, kiloBytesPerSecond));
}

bool BurnDrive::PrepareAudioWrite(const std::vector<BurnAudioTrack>& tracks, const std::string& catalog,
                                  bool simulate, BurnByteSource source, std::string* error)
{
    // Ends any earlier write before m_source is replaced, since its thread would still be calling
    // the old source.
    CancelWrite();
    m_source = std::move(source);
    m_h->disc = burn_disc_create();
    m_h->session = burn_session_create();
    burn_disc_add_session(m_h->disc, m_h->session, BURN_POS_END);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const BurnAudioTrack& t = tracks[i];
        int mode = BURN_AUDIO;
        if (t.copyPermitted)
            mode |= BURN_COPY;
        if (t.preemphasis)
            mode |= BURN_PREEMPHASIS;
        if (t.fourChannel)
            mode |= BURN_4CH;
        struct burn_track* track = burn_track_create();
        // The 1 has libburn fill an incomplete last sector with zeros instead of reading on into
        // the next track.
        burn_track_define_data(track, 0, 0, 1, mode);
        // libburn gives the first track its two seconds itself.
        if ((i == 0 && t.pregapSectors > 150) || (i > 0 && t.pregapSectors > 0))
            burn_track_set_pregap_size(track, static_cast<int>(t.pregapSectors), 0);
        if (t.postgapSectors > 0)
            burn_track_set_postgap_size(track, static_cast<int>(t.postgapSectors), 0);
        if (!t.indexOffsets.empty()) {
            // Index 1 sits at the track's start, and the given offsets follow from index 2:
            // offsets 750 and 1500 become indexes 2 and 3.
            burn_track_set_index(track, 1, 0, 0);
            for (size_t k = 0; k < t.indexOffsets.size(); ++k)
                burn_track_set_index(track, static_cast<int>(k + 2), static_cast<unsigned>(t.indexOffsets[k]), 0);
        }
        // A code of any other length is left out without an error.
        if (t.isrc.size() == 12) {
            char isrc[13] = {};
            std::memcpy(isrc, t.isrc.data(), 12);
            burn_track_set_isrc_string(track, isrc, 0);
        }
        // Widened before the multiplication; 750 sectors make 1764000 bytes.
        struct burn_source* s = NewTrackSource(&m_source, static_cast<off_t>(t.sectors) * kBurnSectorBytes);
        const bool placed = s && burn_track_set_source(track, s) == BURN_SOURCE_OK &&
                            burn_session_add_track(m_h->session, track, BURN_POS_END) > 0;
        // The track and the session hold references of their own by now, so dropping ours here is
        // right whether or not the track was placed.
        if (s)
            burn_source_free(s);
        burn_track_free(track);
        if (!placed) {
            ReleaseWrite();
            if (error)
                *error = "The session could not be laid out.";
            return false;
        }
    }
    m_h->opts = burn_write_opts_new(m_h->info->drive);
    burn_write_opts_set_write_type(m_h->opts, BURN_WRITE_SAO, BURN_BLOCK_SAO);
    burn_write_opts_set_simulate(m_h->opts, simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(m_h->opts, 1);
    burn_write_opts_set_perform_opc(m_h->opts, 1);
    if (catalog.size() == 13) {
        unsigned char digits[14] = {};
        std::memcpy(digits, catalog.data(), 13);
        burn_write_opts_set_mediacatalog(m_h->opts, digits);
        // The number is written only when this flag is set as well.
        burn_write_opts_set_has_mediacatalog(m_h->opts, 1);
    }
    char reasons[BURN_REASONS_LEN] = "";
    // Checks the finished layout against the drive and its disc; `reasons` receives libburn's
    // explanation of a refusal.
    if (burn_precheck_write(m_h->opts, m_h->disc, reasons, 0) <= 0) {
        ReleaseWrite();
        if (error)
            *error = std::string("The drive refuses to write this disc: ") + reasons;
        return false;
    }
    return true;
}

// Does nothing without a prepared session, or when the write has already been started.
void BurnDrive::StartWrite()
{
    if (m_started || !m_h->opts)
        return;
    burn_disc_write(m_h->opts, m_h->disc);
    m_started = true;
    // The drive reports SPAWNING until the write thread is running. Waiting it out means that a
    // later IDLE stands for the end of the write.
    while (burn_drive_get_status(m_h->info->drive, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool BurnDrive::Idle() const
{
    // m_started stays true after the write has ended, until ReleaseWrite, so the drive's status
    // decides here.
    return !m_started || burn_drive_get_status(m_h->info->drive, nullptr) == BURN_DRIVE_IDLE;
}

// Blocks the calling thread, polling ten times a second.
void BurnDrive::WaitUntilIdle() const
{
    while (!Idle())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

bool BurnDrive::WroteWell() const
{
    return burn_drive_wrote_well(m_h->info->drive) > 0;
}

void BurnDrive::CancelWrite()
{
    if (m_started && m_h->info) {
        burn_drive_cancel(m_h->info->drive);
        // Cancelling is only a request. The thread still uses the options, the disc and the source
        // until the drive is idle.
        WaitUntilIdle();
    }
    ReleaseWrite();
}

// Does not wait for the write thread, so call it only once Idle() holds; CancelWrite sees to that
// itself. Null handles are skipped, which makes repeated calls harmless.
void BurnDrive::ReleaseWrite()
{
    if (m_h->opts)
        burn_write_opts_free(m_h->opts);
    if (m_h->disc)
        burn_disc_free(m_h->disc);
    if (m_h->session)
        burn_session_free(m_h->session);
    m_h->opts = nullptr;
    m_h->disc = nullptr;
    m_h->session = nullptr;
    m_started = false;
}
