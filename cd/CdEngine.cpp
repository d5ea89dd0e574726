// The CD-writing engine over libburn drives and our own image recorders.

#include "cd/CdEngine.h"

#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include <libburn/libburn.h>

// The library declares its C interface inside this namespace when compiled as C++.
using namespace burn;

#include "store/Messages.h"

namespace {

const std::string kAppName = "Zubrano";

CdMessageCallback gCallback = nullptr;
void* gCallbackContext = nullptr;

void Report(int type, const std::string& text)
{
    if (gCallback)
        gCallback(type, 0, text.c_str(), gCallbackContext);
}

std::string Msf(int64_t frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(frames / 4500),
                  static_cast<long>((frames / 75) % 60), static_cast<long>(frames % 75));
    return text;
}

std::string CueQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += (c == '"') ? '\'' : c;
    return out + "\"";
}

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
    const CdSessionLayout* Session() const { return hasSession ? &session : nullptr; }
    CdDeviceStatus status;
    std::string lastError;
    int mode = 0;

protected:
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
    static std::map<std::string, ImageRecorderConfig> configs;
    return configs;
}

class ImageRecorder : public Recorder {
public:
    explicit ImageRecorder(std::string id) : m_id(std::move(id)) {}

    bool Open(int openMode) override
    {
        ImageRecorderConfig* c = Config();
        if (!c)
            return Fail("The image recorder no longer exists.");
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
        if (m_conf.currentSpeed == 0 && !c->writeSpeeds.empty())
            m_conf.currentSpeed = c->writeSpeeds.front();
        m_conf.discPresent = c->discPresent;
        m_conf.discBlank = c->discPresent && status.state != 3;
        m_conf.discAppendable = m_conf.discBlank;
        m_conf.capacityFrames = c->capacityFrames;
        m_conf.freeFrames = m_conf.discBlank ? c->capacityFrames - m_usedFrames : 0;
        return &m_conf;
    }

    const CdDiscToc* Toc() override
    {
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
        if (speed != 0 && std::find(c->writeSpeeds.begin(), c->writeSpeeds.end(), speed) == c->writeSpeeds.end())
            return Fail("The recorder does not support this speed.");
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
        if (layout.tracks.empty() || layout.tracks.size() > 99)
            return Fail("A session needs 1 to 99 tracks.");
        if (!layout.catalog.empty() && !(c->capabilities & CDCAP_CATALOG))
            return Fail("The recorder cannot write a catalog number.");
        int64_t total = 0;
        for (const auto& t : layout.tracks) {
            if (!t.isrc.empty() && !(c->capabilities & CDCAP_ISRC))
                return Fail("The recorder cannot write ISRC codes.");
            if (t.frames < 4 * kCdFramesPerSecond)
                return Fail("A track must last at least 4 seconds.");
            total += t.pauseFrames + t.frames + t.postGapFrames;
        }
        if (total > c->capacityFrames)
            return Fail("There is not enough free space on the disc.");
        session = layout;
        if (c->redBookPregap && session.tracks[0].pauseFrames < 2 * kCdFramesPerSecond) {
            total += 2 * kCdFramesPerSecond - session.tracks[0].pauseFrames;
            session.tracks[0].pauseFrames = 2 * kCdFramesPerSecond;
            session.tracks[0].changes |= 0x02;
        }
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
        if (!m_simulate) {
            m_bin.open(BinPath(), std::ios::binary | std::ios::trunc);
            if (!m_bin)
                return Fail("The image file cannot be created.");
        }
        status.state = 1;
        status.track = 1;
        return true;
    }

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
        if (c->failWriteAfterBytes >= 0 && m_written + bytes > c->failWriteAfterBytes) {
            Fail("Write error on the recorder.");
            return -1;
        }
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
        return (m_simulate || m_bin) ? bytes : -1;
    }

    bool CloseTrack(bool completed) override
    {
        ImageRecorderConfig* c = Config();
        if (!hasSession || !c || m_track >= static_cast<int>(session.tracks.size()))
            return Fail("There is no open track.");
        if (c->failCloseTrack)
            return Fail("The track could not be closed.");
        if (!m_pauseDone)
            Write(nullptr, 0);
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
            m_bin.close();
            if (m_bin.fail())
                return Fail("The image file could not be written.");
            std::ofstream cue(CuePath(), std::ios::binary | std::ios::trunc);
            cue << CueText();
            if (!cue)
                return Fail("The cue sheet could not be written.");
        }
        status.state = 3;
        return true;
    }

    std::string CueText() const
    {
        std::string out;
        if (!session.catalog.empty())
            out += "CATALOG " + session.catalog + "\r\n";
        if (!session.title.empty())
            out += "TITLE " + CueQuoted(session.title) + "\r\n";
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
            if (t.pauseFrames > 0)
                out += "    INDEX 00 " + Msf(at) + "\r\n";
            at += t.pauseFrames;
            out += "    INDEX 01 " + Msf(at) + "\r\n";
            int index = 2;
            for (int64_t off : t.indexOffsets) {
                char line[48];
                std::snprintf(line, sizeof line, "    INDEX %02d ", index++);
                out += line + Msf(at + off) + "\r\n";
            }
            if (t.postGapFrames > 0)
                out += "    POSTGAP " + Msf(t.postGapFrames) + "\r\n";
            at += t.frames;
        }
        return out;
    }

private:
    ImageRecorderConfig* Config() const { return ImageRecorderConfigOf(m_id); }
    std::string BinPath() const { return Config()->folder + "/" + Config()->baseName + ".bin"; }
    std::string CuePath() const { return Config()->folder + "/" + Config()->baseName + ".cue"; }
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
    bool m_pauseDone = false;
    int m_track = 0;
    int64_t m_trackBytes = 0;
    int64_t m_written = 0;
    int64_t m_usedFrames = 0;
};

// libburn drives -----------------------------------------------------------------------------

bool gBurnStarted = false;

bool StartBurn()
{
    if (gBurnStarted)
        return true;
    // Test runs keep the machine's drives out: libburn's drive scan has crashed now and then
    // on a busy machine without any drive, and a test must not depend on the host's hardware.
    if (std::getenv("ZUB_NO_CD_DRIVES"))
        return false;
    if (!burn_initialize())
        return false;
    // Keep libburn's own messages out of the terminal; failures come back as results.
    char never[] = "NEVER";
    char sorry[] = "SORRY";
    char prefix[] = "zubrano: ";
    burn_msgs_set_severities(never, sorry, prefix);
    gBurnStarted = true;
    return true;
}

class BurnRecorder : public Recorder {
public:
    explicit BurnRecorder(std::string address) : m_address(std::move(address)) {}
    ~BurnRecorder() override
    {
        if (m_info) {
            burn_drive_release(m_info->drive, 0);
            burn_drive_info_free(m_info);
        }
    }

    bool Open(int openMode) override
    {
        if (!StartBurn())
            return Fail("The CD drive library could not be started.");
        if (m_info)
            return true;
        std::vector<char> adr(m_address.begin(), m_address.end());
        adr.push_back('\0');
        if (burn_drive_scan_and_grab(&m_info, adr.data(), 1) <= 0 || !m_info) {
            m_info = nullptr;
            return Fail("The drive " + m_address + " cannot be opened.");
        }
        mode = openMode;
        return true;
    }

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
        if (m_info->sao_block_types)
            caps |= CDCAP_SAO;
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
        std::sort(m_conf.writeSpeeds.rbegin(), m_conf.writeSpeeds.rend());
        m_conf.writeSpeeds.erase(std::unique(m_conf.writeSpeeds.begin(), m_conf.writeSpeeds.end()),
                                 m_conf.writeSpeeds.end());
        const enum burn_disc_status st = burn_disc_get_status(m_info->drive);
        m_conf.discPresent = st != BURN_DISC_EMPTY && st != BURN_DISC_UNREADY;
        m_conf.discBlank = st == BURN_DISC_BLANK;
        m_conf.discAppendable = st == BURN_DISC_APPENDABLE || st == BURN_DISC_BLANK;
        m_conf.freeFrames = m_conf.discAppendable ? burn_disc_available_space(m_info->drive, nullptr) / 2048 : 0;
        m_conf.capacityFrames = m_conf.freeFrames;
        return &m_conf;
    }

    const CdDiscToc* Toc() override
    {
        Fail("Not built yet: reading a drive's table of contents.");
        return nullptr;
    }
    bool SetSpeed(int32_t speed, bool simulate) override
    {
        if (!m_info)
            return Fail("The drive is not open.");
        burn_drive_set_speed(m_info->drive, 0, speed > 0 ? speed * 176 : 0);
        m_simulate = simulate;
        return true;
    }
    bool SetSession(const CdSessionLayout&) override { return Fail("Not built yet: writing to a CD drive."); }
    int64_t Write(const void*, int64_t) override
    {
        Fail("Not built yet: writing to a CD drive.");
        return -1;
    }
    bool CloseTrack(bool) override { return Fail("Not built yet: writing to a CD drive."); }
    bool Finalise() override { return Fail("Not built yet: writing to a CD drive."); }

private:
    std::string m_address;
    struct burn_drive_info* m_info = nullptr;
    CdRecorderConf m_conf;
    bool m_simulate = false;
};

// Handles -------------------------------------------------------------------------------------

std::map<int, std::unique_ptr<Recorder>> gHandles;
int gNextHandle = 1;
std::string gOpenError;

Recorder* Get(int handle)
{
    auto it = gHandles.find(handle);
    return it == gHandles.end() ? nullptr : it->second.get();
}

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
    ImageConfigs()[id] = config;
    return id;
}

void RemoveImageRecorders()
{
    ImageConfigs().clear();
}

ImageRecorderConfig* ImageRecorderConfigOf(const std::string& id)
{
    auto it = ImageConfigs().find(id);
    return it == ImageConfigs().end() ? nullptr : &it->second;
}

void DevSetIOParms(void*, int, int, int32_t) {}

int DevGetDevList(void*, std::vector<CdDeviceEntry>* list)
{
    if (!list)
        return 1;
    list->clear();
    for (const auto& [id, c] : ImageConfigs())
        list->push_back(CdDeviceEntry{id, "ZUBRANO", c.name, "1.0", true});
    if (StartBurn()) {
        struct burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        if (burn_drive_scan(&infos, &count) > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = "";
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
    r->mode = mode;
    return handle;
}

int DevClose(void*, int handle)
{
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
    const int style = (boxType == 5 ? MB_RETRYCANCEL : MB_OK) | MB_ICONSTOP;
    return GetUiBridge().MessageBox(text, kAppName, style, 0);
}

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
    gHandles.clear();
    if (gBurnStarted) {
        burn_finish();
        gBurnStarted = false;
    }
}
