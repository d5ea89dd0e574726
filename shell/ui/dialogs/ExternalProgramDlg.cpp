/*
 * Hands the project's WAV file to another program. SendToExternalProgram checks the project, asks
 * for the program's path with CSendToProgramDialog, then closes the project, removes its project
 * file and starts the program. The path travels from the caller's buffer into m_program and, after
 * OK, back into the same buffer. Everything needed from the project is taken before it is closed.
 */
#include "shell/ui/dialogs/ExternalProgramDlg.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "platform/ui/ProgramStart.h"
#include "platform/ui/Resources.h"
#include "shell/ExternalPrograms.h"
#include "shell/ui/MainFrame.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/ProjektClose.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/WinExecResult.h"

namespace {

constexpr int IDC_PROGRAM_PATH = 101;
constexpr int IDC_PROGRAM_BROWSE = 3;
constexpr int IdsChooseProgram = 173;
constexpr int IdsProgramFilter = 174;

DialogTemplate SendTemplate()
{
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    DialogTemplate t;
    t.id = IDD_SEND_TO_PROGRAM;
    t.caption = u("Sende WAV-Datei an ein anderes Program");
    t.cx = 260;
    t.cy = 110;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1,
         u("Diese Funktion schließt das aktuelle Projekt und löscht die '.hdp' und  '.h0' und '.h1' Dateien. Dann "
           "wird ein anderes Programm mit dem WAV-Dateinamen als Parameter aufgerufen. Zuletzt wird der Name in die "
           "Dateiliste eingetragen."),
         7, 7, 246, 40, 0},
        {DlgControl::Label, -1, u("Pfad- und Dateiname für anderes Programm:"), 7, 52, 246, 8, 0},
        {DlgControl::Edit, IDC_PROGRAM_PATH, QString(), 7, 64, 224, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_PROGRAM_BROWSE, u("?"), 235, 64, 18, 12, 0},
        {DlgControl::DefPushButton, IDOK, u("OK"), 50, 88, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, u("Abbruch"), 160, 88, 50, 14, 0},
    };
    return t;
}

} // namespace

CSendToProgramDialog::CSendToProgramDialog(const char* program, CWnd* parent)
    : CDialog(SendTemplate(), parent), m_program(QString::fromUtf8(program ? program : ""))
{
    // Starts from the text now in the field, not from m_program, so a path typed but not yet
    // confirmed decides where the file dialog opens. The chosen file comes back in PathBuffer.
    AddCommand(IDC_PROGRAM_BROWSE, [this] {
        char folder[kMaxPathChars] = {};
        char name[kMaxPathChars] = {};
        const QByteArray current = GetDlgItemText(IDC_PROGRAM_PATH).toUtf8();
        SplitFolderAndName(current.constData(), folder, name);
        if (FileDialogById(IdsChooseProgram, folder, name, IdsProgramFilter))
            SetDlgItemText(IDC_PROGRAM_PATH, QString::fromUtf8(PathBuffer));
    });
}

bool CSendToProgramDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_PROGRAM_PATH, m_program);
    return true;
}

// The field is read here by hand, as the class has no data exchange. Only OK changes m_program,
// and trimming turns an entry of blanks into an empty path.
void CSendToProgramDialog::OnOK()
{
    m_program = GetDlgItemText(IDC_PROGRAM_PATH).trimmed();
    EndDialog(IDOK);
}

void SendToExternalProgram(ProjektInfo* project, char* program)
{
    if (!QualifiesForExternalProgram(project)) {
        MsgBoxId(IdsExternalProgramNeedsWav, MB_OK);
        return;
    }
    const std::string wavPath = ExternalProgramWavPath(project);
    if (wavPath.empty())
        return;
    StopPlay();
    CSendToProgramDialog dlg(program, MainFrame);
    if (dlg.DoModal() != IDOK)
        return;
    CloseAllAOU();
    const QByteArray chosen = dlg.m_program.toUtf8();
    // One byte stays free for the terminator; a longer path is cut to SettingsPathMax - 1 bytes.
    const size_t n = std::min<size_t>(static_cast<size_t>(chosen.size()), SettingsPathMax - 1);
    std::memcpy(program, chosen.constData(), n);
    program[n] = 0;
    // Built while the project is still open, since project is not to be used after CloseProjekt
    // succeeds.
    const std::vector<std::string> args = ExternalProgramArguments(project, wavPath);
    ProjektViews().AddToRecentFileList(wavPath.c_str());
    // The project file beside the WAV file (with its overview files) goes; the WAV file never.
    char projectFile[kMaxPathChars];
    std::strncpy(projectFile, wavPath.c_str(), sizeof projectFile - 1);
    projectFile[sizeof projectFile - 1] = 0;
    SetExtHDP(projectFile, 1);
    // Closing writes the project back to its WAV file; a refused close starts nothing.
    if (!CloseProjekt(project))
        return;
    // If the extension change left the name as it was, the delete would hit the WAV file itself,
    // hence the comparison.
    if (wavPath != projectFile && QFileInfo::exists(QString::fromUtf8(projectFile)))
        DeleteProjektAndSubSampleFiles(projectFile);
    // With an empty path the project is closed all the same, but there is nothing to start.
    if (!program[0])
        return;
    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    ShowWinExecError(StartDetachedProgram(QString::fromUtf8(program), arguments));
}
