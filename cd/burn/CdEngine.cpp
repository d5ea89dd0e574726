// The CD-writing engine over the machine's drives (platform/BurnDrive) and our own image
// recorders.

#include "cd/burn/CdEngine.h"

#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "platform/BurnDrive.h"
#include "platform/Files.h"
#include "platform/ByteRing.h"
#include "platform/Riff.h"
#include "platform/UiBridge.h"
#include "store/FilePrim.h"

namespace {

const std::string kAppName = "Zubrano";

// Null until MsgRegisterMsgCbFunc sets it. Until then Report and MsgPrint drop their texts, and a
// failure can be read only through DevLastError.
CdMessageCallback gCallback = nullptr;
// The audio a drive's write may hold in memory ahead of the drive (DevSetIOParms).
int32_t gBufferBytes = 3 * 1024 * 1024;
void* gCallbackContext = nullptr;

// Passes text id 0, unlike MsgPrint. The pointer belongs to the caller's string, so a callback
// that wants to keep the text must copy it.
void Report(int type, const std::string& text)
{
    if (gCallback)
        gCallback(type, 0, text.c_str(), gCallbackContext);
}

// Formats a frame count as minutes, seconds and frames, at 75 frames to the second and 4500 to the
// minute. 4650 frames give 4650 / 4500 = 1, 62 % 60 = 2 and 4650 % 75 = 0, so "01:02:00". Minutes
// do not wrap.
std::string Msf(int64_t frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(frames / 4500),
                  static_cast<long>((frames / 75) % 60), static_cast<long>(frames % 75));
    return text;
}

// A double quote inside the text would end the CUE string early, so it becomes a single one: Say
// "Hi" turns into "Say 'Hi'".
std::string CueQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += (c == '"') ? '\'' : c;
    return out + "\"";
}

// What the Dev functions need of a recorder, whether it writes an image or a disc. The order is
// Open, SetSpeed, SetSession, then Write and CloseTrack for each track, then Finalise. Failures
// come back as false, null or -1, with the text in lastError.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual bool Open(int mode) = 0;
    virtual const CdRecorderConf* Conf() = 0;
    virtual const CdDiscToc* Toc() = 0;
    // Belongs before SetSession, which reads the simulate choice when it prepares the write. Speed
    // 0 leaves the choice of speed to the recorder.
    virtual bool SetSpeed(int32_t speed, bool simulate) = 0;
    virtual bool SetSession(const CdSessionLayout& layout) = 0;
    virtual int64_t Write(const void* buffer, int64_t bytes) = 0;
    virtual bool CloseTrack(bool completed) = 0;
    virtual bool Finalise() = 0;
    // No recorder here runs a test of its drive: saying it passed would tell the user a drive
    // works that was never tested.
    virtual bool Selftest() { return Fail("The drive cannot run a self-test."); }
    // Null until a layout is accepted. The result can differ from the layout passed in, as
    // SetSession numbers the tracks and may lengthen the first pause. A drive's session is gone
    // again after Finalise or a cancelled write.
    const CdSessionLayout* Session() const { return hasSession ? &session : nullptr; }
    CdDeviceStatus status;
    // The latest failure. A later success does not clear it, so it means something only right
    // after a call that failed.
    std::string lastError;
    int mode = 0;

protected:
    // Returns false so that a bool method can fail in one statement. Methods that return a pointer
    // or a byte count call it and then return null or -1 themselves.
    bool Fail(const std::string& text)
    {
        lastError = text;
        Report(2, text);
        return false;
    }
    CdSessionLayout session;
    bool hasSession = false;
};

// Image recorders ----------------------------------------------------------------------------

std::map<std::string, ImageRecorderConfig>& ImageConfigs()
{
    // Built on first use, so it is ready even for a call made while other globals are still being
    // set up. The keys are the full ids, "image:" included.
    static std::map<std::string, ImageRecorderConfig> configs;
    return configs;
}

// What the image recorder tells of a file of the image it could not make or write: the file
// and the cause, in the user's words. The recorder's other texts are the engine's.
std::string FileFailure(const char* what, const std::string& path, bool creating, FileError error)
{
    const char* cause = error == FileErrNoSpace    ? "Die Festplatte ist voll."
                        : error == FileErrAccess   ? "Der Ordner oder die Datei ist schreibgeschützt."
                        : error == FileErrNotFound ? "Der Ordner fehlt."
                                                   : "Die Datei lässt sich nicht schreiben.";
    return std::string("Die ") + what + "\n" + path + "\n" +
           (creating ? "kann nicht angelegt werden. " : "konnte nicht geschrieben werden. ") + cause;
}

// Writes a session as a BIN file with a CUE sheet. It keeps only the id and looks its settings up
// on each call, so once RemoveImageRecorders has run, an open recorder fails with a message
// instead of using freed settings.
class ImageRecorder : public Recorder {
public:
    explicit ImageRecorder(std::string id) : m_id(std::move(id)) {}
    // An image that was never finished keeps no file: its final name only ever holds a whole one.
    ~ImageRecorder() override { DropImage(); }

    bool Open(int openMode) override
    {
        ImageRecorderConfig* c = Config();
        if (!c)
            return Fail("The image recorder no longer exists.");
        // The count lives in the shared settings, not in this object, because DevOpen discards a
        // recorder that fails to open. With failOpens at 2, two opens fail and the third succeeds.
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
        m_conf.device = CdDeviceEntry{m_id, "ZUBRANO", c->name, "1.0", true};
        m_conf.capabilities = c->capabilities;
        m_conf.writeSpeeds = c->writeSpeeds;
        // Speed 0 means none was chosen yet; a speed set by SetSpeed is left alone.
        if (m_conf.currentSpeed == 0 && !c->writeSpeeds.empty())
            m_conf.currentSpeed = c->writeSpeeds.front();
        m_conf.discPresent = c->discPresent;
        // Finalise sets state 3, and from then on the disc counts as written: not blank, not
        // appendable and with no free frames.
        m_conf.discBlank = c->discPresent && status.state != 3;
        m_conf.discAppendable = m_conf.discBlank;
        m_conf.capacityFrames = c->capacityFrames;
        m_conf.freeFrames = m_conf.discBlank ? c->capacityFrames - m_usedFrames : 0;
        m_conf.cacheBytes = c->cacheBytes;
        return &m_conf;
    }

    const CdDiscToc* Toc() override
    {
        // The table stays empty until Finalise fills it from the session.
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
        // Only a speed from the list is taken, and 0 skips the test. A refusal here leaves the
        // earlier speed and simulate choice in place.
        if (speed != 0 && std::find(c->writeSpeeds.begin(), c->writeSpeeds.end(), speed) == c->writeSpeeds.end())
            return Fail("The recorder does not support this speed.");
        m_conf.currentSpeed = speed != 0 ? speed : (c->writeSpeeds.empty() ? 1 : c->writeSpeeds.front());
        // SetSession reads this to decide whether to create a file, so changing it during a
        // session does not fit the file state already set up.
        m_simulate = simulate;
        return true;
    }

    // Checks the whole layout before it changes anything, so a layout refused by these checks
    // leaves the previous session and its unfinished image as they were.
    bool SetSession(const CdSessionLayout& layout) override
    {
        ImageRecorderConfig* c = Config();
        if (!c)
            return Fail("The image recorder no longer exists.");
        if (!c->discPresent)
            return Fail("There is no disc in the recorder.");
        if (layout.tracks.empty() || layout.tracks.size() > 99)
            return Fail("A session needs 1 to 99 tracks.");
        if (!layout.catalog.empty() && !(c->capabilities & CDCAP_CATALOG))
            return Fail("The recorder cannot write a catalog number.");
        int64_t total = 0;
        for (const auto& t : layout.tracks) {
            if (!t.isrc.empty() && !(c->capabilities & CDCAP_ISRC))
                return Fail("The recorder cannot write ISRC codes.");
            // The limit is 4 * 75 = 300 frames of audio. The pause does not count towards it.
            if (t.frames < 4 * kCdFramesPerSecond)
                return Fail("A track must last at least 4 seconds.");
            total += t.pauseFrames + t.frames + t.postGapFrames;
        }
        if (total > c->capacityFrames)
            return Fail("There is not enough free space on the disc.");
        session = layout;
        // Raises a short first pause to two seconds and the total by the same difference: a pause
        // of 50 frames becomes 150 and the total grows by 100. Only the copy in session changes,
        // not the caller's layout.
        if (c->redBookPregap && session.tracks[0].pauseFrames < 2 * kCdFramesPerSecond) {
            total += 2 * kCdFramesPerSecond - session.tracks[0].pauseFrames;
            session.tracks[0].pauseFrames = 2 * kCdFramesPerSecond;
            session.tracks[0].changes |= 0x02;
        }
        // Numbers follow the position in the list; whatever the layout carried is overwritten.
        for (size_t i = 0; i < session.tracks.size(); ++i)
            session.tracks[i].number = static_cast<int32_t>(i + 1);
        session.leadInFrames = 0;
        session.leadOutFrames = 0;
        session.neededFrames = total;
        session.freeFrames = c->capacityFrames - m_usedFrames;
        hasSession = true;
        m_track = 0;
        m_trackBytes = 0;
        m_written = 0;
        m_pauseDone = false;
        // An unfinished image of an earlier session must be aborted before m_binSave is used again
        // below. This also clears m_binOk.
        DropImage();
        if (!m_simulate) {
            // The image is written under a temporary name beside its own and takes the name at
            // the end: a write that stops half-way leaves an older image as it was.
            m_binFile = BeginSafeSave(&m_binSave, BinPath().c_str(), 0);
            // A simulated session gets neither a file nor this flag, so Write and Finalise ask for
            // m_simulate before they judge m_binOk.
            m_binOk = m_binFile != nullptr;
            if (!m_binFile)
                return Fail(FileFailure("Image-Datei", BinPath(), true, FileLastError()));
        }
        status.state = 1;
        status.track = 1;
        return true;
    }

    // Writes the track's pause first if it is still due, then the audio. Counters and status
    // advance in a simulation too, so the caller sees the same course without a file.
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
        // A negative limit switches this off. The count runs over all tracks of the session,
        // without the pauses, and a block that would cross the limit is refused whole. With a
        // limit of 5000, blocks of 2352 bytes pass twice (4704) and the third (7056) fails.
        if (c->failWriteAfterBytes >= 0 && m_written + bytes > c->failWriteAfterBytes) {
            Fail("Write error on the recorder.");
            return -1;
        }
        // The pause is part of the BIN file, one sector of silence for each frame. The flag keeps
        // it to the first write of a track, and CloseTrack resets it for the next.
        if (!m_pauseDone) {
            const std::vector<char> zero(kCdSectorBytes, 0);
            for (int64_t i = 0; i < session.tracks[m_track].pauseFrames; ++i)
                Put(zero.data(), kCdSectorBytes);
            m_pauseDone = true;
        }
        if (bytes > 0 && buffer)
            Put(buffer, bytes);
        m_trackBytes += bytes;
        m_written += bytes;
        status.state = 2;
        // Put returns nothing. A failed write shows only in m_binOk, which stays false, so later
        // writes of this session fail as well.
        if (!m_simulate && !m_binOk) {
            Fail(FileFailure("Image-Datei", BinPath(), false, m_binError));
            return -1;
        }
        return bytes;
    }

    bool CloseTrack(bool completed) override
    {
        ImageRecorderConfig* c = Config();
        if (!hasSession || !c || m_track >= static_cast<int>(session.tracks.size()))
            return Fail("There is no open track.");
        if (c->failCloseTrack)
            return Fail("The track could not be closed.");
        // A track closed without any audio still needs its pause in the file. A write of no bytes
        // puts it there.
        if (!m_pauseDone)
            Write(nullptr, 0);
        // Fills the last sector with silence, since the next track must begin on a sector
        // boundary. With sectors of 2352 bytes, 5000 bytes leave a rest of 296, so 2056 zero bytes
        // follow and the track counts 3 frames.
        const int64_t rest = m_trackBytes % kCdSectorBytes;
        if (rest) {
            const std::vector<char> zero(static_cast<size_t>(kCdSectorBytes - rest), 0);
            Put(zero.data(), static_cast<int64_t>(zero.size()));
        }
        // The CUE gives the track what was written of it.
        session.tracks[m_track].frames = (m_trackBytes + kCdSectorBytes - 1) / kCdSectorBytes;
        m_usedFrames += session.tracks[m_track].pauseFrames + session.tracks[m_track].frames;
        // After the last track m_track equals the number of tracks, which Write and CloseTrack
        // take as the sign that nothing is open.
        ++m_track;
        m_trackBytes = 0;
        m_pauseDone = false;
        status.track = m_track + 1;
        (void)completed;
        return true;
    }

    // Puts the finished image and its cue sheet under their final names and fills the table of
    // contents. A simulation skips the files but ends in the same state.
    bool Finalise() override
    {
        ImageRecorderConfig* c = Config();
        if (!hasSession || !c)
            return Fail("No session has been set.");
        if (c->failFinalise)
            return Fail("The disc could not be finalised.");
        if (!m_simulate) {
            if (!m_binFile || !m_binOk) {
                DropImage();
                return Fail(FileFailure("Image-Datei", BinPath(), false, m_binError));
            }
            // The cue sheet is on disk under its temporary name before the image takes its
            // name, so the two names change one right after the other.
            const std::string cueText = CueText();
            SafeSave cueSave;
            MMFile* cue = BeginSafeSave(&cueSave, CuePath().c_str(), 0);
            if (!cue) {
                // Taken before the clean-up, whose own file calls could replace the last error.
                const FileError error = FileLastError();
                DropImage();
                return Fail(FileFailure("CUE-Datei", CuePath(), true, error));
            }
            // A short write and a failed flush to disk count alike: both temporary files are
            // dropped and the older image and sheet keep their names.
            if (MMWrite(cue, cueText.data(), int32_t(cueText.size())) != int32_t(cueText.size()) ||
                MMSync(cue) != MM_NOERROR) {
                const FileError error = FileLastError();
                AbortSafeSave(&cueSave);
                DropImage();
                return Fail(FileFailure("CUE-Datei", CuePath(), false, error));
            }
            // Cleared before the commit, so that a later DropImage, from the destructor for one,
            // does not abort a save that has already been ended.
            m_binFile = nullptr;
            if (!CommitSafeSave(&m_binSave, 0)) {
                const FileError error = FileLastError();
                // The new sheet describes the image that did not get its name, so it is dropped
                // too.
                AbortSafeSave(&cueSave);
                return Fail(FileFailure("Image-Datei", BinPath(), false, error));
            }
            if (!CommitSafeSave(&cueSave, 0))
                return Fail(FileFailure("CUE-Datei", CuePath(), false, FileLastError()));
        }
        status.state = 3;
        // The finished image is a closed disc of one session.
        m_toc = CdDiscToc{};
        // Running position on the disc. A table entry starts after the track's pause: with pauses
        // of 150 and a first track of 3000 frames, the tracks start at 150 and 3300.
        int64_t at = 0;
        for (size_t i = 0; i < session.tracks.size(); ++i) {
            const auto& t = session.tracks[i];
            at += t.pauseFrames;
            m_toc.tracks.push_back({static_cast<int32_t>(i + 1), at, t.frames, t.flags, 1});
            at += t.frames + t.postGapFrames;
        }
        m_toc.leadOutFrame = at;
        m_toc.firstSession = m_toc.lastSession = 1;
        return true;
    }

    // Describes the BIN file in its own positions, counted from the start of the file. It must run
    // after the tracks are closed, as CloseTrack sets their real lengths. Config() must not be
    // null here.
    std::string CueText() const
    {
        std::string out;
        if (!session.catalog.empty())
            out += "CATALOG " + session.catalog + "\r\n";
        if (!session.title.empty())
            out += "TITLE " + CueQuoted(session.title) + "\r\n";
        // The name goes in without its folder, so the pair can be moved together.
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
            // INDEX 00 marks the pause and INDEX 01 the audio. With pauses of 150 and a first
            // track of 3000 frames, track 1 has 00:00:00 and 00:02:00, and track 2 has 00:42:00
            // and 00:44:00.
            if (t.pauseFrames > 0)
                out += "    INDEX 00 " + Msf(at) + "\r\n";
            at += t.pauseFrames;
            out += "    INDEX 01 " + Msf(at) + "\r\n";
            int index = 2;
            // Further indices count from 02, and their offsets run from INDEX 01, not from the
            // pause. An offset of 750 in a track whose audio starts at 150 gives 00:12:00.
            for (int64_t off : t.indexOffsets) {
                char line[48];
                std::snprintf(line, sizeof line, "    INDEX %02d ", index++);
                out += line + Msf(at + off) + "\r\n";
            }
            // The gap after a track is not in the BIN file, so the sheet asks for it and the
            // position does not move on by it.
            if (t.postGapFrames > 0)
                out += "    POSTGAP " + Msf(t.postGapFrames) + "\r\n";
            at += t.frames;
        }
        return out;
    }

private:
    // Null once the settings are removed. BinPath and CuePath use the result untested, so their
    // callers must check it first.
    ImageRecorderConfig* Config() const { return ImageRecorderConfigOf(m_id); }
    std::string BinPath() const { return Config()->folder + "/" + Config()->baseName + ".bin"; }
    std::string CuePath() const { return Config()->folder + "/" + Config()->baseName + ".cue"; }
    void Put(const void* data, int64_t bytes)
    {
        // Samples arrive as 16-bit little-endian stereo, which is the BIN layout.
        const char* at = static_cast<const char*>(data);
        // Does nothing in a simulation or after a failed write. MMWrite counts in 32 bits, so
        // large blocks go in parts of at most 1 MiB: 3,000,000 bytes go as 1,048,576 twice and
        // then 902,848.
        while (!m_simulate && m_binFile && m_binOk && bytes > 0) {
            const int32_t part = int32_t(std::min<int64_t>(bytes, 1 << 20));
            m_binOk = MMWrite(m_binFile, at, part) == part;
            // Kept at once, because Write or Finalise reports it only later, when other file calls
            // may have come between.
            if (!m_binOk)
                m_binError = FileLastError();
            at += part;
            bytes -= part;
        }
    }
    // Can be called at any time, also with no file open. An older image under the final name is
    // not touched.
    void DropImage()
    {
        if (m_binFile)
            AbortSafeSave(&m_binSave);
        m_binFile = nullptr;
        m_binOk = false;
    }

    std::string m_id;
    // Conf hands out a pointer to this member. It is refilled on each call and goes away with the
    // recorder.
    CdRecorderConf m_conf;
    CdDiscToc m_toc;
    // Holds an open save only while m_binFile is set.
    SafeSave m_binSave{};
    MMFile* m_binFile = nullptr;
    bool m_binOk = false;
    FileError m_binError = FileErrNone;
    bool m_simulate = false;
    bool m_pauseDone = false;
    int m_track = 0;
    int64_t m_trackBytes = 0;
    int64_t m_written = 0;
    // Pauses and audio of the tracks closed so far; Conf and SetSession take it off the capacity
    // to get the free frames.
    int64_t m_usedFrames = 0;
};

// Drives ---------------------------------------------------------------------------------------

// Test runs keep the machine's drives out: the drive scan has crashed now and then on a busy
// machine without any drive, and a test must not depend on the host's hardware. Only the
// pseudo drives of files ("stdio:" addresses) are opened then.
bool DrivesKeptOut()
{
    // Only the presence of the variable counts, so a value of 0 keeps the drives out as well.
    return std::getenv("ZUB_NO_CD_DRIVES") != nullptr;
}

// Writes a session to a real drive. Write and CloseTrack put audio into a ring, and the drive
// pulls it out through the callback given to PrepareAudioWrite. The session's lengths are fixed in
// SetSession, so each track must deliver exactly what was declared.
class BurnRecorder : public Recorder {
public:
    explicit BurnRecorder(std::string address) : m_address(std::move(address)) {}
    // The ring is declared after the drive and so is destroyed before it. The write that reads
    // from the ring must therefore be cancelled here, while both still exist.
    ~BurnRecorder() override { StopWriting(); }

    bool Open(int openMode) override
    {
        if (DrivesKeptOut() && m_address.rfind("stdio:", 0) != 0)
            return Fail("The drive " + m_address + " cannot be opened.");
        // Opening again keeps the drive that is already held and only takes the new mode.
        if (!m_drive) {
            std::string error;
            m_drive = BurnDrive::Grab(m_address, &error);
            if (!m_drive)
                return Fail(error);
        }
        mode = openMode;
        return true;
    }

    const CdRecorderConf* Conf() override
    {
        if (!m_drive) {
            Fail("The drive is not open.");
            return nullptr;
        }
        const BurnDriveFacts& f = m_drive->Facts();
        m_conf.device = CdDeviceEntry{m_address, f.vendor, f.product, f.revision, false};
        uint32_t caps = 0;
        if (f.writeCdr)
            caps |= CDCAP_WRITE_CDR;
        if (f.writeCdrw)
            caps |= CDCAP_WRITE_CDRW;
        if (f.simulate)
            caps |= CDCAP_SIMULATE;
        if (f.sessionAtOnce)
            caps |= CDCAP_SAO | CDCAP_ISRC | CDCAP_CATALOG | CDCAP_INDICES | CDCAP_COPY_PROTECTION;
        if (f.trackAtOnce)
            caps |= CDCAP_TAO;
        m_conf.capabilities = caps;
        m_conf.writeSpeeds.clear();
        for (int32_t kb : m_drive->WriteSpeeds())
            m_conf.writeSpeeds.push_back(kb / kKiloBytesPerSpeed);
        // The division drops the remainder, so close rates can give the same speed: 704 and 706
        // kB/s both become 4. Only neighbours are merged.
        m_conf.writeSpeeds.erase(std::unique(m_conf.writeSpeeds.begin(), m_conf.writeSpeeds.end()),
                                 m_conf.writeSpeeds.end());
        const BurnDiscState st = m_drive->DiscState();
        m_conf.discPresent = st != BurnDiscState::Empty && st != BurnDiscState::Unready;
        m_conf.discBlank = st == BurnDiscState::Blank;
        m_conf.discAppendable = st == BurnDiscState::Appendable || st == BurnDiscState::Blank;
        m_conf.freeFrames = m_conf.discAppendable ? m_drive->FreeBlocks() : 0;
        // Free blocks stand in for the capacity, so a disc that takes no more data reports 0 for
        // both.
        m_conf.capacityFrames = m_conf.freeFrames;
        m_conf.cacheBytes = f.bufferBytes;
        return &m_conf;
    }

    const CdDiscToc* Toc() override
    {
        if (!m_drive) {
            Fail("The drive is not open.");
            return nullptr;
        }
        m_toc = CdDiscToc{};
        const BurnDiscState st = m_drive->DiscState();
        if (st == BurnDiscState::Empty || st == BurnDiscState::Unready) {
            Fail("There is no disc in the drive.");
            return nullptr;
        }
        BurnDiscToc toc;
        if (!m_drive->ReadToc(&toc))
            return &m_toc;  // a blank disc has no table of contents
        for (const BurnTocEntry& e : toc.tracks) {
            m_toc.tracks.push_back({e.number, e.startLba, e.blocks, static_cast<uint32_t>(e.control), e.session});
            // Session 0 means none has been seen yet; without that test the minimum would stay at
            // 0.
            if (m_toc.firstSession == 0 || e.session < m_toc.firstSession)
                m_toc.firstSession = e.session;
            m_toc.lastSession = std::max(m_toc.lastSession, e.session);
        }
        m_toc.leadOutFrame = toc.leadOutLba;
        return &m_toc;
    }

    bool SetSpeed(int32_t speed, bool simulate) override
    {
        if (!m_drive)
            return Fail("The drive is not open.");
        // The drive takes kB/s: speed 8 becomes 1408. Zero or less is passed on as 0.
        m_drive->SetWriteSpeed(speed > 0 ? speed * kKiloBytesPerSpeed : 0);
        m_simulate = simulate;
        return true;
    }

    // The whole session is described before the first byte: disc-at-once needs every track's
    // length, pause, indices and ISRC up front. The drive then pulls the audio itself; the
    // write calls only fill the ring.
    bool SetSession(const CdSessionLayout& layout) override
    {
        if (!m_drive)
            return Fail("The drive is not open.");
        // A write prepared earlier still reads from the old ring, so it has to be cancelled before
        // the ring is replaced below.
        StopWriting();
        if (layout.tracks.empty() || layout.tracks.size() > 99)
            return Fail("A session needs 1 to 99 tracks.");
        const CdRecorderConf* conf = Conf();
        if (!conf || !conf->discPresent)
            return Fail("There is no disc in the drive.");
        if (!conf->discBlank)
            return Fail("The disc in the drive is not blank.");
        // Never smaller than 16 sectors. The default of 3 MiB holds about 1337 sectors, nearly 18
        // seconds of audio at single speed. A new size from DevSetIOParms counts from the next
        // session on.
        m_ring = std::make_unique<ByteRing>(static_cast<size_t>(std::max(gBufferBytes, kCdSectorBytes * 16)));
        std::vector<BurnAudioTrack> tracks;
        int64_t total = 0;
        for (size_t i = 0; i < layout.tracks.size(); ++i) {
            const auto& t = layout.tracks[i];
            BurnAudioTrack b;
            b.sectors = t.frames;
            b.pregapSectors = t.pauseFrames;
            b.postgapSectors = t.postGapFrames;
            b.indexOffsets.assign(t.indexOffsets.begin(), t.indexOffsets.end());
            b.isrc = t.isrc;
            b.copyPermitted = (t.flags & CDTRACK_COPY_PERMITTED) != 0;
            b.preemphasis = (t.flags & CDTRACK_PREEMPHASIS) != 0;
            b.fourChannel = (t.flags & CDTRACK_FOUR_CHANNEL) != 0;
            tracks.push_back(std::move(b));
            // The first track is counted with a pause of at least 150 frames. With no pause and
            // 3000 frames it needs 3150, while a second track without a pause adds only its own
            // length.
            total += std::max<int64_t>(t.pauseFrames, i == 0 ? 150 : 0) + t.frames + t.postGapFrames;
        }
        // The callback keeps this bare pointer, so the ring must outlive the prepared write.
        // StopWriting and Finalise both end the write before they free the ring.
        ByteRing* ring = m_ring.get();
        std::string error;
        if (!m_drive->PrepareAudioWrite(
                tracks, layout.catalog, m_simulate,
                [ring](uint8_t* buffer, int64_t size) { return ring->Read(buffer, static_cast<size_t>(size)); },
                &error)) {
            m_ring.reset();
            return Fail(error);
        }
        // The write is already prepared at this point, so it has to be cancelled, not just
        // refused.
        if (total > conf->freeFrames) {
            StopWriting();
            return Fail("There is not enough free space on the disc.");
        }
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
        // The drive already knows the track's length, so a block that would pass it is refused
        // whole and nothing of it reaches the ring. A track of 3000 frames takes 7,056,000 bytes.
        if (m_trackBytes + bytes > declared) {
            Fail("The track gets more audio than its length.");
            return -1;
        }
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
        // Closing an incomplete track cancels the whole session, not only this track. The call
        // still succeeds, but the next Write finds no session.
        if (!completed) {
            StopWriting();
            return true;
        }
        // A track ends on its declared length: what the model left short is silence.
        const int64_t declared = session.tracks[static_cast<size_t>(m_track)].frames * kCdSectorBytes;
        const std::vector<uint8_t> zero(kCdSectorBytes * 32, 0);
        // Silence goes in blocks of 32 sectors, 75,264 bytes. If 100,000 bytes are missing, one
        // full block and one of 24,736 follow.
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
        // No audio comes after the last track, so the ring is closed before the wait for the
        // drive.
        m_ring->Close();
        // Push starts the drive only when the ring runs full. A short session may fit in whole, as
        // 4 seconds with 705,600 bytes do in the default ring, and would otherwise not be started.
        m_drive->StartWrite();
        m_drive->WaitUntilIdle();
        const bool well = m_drive->WroteWell();
        const std::string error = well ? std::string() : BurnMessage("The drive did not finish the disc.");
        // The result and its message are read before this releases the write, and the ring goes
        // only afterwards because the write reads from it. The session ends here whether the disc
        // succeeded or not.
        m_drive->ReleaseWrite();
        m_ring.reset();
        hasSession = false;
        if (!well)
            return Fail(error);
        status.state = 3;
        return true;
    }

private:
    // 1x CD audio in kB/s, the unit of the drives' speeds.
    static constexpr int32_t kKiloBytesPerSpeed = 176;

    // Into the ring, waiting for room while the drive works; the drive starts once the ring is
    // full, so it begins with a full buffer.
    bool Push(const uint8_t* data, int64_t bytes)
    {
        // Each round offers the rest to the ring and waits up to 100 ms for room. The ring may
        // take only a part, so the loop goes on until nothing is left.
        while (bytes > 0) {
            const int64_t n = m_ring->Write(data, static_cast<size_t>(bytes), std::chrono::milliseconds(100));
            if (n < 0)
                return Fail(BurnMessage("The drive stopped taking audio."));
            data += n;
            bytes -= n;
            if (bytes == 0)
                break;
            // Bytes left over mean the ring is full. The first time that starts the drive; later
            // it is normal waiting, unless the drive has gone idle and will not make room again.
            if (!m_drive->Started()) {
                m_drive->StartWrite();
            } else if (m_drive->Idle()) {
                // The message is fetched before StopWriting cancels the write it is about.
                const std::string error = BurnMessage("The drive stopped writing.");
                StopWriting();
                return Fail(error);
            }
        }
        return true;
    }

    // Cancels a write under way and frees the session; the ring is aborted first so that the
    // drive's thread stops waiting for audio.
    void StopWriting()
    {
        // Works at any stage, with no drive or no ring as well. The ring is freed last because the
        // callback reads from it until the write is cancelled.
        if (m_ring)
            m_ring->Abort();
        if (m_drive)
            m_drive->CancelWrite();
        m_ring.reset();
        hasSession = false;
    }

    std::string m_address;
    std::unique_ptr<BurnDrive> m_drive;
    CdRecorderConf m_conf;
    CdDiscToc m_toc;
    bool m_simulate = false;
    std::unique_ptr<ByteRing> m_ring;
    int m_track = 0;
    // Bytes of the open track handed to the ring, the silence added by CloseTrack included. They
    // may not have reached the disc yet.
    int64_t m_trackBytes = 0;
};

// Handles -------------------------------------------------------------------------------------

std::map<int, std::unique_ptr<Recorder>> gHandles;
// Counts up, so a closed handle is not handed out again and an old one finds nothing in Get.
int gNextHandle = 1;
// A recorder that fails to open is destroyed and its lastError with it, so the text is kept here
// for DevLastError(-1).
std::string gOpenError;

// The map keeps ownership. The pointer holds until DevClose or ShutDownCdEngine removes the
// recorder.
Recorder* Get(int handle)
{
    auto it = gHandles.find(handle);
    return it == gHandles.end() ? nullptr : it->second.get();
}

// An id without the "image:" prefix is taken as a drive address unchecked; a wrong one fails only
// in Open.
std::unique_ptr<Recorder> MakeRecorder(const std::string& id)
{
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
    const std::string id = "image:" + config.name;
    // Adding the same name again replaces the settings, also for a recorder that is already open
    // under this id.
    ImageConfigs()[id] = config;
    return id;
}

void RemoveImageRecorders()
{
    ImageConfigs().clear();
}

ImageRecorderConfig* ImageRecorderConfigOf(const std::string& id)
{
    // The result points into the map, so changes made through it reach open recorders at once. It
    // stays valid when other recorders are added, until RemoveImageRecorders.
    auto it = ImageConfigs().find(id);
    return it == ImageConfigs().end() ? nullptr : &it->second;
}

void DevSetIOParms(void*, int, int, int32_t bufferBytes)
{
    if (bufferBytes > 0)
        gBufferBytes = bufferBytes;
}

int DevGetDevList(void*, std::vector<CdDeviceEntry>* list)
{
    if (!list)
        return 1;
    list->clear();
    // Image recorders come first, sorted by id, then the drives found by the scan.
    for (const auto& [id, c] : ImageConfigs())
        list->push_back(CdDeviceEntry{id, "ZUBRANO", c.name, "1.0", true});
    if (!DrivesKeptOut())
        for (const BurnDriveFacts& d : BurnScanDrives())
            list->push_back(CdDeviceEntry{d.address, d.vendor, d.product, d.revision, false});
    return 0;
}

int DevMapLetter(void*, const CdDeviceEntry& entry, std::string* deviceId)
{
    if (!deviceId || entry.id.empty())
        return 1;
    *deviceId = entry.id;
    return 0;
}

// Returns a handle, or -1 with the reason in gOpenError. A recorder that does not open is
// destroyed on return and uses up no handle.
int DevOpen(void*, const std::string& deviceId, int mode)
{
    std::unique_ptr<Recorder> r = MakeRecorder(deviceId);
    if (!r) {
        gOpenError = "There is no recorder " + deviceId + ".";
        Report(2, gOpenError);
        return -1;
    }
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
    // Only the mode is noted; the recorder is not opened again, and its session stays.
    r->mode = mode;
    return handle;
}

int DevClose(void*, int handle)
{
    // Erasing destroys the recorder, which drops an unfinished image or cancels a write under way.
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
    // One block of at most 1 MiB serves the whole seek: 1,500,000 bytes are written as 1,048,576
    // and 451,424. They pass through Write, so they count towards the track's length and its
    // limits.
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
    if (status)
        *status = r ? r->status : CdDeviceStatus{};
}

std::string DevLastError(int handle)
{
    // DevOpen returns -1 when it fails, so its result can be passed straight in here.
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
    // Type 5 offers Retry and Cancel, which OpenRecorderWithRetry relies on; other types get only
    // OK.
    const int style = (boxType == 5 ? MB_RETRYCANCEL : MB_OK) | MB_ICONSTOP;
    return GetUiBridge().MessageBox(text, kAppName, style, 0);
}

// Tries until the recorder opens or the user answers with something other than Retry. The -1
// passed to DevPrintErrorMessage selects the text of the failed open.
int OpenRecorderWithRetry(void* window, const std::string& deviceId, int mode)
{
    for (;;) {
        const int handle = DevOpen(window, deviceId, mode);
        if (handle != -1)
            return handle;
        if (DevPrintErrorMessage(window, -1, 5) != IDRETRY)
            return -1;
    }
}

int MsgRegisterMsgCbFunc(CdMessageCallback callback, const char* applicationName, void* context)
{
    (void)applicationName;
    // Replaces the earlier callback; there is only one. Null turns the messages off. The context
    // is handed back with each message, so it must live as long as the callback is set.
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
    // The recorders go first: their destructors cancel writes and let go of the drives, which has
    // to happen before BurnStop.
    gHandles.clear();
    BurnStop();
}
