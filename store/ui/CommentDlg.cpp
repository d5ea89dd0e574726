/*
 * Keeps a project's comment in a text file in the project's directory and lets the user edit it in
 * a modal dialog. Reader and writer get the file's name from the same path function, so they
 * always meet in the same file. EditProjektComment copies two project flags into the dialog and
 * takes them back only after OK, while the text itself is written by the dialog's OK handler
 * before it ends. The button with the cancel id cuts text instead of closing.
 */
#include "store/ui/CommentDlg.h"

#include <QPlainTextEdit>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/FileReplacement.h"
#include "platform/StringTable.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"

namespace {

// One less than the 32000 bytes the reader takes, which leaves room for the closing zero.
constexpr int kMaxCommentChars = 31999;
constexpr int IdsCannotOpenFile = 61223;
constexpr int kCopy = 3;
constexpr int kPaste = 4;

// Where the dialog was last closed with OK during this run.
QPoint gLastPosition(0, 0);

// Gives null when the control is missing or of another type, so callers test the result.
QPlainTextEdit* Edit(const CDialog* dlg)
{
    return qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(IDC_COMMENT_TEXT));
}

} // namespace

// Song.RAP in the project's directory gives Song.ASC there. A null project, or a path that cannot
// be built, gives an empty string, which the reader and the writer treat as failure to open.
std::string CommentPathOf(const ProjektInfo* project)
{
    char path[kMaxPathChars] = "";
    if (!project || !MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return {};
    SetExtASC(path, 1);
    return path;
}

std::string ReadProjektComment(const ProjektInfo* project)
{
    std::ifstream in(CommentPathOf(project), std::ios::binary);
    if (!in)
        return {};
    std::string text(32000, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, so the count of bytes really read sets
    // the length. "Take 3", a zero and "rest" give 11 bytes, which the search for the zero then
    // cuts to 6.
    text.resize(static_cast<size_t>(in.gcount()));
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

int WriteProjektComment(const ProjektInfo* project, const std::string& text)
{
    const std::string path = CommentPathOf(project);
    // The limit counts bytes of UTF-8, so an umlaut uses up two.
    std::string body = text.substr(0, kMaxCommentChars);
    body.push_back('\0');
    // The empty path is tested first, so the replacement is never tried without a name. Either
    // failure shows a message and returns 0.
    if (path.empty() || !ReplaceFileWhole(path.c_str(), body.data(), int64_t(body.size()))) {
        char message[600];
        std::snprintf(message, sizeof message, GetStringById(IdsCannotOpenFile), path.c_str());
        MsgBoxText(message);
        return 0;
    }
    return 1;
}

DialogTemplate CommentDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_COMMENT;
    t.caption = QString::fromUtf8("Projekt-Kommentar");
    t.cx = 300;
    t.cy = 200;
    t.style = DLG_SYSMENU | DLG_RESIZABLE;
    // After the label come x, y, width and height. The rows follow each other downwards: the text
    // ends at 164, the switches start at 168, and the buttons end at 196 of 200. The Cut button
    // carries IDCANCEL.
    t.items = {
        {DlgControl::EditMultiLine, IDC_COMMENT_TEXT, QString(), 4, 4, 292, 160, 0},
        {DlgControl::CheckBox, IDC_COMMENT_SHOW, QString::fromUtf8("Anzeigen"), 4, 168, 60, 10, 0},
        {DlgControl::CheckBox, IDC_COMMENT_PROTECT, QString::fromUtf8("Schreibschutz"), 70, 168, 70, 10, 0},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Ausschneiden"), 4, 182, 60, 14, 0},
        {DlgControl::PushButton, kCopy, QString::fromUtf8("Kopieren"), 70, 182, 60, 14, 0},
        {DlgControl::PushButton, kPaste, QString::fromUtf8("Einfügen"), 136, 182, 60, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 236, 182, 60, 14, DS_GROUP},
    };
    return t;
}

CCommentDlg::CCommentDlg(ProjektInfo* project, CWnd* parent) : CDialog(CommentDlgTemplate(), parent), m_project(project)
{
    AddCommand(IDCANCEL, [this] { OnCancel(); });
    AddCommand(kCopy, [this] {
        if (QPlainTextEdit* e = Edit(this))
            e->copy();
    });
    AddCommand(kPaste, [this] {
        if (QPlainTextEdit* e = Edit(this))
            e->paste();
    });
    // The switch locks or frees the text at once, but the project's flag changes only after OK.
    AddCommand(IDC_COMMENT_PROTECT, [this] { SetProtected(IsDlgButtonChecked(IDC_COMMENT_PROTECT)); });
}

void CCommentDlg::SetProtected(bool on)
{
    if (QPlainTextEdit* e = Edit(this))
        e->setReadOnly(on);
}

bool CCommentDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char title[600];
    std::snprintf(title, sizeof title, GetStringById(IdsCommentTitle),
                  m_project ? ProjektWavName(m_project).c_str() : "");
    setWindowTitle(QString::fromUtf8(title));
    if (QPlainTextEdit* e = Edit(this)) {
        e->setPlainText(QString::fromUtf8(ReadProjektComment(m_project).c_str()));
        // The loaded text must count as unchanged, because OnOK writes the file only when the
        // document is marked as modified.
        e->document()->setModified(false);
    }
    // Applies the stored protection at opening; the switch's handler takes care of later changes.
    SetProtected(m_Protect != 0);
    move(gLastPosition);
    return true;
}

void CCommentDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_COMMENT_SHOW, m_Show);
    DDX_Check(dx, IDC_COMMENT_PROTECT, m_Protect);
}

// Does not call the base class or end the dialog, which is why Escape leaves it open. Protected
// text is not cut.
void CCommentDlg::OnCancel()
{
    if (QPlainTextEdit* e = Edit(this); e && !e->isReadOnly())
        e->cut();
}

void CCommentDlg::OnOK()
{
    // Brings the switches into m_Show and m_Protect, which EditProjektComment reads after the
    // dialog has ended. If that fails, the dialog stays open.
    if (!UpdateData(true))
        return;
    gLastPosition = pos();
    QPlainTextEdit* e = Edit(this);
    // Only the modified mark counts here, not the protection: text that was changed before the
    // switch was set is still saved.
    if (e && e->document()->isModified())
        WriteProjektComment(m_project, e->toPlainText().toStdString());
    EndDialog(IDOK);
}

int EditProjektComment(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return 0;
    CCommentDlg dlg(project, parent);
    dlg.m_Show = (project->pi_ProjektFlags & kCommentShowOnOpen) ? 1 : 0;
    dlg.m_Protect = (project->pi_ProjektFlags & kCommentProtected) ? 1 : 0;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        // Clears just these two bits and then sets the chosen ones, so the project's other flags
        // stay as they were.
        project->pi_ProjektFlags &= ~(kCommentShowOnOpen | kCommentProtected);
        if (dlg.m_Show)
            project->pi_ProjektFlags |= kCommentShowOnOpen;
        if (dlg.m_Protect)
            project->pi_ProjektFlags |= kCommentProtected;
    }
    return result;
}
