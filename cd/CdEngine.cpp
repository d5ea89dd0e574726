// The CD-writing engine over libburn drives and our own image recorders.

#include "cd/CdEngine.h"

#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include <libburn/libburn.h>

// The library declares its C interface inside this namespace when compiled as C++.
using namespace burn;

#include "platform/ByteRing.h"
#include "store/Messages.h"

namespace {

const std::string kAppName = "Zubrano";

// Null while nobody listens; reports are then dropped. Set together with gCallbackContext, which
// is handed back with each message.
CdMessageCallback gCallback = nullptr;
// The audio a drive's write may hold in memory ahead of the drive (DevSetIOParms).
int32_t gBufferBytes = 3 * 1024 * 1024;
void* gCallbackContext = nullptr;

// The callback gets a pointer into `text`, which is often a temporary, so the characters hold only
// for the length of the call. Text id 0 goes with these messages; MsgPrint passes on an id of its
// caller.
void Report(int type, const std::string& text)
{
    if (gCallback)
        gCallback(type, 0, text.c_str(), gCallbackContext);
}

// Minutes, seconds and frames, with 75 frames to a second and 4500 to a minute. 10000 frames give
// 02:13:25: 2 minutes take 9000, 13 seconds take 975, and 25 are left. The minutes are not wrapped
// at 60.
std::string Msf(int64_t frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(frames / 4500),
                  static_cast<long>((frames / 75) % 60), static_cast<long>(frames % 75));
    return text;
}

// A double quote inside the text would end the quoted field early, so it is turned into an
// apostrophe: My "Best" becomes "My 'Best'".
std::string CueQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += (c == '"') ? '\'' : c;
    return out + "\"";
}

// Common face of the two kinds of recorder, so that the Dev functions need not know which one a
// handle stands for. A write runs through Open, SetSpeed, SetSession, then Write and CloseTrack
// for each track in order, and last Finalise. Methods that fail go through Fail, which keeps the
// text for DevLastError and also reports it at once.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual bool Open(int mode) = 0;
    virtual const CdRecorderConf* Conf() = 0;
    virtual const CdDiscToc* Toc() = 0;
    virtual bool SetSpeed(int32_t speed, bool simulate) = 0;
    virtual bool SetSession(const CdSessionLayout& layout) = 0;
    virtual int64_t Write(const void* buffer, int64_t bytes) = 0;
    virtual bool CloseTrack(bool completed) = 0;
    virtual bool Finalise() = 0;
    // No recorder here runs a test of its drive: saying it passed would tell the user a drive
    // works that was never tested.
    virtual bool Selftest() { return Fail("The drive cannot run a self-test."); }
    // Gives the layout as the recorder accepted it, or null while none is set. The pointer leads
    // into the recorder, so it ends with the handle.
    const CdSessionLayout* Session() const { return hasSession ? &session : nullptr; }
    // `state` is 1 once a session is set, 2 after a write and 3 after Finalise. `track` counts
    // from 1 and moves on when a track is closed.
    CdDeviceStatus status;
    // Written by Fail and not cleared by a later success, so it means something only right after a
    // failed call.
    std::string lastError;
    int mode = 0;

protected:
    // Returns false so that a bool method can fail in one statement. Methods that return a pointer
    // or a byte count call it first and then return null or -1 themselves.
    bool Fail(const std::string& text)
    {
        lastError = text;
        Report(2, text);
        return false;
    }
    // A changed copy of the caller's layout: tracks are renumbered from 1 and the needed and free
    // frames filled in. Valid only while hasSession is true.
    CdSessionLayout session;
    bool hasSession = false;
};

// Image recorders ----------------------------------------------------------------------------

std::map<std::string, ImageRecorderConfig>& ImageConfigs()
{
    // A std::map keeps its entries in place when others are added, so the pointers
    // ImageRecorderConfigOf gives out last until their entry is removed.
    static std::map<std::string, ImageRecorderConfig> configs;
    return configs;
}

// Writes the session as one BIN file with a CUE sheet instead of to a disc. The settings are
// looked up by id on each call and not copied, so a change to them reaches a recorder that is
// already open, and their removal makes its calls fail. The fail fields of the settings let a
// caller provoke errors at chosen points.
class ImageRecorder : public Recorder {
public:
    explicit ImageRecorder(std::string id) : m_id(std::move(id)) {}

    bool Open(int openMode) override
    {
        ImageRecorderConfig* c = Config();
        if (!c)
            return Fail("The image recorder no longer exists.");
        // Counts down the failures asked for: with 2, the first two opens fail and the third
        // succeeds.
        if (c->failOpens > 0) {
            --c->failOpens;
            return Fail("The recorder is not ready.");
        }
        mode = openMode;
        return true;
    }

    const CdRecorderConf* Conf() override
    {
        ImageRecorderConfig* c = Config();
        if (!c) {
            Fail("The image recorder no longer exists.");
            return nullptr;
        }
        // Filled anew on each call into the same member, so an earlier returned pointer shows the
        // new values too.
        m_conf.device = CdDeviceEntry{m_id, "ZUBRANO", c->name, "1.0", true};
        m_conf.capabilities = c->capabilities;
        m_conf.writeSpeeds = c->writeSpeeds;
        // Zero means that SetSpeed has not chosen a speed yet; the first listed one then stands
        // in.
        if (m_conf.currentSpeed == 0 && !c->writeSpeeds.empty())
            m_conf.currentSpeed = c->writeSpeeds.front();
        m_conf.discPresent = c->discPresent;
        // The disc stays blank and appendable until Finalise sets state 3. Tracks closed before
        // that only lower the free frames.
        m_conf.discBlank = c->discPresent && status.state != 3;
        m_conf.discAppendable = m_conf.discBlank;
        m_conf.capacityFrames = c->capacityFrames;
        m_conf.freeFrames = m_conf.discBlank ? c->capacityFrames - m_usedFrames : 0;
        m_conf.cacheBytes = c->cacheBytes;
        return &m_conf;
    }

    const CdDiscToc* Toc() override
    {
        // Before Finalise has built it, the table returned is empty, which is not an error; only a
        // missing disc or recorder gives null.
        if (!Config() || !Config()->discPresent) {
            Fail("There is no disc in the recorder.");
            return nullptr;
        }
        return &m_toc;
    }

    bool SetSpeed(int32_t speed, bool simulate) override
    {
        ImageRecorderConfig* c = Config();
        if (!c)
            return Fail("The image recorder no longer exists.");
        if (simulate && !(c->capabilities & CDCAP_SIMULATE))
            return Fail("The recorder cannot simulate.");
        // Speed 0 asks for the default. Any other value must be in the list exactly; there is no
        // rounding to the nearest one.
        if (speed != 0 && std::find(c->writeSpeeds.begin(), c->writeSpeeds.end(), speed) == c->writeSpeeds.end())
            return Fail("The recorder does not support this speed.");
        // The default is the first listed speed, or 1 when the list is empty.
        m_conf.currentSpeed = speed != 0 ? speed : (c->writeSpeeds.empty() ? 1 : c->writeSpeeds.front());
        m_simulate = simulate;
        return true;
    }

    bool SetSession(const CdSessionLayout& layout) override
    {
        ImageRecorderConfig* c = Config();
        if (!c)
            return Fail("The image recorder no longer exists.");
        if (!c->discPresent)
            return Fail("There is no disc in the recorder.");
        // Also guarantees that tracks[0] exists for the pause rule below, and that a track number
        // fits the two digits of a CUE line.
        if (layout.tracks.empty() || layout.tracks.size() > 99)
            return Fail("A session needs 1 to 99 tracks.");
        if (!layout.catalog.empty() && !(c->capabilities & CDCAP_CATALOG))
            return Fail("The recorder cannot write a catalog number.");
        // The checks on the layout all run before `session` is assigned, so a layout they refuse
        // leaves the earlier session as it was.
        int64_t total = 0;
        for (const auto& t : layout.tracks) {
            if (!t.isrc.empty() && !(c->capabilities & CDCAP_ISRC))
                return Fail("The recorder cannot write ISRC codes.");
            // The minimum counts the audio alone; the pause and the post-gap do not help a short
            // track over it.
            if (t.frames < 4 * kCdFramesPerSecond)
                return Fail("A track must last at least 4 seconds.");
            total += t.pauseFrames + t.frames + t.postGapFrames;
        }
        if (total > c->capacityFrames)
            return Fail("There is not enough free space on the disc.");
        session = layout;
        // Lifts a short first pause to two seconds. At 75 frames a second, a pause of 50 becomes
        // 150 and the total grows by 100. The bit set in `changes` lets the caller see through
        // Session() that the track differs from what was asked.
        if (c->redBookPregap && session.tracks[0].pauseFrames < 2 * kCdFramesPerSecond) {
            total += 2 * kCdFramesPerSecond - session.tracks[0].pauseFrames;
            session.tracks[0].pauseFrames = 2 * kCdFramesPerSecond;
            session.tracks[0].changes |= 0x02;
        }
        // The numbers follow the order of the tracks, whatever numbers the caller gave.
        for (size_t i = 0; i < session.tracks.size(); ++i)
            session.tracks[i].number = static_cast<int32_t>(i + 1);
        session.leadInFrames = 0;
        session.leadOutFrames = 0;
        session.neededFrames = total;
        session.freeFrames = c->capacityFrames - m_usedFrames;
        hasSession = true;
        // The counters start over with the session; Write and CloseTrack rely on them to know
        // which track they are in.
        m_track = 0;
        m_trackBytes = 0;
        m_written = 0;
        m_pauseDone = false;
        // A simulated session opens no file. Otherwise an earlier image of the same name is
        // emptied here, before any audio has arrived.
        if (!m_simulate) {
            m_bin.open(BinPath(), std::ios::binary | std::ios::trunc);
            if (!m_bin)
                return Fail("The image file cannot be created.");
        }
        status.state = 1;
        status.track = 1;
        return true;
    }

    // Takes audio for the current track and returns the whole count or -1, not a partial count.
    // The track is not limited to its laid-out length here; CloseTrack sets the length from what
    // arrived.
    int64_t Write(const void* buffer, int64_t bytes) override
    {
        ImageRecorderConfig* c = Config();
        if (!hasSession || !c) {
            Fail("No session has been set.");
            return -1;
        }
        if (m_track >= static_cast<int>(session.tracks.size())) {
            Fail("All tracks of the session are written.");
            return -1;
        }
        // A negative limit turns the provoked error off. The limit spans the session and counts
        // only bytes handed to Write, not pauses or padding. With a limit of 1000 and 900 written,
        // a call with 200 fails whole and leaves nothing in the file.
        if (c->failWriteAfterBytes >= 0 && m_written + bytes > c->failWriteAfterBytes) {
            Fail("Write error on the recorder.");
            return -1;
        }
        // The pause is written just before the track's first audio, so the BIN holds pause and
        // audio in the order that CueText counts them.
        if (!m_pauseDone) {
            const std::vector<char> zero(kCdSectorBytes, 0);
            for (int64_t i = 0; i < session.tracks[m_track].pauseFrames; ++i)
                Put(zero.data(), kCdSectorBytes);
            m_pauseDone = true;
        }
        // CloseTrack calls with a null buffer and 0 bytes merely to get the pause written.
        if (bytes > 0 && buffer)
            Put(buffer, bytes);
        m_trackBytes += bytes;
        m_written += bytes;
        status.state = 2;
        // Put returns nothing, so a failed file write shows up here, in the state of the stream.
        return (m_simulate || m_bin) ? bytes : -1;
    }

    // Ends the current track on a whole sector, records its real length and moves on to the next
    // one.
    bool CloseTrack(bool completed) override
    {
        ImageRecorderConfig* c = Config();
        if (!hasSession || !c || m_track >= static_cast<int>(session.tracks.size()))
            return Fail("There is no open track.");
        if (c->failCloseTrack)
            return Fail("The track could not be closed.");
        // A track that got no audio still needs its pause in the file, because the CUE positions
        // after it count that pause.
        if (!m_pauseDone)
            Write(nullptr, 0);
        // Fills the last sector with silence, or the next track would start inside it. With
        // sectors of 2352 bytes, 5000 bytes leave a rest of 296, so 2056 zeros follow and the
        // track has 3 sectors. m_trackBytes stays at 5000, and the rounding up below gives the
        // same 3.
        const int64_t rest = m_trackBytes % kCdSectorBytes;
        if (rest) {
            const std::vector<char> zero(static_cast<size_t>(kCdSectorBytes - rest), 0);
            Put(zero.data(), static_cast<int64_t>(zero.size()));
        }
        // The CUE gives the track what was written of it.
        session.tracks[m_track].frames = (m_trackBytes + kCdSectorBytes - 1) / kCdSectorBytes;
        m_usedFrames += session.tracks[m_track].pauseFrames + session.tracks[m_track].frames;
        ++m_track;
        m_trackBytes = 0;
        m_pauseDone = false;
        // After the last track this is one more than the number of tracks, and Write then refuses
        // further audio.
        status.track = m_track + 1;
        (void)completed;
        return true;
    }

    bool Finalise() override
    {
        ImageRecorderConfig* c = Config();
        if (!hasSession || !c)
            return Fail("No session has been set.");
        if (c->failFinalise)
            return Fail("The disc could not be finalised.");
        if (!m_simulate) {
            // Closing flushes what is still buffered, so the check has to come after it to notice
            // a full disk.
            m_bin.close();
            if (m_bin.fail())
                return Fail("The image file could not be written.");
            // Written last because CueText needs the lengths that CloseTrack has put into the
            // session.
            std::ofstream cue(CuePath(), std::ios::binary | std::ios::trunc);
            cue << CueText();
            if (!cue)
                return Fail("The cue sheet could not be written.");
        }
        status.state = 3;
        // The finished image is a closed disc of one session.
        m_toc = CdDiscToc{};
        // Runs through the disc in frames; a track starts after its pause. With a pause of 150 and
        // 300 frames of audio, track 1 starts at 150, and a second track without a pause starts at
        // 450.
        int64_t at = 0;
        for (size_t i = 0; i < session.tracks.size(); ++i) {
            const auto& t = session.tracks[i];
            at += t.pauseFrames;
            m_toc.tracks.push_back({static_cast<int32_t>(i + 1), at, t.frames, t.flags, 1});
            // The post-gap counts here because it takes room on the disc, while CueText leaves it
            // out of its file positions.
            at += t.frames + t.postGapFrames;
        }
        m_toc.leadOutFrame = at;
        m_toc.firstSession = m_toc.lastSession = 1;
        return true;
    }

    // Builds the sheet from the session. Positions are frames from the start of the BIN file, not
    // disc addresses, so the first pause begins at 00:00:00.
    std::string CueText() const
    {
        std::string out;
        if (!session.catalog.empty())
            out += "CATALOG " + session.catalog + "\r\n";
        if (!session.title.empty())
            out += "TITLE " + CueQuoted(session.title) + "\r\n";
        // Only the file name, without the folder: the BIN and the CUE lie side by side and can be
        // moved together.
        out += "FILE " + CueQuoted(Config()->baseName + ".bin") + " BINARY\r\n";
        int64_t at = 0;
        for (size_t i = 0; i < session.tracks.size(); ++i) {
            const auto& t = session.tracks[i];
            char head[32];
            std::snprintf(head, sizeof head, "  TRACK %02d AUDIO\r\n", static_cast<int>(i + 1));
            out += head;
            if (!t.title.empty())
                out += "    TITLE " + CueQuoted(t.title) + "\r\n";
            std::string flags;
            if (t.flags & CDTRACK_COPY_PERMITTED)
                flags += " DCP";
            if (t.flags & CDTRACK_PREEMPHASIS)
                flags += " PRE";
            if (t.flags & CDTRACK_FOUR_CHANNEL)
                flags += " 4CH";
            if (!flags.empty())
                out += "    FLAGS" + flags + "\r\n";
            if (!t.isrc.empty())
                out += "    ISRC " + t.isrc + "\r\n";
            // INDEX 00 marks where the pause begins and INDEX 01 where the audio does. Without a
            // pause both would fall on the same frame, so INDEX 00 is left out.
            if (t.pauseFrames > 0)
                out += "    INDEX 00 " + Msf(at) + "\r\n";
            at += t.pauseFrames;
            out += "    INDEX 01 " + Msf(at) + "\r\n";
            // Further indices count from 02, and their offsets start at the audio, since `at` has
            // already passed the pause. With audio at 150, an offset of 75 gives 00:03:00.
            int index = 2;
            for (int64_t off : t.indexOffsets) {
                char line[48];
                std::snprintf(line, sizeof line, "    INDEX %02d ", index++);
                out += line + Msf(at + off) + "\r\n";
            }
            // POSTGAP tells the reader of the sheet to add silence that is not in the file. That
            // is why `at` does not move for it.
            if (t.postGapFrames > 0)
                out += "    POSTGAP " + Msf(t.postGapFrames) + "\r\n";
            at += t.frames;
        }
        return out;
    }

private:
    // Null once the recorder has been removed. The path helpers and CueText use the result without
    // a check, so their callers must have tested it first.
    ImageRecorderConfig* Config() const { return ImageRecorderConfigOf(m_id); }
    std::string BinPath() const { return Config()->folder + "/" + Config()->baseName + ".bin"; }
    std::string CuePath() const { return Config()->folder + "/" + Config()->baseName + ".cue"; }
    // Does nothing in a simulation or after the stream has failed; Write looks at the stream
    // afterwards.
    void Put(const void* data, int64_t bytes)
    {
        // Samples arrive as 16-bit little-endian stereo, which is the BIN layout.
        if (!m_simulate && m_bin)
            m_bin.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    }

    std::string m_id;
    CdRecorderConf m_conf;
    CdDiscToc m_toc;
    std::ofstream m_bin;
    bool m_simulate = false;
    // Whether the current track's pause is already in the file; goes back to false with each new
    // track.
    bool m_pauseDone = false;
    int m_track = 0;
    // Audio bytes of the current track, from which CloseTrack works out its length. m_written
    // counts the same bytes over the whole session.
    int64_t m_trackBytes = 0;
    int64_t m_written = 0;
    // Pauses and audio of closed tracks in frames; Conf and SetSession take them off the capacity
    // to get the free space.
    int64_t m_usedFrames = 0;
};

// libburn drives -----------------------------------------------------------------------------

bool gBurnStarted = false;

// Test runs keep the machine's drives out: libburn's drive scan has crashed now and then on a
// busy machine without any drive, and a test must not depend on the host's hardware. Only the
// pseudo drives of files ("stdio:" addresses) are opened then.
bool DrivesKeptOut()
{
    // It is enough that the variable exists; its value is not looked at, so setting it to 0 keeps
    // the drives out as well.
    return std::getenv("ZUB_NO_CD_DRIVES") != nullptr;
}

// Starts the library on first need; later calls return at once. After a failure the flag stays
// false, so the next call tries again.
bool StartBurn()
{
    if (gBurnStarted)
        return true;
    if (!burn_initialize())
        return false;
    // Keep libburn's own messages out of the terminal: they are queued, and a failure takes the
    // newest one as its text.
    char never[] = "NEVER";
    // The library takes plain char pointers, hence the writable arrays instead of literals.
    char sorry[] = "SORRY";
    char prefix[] = "zubrano: ";
    burn_msgs_set_severities(sorry, never, prefix);
    gBurnStarted = true;
    return true;
}

// libburn's newest message of severity SORRY or worse, or `fallback`.
std::string BurnMessage(const std::string& fallback)
{
    // The loop empties the queue and keeps the last text, so each message is handed out once and a
    // second call in a row returns the fallback.
    std::string text;
    char minimum[] = "SORRY";
    char msg[BURN_MSGS_MESSAGE_LEN] = "";
    char severity[80] = "";
    int code = 0, osErrno = 0;
    while (burn_msgs_obtain(minimum, &code, msg, &osErrno, severity) > 0)
        text = msg;
    return text.empty() ? fallback : text;
}

// The audio of one track as libburn pulls it, sector by sector on its own thread, from the
// ring that the write calls fill. Every track reads its fixed size from the one ring in turn.
struct RingSource {
    // Borrowed from the BurnRecorder, which must keep it alive until libburn has stopped reading.
    ByteRing* ring;
    // The track's length in bytes, pauses not included. libburn asks for it to lay out the disc
    // and to know where the track ends.
    off_t size;
};

int RingSourceRead(struct burn_source* source, unsigned char* buffer, int size)
{
    // A negative result of the ring is passed on as -1, which libburn takes as a read error.
    auto* d = static_cast<RingSource*>(source->data);
    const int64_t n = d->ring->Read(buffer, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
}

off_t RingSourceSize(struct burn_source* source)
{
    return static_cast<RingSource*>(source->data)->size;
}

int RingSourceSetSize(struct burn_source* source, off_t size)
{
    static_cast<RingSource*>(source->data)->size = size;
    return 1;
}

// Frees only the small record; the ring is shared by the sources of all tracks and stays.
void RingSourceFree(struct burn_source* source)
{
    delete static_cast<RingSource*>(source->data);
}

struct burn_source* NewRingSource(ByteRing* ring, off_t size)
{
    // libburn frees the record itself (free()), after RingSourceFree.
    auto* source = static_cast<struct burn_source*>(std::calloc(1, sizeof(struct burn_source)));
    if (!source)
        return nullptr;
    // This one reference belongs to the caller. The track takes its own when the source is
    // attached, so SetSession gives this one back afterwards.
    source->refcount = 1;
    // The callbacks not set here stay null, since calloc cleared the record.
    source->read = RingSourceRead;
    source->get_size = RingSourceSize;
    source->set_size = RingSourceSetSize;
    source->free_data = RingSourceFree;
    source->data = new RingSource{ring, size};
    return source;
}

// Burns a session through libburn, which runs the write on its own thread. SetSession creates the
// ring and the libburn objects, Write and CloseTrack push audio into the ring, and Finalise waits
// for the drive to finish. The ring and these objects exist from SetSession until Release, which
// every way out of a session goes through, be it success, failure or cancelling.
class BurnRecorder : public Recorder {
public:
    explicit BurnRecorder(std::string address) : m_address(std::move(address)) {}
    ~BurnRecorder() override
    {
        // A write still running is cancelled and waited for first, because its thread uses the
        // drive that is released next.
        StopWriting();
        if (m_info) {
            burn_drive_release(m_info->drive, 0);
            burn_drive_info_free(m_info);
        }
    }

    bool Open(int openMode) override
    {
        if (DrivesKeptOut() && m_address.rfind("stdio:", 0) != 0)
            return Fail("The drive " + m_address + " cannot be opened.");
        if (!StartBurn())
            return Fail("The CD drive library could not be started.");
        // An open drive stays grabbed, and a second call changes nothing, not even the mode.
        if (m_info)
            return true;
        // libburn wants a writable, zero-terminated address, so the string is copied.
        std::vector<char> adr(m_address.begin(), m_address.end());
        adr.push_back('\0');
        // Grabs just this one drive, without touching others. The 1 asks it to load the disc if
        // the tray is open.
        if (burn_drive_scan_and_grab(&m_info, adr.data(), 1) <= 0 || !m_info) {
            m_info = nullptr;
            return Fail(BurnMessage("The drive " + m_address + " cannot be opened."));
        }
        mode = openMode;
        return true;
    }

    // Asks the drive anew on each call, so a changed disc status shows up. Returns a pointer to a
    // member that the next call overwrites.
    const CdRecorderConf* Conf() override
    {
        if (!m_info) {
            Fail("The drive is not open.");
            return nullptr;
        }
        m_conf.device = CdDeviceEntry{m_address, m_info->vendor, m_info->product, m_info->revision, false};
        uint32_t caps = 0;
        if (m_info->write_cdr)
            caps |= CDCAP_WRITE_CDR;
        if (m_info->write_cdrw)
            caps |= CDCAP_WRITE_CDRW;
        if (m_info->write_simulate)
            caps |= CDCAP_SIMULATE;
        // ISRC, catalog number, indices and the copy flag are reported only with session-at-once,
        // the mode in which SetSession writes them.
        if (m_info->sao_block_types)
            caps |= CDCAP_SAO | CDCAP_ISRC | CDCAP_CATALOG | CDCAP_INDICES | CDCAP_COPY_PROTECTION;
        if (m_info->tao_block_types)
            caps |= CDCAP_TAO;
        m_conf.capabilities = caps;
        m_conf.writeSpeeds.clear();
        struct burn_speed_descriptor* list = nullptr;
        if (burn_drive_get_speedlist(m_info->drive, &list) > 0) {
            for (auto* s = list; s; s = s->next)
                if (s->write_speed > 0)
                    m_conf.writeSpeeds.push_back(s->write_speed / 176);  // kB/s of 1x CD audio
            burn_drive_free_speedlist(&list);
        }
        // Fastest first. Duplicates arise because nearby rates give the same multiple: 7040 and
        // 7056 kB/s both divide to 40. `unique` only drops equal neighbours, so the sort must come
        // before it.
        std::sort(m_conf.writeSpeeds.rbegin(), m_conf.writeSpeeds.rend());
        m_conf.writeSpeeds.erase(std::unique(m_conf.writeSpeeds.begin(), m_conf.writeSpeeds.end()),
                                 m_conf.writeSpeeds.end());
        const enum burn_disc_status st = burn_disc_get_status(m_info->drive);
        m_conf.discPresent = st != BURN_DISC_EMPTY && st != BURN_DISC_UNREADY;
        m_conf.discBlank = st == BURN_DISC_BLANK;
        m_conf.discAppendable = st == BURN_DISC_APPENDABLE || st == BURN_DISC_BLANK;
        // The library gives the space in bytes of 2048-byte data sectors, so the division gives
        // sectors, which are frames for audio. 737280000 bytes are 360000 frames, or 80 minutes.
        m_conf.freeFrames = m_conf.discAppendable ? burn_disc_available_space(m_info->drive, nullptr) / 2048 : 0;
        m_conf.capacityFrames = m_conf.freeFrames;
        // The drive states its buffer in kilobytes. Widening before the multiplication keeps large
        // values from overflowing.
        m_conf.cacheBytes = m_info->buffer_size > 0 ? int64_t{m_info->buffer_size} * 1024 : 0;
        return &m_conf;
    }

    const CdDiscToc* Toc() override
    {
        if (!m_info) {
            Fail("The drive is not open.");
            return nullptr;
        }
        m_toc = CdDiscToc{};
        const enum burn_disc_status st = burn_disc_get_status(m_info->drive);
        if (st == BURN_DISC_EMPTY || st == BURN_DISC_UNREADY) {
            Fail("There is no disc in the drive.");
            return nullptr;
        }
        struct burn_disc* disc = burn_drive_get_disc(m_info->drive);
        if (!disc)
            return &m_toc;  // a blank disc has no table of contents
        int sessions = 0;
        // The session and track lists belong to `disc`, so it is freed only after the last entry
        // has been copied.
        struct burn_session** list = burn_disc_get_sessions(disc, &sessions);
        for (int s = 0; s < sessions; ++s) {
            int count = 0;
            struct burn_track** tracks = burn_session_get_tracks(list[s], &count);
            for (int k = 0; k < count; ++k) {
                struct burn_toc_entry e{};
                burn_track_get_entry(tracks[k], &e);
                // Numbers above 255 are split into two bytes: a high byte of 1 and a low byte of 4
                // make 260.
                const int32_t session = e.session | (e.session_msb << 8);
                const int32_t number = e.point | (e.point_msb << 8);
                m_toc.tracks.push_back({number, e.start_lba, e.track_blocks, e.control, session});
                // Zero means that no session has been seen yet.
                if (m_toc.firstSession == 0 || session < m_toc.firstSession)
                    m_toc.firstSession = session;
                m_toc.lastSession = std::max(m_toc.lastSession, session);
            }
            // Each session overwrites the value, so the lead-out of the last one remains.
            struct burn_toc_entry out{};
            burn_session_get_leadout_entry(list[s], &out);
            m_toc.leadOutFrame = out.start_lba;
        }
        burn_disc_free(disc);
        return &m_toc;
    }

    bool SetSpeed(int32_t speed, bool simulate) override
    {
        if (!m_info)
            return Fail("The drive is not open.");
        // The drive takes kB/s, so 10x becomes 1760. Zero asks for the highest speed, for reading
        // as well as writing.
        burn_drive_set_speed(m_info->drive, 0, speed > 0 ? speed * 176 : 0);
        // Read when SetSession builds the write options, so this must be called before it; a
        // session already set is not changed.
        m_simulate = simulate;
        return true;
    }

    // The whole session is described to libburn before the first byte: disc-at-once needs
    // every track's length, pause, indices and ISRC up front. libburn then pulls the audio
    // itself; the write calls only fill the ring.
    bool SetSession(const CdSessionLayout& layout) override
    {
        if (!m_info)
            return Fail("The drive is not open.");
        // Whatever session was set before is cancelled and freed first, even if the new layout is
        // then refused.
        StopWriting();
        if (layout.tracks.empty() || layout.tracks.size() > 99)
            return Fail("A session needs 1 to 99 tracks.");
        // Points to m_conf, and its free frames are used further down, so Conf must not run again
        // in between.
        const CdRecorderConf* conf = Conf();
        if (!conf || !conf->discPresent)
            return Fail("There is no disc in the drive.");
        if (!conf->discBlank)
            return Fail("The disc in the drive is not blank.");
        // Never smaller than 16 sectors, whatever DevSetIOParms asked for. The default of 3 MiB
        // holds about 17.8 seconds of CD audio. The size is fixed here, so a later change counts
        // from the next session on.
        m_ring = std::make_unique<ByteRing>(static_cast<size_t>(std::max(gBufferBytes, kCdSectorBytes * 16)));
        // From here on objects exist that must be freed, so the failures below call StopWriting
        // before they return.
        m_disc = burn_disc_create();
        m_session = burn_session_create();
        burn_disc_add_session(m_disc, m_session, BURN_POS_END);
        int64_t total = 0;
        for (size_t i = 0; i < layout.tracks.size(); ++i) {
            const auto& t = layout.tracks[i];
            int mode = BURN_AUDIO;
            if (t.flags & CDTRACK_COPY_PERMITTED)
                mode |= BURN_COPY;
            if (t.flags & CDTRACK_PREEMPHASIS)
                mode |= BURN_PREEMPHASIS;
            if (t.flags & CDTRACK_FOUR_CHANNEL)
                mode |= BURN_4CH;
            struct burn_track* track = burn_track_create();
            // No bytes are skipped at the start or end of a sector, and the 1 has the last sector
            // padded with zeros if the source ends short.
            burn_track_define_data(track, 0, 0, 1, mode);
            // The first track always has a pause of at least two seconds.
            if ((i == 0 && t.pauseFrames > 150) || (i > 0 && t.pauseFrames > 0))
                burn_track_set_pregap_size(track, static_cast<int>(t.pauseFrames), 0);
            if (t.postGapFrames > 0)
                burn_track_set_postgap_size(track, static_cast<int>(t.postGapFrames), 0);
            if (!t.indexOffsets.empty()) {
                // Index 1 is the start of the audio at 0, and the others are measured from it. The
                // first offset in the list becomes index 2.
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
            // Length in bytes of exactly the declared frames; Write and CloseTrack make sure the
            // ring gets this many for the track.
            struct burn_source* source = NewRingSource(m_ring.get(), static_cast<off_t>(t.frames) * kCdSectorBytes);
            const bool placed = source && burn_track_set_source(track, source) == BURN_SOURCE_OK &&
                                burn_session_add_track(m_session, track, BURN_POS_END) > 0;
            // Gives up our own references, also after a failure: by now the track holds the source
            // and the session holds the track.
            if (source)
                burn_source_free(source);
            burn_track_free(track);
            if (!placed) {
                StopWriting();
                return Fail("The session could not be laid out.");
            }
            // Counts the first pause as at least 150 frames, as libburn writes it: no pause and
            // 18000 frames of audio need 18150.
            total += std::max<int64_t>(t.pauseFrames, i == 0 ? 150 : 0) + t.frames + t.postGapFrames;
        }
        m_opts = burn_write_opts_new(m_info->drive);
        // Session-at-once writes everything from lead-in to lead-out in one go, which allows
        // pauses of free length between tracks.
        burn_write_opts_set_write_type(m_opts, BURN_WRITE_SAO, BURN_BLOCK_SAO);
        burn_write_opts_set_simulate(m_opts, m_simulate ? 1 : 0);
        burn_write_opts_set_underrun_proof(m_opts, 1);
        burn_write_opts_set_perform_opc(m_opts, 1);
        // Like the ISRC, a catalog number is written only with its exact length, here 13 digits.
        if (layout.catalog.size() == 13) {
            unsigned char catalog[14] = {};
            std::memcpy(catalog, layout.catalog.data(), 13);
            burn_write_opts_set_mediacatalog(m_opts, catalog);
            burn_write_opts_set_has_mediacatalog(m_opts, 1);
        }
        char reasons[BURN_REASONS_LEN] = "";
        // Lets libburn compare the layout with drive and disc before the laser starts. A refusal
        // costs no disc, and its reasons go into the message.
        if (burn_precheck_write(m_opts, m_disc, reasons, 0) <= 0) {
            StopWriting();
            return Fail(std::string("The drive refuses to write this disc: ") + reasons);
        }
        if (total > conf->freeFrames) {
            StopWriting();
            return Fail("There is not enough free space on the disc.");
        }
        // Taken over only after all refusals, so Session() does not show a layout that cannot be
        // written.
        session = layout;
        for (size_t i = 0; i < session.tracks.size(); ++i)
            session.tracks[i].number = static_cast<int32_t>(i + 1);
        session.neededFrames = total;
        session.freeFrames = conf->freeFrames;
        hasSession = true;
        m_track = 0;
        m_trackBytes = 0;
        status.state = 1;
        status.track = 1;
        return true;
    }

    int64_t Write(const void* buffer, int64_t bytes) override
    {
        if (!hasSession || !m_ring) {
            Fail("No session has been set.");
            return -1;
        }
        if (m_track >= static_cast<int>(session.tracks.size())) {
            Fail("All tracks of the session are written.");
            return -1;
        }
        const int64_t declared = session.tracks[static_cast<size_t>(m_track)].frames * kCdSectorBytes;
        // All tracks read from one ring, so surplus bytes would become the start of the next track
        // and shift the rest.
        if (m_trackBytes + bytes > declared) {
            Fail("The track gets more audio than its length.");
            return -1;
        }
        // May block while the ring is full. The first call that finds it full also starts the
        // drive.
        if (!Push(static_cast<const uint8_t*>(buffer), bytes))
            return -1;
        m_trackBytes += bytes;
        status.state = 2;
        return bytes;
    }

    bool CloseTrack(bool completed) override
    {
        if (!hasSession || m_track >= static_cast<int>(session.tracks.size()))
            return Fail("There is no open track.");
        // An unfinished track cancels the whole session, since the layout cannot change any more.
        // This counts as success, but later writes fail because no session is left.
        if (!completed) {
            StopWriting();
            return true;
        }
        // A track ends on its declared length: what the model left short is silence.
        const int64_t declared = session.tracks[static_cast<size_t>(m_track)].frames * kCdSectorBytes;
        // Silence goes in pieces of 32 sectors, the last one cut to what is missing. Writing too
        // little would let this track take audio from the next one.
        const std::vector<uint8_t> zero(kCdSectorBytes * 32, 0);
        while (m_trackBytes < declared) {
            const int64_t n = std::min<int64_t>(declared - m_trackBytes, static_cast<int64_t>(zero.size()));
            if (!Push(zero.data(), n))
                return false;
            m_trackBytes += n;
        }
        ++m_track;
        m_trackBytes = 0;
        status.track = m_track + 1;
        return true;
    }

    bool Finalise() override
    {
        if (!hasSession || !m_ring)
            return Fail("No session has been set.");
        if (m_track < static_cast<int>(session.tracks.size()))
            return Fail("Not every track of the session was written.");
        // Marks the end of the audio: the drive reads what is still in the ring, and no more
        // follows.
        m_ring->Close();
        // A session smaller than the ring never filled it, so the drive has not been started yet.
        if (!m_started && !Start())
            return false;
        WaitUntilIdle();
        const bool well = burn_drive_wrote_well(m_info->drive) > 0;
        // Fetched before Release, and reported only after the session is freed, so a failed disc
        // leaves nothing open behind it.
        const std::string error = well ? std::string() : BurnMessage("The drive did not finish the disc.");
        Release();
        if (!well)
            return Fail(error);
        status.state = 3;
        return true;
    }

private:
    // Starts libburn's write thread; it then pulls from the ring.
    bool Start()
    {
        // Returns at once while libburn's thread does the work. The loop below waits until the
        // drive has left its starting phase, so that a later look at its status tells whether it
        // still writes.
        burn_disc_write(m_opts, m_disc);
        m_started = true;
        while (burn_drive_get_status(m_info->drive, nullptr) == BURN_DRIVE_SPAWNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }

    // Idle after a start means the write has ended. While there is still audio to hand over, that
    // can only be a failure.
    bool DriveStopped() const { return m_started && burn_drive_get_status(m_info->drive, nullptr) == BURN_DRIVE_IDLE; }

    // Returns at once if nothing was started; otherwise it blocks for as long as the drive works,
    // up to the whole burn.
    void WaitUntilIdle()
    {
        while (m_started && burn_drive_get_status(m_info->drive, nullptr) != BURN_DRIVE_IDLE)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Into the ring, waiting for room while the drive works; the drive starts once the ring is
    // full, so it begins with a full buffer.
    bool Push(const uint8_t* data, int64_t bytes)
    {
        while (bytes > 0) {
            // Takes what fits within 100 ms, perhaps only a part. Of 10000 bytes with room for
            // 4000, 6000 stay for the next round.
            const int64_t n = m_ring->Write(data, static_cast<size_t>(bytes), std::chrono::milliseconds(100));
            if (n < 0)
                return Fail(BurnMessage("The drive stopped taking audio."));
            data += n;
            bytes -= n;
            if (bytes == 0)
                break;
            // Bytes left over mean that the ring is full. If the drive has stopped meanwhile,
            // nobody empties the ring any more, and without this check the loop would not end.
            if (!m_started) {
                Start();
            } else if (DriveStopped()) {
                // Taken before StopWriting, as cancelling may queue newer messages that would hide
                // the cause.
                const std::string error = BurnMessage("The drive stopped writing.");
                StopWriting();
                return Fail(error);
            }
        }
        return true;
    }

    // Frees everything SetSession created, and copes with a session only partly set up. libburn's
    // thread must be idle by now, because it reads from the ring and uses the options.
    void Release()
    {
        if (m_opts)
            burn_write_opts_free(m_opts);
        if (m_disc)
            burn_disc_free(m_disc);
        if (m_session)
            burn_session_free(m_session);
        m_opts = nullptr;
        m_disc = nullptr;
        m_session = nullptr;
        m_ring.reset();
        m_started = false;
        hasSession = false;
    }

    // Cancels a write under way and frees the session.
    void StopWriting()
    {
        // The ring is aborted before the wait, since libburn's thread may be waiting in it for
        // audio that will not come.
        if (m_ring)
            m_ring->Abort();
        if (m_started) {
            burn_drive_cancel(m_info->drive);
            WaitUntilIdle();
        }
        Release();
    }

    std::string m_address;
    // Non-null exactly while the drive is grabbed; the other methods use it as the test for an
    // open drive.
    struct burn_drive_info* m_info = nullptr;
    CdRecorderConf m_conf;
    CdDiscToc m_toc;
    bool m_simulate = false;
    std::unique_ptr<ByteRing> m_ring;
    struct burn_disc* m_disc = nullptr;
    struct burn_session* m_session = nullptr;
    struct burn_write_opts* m_opts = nullptr;
    // True from the start of libburn's write until Release, also after the drive has gone idle.
    bool m_started = false;
    int m_track = 0;
    int64_t m_trackBytes = 0;
};

// Handles -------------------------------------------------------------------------------------

std::map<int, std::unique_ptr<Recorder>> gHandles;
// Counts up and is not reset, so a closed handle does not come to mean another recorder. -1 stays
// free for failure.
int gNextHandle = 1;
// A failed DevOpen leaves no recorder to ask, so its text is kept here and read with handle -1.
std::string gOpenError;

// The map keeps ownership; the pointer is good until the handle is closed.
Recorder* Get(int handle)
{
    auto it = gHandles.find(handle);
    return it == gHandles.end() ? nullptr : it->second.get();
}

std::unique_ptr<Recorder> MakeRecorder(const std::string& id)
{
    // The prefix decides the kind. An unknown image id fails here, while any other id is taken as
    // a drive address and proves wrong only in Open.
    if (id.rfind("image:", 0) == 0) {
        if (!ImageRecorderConfigOf(id))
            return nullptr;
        return std::make_unique<ImageRecorder>(id);
    }
    return std::make_unique<BurnRecorder>(id);
}

} // namespace

std::string AddImageRecorder(const ImageRecorderConfig& config)
{
    // The name makes the id, so adding the same name again replaces the settings, also for a
    // recorder already open.
    const std::string id = "image:" + config.name;
    ImageConfigs()[id] = config;
    return id;
}

void RemoveImageRecorders()
{
    // Handles already open stay in the table, but their calls then fail because the settings are
    // gone.
    ImageConfigs().clear();
}

ImageRecorderConfig* ImageRecorderConfigOf(const std::string& id)
{
    auto it = ImageConfigs().find(id);
    // Points at the live settings, so a caller can change them between calls; null for an unknown
    // id.
    return it == ImageConfigs().end() ? nullptr : &it->second;
}

void DevSetIOParms(void*, int, int, int32_t bufferBytes)
{
    // Zero and negative sizes leave the present value as it is.
    if (bufferBytes > 0)
        gBufferBytes = bufferBytes;
}

int DevGetDevList(void*, std::vector<CdDeviceEntry>* list)
{
    // The only failure is a missing list. If libburn finds no drives or cannot start, the result
    // is still 0 with the image recorders alone.
    if (!list)
        return 1;
    list->clear();
    for (const auto& [id, c] : ImageConfigs())
        list->push_back(CdDeviceEntry{id, "ZUBRANO", c.name, "1.0", true});
    if (!DrivesKeptOut() && StartBurn()) {
        struct burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        if (burn_drive_scan(&infos, &count) > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = "";
                // The address serves as the id, because DevOpen later grabs the drive by it. The
                // strings are copied into the entry before `infos` is freed.
                if (burn_drive_get_adr(&infos[i], adr) > 0)
                    list->push_back(CdDeviceEntry{adr, infos[i].vendor, infos[i].product, infos[i].revision, false});
            }
            burn_drive_info_free(infos);
        }
    }
    return 0;
}

int DevMapLetter(void*, const CdDeviceEntry& entry, std::string* deviceId)
{
    // The entry's id is already what DevOpen takes, so it is passed through without a look at the
    // drives.
    if (!deviceId || entry.id.empty())
        return 1;
    *deviceId = entry.id;
    return 0;
}

int DevOpen(void*, const std::string& deviceId, int mode)
{
    std::unique_ptr<Recorder> r = MakeRecorder(deviceId);
    if (!r) {
        gOpenError = "There is no recorder " + deviceId + ".";
        Report(2, gOpenError);
        return -1;
    }
    // The recorder is destroyed on this return, so its error text is saved first. Only a recorder
    // that opened gets a handle.
    if (!r->Open(mode)) {
        gOpenError = r->lastError;
        return -1;
    }
    const int handle = gNextHandle++;
    gHandles[handle] = std::move(r);
    return handle;
}

int DevReOpen(void*, int handle, int mode)
{
    Recorder* r = Get(handle);
    if (!r)
        return -1;
    // Only the mode changes; the recorder, its session and the handle stay as they are.
    r->mode = mode;
    return handle;
}

int DevClose(void*, int handle)
{
    // Erasing destroys the recorder, which for a drive also cancels a write under way and releases
    // it.
    return gHandles.erase(handle) ? 0 : 1;
}

const CdRecorderConf* DevGetConf(void*, int handle)
{
    Recorder* r = Get(handle);
    return r ? r->Conf() : nullptr;
}

const CdDiscToc* DevGetToc(void*, int handle)
{
    Recorder* r = Get(handle);
    return r ? r->Toc() : nullptr;
}

int DevSetSpeed(void*, int handle, int32_t speed, int simulate)
{
    Recorder* r = Get(handle);
    // Like the other int calls on a handle, 0 is success and 1 is failure, and an unknown handle
    // counts as failure.
    return r && r->SetSpeed(speed, simulate != 0) ? 0 : 1;
}

int DevSetSession(void*, int handle, const CdSessionLayout& layout, int)
{
    Recorder* r = Get(handle);
    return r && r->SetSession(layout) ? 0 : 1;
}

const CdSessionLayout* DevGetSession(void*, int handle)
{
    Recorder* r = Get(handle);
    return r ? r->Session() : nullptr;
}

int64_t DevWrite(void*, int handle, const void* buffer, int64_t bytes)
{
    Recorder* r = Get(handle);
    return r ? r->Write(buffer, bytes) : -1;
}

int64_t DevLSeek(void*, int handle, int64_t bytes, int)
{
    // A seek forward in the audio stream is written as silence.
    Recorder* r = Get(handle);
    if (!r || bytes < 0)
        return -1;
    // One buffer of at most 1 MiB is used again for each piece: 2500000 bytes go out as twice
    // 1048576 and then 402848. The silence passes through Write, so it counts towards the track;
    // after a failure, pieces already written stay.
    const std::vector<char> zero(static_cast<size_t>(std::min<int64_t>(bytes, 1 << 20)), 0);
    int64_t left = bytes;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(zero.size()));
        if (r->Write(zero.data(), n) < 0)
            return -1;
        left -= n;
    }
    return bytes;
}

int DevCloseTrack(void*, int handle, int completed)
{
    Recorder* r = Get(handle);
    return r && r->CloseTrack(completed != 0) ? 0 : 1;
}

int DevFinalise(void*, int handle, int, int)
{
    Recorder* r = Get(handle);
    return r && r->Finalise() ? 0 : 1;
}

int DevSelftest(void*, int handle)
{
    Recorder* r = Get(handle);
    return r && r->Selftest() ? 0 : 1;
}

void DevGetStatus(int handle, CdDeviceStatus* status)
{
    Recorder* r = Get(handle);
    // An unknown handle gives a default status instead of leaving the caller's old values.
    if (status)
        *status = r ? r->status : CdDeviceStatus{};
}

std::string DevLastError(int handle)
{
    // Stands for the last failed DevOpen, which had no handle to give.
    if (handle == -1)
        return gOpenError;
    Recorder* r = Get(handle);
    return r ? r->lastError : std::string();
}

int DevPrintErrorMessage(void*, int handle, int boxType)
{
    std::string text = DevLastError(handle);
    if (text.empty())
        text = "Unknown error of the CD recorder.";
    // Box type 5 offers Retry and Cancel; any other value gives a plain OK box.
    const int style = (boxType == 5 ? MB_RETRYCANCEL : MB_OK) | MB_ICONSTOP;
    return GetUiBridge().MessageBox(text, kAppName, style, 0);
}

int OpenRecorderWithRetry(void* window, const std::string& deviceId, int mode)
{
    for (;;) {
        const int handle = DevOpen(window, deviceId, mode);
        if (handle != -1)
            return handle;
        // The -1 makes the box show why this open failed. Anything but Retry ends the loop.
        if (DevPrintErrorMessage(window, -1, 5) != IDRETRY)
            return -1;
    }
}

int MsgRegisterMsgCbFunc(CdMessageCallback callback, const char* applicationName, void* context)
{
    (void)applicationName;
    // There is one listener for the whole engine: a new one replaces the old, and null turns
    // messages off. The context must live as long as it is registered.
    gCallback = callback;
    gCallbackContext = context;
    return 1;
}

void MsgPrint(int type, int textId, const std::string& text)
{
    if (gCallback)
        gCallback(type, textId, text.c_str(), gCallbackContext);
}

const std::string& CdEngineApplicationName()
{
    return kAppName;
}

void ShutDownCdEngine()
{
    // The recorders go first, since their destructors still cancel writes and release drives
    // through libburn. Clearing the flag afterwards lets StartBurn start the library again.
    gHandles.clear();
    if (gBurnStarted) {
        burn_finish();
        gBurnStarted = false;
    }
}
