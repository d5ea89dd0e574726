// CZub4Doc: the document of a project window.
//
// Every project window (wave project or VIP) has one. The document ties the framework's
// document/frame life cycle to the store's project record: it creates its project when the
// framework creates the document (from the record GlobalNewProjekt points at), decides whether
// its window may close, and saves (hard-disk wave projects), notifies and deletes its project
// when it is destroyed. The project belongs to the store; the document holds the only
// reference that ties it to a window. The work itself is done by the plain functions of
// shell/ProjektDoc.h; this class is the framework's side of them and carries the project
// window's save commands.
//
// The project's pi_Window holds the child frame as a CFrameWnd*, pi_View the view as a CView*.
//
// The project windows (shell/ui/ProjektWindows.h) connect the plain functions to the windows
// (new documents through the application's single template, titles, redraws, minimising, the
// recent-file list) once the program installed them as the store's views; the template must
// make CZub4Doc documents (and CZub4View views).
//
// GUI thread only.
#pragma once

#include "platform/ui/DocView.h"
#include "shell/ProjektTitle.h"

struct ProjektInfo;


class CZub4Doc : public CDocument {
public:
    CZub4Doc();
    // Saves an HD wave project, stops playback, deletes the project and tells the partner
    // programs (CloseDocumentProjekt).
    ~CZub4Doc() override;

    // The framework's creation step: builds the project from GlobalNewProjekt.
    bool OnNewDocument() override;
    // The framework's own open path: plays the file's ".WAV" sibling from disk and opens no
    // window (always false).
    bool OnOpenDocument(const QString& path) override;
    // The framework's serialisation is not used: writes nothing.
    bool OnSaveDocument(const QString& path) override;
    // Whether the project window may close now (CanCloseProjekt), the base class last.
    bool CanCloseFrame(CFrameWnd* frame) override;
    // The template's frame creation stores the child frame here before OnNewDocument.
    void SetDocumentFrame(CFrameWnd* frame) override;

    ProjektInfo* GetProjekt() const { return m_pProjekt; }
    CFrameWnd* GetFrame() const { return m_pFrame; }

    // The path the last OnOpenDocument asked to play (tests).
    QString m_lastPlayedPath;
    // What the title shown was built under (shell/ProjektTitle.h).
    TitleSurroundings m_titleBuiltUnder;

private:
    ProjektInfo* m_pProjekt = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// The document of a project that has a window, or null.
CZub4Doc* GetProjektDocument(const ProjektInfo* project);
