/*
 * Shows one tip from a text file in a modal dialog and carries out what the user picked there once
 * the dialog has closed. The constructor opens the file, works out from the settings where to read
 * on and fetches the first tip, so OnInitDialog only has to display m_tip. The file handle,
 * m_position and m_tip carry the reading state from there through the next-tip button to the
 * destructor, which stores the position reached. The closing buttons leave their choice in
 * m_choice, which TipOfTheDayCommand reads after DoModal. Free functions beside the class serve
 * tips from the string table and find or start the tutorial files.
 */
#include "shell/ui/dialogs/TipDlg.h"

#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "platform/StringTable.h"
#include "platform/ui/Resources.h"
#include "shell/OpenByType.h"
#include "shell/TipsFile.h"
#include "shell/ui/MainFrame.h"
#include "store/AppProfile.h"
#include "store/Messages.h"
#include "store/Prim.h"

namespace {

constexpr int IDC_TIP_PICTURE = 1000;
constexpr int IDC_TIP_NEXT = 1002;
constexpr int IDC_TIP_TEXT = 1004;
constexpr int IDC_TIP_STARTUP = 1005;
constexpr int IDC_TIP_TUTORIAL = 544;
constexpr int IDC_TIP_VIDEO1 = 543;
constexpr int IDC_TIP_VIDEO2 = 546;
// The CD-mastering videos, looked for in the tutorial folder: this platform has no CD of them.
constexpr const char* kVideoNames[2] = {"CD_MASTERING_1.avi", "CD_MASTERING_2.avi"};
constexpr int IdsDidYouKnow = 106;
constexpr int IdsNoTipsFile = 107;
constexpr int IdsTipsReadError = 108;
constexpr const char* kTutorialName = "tutor01.vip";

DialogTemplate TipTemplate()
{
    DialogTemplate t;
    t.id = IDD_TIP;
    t.caption = QString::fromUtf8("Tip des Tages");
    t.cx = 236;
    t.cy = 150;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, IDC_TIP_PICTURE, LoadResString(IdsDidYouKnow), 12, 10, 212, 12, 0},
        {DlgControl::EditMultiLine, IDC_TIP_TEXT, QString(), 12, 26, 212, 80, DS_READONLY},
        {DlgControl::CheckBox, IDC_TIP_STARTUP, QString::fromUtf8("&Zeige Tips beim Start"), 12, 112, 110, 10, DS_GROUP},
        {DlgControl::PushButton, IDC_TIP_TUTORIAL, QString::fromUtf8("Tutorial-Projekt"), 12, 128, 70, 14, 0},
        {DlgControl::PushButton, IDC_TIP_VIDEO1, QString::fromUtf8("Video 1"), 130, 110, 45, 14, 0},
        {DlgControl::PushButton, IDC_TIP_VIDEO2, QString::fromUtf8("Video 2"), 179, 110, 45, 14, 0},
        {DlgControl::PushButton, IDC_TIP_NEXT, QString::fromUtf8("&Nächster Tip"), 100, 128, 60, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("&Schließen"), 170, 128, 54, 14, DS_GROUP},
    };
    return t;
}

} // namespace

// Counts up from kFirstTipId and stops at the first missing or empty string, so a gap in the ids
// hides the tips behind it.
int CountTips()
{
    int n = 0;
    while (n < kMaxTips) {
        const char* text = GetResString(kFirstTipId + n);
        if (!text || !text[0])
            break;
        ++n;
    }
    return n;
}

std::string TipAt(int32_t position)
{
    const int n = CountTips();
    if (n == 0)
        return {};
    // In C++ the remainder keeps the sign of the position, so n is added before the second %: with
    // 10 tips, position -3 becomes -3, then 7, and position 23 becomes 3. The check above keeps n
    // from being a zero divisor.
    const int32_t i = ((position % n) + n) % n;
    return GetResString(kFirstTipId + i);
}

std::string TutorialVideoPath(int which)
{
    // Keeps which - 1 inside kVideoNames.
    if (which < 1 || which > 2)
        return {};
    const std::string path = MakeTutorialFolder(GetProgramFolder()) + kVideoNames[which - 1];
    return QFileInfo::exists(QString::fromStdString(path)) ? path : std::string();
}

bool PlayTutorialVideo(int which)
{
    const std::string path = TutorialVideoPath(which);
    if (path.empty())
        return false; // gone since the dialog looked: skipped silently
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
}

bool OpenTutorialProjekt(const char* name, bool testOnly)
{
    const std::string path = MakeTutorialFolder(GetProgramFolder()) + name;
    if (testOnly)
        return QFileInfo::exists(QString::fromStdString(path));
    return OpenFileByType(path.c_str(), 1, 1) != nullptr;
}

std::string TipsFilePath()
{
    return GetProgramFolder() + "tips.txt";
}

std::string TipsFileStamp(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    char text[32] = {};
    const time_t when = st.st_ctime;
    struct tm local {};
    localtime_r(&when, &local);
    // asctime_r ends its text with a line feed. The loop below strips it, so the stamp is a single
    // line that can be stored in the settings and compared with the stored one.
    asctime_r(&local, text);
    std::string stamp(text);
    while (!stamp.empty() && (stamp.back() == '\n' || stamp.back() == ' ' || stamp.back() == '\t' || stamp.back() == '\r'))
        stamp.pop_back();
    return stamp;
}

CTipDlg::CTipDlg(CWnd* parent, const std::string& tipsFile) : CDialog(TipTemplate(), parent)
{
    const std::string path = tipsFile.empty() ? TipsFilePath() : tipsFile;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        m_tip = GetResString(IdsNoTipsFile);
    } else {
        // A file changed since the last time starts again at its first tip.
        const std::string stamp = TipsFileStamp(path);
        // With no stored stamp the default "" differs from that of an existing file, so the first
        // run also begins at position 0.
        if (stamp != GetIniString("Tip", "TimeStamp", "")) {
            WriteIniString("Tip", "TimeStamp", stamp.c_str());
            m_position = 0;
        } else {
            m_position = GetIniInt("Tip", "FilePos", 0);
        }
        // A failed seek leaves m_tip empty, and the message appears before the dialog does,
        // because the constructor is still running.
        if (!SeekTipPosition(m_file, m_position))
            MsgBoxText(GetResString(IdsTipsReadError));
        else
            ReadNextTip();
    }
    AddCommand(IDC_TIP_NEXT, [this] { ShowNextTip(); });
    AddCommand(IDC_TIP_TUTORIAL, [this] {
        m_choice = TIP_TUTORIAL;
        EndDialog(IDOK);
    });
    AddCommand(IDC_TIP_VIDEO1, [this] {
        m_choice = TIP_VIDEO1;
        EndDialog(IDOK);
    });
    AddCommand(IDC_TIP_VIDEO2, [this] {
        m_choice = TIP_VIDEO2;
        EndDialog(IDOK);
    });
}

CTipDlg::~CTipDlg()
{
    // Without an open file the stored FilePos stays untouched.
    if (m_file) {
        // Closing in any way keeps the place: the next time shows the tip after this one.
        WriteIniInt("Tip", "FilePos", m_position);
        std::fclose(m_file);
    }
}

bool CTipDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // "StartUp" is stored inverted: 0 means ticked. A settings file without the entry therefore
    // shows a ticked box, and OnOK writes 0 for ticked and 1 for cleared.
    CheckDlgButton(IDC_TIP_STARTUP, GetIniInt("Tip", "StartUp", 0) == 0 ? 1 : 0);
    EnableDlgItem(IDC_TIP_TUTORIAL, OpenTutorialProjekt(kTutorialName, true));
    EnableDlgItem(IDC_TIP_VIDEO1, !TutorialVideoPath(1).empty());
    EnableDlgItem(IDC_TIP_VIDEO2, !TutorialVideoPath(2).empty());
    EnableDlgItem(IDC_TIP_NEXT, m_file != nullptr);
    SetDlgItemText(IDC_TIP_TEXT, QString::fromUtf8(m_tip.c_str()));
    return true;
}

// Fills m_tip and m_position through the free function of the same name; the :: is needed because
// the member hides it. Without a file nothing is read, so the message that the file is missing
// stays in m_tip.
void CTipDlg::ReadNextTip()
{
    if (!m_file)
        return;
    // A file without any tip leaves the text as it was.
    if (::ReadNextTip(m_file, &m_tip, &m_position) == TIP_READ_ERROR)
        MsgBoxText(GetResString(IdsTipsReadError));
}

void CTipDlg::ShowNextTip()
{
    ReadNextTip();
    SetDlgItemText(IDC_TIP_TEXT, QString::fromUtf8(m_tip.c_str()));
}

void CTipDlg::OnOK()
{
    WriteIniInt("Tip", "StartUp", IsDlgButtonChecked(IDC_TIP_STARTUP) ? 0 : 1);
    m_choice = TIP_CLOSED;
    EndDialog(IDOK);
}

void TipOfTheDayCommand()
{
    // m_choice starts as TIP_CLOSED, so leaving the dialog by another way than the three tutorial
    // buttons opens nothing. The dialog object lives to the end of the function, so its destructor
    // stores the position after the chosen project or video has been started.
    CTipDlg dlg(MainFrame);
    dlg.DoModal();
    if (dlg.m_choice == TIP_TUTORIAL)
        OpenTutorialProjekt(kTutorialName, false);
    else if (dlg.m_choice == TIP_VIDEO1)
        PlayTutorialVideo(1);
    else if (dlg.m_choice == TIP_VIDEO2)
        PlayTutorialVideo(2);
}
