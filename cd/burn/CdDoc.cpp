// The CD-R writing document: loading a TOC, the write command with its copies, information.
#include "cd/burn/CdDoc.h"

#include "cd/burn/CdWrite.h"
#include "cd/burn/CdrDevice.h"
#include "cd/toc/TocFile.h"
#include "engine/mix/Render.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Messages.h"
#include "store/Settings.h"

namespace {

// Takes a TOC file to finished discs. CreateCDFromVip loads the TOC text into a model, starts the
// render stream when the audio is made on the fly, and has WriteCD burn the copies through a
// recorder device. WriteCD leaves its counts and the image recorder's failure text in the
// document, and CreateCDFromVip reads them for its closing message and result. Both share
// gRenderProject, which must be set before WriteCD restarts the stream between copies. The
// information commands use the same device lookup without writing.
constexpr int IdsCannotWriteDisc = 8712;
constexpr int IdsWritingCd = 8748;
constexpr int IdsWritingCompleted = 8750;
constexpr int IdsDiscsCompleted = 8752;
constexpr int IdsDiscsWithErrors = 8754;
constexpr int IdsLoadingDisc = 8952;
constexpr int IdsWaitingForDrive = 8902;

// The project the render stream plays while a CD is written on the fly.
ProjektInfo* gRenderProject = nullptr;

// The part after the last slash: "/a/b/disc.toc" gives "disc.toc", and a path without a slash
// comes back whole.
std::string TitleOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool CCDaudioDoc::Load(const std::string& path)
{
    std::string text;
    // A sealed TOC whose seal is broken fails here, on the fly as well: an empty model would
    // write a disc of nothing.
    if (!LoadTocText(path, &text)) {
        // A failed read leaves the former model and title in place; only the modified mark
        // changes.
        m_modified = true;
        return false;
    }
    return LoadText(text, TitleOf(path));
}

bool CCDaudioDoc::LoadText(const std::string& text, const std::string& title)
{
    KeyedStringList lines;
    ReadTocText(text, &lines);
    // The new model replaces the old one before parsing, so after a failed parse the document
    // holds whatever ParseToc got into it. Callers must go by the result, not by Disc().
    m_disc = std::make_unique<CTocDisc>();
    m_title = title;
    // ParseToc runs first; the two-entry minimum is then asked only when the audio comes from
    // files.
    const bool ok = ParseToc(m_disc.get(), &lines, false) && (CdOnTheFly || m_disc->EntryCount() >= 2);
    if (!ok)
        m_modified = true;
    return ok;
}

bool CCDaudioDoc::Store(TocSink& sink) const
{
    return m_disc && SaveTocModel(*m_disc, sink, true);
}

namespace {

constexpr int IdsImageUnknownCause = 65747;
// These texts stand in when the string table has no entry, or an empty one, for the id.
constexpr const char* kImageNotWrittenText = "Das CD-Image wurde nicht geschrieben:\n%s";
constexpr const char* kImageNotWrittenStatusText = "CD-Image nicht geschrieben: %s";
constexpr const char* kImageUnknownCauseText = "Die Image-Datei lässt sich nicht schreiben.";

std::string TextOrDefault(int id, const char* fallback)
{
    const char* text = FindStringById(id);
    return text && *text ? text : fallback;
}

// The text's one "%s" replaced (never used as a format: the part names a file).
std::string WithOneText(std::string text, const std::string& part)
{
    // Only the first "%s" is replaced, and a percent sign inside part stays plain text. Without a
    // "%s" the text returns unchanged and part is dropped.
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, part);
    return text;
}

} // namespace

// Burns the copies one by one, opening the device anew for each after the first. Counts and
// failure text are cleared before any early return, so a run that finds no recorder or is declined
// in the settings reports zero discs tried.
void CCDaudioDoc::WriteCD()
{
    m_tried = m_done = 0;
    m_imageFailure.clear();
    if (!m_disc)
        return;
    CdWriteUi& ui = GetCdWriteUi();
    std::unique_ptr<CdProgress> progress = ui.CreateProgress(true);
    progress->MsgBarWndSetText(IdsWaitingForDrive);
    progress->OpenAnimation();
    CdDeviceEntry entry;
    if (!FindDeviceEntry(progress.get(), "", &entry))
        return;
    // Kept before the device is opened, so the caller can tell an image recorder from a drive even
    // when opening fails.
    m_recorder = entry;
    auto device = std::make_unique<CCDRDevice>(progress.get(), entry);
    if (!device->IsOpen())
        return;
    int32_t speed = 0, copies = 1, simulate = 0;
    if (!ui.WriteSettings(*device, &speed, &copies, &simulate))
        return;
    bool first = true;
    bool logOpened = false;
    void* window = progress->Window();
    for (int i = 0; i < copies; ++i) {
        // Each further copy needs the stream from its start: it is ended before the question and
        // begun again only when the user goes on.
        if (i > 0) {
            if (CdOnTheFly)
                EndRenderStream();
            char question[512];
            std::snprintf(question, sizeof question, GetStringById(IdsNextDisc), static_cast<long>(i));
            if (!AskUserText(question, IdsWeiter, IdsAbbruch))
                break;
            if (CdOnTheFly && !BeginRenderStream(gRenderProject))
                break;
        }
        // The third value is the number of earlier copies not completed: at i = 2 with one disc
        // done it is 1.
        ui.SetStatusText(FormatEngineText(IdsWritingCd, 2, {i + 1, copies, i - m_done}));
        // The first copy uses the device opened above for the settings; later ones find it
        // released at the end of the previous pass.
        if (!device) {
            first = false;
            EnginePrint(0, IdsLoadingDisc, 2, {i});
            device = std::make_unique<CCDRDevice>(progress.get(), entry);
            if (!device->IsOpen()) {
                device.reset();
                if (progress->Cancelled())
                    break;
                // A device that does not open costs this copy only. It is not counted as tried,
                // and the loop moves on to the next question.
                continue;
            }
        }
        const CdRecorderConf* conf = device->GetConf();
        if (conf) {
            const bool writable = conf->discPresent && (conf->discBlank || conf->discAppendable);
            if (!writable) {
                EnginePrint(2, IdsCannotWriteDisc, 2);
            } else if (device->SetSpeed(progress.get(), speed, simulate)) {
                progress->Pump();
                const bool begun = !progress->Cancelled() && device->BeginWriting(window);
                // The first cause is kept and later copies do not overwrite it; a cancelled run is
                // no failure.
                if (!begun && entry.image && !progress->Cancelled() && m_imageFailure.empty())
                    m_imageFailure = device->LastError();
                if (begun) {
                    // The capacity check and the burn work from the configuration as read after
                    // BeginWriting.
                    conf = device->GetConf();
                    if (conf && CheckCDRCapacity(m_disc.get(), device.get(), conf, progress.get())) {
                        progress->Pump();
                        // The log is opened for the first disc that passes the capacity check and
                        // kept for the later copies; if opening fails, the next copy tries again.
                        if (i == 0 || !logOpened)
                            logOpened = OpenRecordingLog(m_title.c_str()) != 0 || logOpened;
                        EnginePrint(0, IdsLoadingDisc, 2, {i});
                        if (!progress->Cancelled()) {
                            progress->EnableCancel(false);
                            progress->PlayAnimation();
                            // Counted before the burn, so a failed burn leaves m_tried above
                            // m_done, which the summaries below rely on.
                            ++m_tried;
                            if (BurnDisc(m_disc.get(), device.get(), conf, progress.get()))
                                ++m_done;
                            else if (entry.image && m_imageFailure.empty())
                                m_imageFailure = device->LastError();
                            progress->StopAnimation();
                            progress->EnableCancel(true);
                        }
                    } else if (first) {
                        m_modified = true;
                        // Zero copies ends the loop. Only the device of the first copy leads here;
                        // a later disc that is too small is just skipped.
                        copies = 0;
                    }
                    // Pairs with every successful BeginWriting, also when the capacity check
                    // refused the disc or the user cancelled before the burn.
                    device->EndWriting(window);
                }
            }
        }
        device.reset();
        if (progress->Cancelled())
            break;
    }
    if (CloseRecordingLog(0)) {
        const std::string& name = RecordingLog().LogName;
        // With no disc tried the counts are equal too, so m_tried > 0 keeps an empty run from
        // being reported as completed.
        if (m_done == m_tried && m_tried > 0)
            EngineMessageBox(window, MB_ICONINFORMATION, IdsEngineCaption, IdsDiscsCompleted, 2, {m_tried, name});
        else
            EngineMessageBox(window, MB_ICONSTOP, IdsEngineCaption, IdsDiscsWithErrors, 2, {m_tried, name});
    }
    // An image that was not written says so, and why, where the engine's count would read as
    // a finished run.
    if (entry.image && (m_tried > m_done || !m_imageFailure.empty())) {
        if (m_imageFailure.empty())
            m_imageFailure = TextOrDefault(IdsImageUnknownCause, kImageUnknownCauseText);
        // The status bar gets a copy with line breaks turned to spaces; m_imageFailure keeps them
        // for the caller's message box.
        std::string flat = m_imageFailure;
        for (char& c : flat)
            if (c == '\n')
                c = ' ';
        ui.SetStatusText(WithOneText(TextOrDefault(IdsImageNotWrittenStatus, kImageNotWrittenStatusText), flat));
        return;
    }
    ui.SetStatusText(FormatEngineText(IdsWritingCompleted, 2, {m_tried - m_done}));
}

void CCDaudioDoc::ShowDiscInfo()
{
    CdWriteUi& ui = GetCdWriteUi();
    std::unique_ptr<CdProgress> progress = ui.CreateProgress(false);
    CdDeviceEntry entry;
    if (!FindDeviceEntry(progress.get(), "", &entry))
        return;
    CCDRDevice device(progress.get(), entry);
    progress.reset();
    // The length of the loaded layout in sectors, or 0 when no TOC is loaded.
    if (device.IsOpen())
        ui.ShowDiscInfo(device, m_disc ? m_disc->EndBytes() / kCdSectorBytes : 0);
}

void CCDaudioDoc::RunRecorderSelftest()
{
    CdWriteUi& ui = GetCdWriteUi();
    std::unique_ptr<CdProgress> progress = ui.CreateProgress(true);
    CdDeviceEntry entry;
    if (!FindDeviceEntry(progress.get(), "", &entry))
        return;
    CCDRDevice device(progress.get(), entry);
    device.Selftest(progress.get());
}

void CCDaudioDoc::ShowDriveInfo()
{
    CdWriteUi& ui = GetCdWriteUi();
    std::unique_ptr<CdProgress> progress = ui.CreateProgress(false);
    CdDeviceEntry entry;
    if (!FindDeviceEntry(progress.get(), "", &entry))
        return;
    CCDRDevice device(progress.get(), entry);
    progress.reset();
    if (device.IsOpen())
        ui.ShowRecorderInfo(device);
}

void ShowCDRDriveInfo()
{
    CCDaudioDoc doc;
    doc.ShowDriveInfo();
}

void ShowCDRDiskInfo()
{
    CCDaudioDoc doc;
    doc.OnNewDocument();
    doc.ShowDiscInfo();
}

// Returns 1 once at least one burn was tried, even a failed one. The start pause, the render
// project and the stream are put back before the closing messages.
int CreateCDFromVip(ProjektInfo* project, const std::string& tocPath)
{
    if (!FileIsPlain(tocPath.c_str()))
        return 0;
    // Cleared first, so that only a request raised during this run's WriteCD leads to a second
    // pass.
    CdWriteAgain = 0;
    gRenderProject = project;
    const int32_t startPause = Settings.StartPauseSamples;
    CdWriteUi& ui = GetCdWriteUi();
    CCDaudioDoc doc;
    std::unique_ptr<EngineResultsSink> results = ui.CreateResultsWindow();
    if (!results)
        EngineMessageBox(nullptr, MB_ICONSTOP, IdsEngineError, IdsEngineNoMemory, 2);
    int burns = 0;
    bool streaming = false;
    // The run's messages end before its results window is let go.
    auto run = std::make_unique<EngineMessageRun>(results.get());
    doc.OnNewDocument();
    if (doc.Load(tocPath)) {
        streaming = CdOnTheFly && BeginRenderStream(project);
        if (!CdOnTheFly || streaming) {
            doc.WriteCD();
            // WriteCD restarts its count on each call, so the tries are summed here: two, then one
            // more, make three.
            burns += doc.DiscsTried();
            if (CdWriteAgain) {
                // Cleared before the second pass and not read after it, so the disc run is
                // repeated at most once.
                CdWriteAgain = 0;
                // The adjusted model is written from the start of the stream again.
                if (CdOnTheFly) {
                    EndRenderStream();
                    // If the stream does not begin again, streaming is false, which skips both the
                    // second write and the closing EndRenderStream.
                    streaming = BeginRenderStream(project);
                }
                if (!CdOnTheFly || streaming) {
                    doc.WriteCD();
                    burns += doc.DiscsTried();
                }
            }
        }
    }
    run.reset();
    results.reset();
    if (streaming)
        EndRenderStream();
    gRenderProject = nullptr;
    // An adjusted layout lengthened the start pause for this disc only.
    Settings.StartPauseSamples = startPause;
    // An image that could not be written: the box says so and why (the engine's summary and
    // results stay as the engine gave them).
    if (doc.Recorder().image && !doc.ImageFailure().empty()) {
        const std::string text = WithOneText(TextOrDefault(IdsImageNotWritten, kImageNotWrittenText), doc.ImageFailure());
        GetUiBridge().MessageBox(text, "Zubrano", MB_ICONSTOP, 0);
        return burns > 0 ? 1 : 0;
    }
    if (burns == 0)
        return 0;
    std::string text = GetStringById(IdsCdRunEnded);
    // A disc written to an image recorder is a pair of files the user looks for next.
    if (doc.Recorder().image && doc.DiscsDone() > 0)
        if (const ImageRecorderConfig* image = ImageRecorderConfigOf(doc.Recorder().id)) {
            // Folder "out" and base name "disc" give "out/disc.bin" and "out/disc.cue"; an empty
            // folder adds no slash.
            std::string stem = image->folder;
            if (!stem.empty() && stem.back() != '/')
                stem += '/';
            stem += image->baseName;
            text += "\n\nDas CD-Image wurde geschrieben:\n" + stem + ".bin\n" + stem + ".cue";
        }
    GetUiBridge().MessageBox(text, "Zubrano", MB_ICONINFORMATION, 0);
    return 1;
}
