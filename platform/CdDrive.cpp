/*
 * Reads CDs and disc images through libcdio in two layers. CdReadDrive owns the libcdio handle,
 * remembers which disc it last saw and its tracks, and works the tray and the drive's own audio
 * play. CdStretchReader borrows that handle and takes a run of sectors from it in order, either
 * through paranoia or in plain group reads. DiscPresent, ReloadToc and Eject can destroy the
 * handle, so a reader made before such a call must not read after it. Failing drive calls mostly
 * leave their reason through Fail, while a reader keeps its own error text.
 */
#include "platform/CdDrive.h"

#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

CdIo_t* Cdio(void* handle)
{
    return static_cast<CdIo_t*>(handle);
}

// libcdio prints warnings about every odd image and every drive without a disc: they stay
// out of the terminal; failures reach the user through LastError.
void QuietLog(cdio_log_level_t, const char*)
{
}

// The handler applies to the whole of libcdio, so setting it once covers every handle. Listing the
// drives and opening one both come through here before their first libcdio call.
void QuietenLibcdio()
{
    static bool done = false;
    if (!done) {
        cdio_log_set_handler(QuietLog);
        done = true;
    }
}

// Only the variable's presence counts: set to nothing or to "0" it still hides the drives. It
// affects the listing, not Open.
bool DrivesKeptOut()
{
    return std::getenv("ZUB_NO_CD_DRIVES") != nullptr;
}

// The conversion adds the 150 sectors before the first track, so sector 0 becomes 00:02:00.
void LsnToMsf(int32_t lsn, msf_t* msf)
{
    cdio_lsn_to_msf(lsn, msf);
}

} // namespace

std::vector<std::string> CdReadDeviceNodes()
{
    std::vector<std::string> nodes;
    if (DrivesKeptOut())
        return nodes;
    QuietenLibcdio();
    // DRIVER_DEVICE limits the search to real drives. The list ends with a null pointer, and its
    // strings are copied before it is freed.
    char** list = cdio_get_devices(DRIVER_DEVICE);
    if (!list)
        return nodes;
    for (char** p = list; *p; ++p)
        nodes.emplace_back(*p);
    cdio_free_device_list(list);
    return nodes;
}

// The outputs are written only once all four numbers have been parsed, so they stay untouched on
// failure. For /dev/sr0 a link ending in 1:0:2:0 gives host 1, target 2 and LUN 0; the channel is
// parsed but not handed out.
bool CdDeviceScsiAddress(const std::string& node, int* host, int* target, int* lun)
{
    // /sys/class/block/sr0/device links to .../H:C:T:L.
    std::error_code ec;
    const std::string name = std::filesystem::path(node).filename().string();
    const std::filesystem::path link =
        std::filesystem::read_symlink(std::filesystem::path("/sys/class/block") / name / "device", ec);
    if (ec)
        return false;
    int h = 0, c = 0, t = 0, l = 0;
    if (std::sscanf(link.filename().c_str(), "%d:%d:%d:%d", &h, &c, &t, &l) != 4)
        return false;
    *host = h;
    *target = t;
    *lun = l;
    return true;
}

// stat follows links, so a link to a regular file counts as an image too. A path that does not
// exist is no image.
bool IsCdImagePath(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Drive ----------------------------------------------------------------------------------------

std::unique_ptr<CdReadDrive> CdReadDrive::Open(const std::string& source, std::string* error)
{
    QuietenLibcdio();
    std::unique_ptr<CdReadDrive> drive(new CdReadDrive);
    drive->m_source = source;
    drive->m_image = IsCdImagePath(source);
    if (!drive->m_image) {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
            if (error)
                *error = "There is no drive " + source + ".";
            return nullptr;
        }
    }
    // Only an image must open here. A drive that gives no handle is kept, and later calls try
    // Reopen again.
    if (!drive->Reopen() && drive->m_image) {
        if (error)
            *error = drive->m_error;
        return nullptr;
    }
    // The result is ignored on purpose: an empty drive is a valid one with no tracks, though
    // LastError may then already hold a text.
    drive->ReloadToc();
    return drive;
}

CdReadDrive::~CdReadDrive()
{
    Close();
}

// The null pointer is what the other methods test for "no handle", and it makes a second Close
// harmless.
void CdReadDrive::Close()
{
    if (m_cdio)
        cdio_destroy(Cdio(m_cdio));
    m_cdio = nullptr;
}

// Returns false in every case, so a caller can store the reason and fail in one statement.
bool CdReadDrive::Fail(const std::string& text)
{
    m_error = text;
    return false;
}

// The old handle goes first, so after a failure m_cdio is null and not a stale handle.
bool CdReadDrive::Reopen()
{
    Close();
    if (m_image && !IsCdImagePath(m_source))
        return Fail("The image " + m_source + " is gone.");
    // DRIVER_UNKNOWN leaves the choice of driver to libcdio, so one call serves drives and image
    // formats alike.
    m_cdio = cdio_open(m_source.c_str(), DRIVER_UNKNOWN);
    if (!m_cdio)
        return Fail(m_image ? "libcdio cannot read the image " + m_source + "."
                            : "The drive " + m_source + " cannot be opened.");
    return true;
}

// Inode, size and modification time together, for example "812:4096:1700000000.000000042", so a
// file that was replaced or rewritten reads as another disc. Empty while the image is ejected or
// its file cannot be found.
std::string CdReadDrive::ImageIdentity() const
{
    struct stat st {};
    if (m_ejected || ::stat(m_source.c_str(), &st) != 0)
        return std::string();
    char text[96];
    std::snprintf(text, sizeof text, "%llu:%lld:%lld.%09ld", static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec);
    return text;
}

// Builds a text that identifies the disc and compares it with the one from the last ask. A
// difference is kept in m_pendingChange until DiscChanged collects it, so calling this in between
// loses no change.
bool CdReadDrive::DiscPresent()
{
    std::string identity;
    if (m_image) {
        identity = ImageIdentity();
    } else if (!m_ejected) {
        // A drive caches the table of contents it read: a new disc needs a new handle.
        if (!m_cdio || cdio_get_media_changed(Cdio(m_cdio)) == 1)
            Reopen();
        if (m_cdio) {
            const track_t count = cdio_get_num_tracks(Cdio(m_cdio));
            if (count != CDIO_INVALID_TRACK && count > 0) {
                const lsn_t end = cdio_get_disc_last_lsn(Cdio(m_cdio));
                identity = "disc:" + std::to_string(count) + ":" + std::to_string(end);
            }
        }
    }
    // The first ask has nothing to compare with: it records the state without reporting a change.
    if (!m_identityKnown) {
        m_identity = identity;
        m_identityKnown = true;
        m_pendingChange = false;
    } else if (identity != m_identity) {
        m_identity = identity;
        m_pendingChange = true;
    }
    return !identity.empty();
}

// Asks the drive afresh, then hands out the pending change and clears it, so one change is
// reported once.
bool CdReadDrive::DiscChanged()
{
    DiscPresent();
    const bool changed = m_pendingChange;
    m_pendingChange = false;
    return changed;
}

// The old list is dropped before anything can fail. Tracks and lead-out may be relied on only
// after this returns true, since an error part way leaves the tracks read so far.
bool CdReadDrive::ReloadToc()
{
    m_tracks.clear();
    m_leadOut = 0;
    if (m_ejected)
        return Fail("There is no disc in the drive.");
    // An image is read afresh: it may have been written anew since.
    if ((m_image || !m_cdio) && !Reopen())
        return false;
    CdIo_t* p = Cdio(m_cdio);
    const track_t first = cdio_get_first_track_num(p);
    const track_t count = cdio_get_num_tracks(p);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return Fail("There is no disc in the drive.");
    for (track_t t = first; t < first + count; ++t) {
        CdDriveTrack track;
        track.number = t;
        track.startLsn = cdio_get_track_lsn(p, t);
        const lsn_t last = cdio_get_track_last_lsn(p, t);
        if (track.startLsn == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < track.startLsn)
            return Fail("The table of contents cannot be read.");
        // The last sector belongs to the track: 0 to 14999 makes 15000 frames.
        track.frames = last - track.startLsn + 1;
        track.data = cdio_get_track_format(p, t) != TRACK_FORMAT_AUDIO;
        // libcdio can also answer "unknown" or "error" here; only a definite yes sets the flag.
        track.copyPermitted = cdio_get_track_copy_permit(p, t) == CDIO_TRACK_FLAG_TRUE;
        track.preemphasis = cdio_get_track_preemphasis(p, t) == CDIO_TRACK_FLAG_TRUE;
        m_tracks.push_back(track);
    }
    m_leadOut = cdio_get_track_lsn(p, CDIO_CDROM_LEADOUT_TRACK);
    return true;
}

bool CdReadDrive::PlayAudio(int32_t startLsn, int32_t frames)
{
    if (m_image)
        return Fail("An image has no audio output of its own.");
    if (!m_cdio && !Reopen())
        return false;
    msf_t from, to;
    LsnToMsf(startLsn, &from);
    // The end address is the stretch's last sector, hence the minus one: 75 frames from sector 0
    // run from 00:02:00 to 00:02:74.
    LsnToMsf(startLsn + frames - 1, &to);
    if (cdio_audio_play_msf(Cdio(m_cdio), &from, &to) != DRIVER_OP_SUCCESS)
        return Fail("The drive does not play.");
    return true;
}

bool CdReadDrive::StopAudio()
{
    if (m_image)
        return Fail("An image has no audio output of its own.");
    if (!m_cdio || cdio_audio_stop(Cdio(m_cdio)) != DRIVER_OP_SUCCESS)
        return Fail("The drive does not stop.");
    return true;
}

bool CdReadDrive::PauseAudio()
{
    if (m_image)
        return Fail("An image has no audio output of its own.");
    if (!m_cdio || cdio_audio_pause(Cdio(m_cdio)) != DRIVER_OP_SUCCESS)
        return Fail("The drive does not pause.");
    return true;
}

bool CdReadDrive::ResumeAudio()
{
    if (m_image)
        return Fail("An image has no audio output of its own.");
    if (!m_cdio || cdio_audio_resume(Cdio(m_cdio)) != DRIVER_OP_SUCCESS)
        return Fail("The drive does not resume.");
    return true;
}

// A failed query, a finished play and a play that ended in error all count as Idle, and LastError
// is left as it was.
CdAudioPlay CdReadDrive::AudioState()
{
    if (m_image || !m_cdio)
        return CdAudioPlay::Idle;
    cdio_subchannel_t sub {};
    if (cdio_audio_read_subchannel(Cdio(m_cdio), &sub) != DRIVER_OP_SUCCESS)
        return CdAudioPlay::Idle;
    if (sub.audio_status == CDIO_MMC_READ_SUB_ST_PLAY)
        return CdAudioPlay::Playing;
    if (sub.audio_status == CDIO_MMC_READ_SUB_ST_PAUSED)
        return CdAudioPlay::Paused;
    return CdAudioPlay::Idle;
}

bool CdReadDrive::Eject()
{
    if (m_image) {
        // The file itself is not touched. ImageIdentity gives an empty text from now on, so the
        // next ask sees the disc gone.
        m_ejected = true;
        return true;
    }
    // The handle is given up first, because libcdio ejects by device name and the old handle's
    // cached contents belong to the disc that leaves. The next DiscPresent opens a new one.
    Close();
    if (cdio_eject_media_drive(m_source.c_str()) != DRIVER_OP_SUCCESS)
        return Fail("The drive does not open its tray.");
    return true;
}

bool CdReadDrive::CloseTray()
{
    if (m_image) {
        m_ejected = false;
        return true;
    }
    driver_id_t driver = DRIVER_DEVICE;
    if (cdio_close_tray(m_source.c_str(), &driver) != DRIVER_OP_SUCCESS)
        return Fail("The drive does not close its tray.");
    return true;
}

// The buffer must hold frames times 2352 bytes, so 75 sectors need 176400. The request succeeds or
// fails as a whole, and the error names its first sector, not necessarily the bad one.
bool CdReadDrive::ReadRawSectors(int32_t lsn, int32_t frames, uint8_t* out)
{
    if (m_ejected)
        return Fail("There is no disc in the drive.");
    if (!m_cdio && !Reopen())
        return false;
    if (cdio_read_audio_sectors(Cdio(m_cdio), out, lsn, static_cast<uint32_t>(frames)) != DRIVER_OP_SUCCESS)
        return Fail("Read error at sector " + std::to_string(lsn) + ".");
    return true;
}

// Extraction -----------------------------------------------------------------------------------

namespace {

// paranoia's callback carries no context: the reader that is reading says where it goes.
thread_local CdStretchReader* t_reading = nullptr;
// Cleared before each paranoia read and set by the callback during it, so it speaks for one sector
// only.
thread_local bool t_readError = false;
thread_local CdReadEventSink* t_sink = nullptr;

// Runs inside cdio_paranoia_read_limited on the reading thread. A sector is 1176 words, so
// position 11760 is sector 10. The kinds of fixup are merged into Corrected, and modes without a
// counterpart are dropped.
void ParanoiaCallback(long int position, paranoia_cb_mode_t mode)
{
    // Positions come in 16-bit words from the disc's start.
    const int32_t sector = static_cast<int32_t>(position / (kCdReadSectorBytes / 2));
    CdReadEvent event;
    switch (mode) {
    case PARANOIA_CB_READ: event = CdReadEvent::Read; break;
    case PARANOIA_CB_VERIFY: event = CdReadEvent::Verify; break;
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
    case PARANOIA_CB_DRIFT: event = CdReadEvent::Corrected; break;
    case PARANOIA_CB_READERR:
        t_readError = true;
        event = CdReadEvent::Reread;
        break;
    case PARANOIA_CB_SKIP: event = CdReadEvent::Skipped; break;
    default: return;
    }
    if (t_sink && *t_sink)
        (*t_sink)(event, sector);
}

} // namespace

// Each failing path returns with m_cdda still null, which is what Ok() tests.
CdStretchReader::CdStretchReader(CdReadDrive& drive, int32_t firstLsn, int32_t frames, const CdReadSettings& settings)
    : m_drive(drive), m_first(firstLsn), m_frames(frames)
{
    if (!drive.Handle() || frames <= 0) {
        m_error = "There is no disc in the drive.";
        return;
    }
    char** messages = nullptr;
    // This wraps the drive's own handle. That is why the clean-up here and in the destructor uses
    // the variant that does not free it: CdReadDrive still owns it.
    cdrom_drive_t* d = cdio_cddap_identify_cdio(Cdio(drive.Handle()), CDDA_MESSAGE_FORGETIT, messages);
    if (!d) {
        m_error = "The drive cannot read audio.";
        return;
    }
    cdio_cddap_verbose_set(d, CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
    // An image holds its samples as they lie on the disc, least significant byte first; a
    // guess from the sound could get a quiet track wrong.
    if (drive.IsImage())
        d->bigendianp = 0;
    if (cdio_cddap_open(d) != 0) {
        cdio_cddap_close_no_free_cdio(d);
        m_error = "The drive cannot read audio.";
        return;
    }
    // Set once more, whatever opening left in the field.
    if (drive.IsImage())
        d->bigendianp = 0;
    // m_paranoia stays null in this mode, and that is how the read methods choose their path.
    if (settings.mode == 2) {
        // Without verification paranoia would only copy each sector once more on its way: the
        // drive layer reads straight into the caller's buffer, many sectors a command.
        d->nsectors = kCdMostSectorsPerRead;
        m_cdda = d;
        return;
    }
    d->nsectors = settings.sectorsPerRead > 0 ? settings.sectorsPerRead : 27;
    cdrom_paranoia_t* p = cdio_paranoia_init(d);
    if (!p) {
        cdio_cddap_close_no_free_cdio(d);
        m_error = "The drive cannot read audio.";
        return;
    }
    // FULL includes the NEVERSKIP bit; the exclusive or takes just that bit out, so a bad sector
    // can be given up.
    int mode = PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP;
    if (settings.mode == 1)
        mode = PARANOIA_MODE_FULL;
    else if (settings.mode == 2)
        mode = PARANOIA_MODE_DISABLE;
    cdio_paranoia_modeset(p, mode);
    if (settings.overlapSectors > 0)
        cdio_paranoia_overlapset(p, settings.overlapSectors);
    // The range includes its last sector: 50 frames from 100 end at 149.
    cdio_paranoia_set_range(p, firstLsn, firstLsn + frames - 1);
    cdio_paranoia_seek(p, firstLsn, SEEK_SET);
    m_cdda = d;
    m_paranoia = p;
}

// Paranoia works on the drive structure, so it has to be freed first.
CdStretchReader::~CdStretchReader()
{
    if (m_paranoia)
        cdio_paranoia_free(static_cast<cdrom_paranoia_t*>(m_paranoia));
    if (m_cdda)
        cdio_cddap_close_no_free_cdio(static_cast<cdrom_drive_t*>(m_cdda));
}

bool CdStretchReader::ReadSector(uint8_t* out)
{
    if (!m_paranoia)
        return ReadSectors(out, 1) == 1;
    if (m_done >= m_frames)
        return false;
    // The previous targets are put back after the read, so a sink that itself reads from another
    // reader does not divert this one's events.
    CdStretchReader* outer = t_reading;
    CdReadEventSink* outerSink = t_sink;
    t_reading = this;
    t_sink = &m_sink;
    t_readError = false;
    // A sector that will not read is given up after its retries, also in the mode that never
    // skips: a disc taken out must end the copy, not hang it.
    int16_t* data = cdio_paranoia_read_limited(static_cast<cdrom_paranoia_t*>(m_paranoia), ParanoiaCallback, 20);
    const bool failed = t_readError;
    t_reading = outer;
    t_sink = outerSink;
    // Paranoia may still deliver data after a read error. From a drive that is accepted, but an
    // image that reports one counts as damaged.
    if (!data || (failed && m_drive.IsImage())) {
        m_error = "Read error at sector " + std::to_string(m_first + m_done) + ".";
        return false;
    }
    // The buffer belongs to paranoia and the next read may reuse it, so the sector is copied out.
    std::memcpy(out, data, kCdReadSectorBytes);
    ++m_done;
    return true;
}

// Either read method may be called in either mode: each passes on to the other when the path is
// not its own, and the test on m_paranoia keeps them from calling each other endlessly.
int32_t CdStretchReader::ReadSectors(uint8_t* out, int32_t most)
{
    if (m_paranoia)
        return ReadSector(out) ? 1 : 0;
    const int32_t lsn = m_first + m_done;
    // With 100 asked for and 30 left in the stretch, 30 are read.
    int32_t count = std::min({most, m_frames - m_done, kCdMostSectorsPerRead});
    if (lsn < m_singleUntil)
        count = std::min(count, 1);
    if (!m_cdda || count <= 0)
        return 0;
    if (m_sink)
        m_sink(CdReadEvent::Read, lsn);
    // The drive layer may give fewer sectors than asked when a large read fails and a smaller
    // one does not: the rest comes with the next read.
    long got = cdio_cddap_read(static_cast<cdrom_drive_t*>(m_cdda), out, lsn, count);
    if (got <= 0 || got > count) {
        if (m_drive.IsImage()) {
            m_error = "Read error at sector " + std::to_string(lsn) + ".";
            return 0;
        }
        if (count > 1) {
            // A damaged spot should cost the sectors that cannot be read, not a whole group:
            // the group is read again sector by sector.
            m_singleUntil = lsn + count;
            // If 75 sectors from 1000 fail, m_singleUntil becomes 1075. This call then tries
            // sector 1000 alone, later calls go on one by one, and groups resume at 1075.
            return ReadSectors(out, 1);
        }
        // Only a single sector gets here. It becomes silence and still counts as read, so the copy
        // keeps its length and what follows stays in place.
        std::memset(out, 0, size_t(count) * kCdReadSectorBytes);
        if (m_sink)
            for (int32_t i = 0; i < count; ++i)
                m_sink(CdReadEvent::Reread, lsn + i);
        got = count;
    }
    // Advances by what came, not by what was asked, so a short read continues at the first missing
    // sector.
    m_done += static_cast<int32_t>(got);
    return static_cast<int32_t>(got);
}
