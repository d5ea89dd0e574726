/*
 * Lets the user pick a compressor and then one of its formats, and hands both to the codec export.
 * BuildCompressorList filters, sorts and preselects the encoders; the first dialog shows that list
 * and turns the combo index back into an encoder name. CodecDialogChooser ties the steps together:
 * it fills the first dialog before running it, asks for the formats of the chosen encoder, and
 * maps the index from the second dialog back to a format. An empty encoder name means "no
 * compressor" throughout. Combo items are added in vector order, so an index is valid for both.
 */
#include "cd/ui/CodecDialogs.h"

#include <QComboBox>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kNone = "<None>";

// Case-sensitive. A text shorter than the prefix compares unequal, so it needs no length check.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

// Matched as prefixes, so longer names that begin this way are left out too. The trailing spaces
// in two entries are part of the match.
const char* const kExcludedCompressors[7] = {"Microsoft G.723.1", "MPEG Layer-3", "VivoActive G.723.1",
                                             "VivoActive Siren",  "Voxware MetaVoice ", "Voxware MetaSound ",
                                             "IAC2"};
const char* const kPreselectedCompressors[2] = {"QDesign MPEG", "PCM"};

CompressorList BuildCompressorList(const std::vector<MediaEncoderEntry>& encoders, const std::string& extension)
{
    CompressorList list;
    for (const MediaEncoderEntry& e : encoders) {
        const bool excluded = std::any_of(std::begin(kExcludedCompressors), std::end(kExcludedCompressors),
                                          [&](const char* x) { return StartsWith(e.me_FriendlyName, x); });
        if (!excluded)
            list.cl_Entries.push_back(e);
    }
    // The empty me_Name, not the shown text, marks this entry for the searches below. It also
    // keeps the list from ever being empty.
    list.cl_Entries.push_back({"", kNone});
    // The list box sorts its names; "<None>" sorts before every letter.
    std::stable_sort(list.cl_Entries.begin(), list.cl_Entries.end(),
                     [](const MediaEncoderEntry& a, const MediaEncoderEntry& b) {
                         // Ignores case; names that compare equal keep the order in which the
                         // encoders came in.
                         return QString::fromStdString(a.me_FriendlyName)
                                    .compare(QString::fromStdString(b.me_FriendlyName), Qt::CaseInsensitive) < 0;
                     });
    // -1 means nothing is selected yet. Each later step runs only while it is negative, so the
    // file extension outranks the preselected names.
    int selected = -1;
    // The user named an "x.mp3": the MP3 encoder, not the PCM a WAV file would take.
    if (!extension.empty() && strcasecmp(extension.c_str(), "wav") != 0)
        for (size_t i = 0; i < list.cl_Entries.size() && selected < 0; ++i)
            if (!list.cl_Entries[i].me_Name.empty() &&
                strcasecmp(EncoderFileExtension(list.cl_Entries[i].me_Name).c_str(), extension.c_str()) == 0)
                selected = int(i);
    // The outer loop runs over the wanted names, so their order decides, not the sorted list:
    // "QDesign MPEG" wins although "PCM" sorts before it.
    for (const char* wanted : kPreselectedCompressors) {
        if (selected >= 0)
            break;
        for (size_t i = 0; i < list.cl_Entries.size() && selected < 0; ++i)
            if (!list.cl_Entries[i].me_Name.empty() && StartsWith(list.cl_Entries[i].me_FriendlyName, wanted))
                selected = int(i);
        if (selected >= 0)
            break;
    }
    // With "<None>" at 0 and one other name behind it this gives 1; with "<None>" alone it stays
    // at 0.
    if (selected < 0) {
        // No preselected name: the first compressor after "<None>", not "<None>" itself.
        for (size_t i = 0; i < list.cl_Entries.size() && selected < 0; ++i)
            if (list.cl_Entries[i].me_Name.empty())
                selected = i + 1 < list.cl_Entries.size() ? int(i + 1) : int(i);
    }
    list.cl_Selected = std::max(selected, 0);
    return list;
}

namespace {

// Both codec dialogs are one drop-down list with OK and Abbruch.
DialogTemplate CodecListDlgTemplate(int id, const char* caption)
{
    DialogTemplate t;
    t.id = id;
    t.caption = QString::fromUtf8(caption);
    t.cx = 220;
    t.cy = 70;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // Across the width of 220, the list leaves 7 on each side (7 + 206 + 7) and the buttons leave
    // 50 (50 to 100, 120 to 170).
    t.items = {
        {DlgControl::ComboDropList, IDC_CODECLIST, QString(), 7, 10, 206, 120, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 50, 48, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 120, 48, 50, 14, 0},
    };
    return t;
}

} // namespace

DialogTemplate CodecSelectDlgTemplate()
{
    return CodecListDlgTemplate(IDD_CODECSELECT, "Audio Kompressor Auswahl");
}

CCodecSelectDialog::CCodecSelectDialog(CWnd* parent) : CDialog(CodecSelectDlgTemplate(), parent)
{
    AddNotify(IDC_CODECLIST, CBN_SELENDOK, [this] { TakeSelection(); });
}

bool CCodecSelectDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A list set by the caller is kept; an empty one can only mean that none was set, and then all
    // encoders of the machine are listed.
    if (m_List.cl_Entries.empty())
        m_List = BuildCompressorList(ListAudioEncoders(), m_Extension);
    if (QComboBox* box = GetComboBox(IDC_CODECLIST)) {
        for (const MediaEncoderEntry& e : m_List.cl_Entries)
            box->addItem(QString::fromStdString(e.me_FriendlyName));
        box->setCurrentIndex(m_List.cl_Selected);
    }
    // Sets m_Chosen to the preselection, which sends no notification of its own that this code
    // could rely on.
    TakeSelection();
    return true;
}

void CCodecSelectDialog::TakeSelection()
{
    QComboBox* box = GetComboBox(IDC_CODECLIST);
    // Without a combo the preselection counts; an index outside the list, such as -1 for no
    // current item, gives the empty name.
    const int i = box ? box->currentIndex() : m_List.cl_Selected;
    m_Chosen = i >= 0 && i < int(m_List.cl_Entries.size()) ? m_List.cl_Entries[size_t(i)].me_Name : std::string();
}

void CCodecSelectDialog::OnOK()
{
    TakeSelection();
    CDialog::OnOK();
}

DialogTemplate CodecFormatDlgTemplate()
{
    return CodecListDlgTemplate(IDD_CODECFORMAT, "Kompressions Einstellungen");
}

CCodecFormatDialog::CCodecFormatDialog(CWnd* parent) : CDialog(CodecFormatDlgTemplate(), parent)
{
    AddNotify(IDC_CODECLIST, CBN_SELENDOK, [this] {
        if (QComboBox* box = GetComboBox(IDC_CODECLIST))
            m_Chosen = std::max(box->currentIndex(), 0);
    });
}

bool CCodecFormatDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QComboBox* box = GetComboBox(IDC_CODECLIST)) {
        for (const std::string& text : m_Texts)
            box->addItem(QString::fromStdString(text));
        box->setCurrentIndex(m_Chosen);
    }
    return true;
}

void CCodecFormatDialog::OnOK()
{
    // No current item (-1) becomes the first format.
    if (QComboBox* box = GetComboBox(IDC_CODECLIST))
        m_Chosen = std::max(box->currentIndex(), 0);
    CDialog::OnOK();
}

std::string CodecFormatText(const MediaEncoderFormat& format)
{
    // For example "44100 Hz, 2 Channels, 16000 Bps", where Bps counts bytes, not bits. Text beyond
    // 49 characters is cut off.
    char text[50];
    std::snprintf(text, sizeof text, "%ld Hz, %ld Channels, %ld Bps", long(format.mf_SampleRate),
                  long(format.mf_Channels), long(format.mf_AvgBytesPerSec));
    return text;
}

CodecChooser CodecDialogChooser(CWnd* parent)
{
    // The parent is captured as a plain pointer, so it must still exist whenever the chooser is
    // called.
    return [parent](const CodecExportPcm& pcm, CodecChoice& choice) {
        // Only the compressors and formats that encode this project are offered.
        CCodecSelectDialog select(parent);
        select.m_Extension = pcm.cp_Extension;
        // Filling the list here keeps OnInitDialog from replacing it with every encoder of the
        // machine.
        select.m_List = BuildCompressorList(EncodableEncoders(pcm), pcm.cp_Extension);
        if (select.DoModal() != IDOK || select.m_Chosen.empty()) {
            choice.cc_Encoder.clear();
            return true;
        }
        choice.cc_Encoder = select.m_Chosen;
        const std::vector<MediaEncoderFormat> formats = EncodableFormats(choice.cc_Encoder, pcm);
        if (formats.empty()) {
            choice.cc_Encoder.clear();
            return true;
        }
        CCodecFormatDialog formatDialog(parent);
        for (const MediaEncoderFormat& f : formats)
            formatDialog.m_Texts.push_back(CodecFormatText(f));
        formatDialog.DoModal();
        // The formats are known not to be empty here, so the upper bound is at least 0, as
        // std::clamp requires.
        const int i = std::clamp(formatDialog.m_Chosen, 0, int(formats.size()) - 1);
        choice.cc_Format = formats[size_t(i)];
        return true;
    };
}

int ExportWithCodecCommand(ProjektInfo* project)
{
    return ExportWithCodec(project, CodecDialogChooser());
}
