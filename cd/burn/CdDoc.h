#pragma once
// The CD-R writing document: one TOC model loaded from a TOC file and written to CD-Rs, with
// copies, the progress window, the recording log and the results. It is never shown in a
// window; the CD commands make one, load a TOC into it and run its commands. GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cd/burn/CdEngine.h"
#include "cd/burn/EngineMessages.h"
#include "cd/toc/TocModel.h"

struct ProjektInfo;

// The results window's lines when no window takes them (tests, a run without a GUI).
class ResultLines : public EngineResultsSink {
public:
    void AddResultLine(int type, const std::string& text) override { lines.push_back({type, text}); }
    struct Line {
        int type;
        std::string text;
    };
    std::vector<Line> lines;
};

class CCDaudioDoc {
public:
    CCDaudioDoc() = default;
    ~CCDaudioDoc() = default;
    CCDaudioDoc(const CCDaudioDoc&) = delete;
    CCDaudioDoc& operator=(const CCDaudioDoc&) = delete;

    void OnNewDocument() { m_disc.reset(); }
    // Loads a TOC file (either form). False when it does not parse, or holds fewer than two
    // entries while the audio comes from files.
    bool Load(const std::string& path);
    bool LoadText(const std::string& text, const std::string& title);
    // The model as TOC text with its header.
    bool Store(TocSink& sink) const;

    // Command 1002: writes the loaded TOC to CD-Rs.
    void WriteCD();
    // Commands 1150 and 1200, and the drive information.
    void ShowDiscInfo();
    void RunRecorderSelftest();
    void ShowDriveInfo();

    CTocDisc* Disc() const { return m_disc.get(); }
    bool Modified() const { return m_modified; }
    const std::string& Title() const { return m_title; }
    // How the last WriteCD ended: discs tried and discs done.
    int DiscsTried() const { return m_tried; }
    int DiscsDone() const { return m_done; }
    // The recorder the last write went to (an empty id before any).
    const CdDeviceEntry& Recorder() const { return m_recorder; }
    // Why the last write to an image recorder left no whole image (the recorder's own words:
    // the file and the cause); empty when it did not fail or the recorder is a drive.
    const std::string& ImageFailure() const { return m_imageFailure; }

private:
    std::unique_ptr<CTocDisc> m_disc;
    std::string m_title;
    bool m_modified = false;
    int m_tried = 0;
    int m_done = 0;
    std::string m_imageFailure;
    CdDeviceEntry m_recorder;
};

// Commands 33378 and 33377.
void ShowCDRDriveInfo();
void ShowCDRDiskInfo();

// Writes the project's TOC file with the internal writer (on the fly from the render stream
// when CdOnTheFly is set). 1 when a CD run took place, 0 when the TOC could not be loaded or
// the render stream not begun.
int CreateCDFromVip(ProjektInfo* project, const std::string& tocPath);

inline constexpr int IdsCdRunEnded = 579;
inline constexpr int IdsImageNotWritten = 65745;       // "Das CD-Image wurde nicht geschrieben:\n%s"
inline constexpr int IdsImageNotWrittenStatus = 65746; // "CD-Image nicht geschrieben: %s"
inline constexpr int IdsNextDisc = 624;
