// The project comment: a free text kept beside the project in a file of the project's name
// with the extension ".ASC" (the text and one zero byte, at most 31999 characters), edited in
// dialog 124. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

struct ProjektInfo;

constexpr unsigned IDD_COMMENT = 124;
constexpr int IDC_COMMENT_TEXT = 101;
constexpr int IDC_COMMENT_SHOW = 261;
constexpr int IDC_COMMENT_PROTECT = 262;
// pi_ProjektFlags bits of the comment.
constexpr uint32_t kCommentProtected = 0x04;
constexpr uint32_t kCommentShowOnOpen = 0x08;
inline constexpr int IdsCommentTitle = 61367;

// The comment file of a project ("" when the project has no path).
std::string CommentPathOf(const ProjektInfo* project);
// The comment text (up to its first zero byte, at most 32000 bytes read); "" without a file.
std::string ReadProjektComment(const ProjektInfo* project);
// Replaces the comment file with the text (cut to 31999 characters) as one step. 1, or 0 after
// the open message (61223).
int WriteProjektComment(const ProjektInfo* project, const std::string& text);

class CCommentDlg : public CDialog {
public:
    CCommentDlg(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    // "Ausschneiden" has the cancel command's id: Escape cuts, only OK closes.
    void OnCancel() override;
    int m_Show = 0;
    int m_Protect = 0;

private:
    void SetProtected(bool on);
    ProjektInfo* m_project;
};
DialogTemplate CommentDlgTemplate();

// Command 33000 (and a project opened with its show-comment flag): the dialog; OK stores the
// two switches into the project's flags and a changed text into the comment file.
int EditProjektComment(ProjektInfo* project, CWnd* parent = nullptr);
