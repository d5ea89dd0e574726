// Device lists, result texts and the wave-out and wave-in calls of the driver library.
//
// An open device is a DriverWaveOut / DriverWaveIn record: a queue of the caller's headers under
// the device's lock, filled by the GUI thread and drained by the back end's thread (PortAudio
// callback or virtual device thread). Whatever the GUI asks (pause, reset, stop) it does itself
// under that lock, so a device whose thread has stalled still gives its buffers back.
#include "platform/Driver.h"
#include "platform/DriverInternal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The position in each vector is the device number callers pass in. The lists are filled by
// DriverInit and stay unchanged until DriverShutdown, so the numbers hold in between.
struct DriverState {
    bool initialised = false;
    std::vector<WaveDeviceInfo> outs, ins;
    std::vector<MidiDeviceInfo> midiOuts, midiIns;
};
DriverState g_Driver;

// Open devices. Handles are validated against these lists; the lock lets the chase start (on a
// MIDI thread) walk them while the GUI thread opens and closes.
std::mutex g_OpenLock;
// The records are created by OpenWaveDevice and deleted by CloseDevice or ReleaseAll. Where both
// locks are needed, g_OpenLock is taken before a device's own lock; the opposite order could
// deadlock with the chase start.
std::vector<DriverWaveOut*> g_OpenOuts;
std::vector<DriverWaveIn*> g_OpenIns;

// What differs between the two directions; every entry point below that both have is written
// once over Direction<Device>.
template <class Device>
struct Direction;

// These traits let the shared templates pick the list, the message and the input flag from the
// handle type at compile time.
template <>
struct Direction<DriverWaveOut> {
    static constexpr bool input = false;
    static constexpr uint32_t doneMessage = MM_WOM_DONE;
    static std::vector<DriverWaveOut*>& Open() { return g_OpenOuts; }
};

template <>
struct Direction<DriverWaveIn> {
    static constexpr bool input = true;
    static constexpr uint32_t doneMessage = MM_WIM_DATA;
    static std::vector<DriverWaveIn*>& Open() { return g_OpenIns; }
};

// Compares the pointer with the list without dereferencing it, so null, unknown or closed handles
// are merely refused. The lock is released on return, so the answer holds only as long as no other
// thread closes the device.
template <class Device>
bool Valid(Device* handle)
{
    std::lock_guard<std::mutex> guard(g_OpenLock);
    const auto& open = Direction<Device>::Open();
    return handle && std::find(open.begin(), open.end(), handle) != open.end();
}

bool ValidOut(HWAVEOUT handle) { return Valid(handle); }
bool ValidIn(HWAVEIN handle) { return Valid(handle); }

// The acquire load pairs with the exchange in SetFlags: whoever sees WHDR_DONE here also sees the
// samples and dwBytesRecorded written before it.
uint32_t AtomicFlags(WAVEHDR* header)
{
    return std::atomic_ref<uint32_t>(header->dwFlags).load(std::memory_order_acquire);
}

// Sets and clears in one atomic step, so a reader never catches a header between WHDR_INQUEUE and
// WHDR_DONE. When another thread changed the flags meanwhile, the failed exchange reloads old and
// the loop tries again. A bit named in both masks ends up set.
void SetFlags(WAVEHDR* header, uint32_t set, uint32_t clear)
{
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    uint32_t old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
    }
}

// Tells the sync output whether any output plays.
void UpdateRunning()
{
    bool any = false;
    {
        std::lock_guard<std::mutex> guard(g_OpenLock);
        // running is atomic, so the walk needs no device lock.
        for (DriverWaveOut* out : g_OpenOuts)
            any = any || out->running.load();
    }
    // Called after g_OpenLock is released, because SyncOutputRunning takes the sync lock and the
    // two are not to be nested.
    SyncOutputRunning(any);
}

// Shared by the output restart and the chase start. It takes g_OpenLock and then each device's
// lock, so the caller must hold neither.
void StartArmedInputs()
{
    std::lock_guard<std::mutex> guard(g_OpenLock);
    for (DriverWaveIn* in : g_OpenIns) {
        std::lock_guard<std::mutex> device(in->lock);
        if (in->armed) {
            in->clockStart = std::chrono::steady_clock::now();
            in->armed = false;
            in->started = true;
            // Starts, stops, pauses and resets step generation under the device lock before they
            // notify; queueing a buffer only notifies.
            ++in->generation;
            in->changed.notify_all();
        }
    }
}

// Runs ahead of the back ends, so they see only PCM with a known sample size. nAvgBytesPerSec is
// not checked.
MMRESULT CheckFormat(const WAVEFORMATEX* format)
{
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 ||
        format->nSamplesPerSec == 0)
        return WAVERR_BADFORMAT;
    int bits = format->wBitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return WAVERR_BADFORMAT;
    // The copy loops divide by nBlockAlign and step by it, so it must be the true frame size:
    // 16-bit stereo needs 2 * 2 = 4. With at least one channel and 8 bits it can't be zero.
    if (format->nBlockAlign != format->nChannels * (bits / 8))
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

MMRESULT QueryFormat(const WaveDeviceInfo& info, const WAVEFORMATEX* format, bool input)
{
    // MMSYSERR_NOERROR is zero, so the condition is true only on failure. A null format is refused
    // here, before it is dereferenced below.
    if (MMRESULT r = CheckFormat(format))
        return r;
    if (format->nChannels > info.maxChannels)
        return WAVERR_BADFORMAT;
    return info.kind == DeviceKind::Real ? PortAudioQueryFormat(info, *format, input)
                                              : VirtualQueryFormat(info, *format, input);
}

// Preparing only sets the flag; no memory is locked or copied, and doing it twice changes nothing.
MMRESULT Prepare(WAVEHDR* header)
{
    if (!header || !header->lpData)
        return MMSYSERR_INVALPARAM;
    SetFlags(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(WAVEHDR* header)
{
    if (!header)
        return MMSYSERR_INVALPARAM;
    // A queued header still belongs to the device. One that was never prepared passes without an
    // error.
    if (AtomicFlags(header) & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    SetFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

// Checks before a header goes to a device.
MMRESULT CheckQueueable(WAVEHDR* header)
{
    if (!header || !header->lpData)
        return MMSYSERR_INVALPARAM;
    // Both tests use one reading of the flags, so they judge the same state even if the back end
    // finishes the header meanwhile.
    uint32_t flags = AtomicFlags(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    // Keeps a header from entering a queue twice, whether of this device or of another.
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
}

// Real devices pass straight through; a virtual one may have a result of its own for the
// operation. Callers ask before they change anything, so a fault leaves device and header as they
// were.
MMRESULT DeviceFault(const WaveDeviceCore& device, bool input, VirtualOp op)
{
    return device.info.kind == DeviceKind::Virtual ? VirtualFault(device.info, input, op)
                                                   : MMSYSERR_NOERROR;
}

// The target must hold MAXPNAMELEN bytes. A longer name is cut to MAXPNAMELEN - 1 bytes to leave
// room for the terminator.
void CopyName(char* target, const std::string& name)
{
    size_t n = std::min(name.size(), static_cast<size_t>(MAXPNAMELEN - 1));
    std::memcpy(target, name.data(), n);
    target[n] = 0;
}

// The entry points both directions share ---------------------------------------------------------

template <class Device>
MMRESULT PrepareOn(Device* handle, WAVEHDR* header)
{
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = DeviceFault(*handle, Direction<Device>::input, VirtualOp::Prepare))
        return r;
    return Prepare(header);
}

// Unlike PrepareOn this asks for no virtual fault, so only the handle and the header's own state
// decide.
template <class Device>
MMRESULT UnprepareOn(Device* handle, WAVEHDR* header)
{
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    return Unprepare(header);
}

// Hands a buffer to the device; atQueue does what the direction does under the lock as the
// buffer joins the queue.
template <class Device, class AtQueue>
MMRESULT Enqueue(Device* handle, WAVEHDR* header, AtQueue atQueue)
{
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckQueueable(header))
        return r;
    if (MMRESULT r = DeviceFault(*handle, Direction<Device>::input, VirtualOp::Write))
        return r;
    std::lock_guard<std::mutex> device(handle->lock);
    // Drops WHDR_DONE from the buffer's last round together with marking it queued; otherwise a
    // caller polling the flags would take the old mark for the new completion.
    SetFlags(header, WHDR_INQUEUE, WHDR_DONE);
    // Must run before the push: the output's step looks for an empty queue to recognise a starved
    // device, and would never find one afterwards.
    atQueue(*handle, header);
    handle->queue.push_back(header);
    handle->changed.notify_all();
    return MMSYSERR_NOERROR;
}

// Gives every queued buffer back (a recorded one as empty); a device that never returns keeps
// them. Caller holds the device's lock.
template <class Device>
void ReturnQueuedLocked(Device& device)
{
    // Works from the front, so the notifications go out in the order the buffers were queued. The
    // read or write offset is not touched here; the callers see to it.
    while (!device.queue.empty()) {
        WAVEHDR* h = device.queue.front();
        device.queue.pop_front();
        // A lost header keeps WHDR_INQUEUE, so unpreparing it goes on reporting
        // WAVERR_STILLPLAYING, although the queue itself is empty.
        if (device.neverReturn) {
            device.lost.push_back(h);
            continue;
        }
        // The count has to be stored before the header is marked done, because the caller may read
        // it as soon as the mark is visible.
        if constexpr (Direction<Device>::input)
            std::atomic_ref<uint32_t>(h->dwBytesRecorded).store(0, std::memory_order_release);
        FinishWaveHeader(device, h, Direction<Device>::doneMessage);
    }
}

// Closes a device whose buffers are all back: forgets the handle, stops the back end, frees.
template <class Device>
MMRESULT CloseDevice(Device* handle)
{
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = DeviceFault(*handle, Direction<Device>::input, VirtualOp::Close))
        return r;
    {
        std::lock_guard<std::mutex> device(handle->lock);
        // The caller must reset the device or wait for its buffers first. Headers in the lost list
        // don't count, so a device that never returns buffers can still be closed after a reset.
        if (!handle->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    {
        // The record leaves the list before it is torn down, so a chase start on another thread
        // can no longer reach it.
        std::lock_guard<std::mutex> guard(g_OpenLock);
        auto& open = Direction<Device>::Open();
        open.erase(std::find(open.begin(), open.end(), handle));
    }
    // Called with neither lock held, since the back end's thread may need the device lock to
    // finish. Only once it has stopped may the record be deleted.
    handle->backend->Stop();
    delete handle;
    return MMSYSERR_NOERROR;
}

// At shut-down, whatever the caller left open: stop the threads, hand back the buffers, free.
template <class Device>
void ReleaseAll(std::vector<Device*>& devices)
{
    // DriverShutdown has already taken these devices out of the global lists, so their handles
    // count as invalid and no other thread finds them here.
    for (Device* device : devices) {
        if (device->backend)
            device->backend->Stop();
        {
            std::lock_guard<std::mutex> lock(device->lock);
            for (WAVEHDR* h : device->queue)
                FinishWaveHeader(*device, h, Direction<Device>::doneMessage);
            device->queue.clear();
        }
        delete device;
    }
    devices.clear();
}

// The capabilities of entry `device` of a list (wave devices also tell their channels).
template <class Caps, class List>
MMRESULT GetCaps(const List& list, uint32_t device, Caps* caps)
{
    if (!caps)
        return MMSYSERR_INVALPARAM;
    // The number is unsigned, so a caller's -1 arrives as 4294967295 and is refused as well.
    if (device >= list.size())
        return MMSYSERR_BADDEVICEID;
    *caps = Caps{};
    CopyName(caps->szPname, list[device].name);
    if constexpr (requires { caps->wChannels; })
        caps->wChannels = static_cast<uint16_t>(list[device].maxChannels);
    return MMSYSERR_NOERROR;
}

// Asks without opening anything. A wrong device number is reported before a wrong format.
MMRESULT QueryDeviceFormat(const std::vector<WaveDeviceInfo>& list, uint32_t device,
                           const WAVEFORMATEX* format, bool input)
{
    if (device >= list.size())
        return MMSYSERR_BADDEVICEID;
    return QueryFormat(list[device], format, input);
}

// The first match wins when devices share a name; null or an unknown name gives -1. The comparison
// uses the full stored name, not the copy that CopyName may have cut.
template <class List>
int FindByName(const List& list, const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- Errors ----------------------------------------------------------------------------------

const char* DriverErrorText(MMRESULT result)
{
    // The program speaks German, and these texts stand in its boxes as the reason of a failure.
    switch (result) {
    case MMSYSERR_NOERROR: return "Der Befehl wurde ausgeführt.";
    case MMSYSERR_ERROR: return "Unbekannter Fehler des Geräts.";
    case MMSYSERR_BADDEVICEID: return "Ein Gerät mit dieser Nummer gibt es auf diesem System nicht.";
    case MMSYSERR_NOTENABLED: return "Der Treiber ist nicht eingeschaltet.";
    case MMSYSERR_ALLOCATED:
        return "Das Gerät wird schon benutzt. Warten Sie, bis es frei ist, und versuchen Sie es "
               "dann noch einmal.";
    case MMSYSERR_INVALHANDLE: return "Das Gerät ist nicht (mehr) geöffnet.";
    case MMSYSERR_NODRIVER: return "Auf diesem System ist kein Treiber installiert.";
    case MMSYSERR_NOMEM:
        return "Für diese Aufgabe ist nicht genug Speicher frei. Beenden Sie ein oder mehrere "
               "Programme und versuchen Sie es dann noch einmal.";
    case MMSYSERR_NOTSUPPORTED: return "Diese Funktion unterstützt der Treiber nicht.";
    case MMSYSERR_BADERRNUM: return "Diese Fehlernummer ist nicht bekannt.";
    case MMSYSERR_INVALFLAG: return "Einer Systemfunktion wurde ein ungültiges Flag übergeben.";
    case MMSYSERR_INVALPARAM: return "Einer Systemfunktion wurde ein ungültiger Parameter übergeben.";
    case MMSYSERR_HANDLEBUSY:
        return "Das Gerät wird gerade von einem anderen Thread benutzt (zum Beispiel einem "
               "Callback-Thread).";
    case WAVERR_BADFORMAT:
        return "Dieses Format wird nicht unterstützt und kann nicht umgewandelt werden. Welche "
               "Formate das Gerät kann, zeigen seine Fähigkeiten.";
    case WAVERR_STILLPLAYING:
        return "Das geht nicht, solange noch Daten abgespielt werden. Setzen Sie das Gerät zurück "
               "oder warten Sie, bis die Daten abgespielt sind.";
    case WAVERR_UNPREPARED:
        return "Der Wave-Header ist nicht vorbereitet. Bereiten Sie ihn vor und versuchen Sie es "
               "dann noch einmal.";
    case WAVERR_SYNC:
        return "Das Gerät lässt sich ohne das Flag WAVE_ALLOWSYNC nicht öffnen. Setzen Sie das Flag "
               "und versuchen Sie es dann noch einmal.";
    case MIDIERR_UNPREPARED:
        return "Der MIDI-Header ist nicht vorbereitet. Bereiten Sie ihn vor und versuchen Sie es "
               "dann noch einmal.";
    case MIDIERR_STILLPLAYING:
        return "Das geht nicht, solange noch Daten abgespielt werden. Setzen Sie das Gerät zurück "
               "oder warten Sie, bis die Daten abgespielt sind.";
    case MIDIERR_NOMAP:
        return "Es wurde keine MIDI-Zuordnung gefunden. Der Treiber hat ein Problem, oder die "
               "Datei MIDIMAP.CFG ist beschädigt oder fehlt.";
    case MIDIERR_NOTREADY:
        return "Der Anschluss sendet gerade Daten an das Gerät. Warten Sie, bis die Daten gesendet "
               "sind, und versuchen Sie es dann noch einmal.";
    case MIDIERR_NODEVICE:
        return "Die MIDI-Zuordnung nennt ein MIDI-Gerät, das auf diesem System nicht installiert "
               "ist.";
    case MIDIERR_INVALIDSETUP:
        return "Die MIDI-Einstellungen sind beschädigt. Stellen Sie die Datei MIDIMAP.CFG wieder "
               "her und versuchen Sie es dann noch einmal.";
    // Goes one level deep only, as MMSYSERR_BADERRNUM has a case of its own. The function
    // therefore returns a text for every code.
    default: return DriverErrorText(MMSYSERR_BADERRNUM);
    }
}

static MMRESULT CopyErrorText(MMRESULT result, char* text, uint32_t size)
{
    if (!text || size == 0)
        return MMSYSERR_INVALPARAM;
    const char* message = DriverErrorText(result);
    // A text too long for the buffer is cut and still counts as success: with size 10, nine bytes
    // and the terminator are written.
    size_t n = std::min(std::strlen(message), static_cast<size_t>(size - 1));
    std::memcpy(text, message, n);
    text[n] = 0;
    // Unknown codes are recognised by the text they get, which is that of MMSYSERR_BADERRNUM. That
    // code itself is known, hence the separate test. The text is copied in either case.
    bool known = result == MMSYSERR_BADERRNUM ||
                 std::strcmp(message, DriverErrorText(MMSYSERR_BADERRNUM)) != 0;
    return known ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

// The four entry points share one table, so each of them explains wave and MIDI codes alike.
MMRESULT waveOutGetErrorText(MMRESULT result, char* text, uint32_t size)
{
    return CopyErrorText(result, text, size);
}
MMRESULT waveInGetErrorText(MMRESULT result, char* text, uint32_t size)
{
    return CopyErrorText(result, text, size);
}
MMRESULT midiOutGetErrorText(MMRESULT result, char* text, uint32_t size)
{
    return CopyErrorText(result, text, size);
}
MMRESULT midiInGetErrorText(MMRESULT result, char* text, uint32_t size)
{
    return CopyErrorText(result, text, size);
}

// ---- Clock, helpers ---------------------------------------------------------------------------

uint64_t DriverNowMs()
{
    using namespace std::chrono;
    // Fixed at the first call, so times count from there. The steady clock doesn't jump when the
    // system time is set, which the differences taken in the sync code rely on.
    static const steady_clock::time_point origin = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - origin).count());
}

// Cut to 32 bits, the value wraps after about 49.7 days; differences taken in unsigned 32-bit
// arithmetic stay right across the wrap.
uint32_t timeGetTime()
{
    // Start at a non-zero value: callers use 0 as "not yet".
    return static_cast<uint32_t>(DriverNowMs() + 1000);
}

// Works on the file descriptor, so it also silences libraries that write to stderr by themselves.
// It affects the whole process, other threads included, until the object is destroyed.
QuietStderr::QuietStderr()
{
    // Text buffered so far still belongs on the real stderr.
    fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when the old descriptor was saved, since otherwise there would be no way
    // back.
    if (m_saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    if (null >= 0)
        close(null);
}

QuietStderr::~QuietStderr()
{
    // Flushes while the descriptor still points to /dev/null, so that leftovers from the quiet
    // stretch don't appear after the restore.
    fflush(stderr);
    if (m_saved >= 0) {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
}

// Derives the dependent fields so that CheckFormat accepts them: 2 channels, 44100 Hz and 16 bits
// give a block of 4 bytes and 176400 bytes a second.
WAVEFORMATEX MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<uint16_t>(channels * (bits / 8));
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

uint32_t WaveHeaderFlags(const WAVEHDR* header)
{
    if (!header)
        return 0;
    // atomic_ref needs a non-const object, hence the cast; the header is only read.
    return std::atomic_ref<uint32_t>(const_cast<WAVEHDR*>(header)->dwFlags)
        .load(std::memory_order_acquire);
}

// The one place where a header goes back to its owner. Its data and dwBytesRecorded must be final
// before the call, for the owner may reuse it as soon as the flags change.
void FinishWaveHeader(WaveDeviceCore& device, WAVEHDR* header, uint32_t message)
{
    SetFlags(header, WHDR_DONE, WHDR_INQUEUE);
    // Without notification the caller has to poll the header's flags.
    if (!device.notify)
        return;
    DriverMessage m;
    m.dm_Window = device.window;
    m.dm_Message = message;
    m.dm_WParam = device.handleValue;
    // The message carries the header's address, so the header must stay allocated until the
    // message has been handled.
    m.dm_LParam = reinterpret_cast<intptr_t>(header);
    PostDriverMessage(m);
}

// ---- Lists -----------------------------------------------------------------------------------

int DriverInit(int options)
{
    // Later calls change nothing, even with other options; a DriverShutdown is needed in between.
    // Missing sound hardware is no failure either: it shows only as shorter lists.
    if (g_Driver.initialised)
        return 1;
    g_Driver.outs.clear();
    g_Driver.ins.clear();
    if (!(options & DriverInitVirtualOnly))
        PortAudioEnumerate(g_Driver.outs, g_Driver.ins);
    VirtualEnumerate(g_Driver.outs, g_Driver.ins);
    MidiEnumerate(g_Driver.midiOuts, g_Driver.midiIns, !(options & DriverInitVirtualOnly));
    g_Driver.initialised = true;
    return 1;
}

void EnsureDriverInit()
{
    // Reached by every list, count, caps and name call. A program that wants virtual devices only
    // must therefore call DriverInit with that option before the first of them.
    if (!g_Driver.initialised)
        DriverInit(0);
}

void DriverShutdown()
{
    if (!g_Driver.initialised)
        return;
    // The timer thread is joined first because it can start armed devices, which must not happen
    // while they are being released.
    SyncShutdown();
    MidiShutdown();
    std::vector<DriverWaveOut*> outs;
    std::vector<DriverWaveIn*> ins;
    {
        // Swapping under the lock empties both lists at once, so from here on every handle is
        // refused.
        std::lock_guard<std::mutex> guard(g_OpenLock);
        outs.swap(g_OpenOuts);
        ins.swap(g_OpenIns);
    }
    ReleaseAll(outs);
    ReleaseAll(ins);
    // The streams were closed by ReleaseAll; PortAudio has to outlast them.
    PortAudioTerminate();
    // Clears initialised along with the lists, so the next use enumerates the devices afresh.
    g_Driver = DriverState{};
}

// Returns the driver's own list, not a copy. References to its entries end with DriverShutdown.
const std::vector<WaveDeviceInfo>& WaveOutDevices()
{
    EnsureDriverInit();
    return g_Driver.outs;
}
const std::vector<WaveDeviceInfo>& WaveInDevices()
{
    EnsureDriverInit();
    return g_Driver.ins;
}
const std::vector<MidiDeviceInfo>& MidiOutDevices()
{
    EnsureDriverInit();
    return g_Driver.midiOuts;
}
const std::vector<MidiDeviceInfo>& MidiInDevices()
{
    EnsureDriverInit();
    return g_Driver.midiIns;
}

uint32_t waveOutGetNumDevs() { return static_cast<uint32_t>(WaveOutDevices().size()); }
uint32_t waveInGetNumDevs() { return static_cast<uint32_t>(WaveInDevices().size()); }
uint32_t midiOutGetNumDevs() { return static_cast<uint32_t>(MidiOutDevices().size()); }
uint32_t midiInGetNumDevs() { return static_cast<uint32_t>(MidiInDevices().size()); }

MMRESULT waveOutGetDevCaps(uint32_t device, WAVEOUTCAPS* caps)
{
    return GetCaps(WaveOutDevices(), device, caps);
}

MMRESULT waveInGetDevCaps(uint32_t device, WAVEINCAPS* caps)
{
    return GetCaps(WaveInDevices(), device, caps);
}

MMRESULT midiOutGetDevCaps(uint32_t device, MIDICAPS* caps)
{
    return GetCaps(MidiOutDevices(), device, caps);
}

MMRESULT midiInGetDevCaps(uint32_t device, MIDICAPS* caps)
{
    return GetCaps(MidiInDevices(), device, caps);
}

int FindWaveOutDevice(const char* name) { return FindByName(WaveOutDevices(), name); }
int FindWaveInDevice(const char* name) { return FindByName(WaveInDevices(), name); }
int FindMidiOutDevice(const char* name) { return FindByName(MidiOutDevices(), name); }
int FindMidiInDevice(const char* name) { return FindByName(MidiInDevices(), name); }

MMRESULT waveOutQueryFormat(uint32_t device, const WAVEFORMATEX* format)
{
    return QueryDeviceFormat(WaveOutDevices(), device, format, false);
}

MMRESULT waveInQueryFormat(uint32_t device, const WAVEFORMATEX* format)
{
    return QueryDeviceFormat(WaveInDevices(), device, format, true);
}

// ---- Wave out --------------------------------------------------------------------------------

uint32_t DriverWaveOut::PullLocked(uint8_t* out, uint32_t frames)
{
    // The caller holds the device lock. Whole frames are copied from the front header on, across
    // as many headers as needed. With 4-byte frames, a 1000-byte header and 300 frames wanted, the
    // first pass takes 250 and the next header supplies 50. The result counts only real frames,
    // not the silence after them.
    const uint32_t block = format.nBlockAlign;
    uint32_t taken = 0;
    while (taken < frames && !paused && !queue.empty()) {
        WAVEHDR* h = queue.front();
        // The comparison protects the unsigned subtraction, which would otherwise wrap to a huge
        // length.
        uint32_t available = h->dwBufferLength > offset ? (h->dwBufferLength - offset) / block : 0;
        uint32_t n = std::min(available, frames - taken);
        if (n > 0) {
            std::memcpy(out + static_cast<size_t>(taken) * block, h->lpData + offset,
                        static_cast<size_t>(n) * block);
            offset += n * block;
            taken += n;
            // Before the buffer's notification: a position read after the message covers it.
            position.fetch_add(n, std::memory_order_release);
            // Sees exactly the bytes just copied; offset has already moved on, hence the step
            // back. It runs under the device lock, so it must not call anything that takes that
            // lock.
            if (consumed)
                consumed(consumedContext, reinterpret_cast<const uint8_t*>(h->lpData) + offset - n * block,
                         static_cast<size_t>(n) * block);
        }
        // A header is finished when no whole frame is left. With 4-byte frames and 1002 bytes, it
        // ends at offset 1000 and the last 2 bytes are not played. A header of length zero leaves
        // here too, which keeps the loop from spinning on it.
        if (offset + block > h->dwBufferLength) {
            queue.pop_front();
            offset = 0;
            if (neverReturn)
                lost.push_back(h);
            else
                FinishWaveHeader(*this, h, MM_WOM_DONE);
        }
    }
    // Fills up after a pause or an empty queue, with the midpoint 0x80 for unsigned 8-bit samples.
    // These frames don't advance position.
    if (taken < frames)
        std::memset(out + static_cast<size_t>(taken) * block, format.wBitsPerSample == 8 ? 0x80 : 0,
                    static_cast<size_t>(frames - taken) * block);
    return taken;
}

namespace {

// Overloaded on the record type, so the opening template below needs no case for the direction.
std::unique_ptr<WaveBackend> CreateBackend(DriverWaveOut& out)
{
    return out.info.kind == DeviceKind::Real ? PortAudioCreateOut(out) : VirtualCreateOut(out);
}

std::unique_ptr<WaveBackend> CreateBackend(DriverWaveIn& in)
{
    return in.info.kind == DeviceKind::Real ? PortAudioCreateIn(in) : VirtualCreateIn(in);
}

// Opening is the same for both directions: check the device and format, start the
// device's backend, and only then make the handle known, so a failed open leaves
// nothing behind.
template <class Device>
MMRESULT OpenWaveDevice(void* unit, Device** handle, uint32_t device, const WAVEFORMATEX* format,
                        DriverWindow window, bool input, const std::vector<WaveDeviceInfo>& list,
                        std::vector<Device*>& open, bool notify = true)
{
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (device >= list.size())
        return MMSYSERR_BADDEVICEID;
    const WaveDeviceInfo& info = list[device];
    if (MMRESULT r = QueryFormat(info, format, input))
        return r;
    if (info.kind == DeviceKind::Virtual)
        if (MMRESULT r = VirtualFault(info, input, VirtualOp::Open))
            return r;
    auto* dev = new Device;
    dev->handleValue = reinterpret_cast<uintptr_t>(dev);
    dev->unit = unit;
    dev->window = window;
    dev->notify = notify;
    // The format and the device information are copied, so the caller's structure may go after the
    // open. QueryFormat has already refused a null format.
    dev->format = *format;
    dev->device = device;
    dev->info = info;
    // The back end keeps a reference to the record and its thread may run as soon as Start is
    // called, so the fields above are filled in first.
    dev->backend = CreateBackend(*dev);
    MMRESULT r = dev->backend ? dev->backend->Start() : MMSYSERR_NODRIVER;
    if (r != MMSYSERR_NOERROR) {
        // The handle was never listed or handed out, so nobody else can hold this pointer.
        delete dev;
        return r;
    }
    {
        std::lock_guard<std::mutex> guard(g_OpenLock);
        open.push_back(dev);
    }
    *handle = dev;
    return MMSYSERR_NOERROR;
}

} // namespace

// Only CALLBACK_WINDOW asks for messages; with other flags the caller has to watch the headers.
// Inputs, by contrast, are always opened with notification.
MMRESULT DLLwaveOutOpen(void* unit, HWAVEOUT* handle, uint32_t device, const WAVEFORMATEX* format,
                        DriverWindow window, uintptr_t /*instance*/, uint32_t flags)
{
    return OpenWaveDevice(unit, handle, device, format, window, false, WaveOutDevices(), g_OpenOuts,
                          (flags & CALLBACK_WINDOW) != 0);
}

// The header size is accepted for the sake of the call's shape and not checked.
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, uint32_t)
{
    return PrepareOn(handle, header);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, uint32_t)
{
    return UnprepareOn(handle, header);
}

MMRESULT DLLwaveOutPrepareHeader(void*, HWAVEOUT handle, WAVEHDR* header, uint32_t size)
{
    return waveOutPrepareHeader(handle, header, size);
}

MMRESULT DLLwaveOutUnprepareHeader(void*, HWAVEOUT handle, WAVEHDR* header, uint32_t size)
{
    return waveOutUnprepareHeader(handle, header, size);
}

// Writing to a paused device only queues the buffer; its clock is then set by the restart.
MMRESULT DLLwaveOutWrite(void*, HWAVEOUT handle, WAVEHDR* header, uint32_t)
{
    return Enqueue(handle, header, [](DriverWaveOut& out, WAVEHDR*) {
        // A write that ends a starved queue restarts the device's clock.
        if (out.queue.empty() && !out.paused)
            out.clockStart = std::chrono::steady_clock::now();
    });
}

// Queue, offset and position stay as they are, so a restart goes on at the very next frame.
MMRESULT DLLwaveOutPause(void*, HWAVEOUT handle)
{
    if (!ValidOut(handle))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> device(handle->lock);
        handle->paused = true;
        handle->running = false;
        ++handle->generation;
        handle->changed.notify_all();
    }
    // Must come after the device lock is released: UpdateRunning takes g_OpenLock, and the chase
    // start takes the two in the opposite order.
    UpdateRunning();
    return MMSYSERR_NOERROR;
}

MMRESULT DLLwaveOutRestart(void*, HWAVEOUT handle)
{
    if (!ValidOut(handle))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> device(handle->lock);
        // Only a real end of a pause sets the clock. A second restart of a playing device must not
        // shift its time.
        if (handle->paused)
            handle->clockStart = std::chrono::steady_clock::now();
        handle->paused = false;
        handle->running = true;
        ++handle->generation;
        handle->changed.notify_all();
    }
    // Inputs armed to start with playback start now, together with it.
    StartArmedInputs();
    UpdateRunning();
    return MMSYSERR_NOERROR;
}

MMRESULT DLLwaveOutReset(void*, HWAVEOUT handle)
{
    if (!ValidOut(handle))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> device(handle->lock);
        ReturnQueuedLocked(*handle);
        // The partly played header has gone back with the others, so the next one is read from its
        // beginning. The paused state is left as it was.
        handle->offset = 0;
        handle->position.store(0, std::memory_order_release);
        handle->running = false;
        ++handle->generation;
        handle->changed.notify_all();
    }
    UpdateRunning();
    return MMSYSERR_NOERROR;
}

MMRESULT DLLwaveOutClose(void*, HWAVEOUT handle)
{
    const MMRESULT r = CloseDevice(handle);
    // The closed device may have been the last one running. A failed close left everything as it
    // was, so there is nothing to report.
    if (r == MMSYSERR_NOERROR)
        UpdateRunning();
    return r;
}

MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME* time, uint32_t)
{
    if (!ValidOut(handle))
        return MMSYSERR_INVALHANDLE;
    if (!time)
        return MMSYSERR_INVALPARAM;
    // Counts the frames handed to the back end, which may be ahead of what is heard. Silence
    // inserted for a pause or a starved queue is not included.
    uint64_t frames = handle->position.load(std::memory_order_acquire);
    switch (time->wType) {
    case TIME_BYTES:
        // The 32-bit result wraps: at 176400 bytes a second this happens after about 6.8 hours.
        time->value = static_cast<uint32_t>(frames * handle->format.nBlockAlign);
        break;
    case TIME_MS:
        // Multiplied in 64 bits before dividing, so neither precision nor range is lost: 88200
        // frames at 44100 Hz give 2000.
        time->value = static_cast<uint32_t>(frames * 1000 / handle->format.nSamplesPerSec);
        break;
    default:
        // Any other unit is answered in samples and wType is rewritten to say so; callers have to
        // look at it again before using the value.
        time->wType = TIME_SAMPLES;
        time->value = static_cast<uint32_t>(frames);
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetPitch(HWAVEOUT handle, uint32_t)
{
    return ValidOut(handle) ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}

// ---- Wave in ---------------------------------------------------------------------------------

uint32_t DriverWaveIn::PushLocked(const uint8_t* in, uint32_t frames)
{
    // The counterpart of PullLocked, also under the caller's lock. Before the start, or with no
    // buffer queued, the input is discarded; the result tells how many frames were kept, and
    // position counts only those.
    const uint32_t block = format.nBlockAlign;
    uint32_t taken = 0;
    while (started && taken < frames && !queue.empty()) {
        WAVEHDR* h = queue.front();
        uint32_t room = h->dwBufferLength > offset ? (h->dwBufferLength - offset) / block : 0;
        uint32_t n = std::min(room, frames - taken);
        if (n > 0) {
            std::memcpy(h->lpData + offset, in + static_cast<size_t>(taken) * block,
                        static_cast<size_t>(n) * block);
            offset += n * block;
            taken += n;
            position.fetch_add(n, std::memory_order_release);
        }
        // A buffer counts as full when no further whole frame fits. With 4-byte frames, 1002 bytes
        // of room go back as 1000 recorded.
        if (offset + block > h->dwBufferLength) {
            queue.pop_front();
            // Stored before the header is finished, so the owner reads the right length once it
            // sees WHDR_DONE.
            std::atomic_ref<uint32_t>(h->dwBytesRecorded).store(offset, std::memory_order_release);
            offset = 0;
            if (neverReturn)
                lost.push_back(h);
            else
                FinishWaveHeader(*this, h, MM_WIM_DATA);
        }
    }
    return taken;
}

MMRESULT DLLwaveInOpen(void* unit, HWAVEIN* handle, uint32_t device, const WAVEFORMATEX* format,
                       DriverWindow window, uintptr_t /*instance*/, uint32_t /*options*/)
{
    return OpenWaveDevice(unit, handle, device, format, window, true, WaveInDevices(), g_OpenIns);
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t)
{
    return PrepareOn(handle, header);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t)
{
    return UnprepareOn(handle, header);
}

MMRESULT DLLwaveInPrepareHeader(void*, HWAVEIN handle, WAVEHDR* header, uint32_t size)
{
    return waveInPrepareHeader(handle, header, size);
}

MMRESULT DLLwaveInUnprepareHeader(void*, HWAVEIN handle, WAVEHDR* header, uint32_t size)
{
    return waveInUnprepareHeader(handle, header, size);
}

MMRESULT DLLwaveInAddBuffer(void*, HWAVEIN handle, WAVEHDR* header, uint32_t)
{
    // Clears the length left from the buffer's last round.
    return Enqueue(handle, header, [](DriverWaveIn&, WAVEHDR* h) {
        std::atomic_ref<uint32_t>(h->dwBytesRecorded).store(0, std::memory_order_release);
    });
}

MMRESULT DLLwaveInStart(void*, HWAVEIN handle, int startNow, int)
{
    if (!ValidIn(handle))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> device(handle->lock);
    // With startNow at zero the input is only armed; StartArmedInputs starts it later, when an
    // output is restarted or the chase reaches its point.
    if (startNow) {
        // Starting an input that already runs leaves its clock alone.
        if (!handle->started)
            handle->clockStart = std::chrono::steady_clock::now();
        handle->started = true;
        handle->armed = false;
    } else {
        handle->armed = true;
    }
    ++handle->generation;
    handle->changed.notify_all();
    return MMSYSERR_NOERROR;
}

// Returns the buffer being filled with what it holds.
static void ReturnPartial(DriverWaveIn& in)
{
    // The caller holds the device lock. At offset zero nothing has been recorded into the front
    // buffer, so it stays queued for the next start.
    if (in.queue.empty() || in.offset == 0)
        return;
    WAVEHDR* h = in.queue.front();
    in.queue.pop_front();
    std::atomic_ref<uint32_t>(h->dwBytesRecorded).store(in.offset, std::memory_order_release);
    in.offset = 0;
    FinishWaveHeader(in, h, MM_WIM_DATA);
}

// Gives back at most the one buffer in progress; the others stay queued and position is kept. A
// close after a stop can thus still report WAVERR_STILLPLAYING, and a reset is what empties the
// queue.
MMRESULT DLLwaveInStop(void*, HWAVEIN handle)
{
    if (!ValidIn(handle))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> device(handle->lock);
    handle->started = false;
    handle->armed = false;
    ReturnPartial(*handle);
    ++handle->generation;
    handle->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT DLLwaveInReset(void*, HWAVEIN handle)
{
    if (!ValidIn(handle))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> device(handle->lock);
    handle->started = false;
    handle->armed = false;
    // The order matters: ReturnQueuedLocked sets the recorded length of every buffer to zero,
    // which would discard what the front one already holds.
    ReturnPartial(*handle);
    ReturnQueuedLocked(*handle);
    handle->position.store(0, std::memory_order_release);
    ++handle->generation;
    handle->changed.notify_all();
    return MMSYSERR_NOERROR;
}

// No UpdateRunning here, as only outputs count as running for the sync output.
MMRESULT DLLwaveInClose(void*, HWAVEIN handle)
{
    return CloseDevice(handle);
}

MMRESULT waveInMessage(HWAVEIN handle, uint32_t, uintptr_t, uintptr_t)
{
    return ValidIn(handle) ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}

// ---- Chase start -----------------------------------------------------------------------------

void StartArmedDevices()
{
    {
        // This block ends before StartArmedInputs, which takes g_OpenLock itself; a std::mutex
        // can't be locked twice by one thread.
        std::lock_guard<std::mutex> guard(g_OpenLock);
        for (DriverWaveOut* out : g_OpenOuts) {
            std::lock_guard<std::mutex> device(out->lock);
            // For an output, being paused is what makes it ready for the chase: each open output
            // that is paused starts here. Those already playing keep their clock.
            if (out->paused) {
                out->clockStart = std::chrono::steady_clock::now();
                out->paused = false;
                out->running = true;
                ++out->generation;
                out->changed.notify_all();
            }
        }
    }
    // Inputs follow the outputs, and UpdateRunning comes last, so the MIDI clock and time code
    // output learn of the start once the devices are released.
    StartArmedInputs();
    UpdateRunning();
}
