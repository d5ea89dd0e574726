/*
 * Builds the table that ties the command ids of a project window to handlers, and registers it on
 * a document. Small handlers defined here fetch the project and forward to range, export, marker
 * and view functions; the others come from the sibling command headers. The constexpr helpers make
 * the entries, with a command and its greying as separate entries of the same id.
 * AddDocumentCommands walks the table in order and wraps the entries in callbacks that hold the
 * document, so the project is looked up when a command runs. Order matters, since some ids, such
 * as ID_WAVE_COPY, stand in the table twice.
 */
#include "shell/ui/commands/DocCommandMap.h"

#include "cd/ui/AviLinkDlg.h"
#include "cd/ui/CodecDialogs.h"
#include "edit/Compaction.h"
#include "edit/RangeLength.h"
#include "edit/WriteChecks.h"
#include "edit/ui/EntryManagerDlgs.h"
#include "edit/ui/SilenceDlg.h"
#include "effects/ThresholdLines.h"
#include "effects/ZeroCrossings.h"
#include "platform/CommandIds.h"
#include "platform/ui/CmdTarget.h"
#include "shell/ProjektCommands.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeMoves.h"
#include "shell/RangeSplit.h"
#include "shell/Zoom.h"
#include "shell/ui/commands/CdDocCommands.h"
#include "shell/ui/commands/ConvertDocCommands.h"
#include "shell/ui/commands/EffectDocCommands.h"
#include "shell/ui/commands/RecordDocCommands.h"
#include "shell/ui/commands/PlugInDocCommands.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/commands/MixerDocCommands.h"
#include "shell/ui/commands/ObjectRowCommands.h"
#include "shell/ui/commands/PlaybackDocCommands.h"
#include "shell/ui/Shortcuts.h"
#include "shell/ui/dialogs/SystemDialogs.h"
#include "shell/ui/commands/ToolWindowCommands.h"
#include "shell/ui/dialogs/TrackSettingsDlg.h"
#include "shell/ui/commands/VipDocCommands.h"
#include "shell/ui/commands/VipEditDocCommands.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "store/ExportCommands.h"
#include "store/Projekt.h"
#include "store/VPointer.h"

#include <QMenuBar>

namespace {

// The long-operation state of a command that lets Escape interrupt it harmlessly; put back on
// every way out.
class HarmlessLongOperation {
public:
    // Raises the flags as soon as the object exists, so it must be created before the work it
    // covers. AbortWarningOff is fixed at 1, unlike the similar class in ConvertDocCommands.cpp,
    // where the caller chooses.
    HarmlessLongOperation()
    {
        ContinueFlag = 1;
        AbortCheckOn = 1;
        AbortWarningOff = 1;
    }
    // Runs on a normal return and when an exception unwinds the handler. It writes fixed values
    // instead of the earlier ones, so an object made inside another long operation would clear the
    // abort check for the rest of the outer one.
    ~HarmlessLongOperation()
    {
        ContinueFlag = 1;
        AbortCheckOn = 0;
        AbortWarningOff = 0;
        AbortWarningKind = 0;
    }
    // Copying is ruled out because the destructor of a copy would reset the flags while the first
    // object's operation is still running.
    HarmlessLongOperation(const HarmlessLongOperation&) = delete;
    HarmlessLongOperation& operator=(const HarmlessLongOperation&) = delete;
};

// The id parameter is unnamed in handlers that do not need it; it stays in the signature because
// the table stores all handlers as the same function pointer type.
void Save(CZub4Doc& doc, unsigned)
{
    SaveProjektCommand(doc.GetProjekt());
}

void SaveAs(CZub4Doc& doc, unsigned)
{
    // Serves two table entries, ID_FILE_SAVE_AS and ID_SAVE_PROJEKT_AS2, with the same call.
    SaveProjektAs(doc.GetProjekt(), 0);
}

void SaveRangeAs(CZub4Doc& doc, unsigned)
{
    // The object lives to the closing brace, so the flags cover the whole save and are reset after
    // SaveRangeAsCommand has returned.
    HarmlessLongOperation operation;
    SaveRangeAsCommand(doc.GetProjekt());
}

void UpdateSaveRangeAs(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    // Grey without a project, for a VIP and for an empty range. The edges are compared for
    // inequality only: left 100 and right 100 is just a cursor, while 100 and 101 already enables
    // the command. p is tested first because the later tests read through it.
    ui->Enable(p && p->pi_Kind == PK_WAVE && p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right);
}

// "Exportieren": 33003 WAV, 33004 raw samples; 33509..33511 the 16-, 20- and 24-bit integer
// export of a float project.
constexpr unsigned ID_EXPORT_WAV = 33003;
// The handler entry and the DocRule::Wave entry both use this constant, so the command and its
// greying cannot drift apart.
constexpr unsigned ID_EXPORT_RAW = 33004;
// First id of a run of three; 33510 has no constant and is covered because the table registers the
// run as a range. ExportFloatWav subtracts this value to find its index.
constexpr unsigned ID_EXPORT_FLOAT16 = 33509;
constexpr unsigned ID_EXPORT_FLOAT24 = 33511;
constexpr unsigned ID_APPEND_PROJEKTE = 33058;

void ExportWav(CZub4Doc& doc, unsigned)
{
    ExportWavCommand(doc.GetProjekt(), nullptr);
}

void ExportRaw(CZub4Doc& doc, unsigned)
{
    ExportRawCommand(doc.GetProjekt(), nullptr);
}

void ExportFloatWav(CZub4Doc& doc, unsigned id)
{
    // The index is the distance from the first id: 33509 gives 16, 33510 gives 20 and 33511 gives
    // 24. It is not checked here, so the table's range must stay exactly as long as this array.
    static constexpr int32_t kBits[] = {16, 20, 24};
    ExportFloatWavCommand(doc.GetProjekt(), kBits[id - ID_EXPORT_FLOAT16]);
}

// 33518 "Wave mit &Codec...": the project through a compressor the user picks.
constexpr unsigned ID_EXPORT_CODEC = 33518;

void ExportCodec(CZub4Doc& doc, unsigned)
{
    ExportWithCodecCommand(doc.GetProjekt());
}

// 32972 "&AVI / MIDI Verknüpfung...": the project's video or MIDI link.
constexpr unsigned ID_VIDEO_LINK = 32972;

void VideoLinkCommand(CZub4Doc& doc, unsigned)
{
    EditVideoLink(doc.GetProjekt());
}

void AppendProjekte(CZub4Doc& doc, unsigned)
{
    RequestAppend(doc.GetProjekt());
}

void Close(CZub4Doc& doc, unsigned)
{
    doc.OnFileClose();
}

void Abort(CZub4Doc&, unsigned)
{
    AbortCommand();
}

void Lasso(CZub4Doc& doc, unsigned)
{
    RequestObjectLasso(doc.GetProjekt());
}

void EditShortcuts(CZub4Doc&, unsigned)
{
    EditShortcutsCommand();
}

void LoadAccel(CZub4Doc&, unsigned)
{
    // The texts go into the menu bar of the main window, so without a main window the command does
    // nothing.
    if (MainFrame)
        ApplyAccelTextsToMenu(MainFrame->menuBar());
}

// Shift+Ctrl+Del has no effect in any project window, so it is never offered.
void UpdateNever(CZub4Doc&, CCmdUI* ui)
{
    // Works together with the Empty entry for ID_SHIFT_CTRL_DELETE: that one consumes the command,
    // this one keeps it grey.
    ui->Enable(false);
}

// The display-count commands belong to the view; the document shows which count is in use.
void UpdateDisplayCount(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    // The id carries the count: 32787 minus 32786 is 1, and 32789 gives 3. Without a project all
    // three stay unchecked. Only the check mark is set here, not the enabled state.
    ui->SetCheck(p && p->pi_Displays == static_cast<int>(ui->m_nID - 32786) ? 1 : 0);
}

// Range and cursor moves of the menus, the tool bar "Bereich" and the keys.
void RangeFlipLeft(CZub4Doc& doc, unsigned) { MoveRangeTowardStart(doc.GetProjekt(), 5, 0); }
// In this group the second argument picks the kind of move and the function picks the direction,
// so left and right variants share a number: 5 for the flips, 6 for the project's start and end, 3
// for the range's start and end.
void RangeFlipRight(CZub4Doc& doc, unsigned) { MoveRangeTowardEnd(doc.GetProjekt(), 5, 0); }
// Number 7 has no partner toward the start, since selecting the whole project has no direction;
// the end-ward function simply carries it.
void RangeWholeProjekt(CZub4Doc& doc, unsigned) { MoveRangeTowardEnd(doc.GetProjekt(), 7, 0); }
void CursorToStart(CZub4Doc& doc, unsigned) { MoveRangeTowardStart(doc.GetProjekt(), 6, 0); }
void CursorToEnd(CZub4Doc& doc, unsigned) { MoveRangeTowardEnd(doc.GetProjekt(), 6, 0); }
void CursorToRangeStart(CZub4Doc& doc, unsigned) { MoveRangeTowardStart(doc.GetProjekt(), 3, 0); }
void CursorToRangeEnd(CZub4Doc& doc, unsigned) { MoveRangeTowardEnd(doc.GetProjekt(), 3, 0); }
// Shift+Left and Shift+Right nudge the range by 20 samples.
void RangeNudgeLeft(CZub4Doc& doc, unsigned) { MoveRangeTowardStart(doc.GetProjekt(), 0, -20); }
// The direction is given twice, by the function and by the sign: -20 goes with the move toward the
// start, 20 with the move toward the end. Change both distances together to keep the two keys
// symmetrical.
void RangeNudgeRight(CZub4Doc& doc, unsigned) { MoveRangeTowardEnd(doc.GetProjekt(), 0, 20); }

// These three set a check mark when the range already stands where the matching command would put
// it. They do not enable or disable anything.
void UpdateWholeProjekt(CZub4Doc& doc, CCmdUI* ui) { ui->SetCheck(RangeIsWholeProjekt(doc.GetProjekt()) ? 1 : 0); }
void UpdateCursorAtStart(CZub4Doc& doc, CCmdUI* ui) { ui->SetCheck(RangeIsCursorAtStart(doc.GetProjekt()) ? 1 : 0); }
void UpdateCursorAtEnd(CZub4Doc& doc, CCmdUI* ui) { ui->SetCheck(RangeIsCursorAtEnd(doc.GetProjekt()) ? 1 : 0); }

// Zero crossings: 32877 start forward, 32878 end forward, 32879 start back, 32880 end back;
// 33078 both edges inward.
void ZeroCrossing(CZub4Doc& doc, unsigned id)
{
    // Translates the id order into the mode numbers of MoveRangeToZeroCrossing: 32877 gives 1
    // (start forward), 32878 gives 0 (end forward), 32879 gives 3 (start back) and 32880 gives 2
    // (end back). The index is not checked, so the table must send no other ids.
    static constexpr int kModes[] = {1, 0, 3, 2};
    ProjektInfo* p = doc.GetProjekt();
    if (RequireWaveProjekt(p))
        MoveRangeToZeroCrossing(p, kModes[id - 32877]);
}

void ZeroCrossingsInward(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    // Checked once ahead of both moves, so a refusal leaves both edges where they are.
    if (!RequireWaveProjekt(p))
        return;
    // Mode 1 moves the start forward and mode 2 moves the end back, the same numbers that 32877
    // and 32880 use. Each call shifts one edge, so both are needed.
    MoveRangeToZeroCrossing(p, 1);
    MoveRangeToZeroCrossing(p, 2);
}

void PrevObjectEdge(CZub4Doc& doc, unsigned)
{
    // The table greys this command through DocRule::Vip as well; the check here holds even when
    // the handler is reached without the menu state having been updated.
    if (RequireVip(doc.GetProjekt()))
        ViewPrevObjectEdge(doc.GetProjekt());
}

void NextObjectEdge(CZub4Doc& doc, unsigned)
{
    if (RequireVip(doc.GetProjekt()))
        ViewNextObjectEdge(doc.GetProjekt());
}

// The marker jumps do not test the project kind, unlike the object edge commands above; the table
// greys them through DocRule::HasMarkers instead.
void PrevMarker(CZub4Doc& doc, unsigned) { ViewPrevMarker(doc.GetProjekt()); }
void NextMarker(CZub4Doc& doc, unsigned) { ViewNextMarker(doc.GetProjekt()); }

void MarkersAfterSilence(CZub4Doc& doc, unsigned)
{
    SetMarkersAfterSilence(doc.GetProjekt(), ShowThresholdLines, doc.GetFrame());
}

// 32890 and 33223: the range in three display sections, for loops or for video.
void SplitRangeCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p)
        return;
    // The sections are laid out anew only if the project does not show three already. The result
    // is kept because both split functions take it, with 0 standing for no new layout.
    const int relaid = p->pi_Displays != 3 ? ShowDisplaySections(p, 3) : 0;
    // 33223 takes the video variant and any other id, 32890 in the table, the plain one. The
    // project is redrawn only if the chosen function reports a true result.
    if (id == 33223 ? SplitRangeForVideo(p, relaid) : SplitRange(p, relaid))
        RedrawProjekt(p);
}

// 33017: a wave project keeps what VIP objects play of it; on a VIP every open wave project
// does, after the all-projects warning.
void DeleteUnusedSamplesCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    // Both paths sit behind the writable check, so a refused project ends the command before any
    // warning or compaction, on a VIP too.
    if (!p || !CheckProjektWritable(p, 1))
        return;
    if (IsVip(p)) {
        // On a VIP the work reaches beyond this project, which is why DeleteUnusedSamples gets no
        // project argument and runs only after an OK; any other answer returns with nothing
        // deleted.
        if (ShowAllProjekteWarning() == IDOK)
            DeleteUnusedSamples();
        return;
    }
    CompactWaveProject(p);
}

void RangeManagerCommand(CZub4Doc& doc, unsigned)
{
    RangeManagerDialog(doc.GetProjekt(), doc.GetFrame());
}

// 32923 and 33382 ("CD Track Optionen..."): the marker manager, which keeps the CD attributes.
void MarkerManagerCommand(CZub4Doc& doc, unsigned)
{
    // The manager is given a callback for showing a marker's position, which keeps the choice of
    // view out of the call itself. The lambda captures nothing and works on the project and
    // position it is handed, so it depends on no local of this function.
    MarkerManagerDialog(
        doc.GetProjekt(),
        [](ProjektInfo* p, int32_t position) {
            // There may be no active section view; the jump is then dropped without a message.
            if (TrackSectionView* v = ActiveSectionView(p))
                CenterViewOn(p, v, position);
        },
        doc.GetFrame());
}

// 33072..33076: 1, 2, 4, 8 and 16 beats.
void RangeOfBeats(CZub4Doc& doc, unsigned id)
{
    // The id's offset is the exponent: 33072 gives 1 << 0 = 1, 33074 gives 1 << 2 = 4 and 33076
    // gives 1 << 4 = 16. The ids must therefore stay consecutive and in this order.
    SetRangeLengthInBeats(doc.GetProjekt(), 1 << (id - 33072));
}

// 33161..33170: the length of F1..F10.
void RangeLengthOfStored(CZub4Doc& doc, unsigned id)
{
    // Subtracts one less than the first id, so the stored lengths count from 1: 33161 gives 1 for
    // F1 and 33170 gives 10 for F10.
    RecallRangeLength(doc.GetProjekt(), static_cast<int32_t>(id - 33160));
}

// 33176..33179: the numeric pad's / * - + move one range edge.
void RangeEdgeStep(CZub4Doc& doc, unsigned id)
{
    // Here the count starts at 0: 33176 gives 0 and 33179 gives 3, in the order of the keys named
    // above.
    ZoomRangeStep(doc.GetProjekt(), static_cast<int>(id - 33176));
}

// An entry for a single id, so first and last are the same. The rule is None because greying comes
// from a separate Upd or Rule entry. These helpers have to be constexpr, since kDocumentMap is a
// compile-time constant built from their results.
constexpr DocMapEntry Cmd(unsigned id, void (*handler)(CZub4Doc&, unsigned))
{
    return {CN_COMMAND, id, id, DocEntryKind::Command, handler, nullptr, DocRule::None};
}

// One handler for a run of ids, both ends included. The handler receives the id that was chosen
// and may derive its variant from it, as RangeOfBeats does, so widening a run also means checking
// the arithmetic in its handler.
constexpr DocMapEntry Range(unsigned first, unsigned last, void (*handler)(CZub4Doc&, unsigned))
{
    return {CN_COMMAND, first, last, DocEntryKind::Range, handler, nullptr, DocRule::None};
}

// Consumes ids without a handler. A last of 0 stands for a single id: Empty(157) covers 157 alone,
// while Empty(149, 153) covers five ids.
constexpr DocMapEntry Empty(unsigned first, unsigned last = 0)
{
    return {CN_COMMAND, first, last ? last : first, DocEntryKind::Empty, nullptr, nullptr, DocRule::None};
}

// Both ends are written out even for a single id. When a run shares one function, that function
// tells the entries apart by ui->m_nID, as UpdateDisplayCount does.
constexpr DocMapEntry Upd(unsigned first, unsigned last, void (*update)(CZub4Doc&, CCmdUI*))
{
    return {CN_UPDATE_COMMAND_UI, first, last, DocEntryKind::Update, nullptr, update, DocRule::None};
}

// The null update pointer is what marks a rule entry; AddDocumentCommands then evaluates the rule
// itself. The rule stands before last in the parameters so that single ids can leave last out, as
// in Rule(33503, DocRule::Vip).
constexpr DocMapEntry Rule(unsigned first, DocRule rule, unsigned last = 0)
{
    return {CN_UPDATE_COMMAND_UI, first, last ? last : first, DocEntryKind::Update, nullptr, nullptr, rule};
}

// A greyed edit asked for from the keyboard says why when the project is read-only.
constexpr DocMapEntry Refused(unsigned first, unsigned last = 0)
{
    // The kind is Range even for a single id; what sets the entry apart is its code, which
    // AddDocumentCommands tests before it looks at the span. The ids listed this way also have
    // ordinary command entries, and only the code tells the two apart.
    return {CN_COMMAND_REFUSED, first, last ? last : first, DocEntryKind::Range, ExplainRefusedEdit, nullptr,
            DocRule::None};
}

// In the order of the document's map: first match wins.
constexpr DocMapEntry kDocumentMap[] = {
    // Where the document shadows the main frame and the application.
    Empty(ID_FILE_OPEN),
    Cmd(ID_FILE_CLOSE, Close),
    // Saving.
    Cmd(ID_FILE_SAVE, Save),
    Cmd(ID_FILE_SAVE_AS, SaveAs),
    Cmd(ID_SAVE_PROJEKT_AS2, SaveAs),
    Cmd(ID_SAVE_RANGE_AS, SaveRangeAs),
    Upd(ID_SAVE_RANGE_AS, ID_SAVE_RANGE_AS, UpdateSaveRangeAs),
    // Exports and appending.
    Cmd(ID_EXPORT_WAV, ExportWav),
    Rule(ID_EXPORT_WAV, DocRule::Wave),
    Cmd(ID_EXPORT_RAW, ExportRaw),
    Rule(ID_EXPORT_RAW, DocRule::Wave),
    Range(ID_EXPORT_FLOAT16, ID_EXPORT_FLOAT24, ExportFloatWav),
    Rule(ID_EXPORT_FLOAT16, DocRule::FloatWave, ID_EXPORT_FLOAT24),
    Cmd(ID_EXPORT_CODEC, ExportCodec),
    Rule(ID_EXPORT_CODEC, DocRule::Wave),
    Cmd(ID_VIDEO_LINK, VideoLinkCommand),
    Cmd(ID_APPEND_PROJEKTE, AppendProjekte),
    // Bit resolution, channel layout and storage, overview refresh, multi-card playback.
    Cmd(32914, ConvertDocCommand),
    Upd(32914, 32914, UpdateConvertDocCommand),
    Cmd(32934, ConvertDocCommand),
    Upd(32934, 32934, UpdateConvertDocCommand),
    Cmd(32984, ConvertDocCommand),
    Upd(32984, 32984, UpdateConvertDocCommand),
    Cmd(33001, ConvertDocCommand),
    Upd(33001, 33001, UpdateConvertDocCommand),
    Range(33262, 33263, ConvertDocCommand),
    Upd(33262, 33263, UpdateConvertDocCommand),
    Range(33290, 33291, ConvertDocCommand),
    // The complete VIP into a folder, the edit-decision list.
    Cmd(33203, ConvertDocCommand),
    Upd(33203, 33203, UpdateConvertDocCommand),
    Cmd(33503, ConvertDocCommand),
    Rule(33503, DocRule::Vip),
    // VIP range, clipboard, track and nudge edits (VipEditDocCommands.h); ahead of the wave side.
    Cmd(ID_WAVE_COPY, VipCopyCommand),
    Upd(ID_WAVE_COPY, ID_WAVE_COPY, UpdateVipCopy),
    Cmd(33299, VipCopyCommand),
    Rule(33299, DocRule::VipRange),
    Cmd(33285, VipCopyCommand),
    Rule(33285, DocRule::VipRange),
    Cmd(ID_WAVE_CUT, VipCutCommand),
    Upd(ID_WAVE_CUT, ID_WAVE_CUT, UpdateVipCut),
    Cmd(33297, VipCutCommand),
    Rule(33297, DocRule::VipRange),
    Cmd(33298, VipCutCommand),
    Rule(33298, DocRule::VipRange),
    Cmd(33288, VipCutCommand),
    Rule(33288, DocRule::VipRange),
    Cmd(ID_WAVE_PASTE, VipPasteCommand),
    Upd(ID_WAVE_PASTE, ID_WAVE_PASTE, UpdateVipPaste),
    Cmd(ID_OVERWRITE, VipPasteCommand),
    Upd(ID_OVERWRITE, ID_OVERWRITE, UpdateVipOverwrite),
    Cmd(33300, VipPasteCommand),
    Rule(33300, DocRule::VipRange),
    Cmd(33301, VipPasteCommand),
    Rule(33301, DocRule::VipRange),
    Cmd(33286, VipPasteCommand),
    Rule(33286, DocRule::VipRange),
    Cmd(ID_EDIT_DELETE, VipDeleteCommand),
    Upd(ID_EDIT_DELETE, ID_EDIT_DELETE, UpdateVipDelete),
    Cmd(33295, VipDeleteCommand),
    Rule(33295, DocRule::VipRange),
    Cmd(33296, VipDeleteCommand),
    Rule(33296, DocRule::VipRange),
    Cmd(33284, VipDeleteCommand),
    Rule(33284, DocRule::VipRange),
    Cmd(33283, VipInsertTracksCommand),
    Rule(33283, DocRule::VipRange),
    Cmd(33320, VipInsertTracksCommand),
    Rule(33320, DocRule::VipRange),
    Cmd(33321, VipInsertTracksCommand),
    Rule(33321, DocRule::Vip),
    Cmd(32810, ObjectClipCommand),
    Rule(32810, DocRule::VipSelection),
    Cmd(32811, ObjectClipCommand),
    Rule(32811, DocRule::VipSelection),
    Cmd(32814, ObjectClipCommand),
    Upd(32814, 32814, UpdateObjectPaste),
    Range(33384, 33393, NudgeObjectsCommand),
    Rule(33384, DocRule::VipSelection, 33393),
    Range(33400, 33409, NudgeObjectsCommand),
    Rule(33400, DocRule::VipSelection, 33409),
    Range(33411, 33434, NudgeObjectsCommand),
    Rule(33411, DocRule::VipSelection, 33434),
    Cmd(ID_CROSSFADE, VipCrossfadeCommand),
    Upd(ID_CROSSFADE, ID_CROSSFADE, UpdateVipCrossfade),
    Cmd(33410, StepWidthCommand),
    Rule(33410, DocRule::VipSelection),
    Cmd(33061, LockOptionsCommand),
    Rule(33061, DocRule::Vip),
    Cmd(32809, NewObjectCommand),
    Rule(32809, DocRule::Vip),
    Range(ID_OBJECT_COLOUR_FIRST, ID_OBJECT_COLOUR_LAST, ObjectColourCommand),
    Cmd(33131, ColourForegroundCommand),
    Upd(33131, 33131, UpdateColourForeground),
    Range(33135, 33137, DrawModeCommand),
    Upd(33135, 33137, UpdateDrawMode),
    Cmd(33139, DrawModeCommand),
    Upd(33139, 33139, UpdateDrawMode),
    Range(33010, 33013, DrawModeCommand),
    Upd(33010, 33013, UpdateDrawMode),
    Cmd(33307, DrawModeCommand),
    Upd(33307, 33307, UpdateDrawMode),
    Cmd(33351, DrawModeCommand),
    Upd(33351, 33351, UpdateDrawMode),
    Range(33346, 33350, MoveZoneCommand),
    Upd(33346, 33350, UpdateMoveZone),
    // Objects placed by typed times, their source and recorded positions, the object and take managers.
    Cmd(32973, ObjectEditorCommand),
    Rule(32973, DocRule::VipSelection),
    Cmd(32981, ObjektManagerCommand),
    Rule(32981, DocRule::Vip),
    Cmd(32994, LoopedObjectCommand),
    Rule(32994, DocRule::VipSelection),
    Cmd(33023, MultiCopyObjectsCommand),
    Rule(33023, DocRule::VipSelection),
    Cmd(33144, MoveObjectsToPositionCommand),
    Rule(33144, DocRule::VipSelection),
    Cmd(33366, EditObjectSourceCommand),
    Rule(33366, DocRule::VipSelection),
    Cmd(33394, TakeManagerCommand),
    Rule(33394, DocRule::VipSelection),
    Cmd(33395, OriginalPositionCommand),
    Rule(33395, DocRule::VipSelection),
    Cmd(33397, OriginalPositionCommand),
    Rule(33397, DocRule::VipSelection),
    // Edit commands (the VIP side; see VipDocCommands.h).
    Cmd(ID_EDIT_DELETE, DeleteCommand),
    Upd(ID_EDIT_DELETE, ID_EDIT_DELETE, UpdateDelete),
    Cmd(ID_DELETE_UNDO_CHAIN, DeleteUndoChainCommand),
    Rule(ID_DELETE_UNDO_CHAIN, DocRule::Vip),
    {CN_COMMAND, ID_AUTO_XFADE_ON, ID_AUTO_XFADE_OFF, DocEntryKind::Range, AutoCrossfadeCommand, nullptr,
     DocRule::None},
    Upd(ID_AUTO_XFADE_ON, ID_AUTO_XFADE_OFF, UpdateAutoCrossfade),
    Cmd(ID_SHIFTED_DUPLICATE, ShiftedDuplicateCommand),
    Upd(ID_SHIFTED_DUPLICATE, ID_SHIFTED_DUPLICATE, UpdateShiftedDuplicate),
    // Whole projects: renaming and the channel layout.
    Cmd(ID_RENAME_PROJEKT, RenameProjektDocCommand),
    Rule(ID_RENAME_PROJEKT, DocRule::Renamable),
    Cmd(ID_SPLIT_LR, ChannelLayoutCommand),
    Upd(ID_SPLIT_LR, ID_SPLIT_LR, UpdateChannelLayout),
    Cmd(ID_JOIN_MONO, ChannelLayoutCommand),
    Upd(ID_JOIN_MONO, ID_JOIN_MONO, UpdateChannelLayout),
    Cmd(ID_LR_TO_MONO, ChannelLayoutCommand),
    Upd(ID_LR_TO_MONO, ID_LR_TO_MONO, UpdateChannelLayout),
    Cmd(ID_MONO_TO_LR, ChannelLayoutCommand),
    Upd(ID_MONO_TO_LR, ID_MONO_TO_LR, UpdateChannelLayout),
    // New VIPs and their object display.
    Cmd(ID_NEW_VIP, NewVipDocCommand),
    Cmd(ID_DEFINE_VIP_DISPLAY, DefineVipDisplayDocCommand),
    // View, range and marker commands.
    Cmd(32779, RangeFlipLeft),
    Cmd(32780, RangeFlipRight),
    Cmd(32781, RangeWholeProjekt),
    Upd(32781, 32781, UpdateWholeProjekt),
    Cmd(32782, CursorToStart),
    Upd(32782, 32782, UpdateCursorAtStart),
    Cmd(32783, CursorToEnd),
    Upd(32783, 32783, UpdateCursorAtEnd),
    Upd(32787, 32789, UpdateDisplayCount),
    Range(32877, 32880, ZeroCrossing),
    Rule(32877, DocRule::Wave, 32880),
    Cmd(32976, PrevObjectEdge),
    Rule(32976, DocRule::Vip),
    Cmd(32977, NextObjectEdge),
    Rule(32977, DocRule::Vip),
    Cmd(32978, PrevMarker),
    Rule(32978, DocRule::HasMarkers),
    Cmd(32979, NextMarker),
    Rule(32979, DocRule::HasMarkers),
    Cmd(33024, CursorToRangeStart),
    Cmd(33025, CursorToRangeEnd),
    Cmd(33067, RangeNudgeLeft),
    Cmd(33068, RangeNudgeRight),
    Cmd(33070, MarkersAfterSilence),
    Rule(33070, DocRule::Wave),
    Cmd(ID_RANGE_MANAGER, RangeManagerCommand),
    Cmd(ID_MARKER_MANAGER, MarkerManagerCommand),
    Cmd(33382, MarkerManagerCommand),
    Cmd(32890, SplitRangeCommand),
    Cmd(33017, DeleteUnusedSamplesCommand),
    Cmd(33223, SplitRangeCommand),
    Range(33072, 33076, RangeOfBeats),
    Cmd(33078, ZeroCrossingsInward),
    Rule(33078, DocRule::Wave),
    Range(33161, 33170, RangeLengthOfStored),
    Range(33176, 33179, RangeEdgeStep),
    Cmd(ID_OBJECT_LASSO, Lasso),
    Rule(ID_OBJECT_LASSO, DocRule::Lasso),
    // Settings: keyboard shortcuts.
    Cmd(ID_EDIT_SHORTCUTS, EditShortcuts),
    Cmd(ID_LOAD_ACCEL, LoadAccel),
    // Wave-range edits, the clip and undo.
    Cmd(ID_WAVE_COPY, WaveCopyCommand),
    Upd(ID_WAVE_COPY, ID_WAVE_COPY, UpdateWaveCopy),
    Cmd(ID_WAVE_CUT, WaveCutCommand),
    Upd(ID_WAVE_CUT, ID_WAVE_CUT, UpdateWaveCut),
    Cmd(ID_WAVE_PASTE, WavePasteCommand),
    Upd(ID_WAVE_PASTE, ID_WAVE_PASTE, UpdateWavePaste),
    Cmd(ID_DELETE_RANGE_OR_OBJECTS, DeleteRangeOrObjectsCommand),
    Cmd(ID_EXTRACT, ExtractCommand),
    Upd(ID_EXTRACT, ID_EXTRACT, UpdateExtract),
    Cmd(ID_INSERT_SILENCE, InsertSilenceCommand),
    Upd(ID_INSERT_SILENCE, ID_INSERT_SILENCE, UpdateInsertSilence),
    Cmd(ID_ZERO_RANGE, ZeroRangeCommand),
    Upd(ID_ZERO_RANGE, ID_ZERO_RANGE, UpdateWaveEdit),
    Cmd(ID_MIX_CLIP, MixClipCommand),
    Upd(ID_MIX_CLIP, ID_MIX_CLIP, UpdateWaveEdit),
    Cmd(ID_OVERWRITE, OverwriteCommand),
    Upd(ID_OVERWRITE, ID_OVERWRITE, UpdateOverwrite),
    Cmd(ID_CROSSFADE, CrossfadeCommand),
    Upd(ID_CROSSFADE, ID_CROSSFADE, UpdateWaveOnly),
    Cmd(32967, BuildLoopCommand),
    Upd(32967, 32967, UpdateWaveEdit),
    Cmd(ID_UNDO, UndoCommand),
    Cmd(ID_REDO, RedoCommand),
    Cmd(ID_UNDO_SETTINGS, UndoSettingsCommand),
    Cmd(ID_UNDO_HISTORY, UndoHistoryListCommand),
    Upd(ID_UNDO_HISTORY, ID_UNDO_HISTORY, UpdateUndoHistory),
    // CD markers, start pause, disc options and the TOC files of the "CD" menu; the comment.
    Cmd(33000, CdMarkerCommand),
    Cmd(33150, SetCDMarkerCommand),
    Cmd(33151, SetCDMarkerCommand),
    Cmd(33160, SetCDMarkerCommand),
    Cmd(33155, CdMarkerCommand),
    Cmd(33156, CdMarkerCommand),
    Rule(33156, DocRule::Vip),
    Cmd(33157, CdMarkerCommand),
    Cmd(33174, CdMarkerCommand),
    Cmd(33381, CdMarkerCommand),
    Cmd(33159, CdMarkerCommand),
    Cmd(33171, CdMarkerCommand),
    Cmd(33153, CdMarkerCommand),
    Rule(33153, DocRule::Vip),
    Cmd(33154, CdMarkerCommand),
    Rule(33154, DocRule::Vip),
    Cmd(33183, CdMarkerCommand),
    Cmd(33377, CdMarkerCommand),
    Cmd(33378, CdMarkerCommand),
    Cmd(33236, LoadCDTracksCommand),
    // The CD preparations that change the project (original files, the range bounce) and the
    // project information.
    Cmd(33173, CdPrepareCommand),
    Rule(33173, DocRule::Vip),
    Cmd(33172, CdPrepareCommand),
    Rule(33172, DocRule::Vip),
    Cmd(33267, CdPrepareCommand),
    Rule(33267, DocRule::Vip),
    Cmd(33019, ProjektInfoDocCommand),
    // Effects through the launcher, and the range operations.
    Cmd(32873, EffectCommand),
    Rule(32873, DocRule::Effect),
    Cmd(33197, EffectCommand),
    Rule(33197, DocRule::Effect),
    Cmd(33257, EffectCommand),
    Rule(33257, DocRule::Effect),
    // Plug-in chains: the offline chain dialog through the launcher, a track's chain window.
    Cmd(33368, EffectCommand),
    Rule(33368, DocRule::Effect),
    Cmd(33437, ChainPropertiesCommand),
    // The track settings dialog of the popup track.
    Cmd(ID_TRACK_SETTINGS, TrackSettingsCommand),
    // The classic effects: equaliser and dynamics through the launcher, fade, echo and filters.
    Cmd(32998, EffectCommand),
    Rule(32998, DocRule::Effect),
    Cmd(33053, EffectCommand),
    Rule(33053, DocRule::Effect),
    // Resampling, time stretching and pitch shifting: one command, the dialog picks the type.
    Cmd(32918, EffectCommand),
    Rule(32918, DocRule::Effect),
    // A wave project converted to another rate into a new project (1563: no menu entry).
    Cmd(33310, SampleRateCommand),
    Rule(33310, DocRule::WaveEdit),
    Cmd(1563, SampleRateCommand),
    Rule(1563, DocRule::WaveEdit),
    Cmd(1559, Dsp4Command),
    Rule(1559, DocRule::WaveEdit),
    // The graphic equaliser and the declipping through the launcher; the waveform generator's
    // new project; the silence markers (33209, no menu entry) and the "DSP 7" delay bank (1562).
    Cmd(33005, EffectCommand),
    Rule(33005, DocRule::Effect),
    Cmd(33260, EffectCommand),
    Rule(33260, DocRule::Effect),
    Cmd(33279, GeneratorDocCommand),
    Cmd(33209, RemoveSilenceCommand),
    Rule(33209, DocRule::WaveEdit),
    Cmd(1562, Dsp7Command),
    Rule(1562, DocRule::WaveEdit),
    // The dehisser and the FFT filter through the launcher.
    Cmd(33322, EffectCommand),
    Rule(33322, DocRule::Effect),
    Cmd(226, EffectCommand),
    Rule(226, DocRule::Effect),
    // Reverb ("Hall...") and the convolution.
    Cmd(33277, EffectCommand),
    Rule(33277, DocRule::Effect),
    Cmd(33276, EffectCommand),
    Rule(33276, DocRule::Effect),
    // The noise removal and the FFT noise reduction through the launcher.
    Cmd(33309, EffectCommand),
    Rule(33309, DocRule::Effect),
    Cmd(33241, EffectCommand),
    Rule(33241, DocRule::Effect),
    Cmd(33234, FetchNoiseSampleCommand),
    Rule(33234, DocRule::Range),
    Cmd(32872, ClassicRangeCommand),
    Rule(32872, DocRule::WaveEdit),
    Cmd(32919, ClassicRangeCommand),
    Rule(32919, DocRule::WaveEdit),
    Cmd(32936, ClassicRangeCommand),
    Rule(32936, DocRule::WaveEdit),
    Cmd(33266, NormalizeObjectsCommand),
    Upd(33266, 33266, UpdateNormalizeObjects),
    Cmd(33367, FloatScalingDocCommand),
    Range(32868, 32871, RangeOperationCommand),
    Rule(32868, DocRule::WaveEdit, 32871),
    Range(33264, 33265, RangeOperationCommand),
    Rule(33264, DocRule::WaveEdit, 33265),
    Cmd(33238, RangeOperationCommand),
    Cmd(32951, RangeOperationCommand),
    Rule(32951, DocRule::WaveEdit),
    Cmd(32952, RangeOperationCommand),
    Upd(32952, 32952, UpdateHalveSampleCount),
    // The mixer window of a VIP.
    Cmd(33271, ToggleMixerCommand),
    Upd(33271, 33271, UpdateToggleMixer),
    // Display, mouse-mode, playback, routing and window commands (PlaybackDocCommands.h).
    Cmd(32881, VerticalLockCommand),
    Upd(32881, 32881, UpdateVerticalLock),
    Range(32884, 32889, TimeUnitCommand),
    Upd(32884, 32889, UpdateTimeUnit),
    Cmd(33152, TimeUnitCommand),
    Upd(33152, 33152, UpdateTimeUnit),
    Cmd(33505, TimeUnitCommand),
    Upd(33505, 33505, UpdateTimeUnit),
    Range(32892, 32896, GridStyleCommand),
    Upd(32892, 32896, UpdateGridStyle),
    Cmd(33363, GridStyleCommand),
    Upd(33363, 33363, UpdateGridStyle),
    Cmd(32944, GridSnapCommand),
    Upd(32944, 32944, UpdateGridSnap),
    Cmd(33047, GridSnapCommand),
    Upd(33047, 33047, UpdateGridSnap),
    Cmd(33048, GridSnapCommand),
    Upd(33048, 33048, UpdateGridSnap),
    Cmd(32961, BarSettingsDocCommand),
    Cmd(32966, GridSettingsDocCommand),
    Cmd(32995, ColorCommand),
    Cmd(32997, ColorCommand),
    // The oscilloscope's background colour.
    Cmd(32996, ColorCommand),
    Cmd(33002, ColorCommand),
    Cmd(33142, ColorCommand),
    Cmd(33143, ColorCommand),
    Range(33009, 33013, VipMouseModeCommand),
    Upd(33009, 33013, UpdateVipMouseMode),
    Cmd(33137, VipMouseModeCommand),
    Upd(33137, 33137, UpdateVipMouseMode),
    Cmd(33139, VipMouseModeCommand),
    Upd(33139, 33139, UpdateVipMouseMode),
    Cmd(33307, VipMouseModeCommand),
    Upd(33307, 33307, UpdateVipMouseMode),
    Cmd(33351, VipMouseModeCommand),
    Upd(33351, 33351, UpdateVipMouseMode),
    Cmd(33353, VipMouseModeCommand),
    Upd(33353, 33353, UpdateVipMouseMode),
    Range(33135, 33136, WaveMouseModeCommand),
    Upd(33135, 33136, UpdateWaveMouseMode),
    Cmd(33138, WaveMouseModeCommand),
    Upd(33138, 33138, UpdateWaveMouseMode),
    Range(33200, 33202, ScrubbingModeCommand),
    Upd(33200, 33202, UpdateScrubbingMode),
    Range(33219, 33222, VideoHeightCommand),
    Upd(33219, 33222, UpdateVideoHeight),
    Range(33258, 33259, PrecisionCommand),
    Upd(33258, 33259, UpdatePrecision),
    Cmd(33080, FlagToggleCommand),
    Upd(33080, 33080, UpdateFlagToggle),
    Cmd(33274, FlagToggleCommand),
    Upd(33274, 33274, UpdateFlagToggle),
    Cmd(33294, FlagToggleCommand),
    Upd(33294, 33294, UpdateFlagToggle),
    Cmd(33506, FlagToggleCommand),
    Upd(33506, 33506, UpdateFlagToggle),
    Range(33358, 33361, FollowModeCommand),
    Upd(33358, 33361, UpdateFollowMode),
    Range(33212, 33216, CutPlayCommand),
    Cmd(33228, PreRollCommand),
    Cmd(33293, MixerBankCommand),
    Rule(33293, DocRule::VipRange),
    Cmd(33324, PunchInModeCommand),
    Upd(33324, 33324, UpdatePunchInMode),
    Cmd(33398, LiveInputModeCommand),
    Upd(33398, 33398, UpdateLiveInputMode),
    Range(33369, 33372, InputChannelsCommand),
    Upd(33369, 33372, UpdateInputChannels),
    Range(34000, 34031, OutputDeviceCommand),
    Upd(34000, 34031, UpdateOutputDevice),
    Range(34100, 34131, InputDeviceCommand),
    Upd(34100, 34131, UpdateInputDevice),
    Cmd(33040, WaveProjekteToIconsCommand),
    Cmd(33237, HideWaveProjekteCommand),
    Cmd(33060, HalfScreenCommand),
    Range(33375, 33376, OpenFolderCommand),
    Cmd(33195, ExternalProgramCommand),
    Rule(33195, DocRule::WaveEdit),
    Cmd(33204, ExternalProgramCommand),
    Rule(33204, DocRule::WaveEdit),
    Range(33239, 33240, ThreadLocaleCommand),
    // Tool windows (time display, transport, scope), synchronisation and the time display's settings.
    Cmd(33140, TimeDisplayCommand),
    Upd(33140, 33140, UpdateTimeDisplayCommand),
    Cmd(33158, TransportCommand),
    Upd(33158, 33158, UpdateTransportCommand),
    Cmd(33275, ScopeCommand),
    Upd(33275, 33275, UpdateScopeCommand),
    Cmd(33007, SyncDialogCommand),
    Cmd(33141, TimeDisplayFontCommand),
    Range(33354, 33357, TimeDisplayRowsCommand),
    Upd(33354, 33357, UpdateTimeDisplayRows),
    // Long operations.
    Cmd(ID_ABORT, Abort),
    // Range edits refused on a read-only project.
    Refused(ID_WAVE_CUT),
    Refused(ID_WAVE_PASTE),
    Refused(ID_EDIT_DELETE),
    Refused(ID_DELETE_RANGE_OR_OBJECTS),
    Refused(ID_ZERO_RANGE),
    Refused(ID_MIX_CLIP),
    Refused(ID_OVERWRITE),
    Refused(32868, 32871),
    Refused(33264, 33265),
    // Consumed without effect, so that no later map answers them in a project window.
    Empty(149, 153),
    Empty(157),
    {1, 157, 157, DocEntryKind::Empty, nullptr, nullptr, DocRule::None},
    Empty(33006),
    Empty(ID_SHIFT_CTRL_DELETE),
    Upd(ID_SHIFT_CTRL_DELETE, ID_SHIFT_CTRL_DELETE, UpdateNever),
    Empty(33018),
    Empty(33020),
    Empty(33039),
    Empty(33043, 33045),
    Empty(33052),
    Empty(33130),
    Empty(33149),
    Empty(33218),
    Empty(33224),
    Empty(33242, 33256),
    Empty(33268, 33270),
    Empty(33272),
    Empty(33287),
    Empty(33292),
    Empty(33313, 33318),
    Empty(33355, 33356),
    Empty(33508),
    Empty(33521),
    Empty(33530, 33532),
    // Recording and the range editor (see RecordDocCommands.h).
    Cmd(32903, RecordCommand),
    Cmd(32937, RangeEditorCommand),
    Range(33326, 33328, PunchMarkerCommand),
    Rule(33326, DocRule::Vip, 33328),
    Cmd(33217, MultiRecordCommand),
    Rule(33217, DocRule::Vip),
    // The multi-card monitor and the punch-in recording of the armed tracks.
    Cmd(33289, MultiMonitorCommand),
    Rule(33289, DocRule::Vip),
    Cmd(33396, PunchInRecordCommand),
    Rule(33396, DocRule::Vip),
};

} // namespace

// Returns a view of the constant table, not a copy. The table has static storage, so the span
// stays valid for the whole run and callers may keep it.
std::span<const DocMapEntry> DocumentCommandMap()
{
    return kDocumentMap;
}

// Registers the entries in table order, which is what carries the order of the table over to the
// document. Call it once per document, since a second call would add the whole table again.
void AddDocumentCommands(CZub4Doc& doc)
{
    // The callbacks capture this plain pointer by value and do not own the document, so none of
    // them may run after the document is gone. Handler, id and rule are copied too, which leaves
    // no callback tied to the loop variables.
    CZub4Doc* d = &doc;
    for (const DocMapEntry& e : kDocumentMap) {
        // There is no default case, so an entry of a kind not listed here would register nothing.
        switch (e.kind) {
        // Apart from refusals, both kinds share one path: whether first equals last, not the kind,
        // decides between AddCommand and AddCommandRange. The callback for a single id takes no
        // parameter, so its id is bound into the lambda; a range callback receives the id on each
        // call.
        case DocEntryKind::Command:
        case DocEntryKind::Range:
            // Tested first because refusal entries have the kind Range as well. Without this
            // branch they would end up in AddCommandRange, which is not given the code, and would
            // be registered like ordinary commands.
            if (e.code == CN_COMMAND_REFUSED) {
                // AddNotify takes one id, so the span is spread out: 32868 to 32871 makes four
                // registrations. The id is captured by value, which gives each callback its own
                // number; a reference would dangle once the loop is over.
                for (unsigned id = e.first; id <= e.last; ++id)
                    doc.AddNotify(id, e.code, [d, h = e.handler, id] { h(*d, id); });
            } else if (e.first == e.last && e.code == CN_COMMAND)
                doc.AddCommand(e.first, [d, h = e.handler, id = e.first] { h(*d, id); });
            else
                doc.AddCommandRange(e.first, e.last, [d, h = e.handler](unsigned id) { h(*d, id); });
            break;
        case DocEntryKind::Empty:
            // Only the ordinary command code has a range form here. The other branch registers
            // e.first alone, which fits the one entry that uses it, code 1 for id 157, where first
            // and last are equal.
            if (e.code == CN_COMMAND)
                doc.AddEmptyCommandRange(e.first, e.last);
            else
                doc.AddNotify(e.first, e.code, [] {});
            break;
        case DocEntryKind::Update:
            // A pointer that is set comes from Upd and is called directly; a null one comes from
            // Rule.
            if (e.update) {
                doc.AddUpdateRange(e.first, e.last, [d, u = e.update](CCmdUI* ui) { u(*d, ui); });
            } else {
                // The rule is fixed at registration, but GetProjekt is asked on each update, so
                // the menu state follows the project the document holds at that moment.
                doc.AddUpdateRange(e.first, e.last, [d, rule = e.rule](CCmdUI* ui) {
                    // A rule that does not apply leaves the entry's state untouched. Disabling is
                    // a different outcome: it needs a rule that applies and a DocRuleEnabled that
                    // answers no.
                    if (DocRuleApplies(rule))
                        ui->Enable(DocRuleEnabled(d->GetProjekt(), rule));
                });
            }
            break;
        }
    }
}
