// The Qt side of the UI bridge (platform/UiBridge.h): how core code's message boxes, questions,
// status texts, progress, abort checks and file dialogs reach the program's windows.
//
// The program's bridge (ProgramUiBridge) is one of the services the program wires before its
// start-up runs, after the QApplication exists; it stays installed until the program ends.
//
// An operation that reports progress and runs longer than half a second gets the progress
// dialog (ForegroundJobProgress): the program is drawn and "Abbruch" stops it.
//
// The abort check asks whether Escape is held down right now. Long operations on sample data run
// on the GUI thread without handing events back to the loop, so the key state cannot come from
// key events alone: on X11 the keyboard's current state is asked of the display server; on any
// platform the key events seen while the loop runs (modal dialogs, tests) count too.
//
// GUI thread only.
#pragma once

#include "platform/UiBridge.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class ForegroundJobProgress;

class QtUiBridge : public IUiBridge, public QObject {
public:
    QtUiBridge();
    ~QtUiBridge() override;

    int MessageBox(std::string_view text, std::string_view caption, int style, int helpId) override;
    int AskQuestion2(std::string_view text, std::string_view firstButton,
                     std::string_view secondButton) override;
    int AskQuestion3(std::string_view text, std::string_view firstButton,
                     std::string_view secondButton, std::string_view thirdButton) override;
    int SetStatusText(int pane, std::string_view text) override;
    void SetStatusProgress(double fraction) override;
    void ClearStatusProgress() override;
    bool IsEscapeDown() override;
    bool IsSpaceDown() override;
    bool IsProgramWindowInFront() override;
    // Handles events until Escape is let go (at most MaxEscapeWaitMs, so a key state that never
    // clears cannot hold the program).
    void WaitForEscapeRelease() override;
    static constexpr int MaxEscapeWaitMs = 10000;
    bool RunFileDialog(FileDialogRequest& request) override;
    bool ChooseFolder(std::string_view title, std::string& folder) override;
    // The display server is asked for a key's state at most once in this time: a long
    // operation checks Escape at every page, and each question is a blocking round trip.
    static constexpr int KeyPollIntervalMs = 25;
    // How often the display server was asked (tests).
    int64_t KeyStateQueries() const { return m_keyQueries; }
    int32_t AskRawImportLayout(int32_t preselect) override;
    // Once the program is being ended from outside (logout, shut-down), nobody answers a box:
    // boxes and questions are answered as Escape would answer them, without being shown.
    void SetEnding(bool ending) { m_ending = ending; }
    bool IsEnding() const { return m_ending; }

protected:
    // Notes Escape presses and releases on their way to any window of the program.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A key's state as the display server has it: 1 down, 0 up, -1 when it cannot be asked.
    virtual int DisplayKeyState(int keycode);

private:
    struct KeyPoll {
        QElapsedTimer asked;
        int state = -1; // -1: the display server cannot be asked
    };
    // The key as the display server has it; where it cannot be asked (offscreen), as the key
    // events last left it.
    bool PolledKeyDown(int keycode, KeyPoll& poll, bool eventDown);

    bool m_escapeDown = false;
    bool m_spaceDown = false;
    KeyPoll m_escapePoll, m_spacePoll;
    int64_t m_keyQueries = 0;
    // The progress window of an operation that outlasts half a second.
    std::unique_ptr<ForegroundJobProgress> m_jobProgress;
    bool m_ending = false;
};

// The program's bridge, made on first use (the QApplication must exist by then).
QtUiBridge& ProgramUiBridge();
