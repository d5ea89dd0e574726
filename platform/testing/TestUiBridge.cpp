/*
 * Plays the user for code under test: each box, question, status text and dialog is turned into a
 * UiEvent, given an answer and appended to m_events. Boxes and questions draw on one answer queue
 * through NextAnswer, while file dialogs, folder dialogs and raw layout questions each have their
 * own. The query methods at the end search the recorded events, so they reflect what was shown
 * since the events were last cleared.
 */
#include "platform/testing/TestUiBridge.h"

namespace {

// The answer Escape gives depends on the buttons alone, so the mask first removes the other style
// bits such as the icon. Box types that are not listed fall to IDCANCEL.
int EscapeBoxAnswer(int style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

UiEvent MakeEvent(UiEvent::Kind kind, std::string_view text)
{
    UiEvent e;
    e.kind = kind;
    e.text = std::string(text);
    return e;
}

} // namespace

// A queued answer wins and is used up; then comes the default set by the test, and escapeAnswer
// only while that default is still EscapeDefault. With 6 queued and a default of 7, the calls give
// 6, 7, 7.
int TestUiBridge::NextAnswer(int escapeAnswer)
{
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return m_defaultAnswer == EscapeDefault ? escapeAnswer : m_defaultAnswer;
}

int TestUiBridge::MessageBox(std::string_view text, std::string_view caption, int style,
                             int helpId)
{
    UiEvent e = MakeEvent(UiEvent::Kind::MessageBox, text);
    e.caption = std::string(caption);
    e.style = style;
    e.helpId = helpId;
    e.answer = NextAnswer(EscapeBoxAnswer(style));
    m_events.push_back(e);
    return e.answer;
}

int TestUiBridge::AskQuestion2(std::string_view text, std::string_view firstButton,
                               std::string_view secondButton)
{
    UiEvent e = MakeEvent(UiEvent::Kind::Question2, text);
    e.buttons = {std::string(firstButton), std::string(secondButton)};
    // Escape counts as 0 for a question with two buttons, but as IDCANCEL for one with three.
    e.answer = NextAnswer(0);
    m_events.push_back(e);
    return e.answer;
}

int TestUiBridge::AskQuestion3(std::string_view text, std::string_view firstButton,
                               std::string_view secondButton, std::string_view thirdButton)
{
    UiEvent e = MakeEvent(UiEvent::Kind::Question3, text);
    e.buttons = {std::string(firstButton), std::string(secondButton), std::string(thirdButton)};
    e.answer = NextAnswer(IDCANCEL);
    m_events.push_back(e);
    return e.answer;
}

int TestUiBridge::SetStatusText(int pane, std::string_view text)
{
    UiEvent e = MakeEvent(UiEvent::Kind::Status, text);
    e.pane = pane;
    e.answer = m_statusAnswer;
    m_events.push_back(e);
    // A pane out of range is still recorded as an event; the check only protects the array.
    if (pane >= 0 && pane < StatusPaneCount)
        m_status[pane] = std::string(text);
    return m_statusAnswer;
}

void TestUiBridge::SetStatusProgress(double fraction) { m_progress = fraction; }

void TestUiBridge::ClearStatusProgress()
{
    // Progress goes back to zero, the same as a progress set to 0.0, so the counter is what tells
    // a clear apart.
    m_progress = 0.0;
    ++m_progressClears;
}

bool TestUiBridge::RunFileDialog(FileDialogRequest& request)
{
    UiEvent e = MakeEvent(UiEvent::Kind::FileDialog, request.title);
    e.save = request.save;
    e.filter = request.filter;
    e.name = request.fileName;
    // An empty queue and a queued nullopt both leave this empty, and both cancel the dialog.
    std::optional<std::string> answer;
    if (!m_files.empty()) {
        answer = m_files.front();
        m_files.pop_front();
    }
    e.answer = answer ? 1 : 0;
    // Recorded before the request is changed, so the event keeps the proposed name, and a
    // cancelled dialog is recorded as well.
    m_events.push_back(e);
    if (!answer)
        return false;
    request.fileName = *answer;
    // Both fields are set, and the list holds exactly the one chosen path.
    request.fileNames = {*answer};
    return true;
}

bool TestUiBridge::ChooseFolder(std::string_view title, std::string& folder)
{
    UiEvent e = MakeEvent(UiEvent::Kind::FolderDialog, title);
    std::optional<std::string> answer;
    if (!m_folders.empty()) {
        answer = m_folders.front();
        m_folders.pop_front();
    }
    e.answer = answer ? 1 : 0;
    m_events.push_back(e);
    if (!answer)
        return false;
    folder = *answer;
    // A chosen folder is handed back with a trailing slash: "/a/b" becomes "/a/b/", and "/a/b/"
    // stays as it is. On a cancel, folder is left untouched.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return true;
}

int32_t TestUiBridge::AskRawImportLayout(int32_t preselect)
{
    UiEvent e = MakeEvent(UiEvent::Kind::RawImportLayout, "Import-Format");
    e.style = preselect;
    // Stays -1, the word for a cancel, when nothing is queued.
    int32_t word = -1;
    if (!m_rawLayouts.empty()) {
        word = m_rawLayouts.front();
        m_rawLayouts.pop_front();
    }
    e.answer = word;
    m_events.push_back(e);
    return word;
}

std::vector<std::string> TestUiBridge::Texts() const
{
    std::vector<std::string> texts;
    for (const UiEvent& e : m_events) {
        // Titles of dialogs are recorded as events but do not count as shown texts, so Shown,
        // ShownContaining and LastText do not find them.
        if (e.kind == UiEvent::Kind::FileDialog || e.kind == UiEvent::Kind::FolderDialog ||
            e.kind == UiEvent::Kind::RawImportLayout)
            continue;
        if (e.kind == UiEvent::Kind::Status && e.text.empty())
            continue;
        texts.push_back(e.text);
    }
    return texts;
}

std::vector<std::string> TestUiBridge::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const UiEvent& e : m_events)
        if (e.kind == UiEvent::Kind::MessageBox)
            texts.push_back(e.text);
    return texts;
}

// Compares whole texts, case included; ShownContaining accepts a part.
bool TestUiBridge::Shown(std::string_view text) const
{
    for (const std::string& t : Texts())
        if (t == text)
            return true;
    return false;
}

bool TestUiBridge::ShownContaining(std::string_view part) const
{
    for (const std::string& t : Texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

std::string TestUiBridge::LastText() const
{
    // Works on the filtered list, so a later dialog or an emptied status pane does not hide the
    // last real text.
    std::vector<std::string> texts = Texts();
    return texts.empty() ? std::string() : texts.back();
}

std::string TestUiBridge::StatusText(int pane) const
{
    // Gives the pane's current content, which is empty after a clearing text and also for a pane
    // out of range. ClearEvents does not change it.
    return pane >= 0 && pane < StatusPaneCount ? m_status[pane] : std::string();
}
