// A GUI stand-in for tests of core code: it records every text the core shows and answers
// boxes and questions from a queue of preset answers.
//
//     TestUiBridge ui;
//     ScopedUiBridge use(ui);
//     ui.QueueAnswer(IDYES);          // the next box or question answers IDYES
//     ... code under test ...
//     EXPECT_TRUE(ui.Shown("Datei existiert schon!"));
//
// Boxes and questions take answers from one queue in call order. With the queue empty they
// give the default answer: SetDefaultAnswer(n), or, unless set, what Escape would give (see
// IUiBridge). Queue 0 for a box to simulate a box that cannot be shown.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UiBridge.h"

struct UiEvent {
    enum class Kind { MessageBox, Question2, Question3, Status, FileDialog, FolderDialog, RawImportLayout };
    Kind kind = Kind::MessageBox;
    std::string text;                 // box/question text, status text, dialog title
    std::string caption;              // box caption
    int style = 0;                    // box style
    int helpId = 0;                   // box help id
    int pane = 0;                     // status pane
    std::vector<std::string> buttons; // question captions
    int answer = 0;                   // what the bridge answered
    bool save = false;                // file dialog: asked for a name to write
    std::string filter;               // file dialog: its filter text
    std::string name;                 // file dialog: the name it proposed
};

class TestUiBridge : public IUiBridge {
public:
    static constexpr int EscapeDefault = -1;

    // --- answers
    void QueueAnswer(int answer) { m_answers.push_back(answer); }
    void SetDefaultAnswer(int answer) { m_defaultAnswer = answer; }
    // The next file dialog chooses path (several paths for a multi-select dialog); a queued
    // nullopt cancels it. With the queue empty, file dialogs are cancelled.
    void QueueFileAnswer(std::optional<std::string> path) { m_files.push_back(std::move(path)); }
    void QueueFolderAnswer(std::optional<std::string> folder) { m_folders.push_back(std::move(folder)); }
    // The next raw import layout question confirms `word` (-1 cancels); with the queue empty it
    // is cancelled. The event's answer holds the word given, its style the preselected word.
    void QueueRawImportLayout(int32_t word) { m_rawLayouts.push_back(word); }
    // Status answer of SetStatusText (1 unless changed).
    void SetStatusAnswer(int answer) { m_statusAnswer = answer; }
    bool escapeDown = false;
    bool spaceDown = false;
    bool programInFront = true;

    // --- what was shown
    const std::vector<UiEvent>& Events() const { return m_events; }
    // Every text shown, in order: boxes, questions and status texts (empty status texts, which
    // only clear a pane, are left out).
    std::vector<std::string> Texts() const;
    // Texts of message boxes only.
    std::vector<std::string> BoxTexts() const;
    // Whether a text equal to text was shown; whether one containing part was shown.
    bool Shown(std::string_view text) const;
    bool ShownContaining(std::string_view part) const;
    // The last text shown, "" when none.
    std::string LastText() const;
    // The text last set in a status pane.
    std::string StatusText(int pane) const;
    double LastProgress() const { return m_progress; }
    int ProgressClears() const { return m_progressClears; }
    int EscapeReleaseWaits() const { return m_escapeReleaseWaits; }
    size_t AnswersLeft() const { return m_answers.size(); }
    void ClearEvents() { m_events.clear(); }

    // --- IUiBridge
    int MessageBox(std::string_view text, std::string_view caption, int style, int helpId) override;
    int AskQuestion2(std::string_view text, std::string_view firstButton,
                     std::string_view secondButton) override;
    int AskQuestion3(std::string_view text, std::string_view firstButton,
                     std::string_view secondButton, std::string_view thirdButton) override;
    int SetStatusText(int pane, std::string_view text) override;
    void SetStatusProgress(double fraction) override;
    void ClearStatusProgress() override;
    bool IsEscapeDown() override { return escapeDown; }
    bool IsProgramWindowInFront() override { return programInFront; }
    bool IsSpaceDown() override { return spaceDown; }
    // The simulated user lets go of Escape.
    void WaitForEscapeRelease() override
    {
        escapeDown = false;
        ++m_escapeReleaseWaits;
    }
    bool RunFileDialog(FileDialogRequest& request) override;
    bool ChooseFolder(std::string_view title, std::string& folder) override;
    int32_t AskRawImportLayout(int32_t preselect) override;

private:
    int NextAnswer(int escapeAnswer);

    std::deque<int> m_answers;
    std::deque<std::optional<std::string>> m_files;
    std::deque<std::optional<std::string>> m_folders;
    std::deque<int32_t> m_rawLayouts;
    int m_defaultAnswer = EscapeDefault;
    int m_statusAnswer = 1;
    std::vector<UiEvent> m_events;
    std::string m_status[StatusPaneCount];
    double m_progress = 0.0;
    int m_progressClears = 0;
    int m_escapeReleaseWaits = 0;
};
