// The progress dialog of background jobs, and the machinery that runs a job on a worker thread
// behind it.
//
// Running a job: construct a CProgressDlg, optionally give its record the caller's job
// description (ProgressSetJob), start the worker (StartWorker), set the caption, run the dialog
// modally; its result is the job's result. RunBackgroundJob does all of that in one call.
//
// The worker gets the ProgressInfo record (shell/ProgressInfo.h): it sets the range, advances,
// polls ProgressIsCancelled between steps and always ends with ProgressSetDone(result). The
// dialog polls the record every 400 ms: it moves its bar when the percentage changed and ends
// with the result once the worker is done. "Abbruch" (or Escape, or the close box) asks the
// worker to stop and disables the button; the dialog then stays until the worker reports done.
// A worker that does not report done within CancelGraceMs after the cancel is abandoned: the
// dialog ends with 0 and the thread is left to finish on its own. The record is shared with the
// worker, so an abandoned worker never touches freed memory; whatever else it uses must be owned
// by the worker function itself (captured by value or by shared pointer), not borrowed from the
// caller's stack.
//
// The worker runs at a lower priority than the GUI thread.
#pragma once

#include "platform/ui/Dialog.h"
#include "shell/ProgressInfo.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

constexpr unsigned IDD_PROGRESS = 224;
constexpr int IDC_PROGRESS_BAR = 1001;

// The worker function: runs on the worker thread and returns the job's result, which the
// machinery stores with ProgressSetDone when the function has not done so itself.
using BackgroundJob = std::function<int32_t(ProgressInfo& progress)>;

class CProgressDlg : public CDialog {
public:
    explicit CProgressDlg(CWnd* parent = nullptr);
    ~CProgressDlg() override;

    // The record the worker and the dialog share.
    ProgressInfo& Progress() { return *m_info; }

    // Starts the worker thread on job. Only one worker per dialog; returns false when one was
    // started already.
    bool StartWorker(BackgroundJob job);

    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;
    void OnCancel() override;

    // The dialog's caption; empty: "running...".
    QString m_Caption;
    // How long a cancelled worker may take to report done before it is abandoned.
    int m_CancelGraceMs = 10000;
    // Poll period of the record.
    int m_PollMs = 400;

    // Whether the worker was abandoned after a cancel (tests).
    bool WorkerAbandoned() const { return m_abandoned; }

private:
    std::shared_ptr<ProgressInfo> m_info;
    std::thread m_worker;
    qint64 m_cancelledAt = -1; // monotonic milliseconds of the cancel, -1: not cancelled
    bool m_abandoned = false;
};

DialogTemplate ProgressDlgTemplate();

// Runs job on a worker thread behind a modal progress dialog with the caption; returns the job's
// result (0 when the worker was abandoned after a cancel). jobDescription is stored in the
// record for workers that read it with ProgressGetJob.
int32_t RunBackgroundJob(CWnd* parent, const QString& caption, BackgroundJob job,
                         void* jobDescription = nullptr);

class AviJobProgress;

// An AVI job on a worker thread behind the progress dialog with the title; the job owns what it
// uses. The program's AVI job runner.
int32_t RunAviJobWithProgress(const char* title, const std::function<int32_t(AviJobProgress&)>& job);

// The progress window of a long operation that runs on the GUI thread and reports through the
// status bar's progress (the store's StartProgress, SetProgress and EndProgress reach Step and
// End through the UI bridge). Such an operation hands no events to the loop, so without this the
// window stands frozen: once it has run for DelayMs the progress dialog shows its bar and
// "Abbruch", application-modal, and the events are handled between steps, at most every PumpMs,
// so the program stays drawn and the button answers. "Abbruch" stops an operation that lets
// itself be stopped (AbortCheckOn 1) as a confirmed Escape does: its continue flag goes to 0 and
// the operation leaves what it worked on as before; for one that cannot stop the button is
// greyed. GUI thread only.
class ForegroundJobProgress {
public:
    ForegroundJobProgress();
    ~ForegroundJobProgress();
    ForegroundJobProgress(const ForegroundJobProgress&) = delete;
    ForegroundJobProgress& operator=(const ForegroundJobProgress&) = delete;

    // A step of the running operation: fraction 0..1 (a step back to 0 after End starts a new
    // operation's clock).
    void Step(double fraction);
    // The operation has ended: the window goes.
    void End();
    // The window while it shows (tests).
    CDialog* Window() const;
    // Whether an operation is handing the events to the loop between two of its steps right
    // now: whatever an event starts then runs inside the operation, beneath its call.
    static bool InsideAStep();

    // How long an operation runs before the window shows (tests set 0), and the pump period.
    static int DelayMs;
    static constexpr int PumpMs = 50;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
