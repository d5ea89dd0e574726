/*
 * Builds and runs one dialog class over two templates, filled from a project and written back to
 * it. The constructor picks the template from the project's kind and copies the nine INFO texts
 * into m_Texts, which then stands between the project and the edit fields: ShowTexts writes it to
 * the screen, TakeTexts reads it back. The two global buttons work on m_Texts alone, so the
 * project keeps its old texts until the dialog stores. A wave project stores in OnOK, where a
 * changed write protection can also flush pages and save the project file, while a VIP stores
 * through StoreVip on either way out.
 */
#include "store/ui/ProjektInfoDlg.h"

#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/Files.h"
#include "store/AppProfile.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SampleInfo.h"
#include "store/WavMeta.h"

namespace {

constexpr const char* kInfoSection = "Infos";
constexpr int32_t kWaveHeaderBytes = 44;

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// ctime's form without its line end; "" for no time.
QString TimeText(int32_t seconds)
{
    if (seconds <= 0)
        return {};
    // ctime_r takes a pointer to time_t, which may be wider than the 32-bit field, so the value is
    // copied rather than its address cast.
    const std::time_t t = seconds;
    // ctime_r needs room for at least 26 characters, and the text it writes is in local time.
    char text[64] = "";
    if (!ctime_r(&t, text))
        return {};
    QString s = QString::fromUtf8(text);
    while (s.endsWith('\n'))
        s.chop(1);
    return s;
}

// Plain digits without points, for the small counts; lengths and sizes go through
// FormatGroupedCount instead.
QString Count(int64_t n)
{
    return QString::fromStdString(std::to_string(n));
}

// The labels of the INFO slots, in pi_InfoTexts order, for the wave and the VIP dialog.
constexpr const char* kWaveLabels[9] = {"Name:",     "Kommentar:", "Gegenstand:", "Schlüssel", "Software:",
                                        "Ingenieur:", "Techniker:", "Copyright:", "Künstler:"};
constexpr const char* kVipLabels[9] = {"Name:",     "Kommentar:", "Betrifft:", "Schlüssel:", "Software:",
                                       "Ingenieur:", "Techniker:", "Copyright:", "Künstler:"};

// The INFO block of both templates from y on: labels left, edits right, the comment taller.
void AddInfoFields(DialogTemplate& t, const char* const labels[9], int y)
{
    // Shown in the order of the original form: name, comment, subject, artist, engineer,
    // technician, software, copyright, keywords.
    constexpr int order[9] = {0, 1, 2, 8, 5, 6, 4, 7, 3};
    // The slot picks both the label and the edit id, so changing this order moves fields on the
    // form without sending a text to another slot.
    for (int slot : order) {
        // A one-line field takes 16 units with its gap and the comment 34. Starting at y = 7, the
        // comment sits at 23, the subject at 57 and the last field, the keywords, at 153, clear of
        // the controls from 190 down.
        const int h = slot == 1 ? 30 : 12;
        t.items.push_back({DlgControl::Label, -1, U(labels[slot]), 7, y + 2, 60, 10, 0});
        t.items.push_back({slot == 1 ? DlgControl::EditMultiLine : DlgControl::Edit, kInfoEditIds[size_t(slot)], QString(), 70,
                           y, 200, h, 0});
        y += h + 4;
    }
}

// Lays out the fact rows on the right. The value labels start empty and carry ids, by which
// OnInitDialog fills them; the captions have -1 since nothing addresses them later.
void AddFacts(DialogTemplate& t, bool vip)
{
    struct Fact {
        int id;
        const char* label;
    };
    const std::vector<Fact> facts = {
        {IDC_INFO_NAME, "Name:"},
        {IDC_INFO_FOLDER, "Pfad:"},
        {IDC_INFO_RANGES, "Bereiche:"},
        {IDC_INFO_MARKERS, "Marker:"},
        {IDC_INFO_CREATED, "Erstellt:"},
        {IDC_INFO_CHANGED, "Geändert:"},
        {IDC_INFO_LENGTH, vip ? "Objekte:" : "Länge (Samples):"},
    };
    // Seven rows of 12 units run from 7 to 79 and leave y at 91. The wave dialog's size row goes
    // there, above its check box at 110; the VIP's radio buttons begin at 100. Another row has to
    // fit in that gap.
    int y = 7;
    for (const Fact& f : facts) {
        t.items.push_back({DlgControl::Label, -1, U(f.label), 280, y, 70, 10, 0});
        t.items.push_back({DlgControl::Label, f.id, QString(), 352, y, 180, 10, 0});
        y += 12;
    }
    if (!vip) {
        t.items.push_back({DlgControl::Label, -1, U("Dateigröße (Bytes):"), 280, y, 70, 10, 0});
        t.items.push_back({DlgControl::Label, IDC_INFO_SIZE, QString(), 352, y, 180, 10, 0});
    }
}

} // namespace

// The sign is set aside first so that it doesn't count as a digit: -123 would otherwise come out
// as "-.123".
std::string FormatGroupedCount(int64_t n)
{
    const bool negative = n < 0;
    std::string digits = std::to_string(negative ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A point goes before a digit when the digits still to come, this one included, are a
        // multiple of three. For 12345 that holds at i = 2 with three left, giving "12.345"; i > 0
        // keeps a point from leading the number.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// Computed from the track list without touching a file. Two tracks of 44100 samples at 2 bytes
// give 44 + 2 * 88200 = 176444; a project without tracks gives the 44 header bytes, and a null
// project 0.
int64_t EstimatedWaveFileBytes(const ProjektInfo* project)
{
    if (!project)
        return 0;
    int64_t bytes = kWaveHeaderBytes;
    // The length is widened before multiplying, so a long track can't overflow 32 bits. A track
    // with no file sample width set counts as 2 bytes a sample.
    for (const SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        bytes += int64_t{s->si_Length} * (s->si_FileBytesPerSample > 0 ? s->si_FileBytesPerSample : 2);
    return bytes;
}

DialogTemplate WaveInfoTemplate()
{
    DialogTemplate t;
    t.id = IDD_WAVE_INFO;
    t.caption = U("Projekt-Information (Wave-Projekt)");
    t.cx = 540;
    t.cy = 220;
    t.style = DLG_SYSMENU | DLG_CENTER;
    AddInfoFields(t, kWaveLabels, 7);
    AddFacts(t, false);
    t.items.push_back({DlgControl::CheckBox, IDC_INFO_PROTECT, U("Schreibschutz"), 280, 110, 120, 10, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDC_INFO_GET_GLOBAL, U("Hole Global"), 7, 198, 60, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDC_INFO_SET_GLOBAL, U("Setze Global"), 72, 198, 60, 14, 0});
    t.items.push_back({DlgControl::DefPushButton, IDOK, U("OK"), 400, 198, 60, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, U("Abbruch"), 470, 198, 60, 14, 0});
    return t;
}

DialogTemplate VipInfoTemplate()
{
    DialogTemplate t;
    t.id = IDD_VIP_INFO;
    t.caption = U("Projekt-Informationen (virtuelles Projekt)");
    t.cx = 540;
    t.cy = 260;
    t.style = DLG_SYSMENU | DLG_CENTER;
    AddInfoFields(t, kVipLabels, 7);
    AddFacts(t, true);
    // The four ids must stay consecutive and in the order of pi_MixAttenuation, because StoreVip
    // gets the value by subtracting the first id: button 292 stores 2, which is -12 dB.
    t.items.push_back({DlgControl::RadioButton, IDC_INFO_ATTENUATION, U("   0 dB"), 280, 100, 50, 10, DS_GROUP});
    t.items.push_back({DlgControl::RadioButton, IDC_INFO_ATTENUATION + 1, U("  -6 dB"), 332, 100, 50, 10, 0});
    t.items.push_back({DlgControl::RadioButton, IDC_INFO_ATTENUATION + 2, U("-12 dB"), 384, 100, 50, 10, 0});
    t.items.push_back({DlgControl::RadioButton, IDC_INFO_ATTENUATION + 3, U("-18 dB"), 436, 100, 50, 10, 0});
    // Hidden but still needed: OnInitDialog puts the mono bit into this box and StoreVip rebuilds
    // the bit from it. Without the box that bit would not survive the dialog.
    t.items.push_back({DlgControl::CheckBox, IDC_INFO_MONO, U("Mono"), 280, 114, 60, 10, DS_GROUP | DS_HIDDEN});
    t.items.push_back({DlgControl::CheckBox, IDC_INFO_FIX_RECORDED, U("aufgenommene Objekte festsetzen"), 280, 128, 200, 10, DS_GROUP});
    t.items.push_back({DlgControl::Label, -1, U("Liste der Wave-Projekte"), 7, 190, 200, 10, 0});
    t.items.push_back({DlgControl::ListBox, IDC_INFO_SOURCES, QString(), 7, 202, 360, 40, 0});
    t.items.push_back({DlgControl::PushButton, IDC_INFO_GET_GLOBAL, U("Hole Global"), 380, 210, 60, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDC_INFO_SET_GLOBAL, U("Setze Global"), 445, 210, 60, 14, 0});
    t.items.push_back({DlgControl::DefPushButton, IDOK, U("OK"), 445, 238, 60, 14, DS_GROUP});
    return t;
}

// The base class is constructed before m_vip, so the kind is tested on the parameter for the
// template and once more for the member. Both tests have to agree, or the dialog would look for
// controls its template lacks. A null project gets the wave layout with empty fields.
CProjektInfoDlg::CProjektInfoDlg(ProjektInfo* project, CWnd* parent)
    : CDialog(project && project->pi_Kind == PK_VIP ? VipInfoTemplate() : WaveInfoTemplate(), parent),
      m_project(project),
      m_vip(project && project->pi_Kind == PK_VIP)
{
    AddCommand(IDC_INFO_GET_GLOBAL, [this] { GetGlobal(); });
    AddCommand(IDC_INFO_SET_GLOBAL, [this] { SetGlobal(); });
    if (m_project)
        for (size_t i = 0; i < m_Texts.size(); ++i)
            m_Texts[i] = m_project->pi_InfoTexts[i] ? QString::fromUtf8(m_project->pi_InfoTexts[i]) : QString();
}

void CProjektInfoDlg::ShowTexts()
{
    for (size_t i = 0; i < m_Texts.size(); ++i)
        SetDlgItemText(kInfoEditIds[i], m_Texts[i]);
}

// Has to run before m_Texts is used for storing, since typing changes the controls and not the
// array.
void CProjektInfoDlg::TakeTexts()
{
    for (size_t i = 0; i < m_Texts.size(); ++i)
        m_Texts[i] = GetDlgItemText(kInfoEditIds[i]);
}

// Loads the defaults into the fields only; the project receives them when the dialog stores.
void CProjektInfoDlg::GetGlobal()
{
    // Typed text is fetched first because it serves as the fallback below. Without this, a missing
    // key would bring back the text from before the typing.
    TakeTexts();
    for (size_t i = 0; i < m_Texts.size(); ++i) {
        // A missing key keeps what the field holds.
        const std::string keep = m_Texts[i].toStdString();
        m_Texts[i] = QString::fromStdString(GetIniString(kInfoSection, kInfoTags[i], keep.c_str()));
    }
    ShowTexts();
}

// Saves the nine texts as they stand in the fields, empty ones included, as the new defaults. The
// project itself is not changed, and cancelling the dialog afterwards doesn't take the defaults
// back.
void CProjektInfoDlg::SetGlobal()
{
    TakeTexts();
    // Brackets the nine writes as one batch; the matching EndSettingsBatch must follow on every
    // path, so don't return from inside the loop.
    BeginSettingsBatch();
    for (size_t i = 0; i < m_Texts.size(); ++i)
        WriteIniString(kInfoSection, kInfoTags[i], m_Texts[i].toStdString().c_str());
    EndSettingsBatch();
}

bool CProjektInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ShowTexts();
    if (!m_project)
        return true;
    ProjektInfo* p = m_project;
    SetDlgItemText(IDC_INFO_NAME, QString::fromUtf8(p->pi_Name));
    SetDlgItemText(IDC_INFO_FOLDER, QString::fromUtf8(p->pi_Directory));
    SetDlgItemText(IDC_INFO_RANGES, Count(p->pi_RangeCount));
    SetDlgItemText(IDC_INFO_MARKERS, Count(p->pi_MarkerCount));
    SetDlgItemText(IDC_INFO_CREATED, TimeText(p->pi_Created[0]));
    SetDlgItemText(IDC_INFO_CHANGED, TimeText(p->pi_Created[1]));
    if (m_vip) {
        int64_t objects = 0;
        // Each source project is listed once, in the order of first use: objects from A, B and A
        // again give the rows A and B. Objects without a project add no row, though the tracks'
        // object counts above are summed regardless.
        std::vector<const ProjektInfo*> sources;
        for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
            objects += t->si_ObjectCount;
            for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
                if (o->pl_Projekt && std::find(sources.begin(), sources.end(), o->pl_Projekt) == sources.end())
                    sources.push_back(o->pl_Projekt);
        }
        SetDlgItemText(IDC_INFO_LENGTH, Count(objects));
        if (QListWidget* list = GetListBox(IDC_INFO_SOURCES))
            for (const ProjektInfo* s : sources) {
                char path[kMaxPathChars] = "";
                GetProjektPath(s, path);
                list->addItem(QString::fromUtf8(path));
            }
        // A value outside 0..3 shows as the nearer end, since it must name one of the four
        // buttons; StoreVip then writes that button's value back.
        const int attenuation = std::clamp(p->pi_MixAttenuation, 0, 3);
        CheckRadioButton(IDC_INFO_ATTENUATION, IDC_INFO_ATTENUATION + 3, IDC_INFO_ATTENUATION + attenuation);
        CheckDlgButton(IDC_INFO_MONO, (p->pi_ProjektFlags & kInfoVipMono) ? 1 : 0);
        CheckDlgButton(IDC_INFO_FIX_RECORDED, (p->pi_ProjektFlags & kInfoFixRecorded) ? 1 : 0);
    } else {
        SetDlgItemText(IDC_INFO_LENGTH, QString::fromStdString(FormatGroupedCount(p->pi_Length)));
        SetDlgItemText(IDC_INFO_SIZE, QString::fromStdString(FormatGroupedCount(EstimatedWaveFileBytes(p))));
        CheckDlgButton(IDC_INFO_PROTECT, (p->pi_ProjektFlags & kInfoUserProtected) ? 1 : 0);
        // With the box disabled the user can't change it, so OnOK finds no difference and leaves
        // the protection as it is.
        EnableDlgItem(IDC_INFO_PROTECT, !(p->pi_ProjektFlags & kInfoCannotWrite));
    }
    return true;
}

// Writes the fields and switches of the VIP dialog into the project in memory; no file is saved
// here. Needs a project, which both callers check.
void CProjektInfoDlg::StoreVip()
{
    ProjektInfo* p = m_project;
    TakeTexts();
    for (size_t i = 0; i < m_Texts.size(); ++i)
        SetProjektInfoText(p, int(i), m_Texts[i].toStdString().c_str());
    const int checked = GetCheckedRadioButton(IDC_INFO_ATTENUATION, IDC_INFO_ATTENUATION + 3);
    // With no button checked the attenuation keeps its old value.
    if (checked >= IDC_INFO_ATTENUATION)
        p->pi_MixAttenuation = checked - IDC_INFO_ATTENUATION;
    // Both bits are cleared and then set from their boxes; the other project flags stay untouched.
    p->pi_ProjektFlags &= ~(kInfoVipMono | kInfoFixRecorded);
    if (IsDlgButtonChecked(IDC_INFO_MONO))
        p->pi_ProjektFlags |= kInfoVipMono;
    if (IsDlgButtonChecked(IDC_INFO_FIX_RECORDED))
        p->pi_ProjektFlags |= kInfoFixRecorded;
}

// Ends with IDOK for a VIP, so the caller gets the same result as from the OK button. A wave
// project is really cancelled: its texts and protection stay as they were.
void CProjektInfoDlg::OnCancel()
{
    // The VIP's dialog stores whatever way it is closed.
    if (m_vip && m_project) {
        StoreVip();
        EndDialog(IDOK);
        return;
    }
    CDialog::OnCancel();
}

void CProjektInfoDlg::OnOK()
{
    ProjektInfo* p = m_project;
    if (!p) {
        EndDialog(IDOK);
        return;
    }
    if (m_vip) {
        StoreVip();
        EndDialog(IDOK);
        return;
    }
    TakeTexts();
    for (size_t i = 0; i < m_Texts.size(); ++i)
        SetProjektInfoText(p, int(i), m_Texts[i].toStdString().c_str());
    const bool protect = IsDlgButtonChecked(IDC_INFO_PROTECT);
    // Only a real change of the switch goes further, so an OK after editing texts alone neither
    // touches the tracks nor saves the project file.
    if (protect != ((p->pi_ProjektFlags & kInfoUserProtected) != 0)) {
        // The first track decides for the whole project whether its samples are on disk. A project
        // without tracks counts as not on disk, and then just the flags in memory change.
        const SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
        const bool hd = first && (first->si_Flags & MEM_HD);
        // What the user changed so far reaches the file before it becomes protected.
        if (hd)
            WriteAllPagesForProjekt(p);
        if (protect)
            p->pi_ProjektFlags |= kInfoUserProtected;
        else
            p->pi_ProjektFlags &= ~kInfoUserProtected;
        // The tracks carry a read-only flag of their own, which has to follow the project's bit in
        // both directions.
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            if (protect)
                s->si_TrackFlags |= TF_READONLY;
            else
                s->si_TrackFlags &= ~TF_READONLY;
        }
        // The protection is stored in the project file at once (for a WAV opened in place the
        // file beside it with ".HDP", which opening the WAV again looks for). Lifting it is
        // stored too when there is a project file: otherwise closing without saving would
        // bring the protection back. A project saved back as a WAV file (PF_WAVEINPLACE) has
        // no project file: its path is the WAV's own.
        char path[kMaxPathChars] = "";
        GetProjektPath(p, path);
        const bool store = protect || FileExists(path);
        // Comes after the flag changes so that the saved file holds the new state. For example,
        // lifting the protection of a project with no file at its path leaves store false and
        // writes nothing.
        if (store && hd && !(p->pi_ProjektFlags & (kInfoCannotWrite | PF_WAVEINPLACE)))
            SaveProjektFile(p, path, 1, 1);
    }
    EndDialog(IDOK);
}

// Which dialog appears follows the project's kind in the constructor, not which of the two
// commands was called. A null project gives 0 without opening anything.
int WaveProjektInfoCommand(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return 0;
    CProjektInfoDlg dlg(project, parent);
    return dlg.DoModal();
}

int VipInfoCommand(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return 0;
    CProjektInfoDlg dlg(project, parent);
    return dlg.DoModal();
}
