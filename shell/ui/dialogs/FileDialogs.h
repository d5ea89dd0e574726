// The program's file dialog and folder chooser on Qt's dialogs.
//
// CZubFileDialog is the dialog behind the program's file dialog functions (the store's
// FileDialogById, FileDialogByText, DeleteHDProjektCommand reach it through the UI bridge's
// RunFileDialog): title and filter as the caller gives them ("Description|*.a;*.b|...||"), the
// filter index preselected, the proposed name and folder, open or save, several files. A dialog
// whose title id is 61261 (deleting hard-disk projects) labels its accept button "Delete".
// It never lists the program's own files that lie beside the user's (undo copies, journals,
// the temporary files of saves: IsProgramScratchName).
//
// An open dialog asked for with a preview (FileOpenPreviewDialog) shows under its list the
// sound of the file the cursor is on (rate, bits, channels) with "Play" and "Stop": the sound
// plays through the media layer on the output the linked media play on. Every file dialog stops
// and closes that preview before it returns (CloseFilePreviewDevice).
//
// CDirectoryDialog chooses a folder: it starts at a folder and returns, when OK is pressed, the
// folder picked in its list or typed (also one that does not exist yet, for the caller to create),
// else the folder it shows (DirectoryDialogPath).
//
// Both are modal; the program's timers and played buffers keep running while they are open.
#pragma once

#include "platform/UiBridge.h"

#include <QString>
#include <QStringList>

class QWidget;
class QFileDialog;

// The title id that makes a file dialog a delete dialog.
constexpr int FileDialogDeleteTitleId = 61261;

// The folder the last CDirectoryDialog returned ('/'-separated, ending in '/'), at most 259
// characters.
extern char DirectoryDialogPath[260];

// Turns "Desc|pattern;pattern|Desc2|pattern||" into Qt name filters ("Desc (pattern pattern)").
QStringList FilterTextToNameFilters(const QString& filter);

class CZubFileDialog {
public:
    explicit CZubFileDialog(QWidget* parent = nullptr);

    // Bit 0 keeps the dialog's info control, bit 1 its play/stop controls (only dialogs with a
    // custom template have them; the program's dialogs have none).
    uint32_t CFileDialogOptions = 0;
    int CFileDialogTitleId = 0;

    // Runs the dialog for request (title, filter, index, folder, name, save, multi-selection)
    // and fills its answer fields. Returns true when the user chose.
    bool Run(FileDialogRequest& request);
    // The label of the accept button the dialog shows ("Delete" for the delete dialog, "OK").
    QString AcceptLabel() const;

    // Tests: a hook that answers instead of the user (gets the configured Qt dialog; returns
    // whether it accepted after filling the selection).
    using TestAnswer = bool (*)(QFileDialog& dialog);
    static void SetTestAnswer(TestAnswer answer);

private:
    QWidget* m_parent;
};

class CDirectoryDialog {
public:
    explicit CDirectoryDialog(QWidget* parent = nullptr);
    // Starts at folder; on OK, DirectoryDialogPath and folder hold the folder shown (ending in
    // '/'). Returns true on OK.
    bool Run(const QString& title, std::string& folder);

    using TestAnswer = bool (*)(QFileDialog& dialog);
    static void SetTestAnswer(TestAnswer answer);

private:
    QWidget* m_parent;
};

// Stops and closes the sound a file dialog's preview opened, when one is open; nothing otherwise.
void CloseFilePreviewDevice();
// Whether a preview's sound is open, and whether it plays (tests).
bool FilePreviewOpen();
bool FilePreviewPlaying();

// Runs the program's file dialog (the bridge's RunFileDialog answer) and its folder chooser.
bool RunProgramFileDialog(FileDialogRequest& request, int titleId = 0);
bool RunProgramFolderDialog(std::string_view title, std::string& folder);
