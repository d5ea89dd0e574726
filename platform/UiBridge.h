// The one door through which core code (store, engine, edit, effects, ...) reaches the GUI.
//
// The core libraries never include Qt. Whatever they need from the user interface — a message
// box, a question, a status-bar text, the progress bar, the abort check, a file or folder
// dialog — goes through the IUiBridge installed here. The shell installs its Qt implementation
// at start-up; tests install a TestUiBridge (platform/TestUiBridge.h) that records every text
// and answers from a queue.
//
// Every virtual function has a safe default, so a later helper adds a new virtual with a
// default and no existing bridge breaks. The defaults behave as if the user pressed Escape
// (cancel, no, the last button), print texts to stderr and show nothing. When no bridge is
// installed GetUiBridge() returns such a default bridge, so the core never crashes for want of
// a GUI (start-up runs the store before the main frame exists).
//
// GUI thread only: all calls are modal and made from the thread that runs the event loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Box styles, the Windows values: one button set, one icon and one default-button choice are
// or-ed together.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_TYPEMASK = 0xF;
constexpr int MB_ICONHAND = 0x10;
constexpr int MB_ICONERROR = MB_ICONHAND;
constexpr int MB_ICONSTOP = MB_ICONHAND;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr int MB_ICONASTERISK = 0x40;
constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int MB_ICONMASK = 0xF0;
constexpr int MB_DEFBUTTON1 = 0x000;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_DEFMASK = 0xF00;

// Button ids a box returns (0: the box could not be shown). The three-button question returns
// IDOK, IDIGNORE or IDCANCEL for its first, second and third button.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Status-bar panes: 0 is the wide message pane that doubles as the progress bar.
constexpr int StatusPaneMessage = 0;
constexpr int StatusPaneCount = 3;

// A file dialog's question and, on return, its answer.
struct FileDialogRequest {
    bool save = false;          // save dialog (else open)
    bool multiSelect = false;   // open dialog: several files may be chosen
    bool overwritePrompt = true;// save dialog: ask before an existing file is chosen
    std::string title;          // caption; empty: the toolkit's own
    // Filter pairs as the program writes them: "Description|*.ext;*.ext2|Other|*.x||".
    std::string filter;
    int filterIndex = 1;        // 1-based; the chosen filter on return
    std::string folder;         // start folder ('/'-separated); empty: the toolkit's choice
    std::string fileName;       // proposed name; on return the chosen path
    std::string defaultExt;     // appended to a typed name without extension (no dot)
    std::vector<std::string> fileNames; // on return: every chosen path (multiSelect)
    int titleId = 0;            // string id of the title (61261: a delete dialog, OK reads "Delete")
    bool preview = false;       // open dialog with the multimedia preview of the chosen file
};

class IUiBridge {
public:
    // Pure so the class stays abstract although every function has a default.
    virtual ~IUiBridge() = 0;

    // Modal message box. caption empty: the program's title. style: MB_* flags. helpId: a help
    // context id to attach (0: none). Returns the ID* of the pressed button, or 0 when the box
    // could not be shown. Default: prints to stderr and answers as Escape would (IDOK for MB_OK,
    // IDCANCEL where there is a cancel button, IDNO for Yes/No, IDABORT for Abort/Retry/Ignore).
    virtual int MessageBox(std::string_view text, std::string_view caption, int style, int helpId);

    // Two-button question (text centred, first button the default). Returns 1 for the first
    // button, 0 for the second or Escape. Default: 0.
    virtual int AskQuestion2(std::string_view text, std::string_view firstButton,
                             std::string_view secondButton);

    // Three-button question, buttons left to right with ids IDOK (1), IDIGNORE (5) and
    // IDCANCEL (2); the first is the default. Returns the pressed id; Escape gives IDCANCEL.
    // Default: IDCANCEL.
    virtual int AskQuestion3(std::string_view text, std::string_view firstButton,
                             std::string_view secondButton, std::string_view thirdButton);

    // Shows the text in a status-bar pane (clearing the pane first; in pane 0 this also resets
    // the progress bar to the pane's left edge). Returns 1 when shown. Default: prints to stderr
    // and returns 1.
    virtual int SetStatusText(int pane, std::string_view text);

    // The progress bar in pane 0: fills the pane from the left up to fraction (0..1) of its
    // width. ClearStatusProgress empties the pane. Defaults: nothing.
    virtual void SetStatusProgress(double fraction);
    virtual void ClearStatusProgress();

    // The abort check of long operations: whether Escape is held down right now, and whether
    // one of the program's windows is the foreground window. Defaults: false.
    virtual bool IsEscapeDown();
    virtual bool IsProgramWindowInFront();
    // Whether the space bar is held down right now (playback stops by it). Default: false.
    virtual bool IsSpaceDown();
    // Returns once Escape is no longer held, handling window messages meanwhile, so a press
    // that answered one question is not taken as a new one. Default: returns at once.
    virtual void WaitForEscapeRelease();

    // Modal file dialog; fills the answer fields of the request. Returns true when the user
    // chose a file. Default: false (cancelled).
    virtual bool RunFileDialog(FileDialogRequest& request);

    // Modal folder chooser starting at folder; on true, folder holds the chosen folder ending
    // in '/'. Default: false (cancelled).
    virtual bool ChooseFolder(std::string_view title, std::string& folder);
    // The layout of headerless sample data being imported ("Import-Format"): preselect is the
    // layout word to show; returns the confirmed word (the format in the low bits, 0x8000
    // stereo, 0x4000 a RAM project) or -1 when cancelled. Default: -1.
    virtual int32_t AskRawImportLayout(int32_t preselect);
};

// Installs the bridge (not owned; the caller keeps it alive while installed). Null removes it.
// Returns the bridge installed before.
IUiBridge* SetUiBridge(IUiBridge* bridge);
// The installed bridge, or the stderr default bridge when none is installed. Never null.
IUiBridge& GetUiBridge();
// Whether a bridge other than the default one is installed.
bool HasUiBridge();

// Installs a bridge for the lifetime of a scope and puts back the previous one (tests).
class ScopedUiBridge {
public:
    explicit ScopedUiBridge(IUiBridge& bridge) : m_previous(SetUiBridge(&bridge)) {}
    ~ScopedUiBridge() { SetUiBridge(m_previous); }
    ScopedUiBridge(const ScopedUiBridge&) = delete;
    ScopedUiBridge& operator=(const ScopedUiBridge&) = delete;

private:
    IUiBridge* m_previous;
};
