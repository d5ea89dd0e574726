#pragma once
// The spectral graph of the FFT filter dialog: the current Mode's SpectrumCurve (yellow),
// TargetCurve (cyan) and FilterCurve (red) over a linear or logarithmic frequency axis labelled
// in Hz or note names, the spectrum's level scale on the left (blue) and the filter's dB scale on
// the right (red), and the output gain below it. The left button draws a FilterCurve (Edit_Mode
// 2) or a TargetCurve (Edit_Mode 3) into the shown set; while a stroke is drawn only the strip
// around each new segment is repainted; a double click resets the set to flat.
//
// Everything it shows comes from WorkingSpectralParams at the time of the drawing.
// GUI thread only.

#include <cstdint>
#include <functional>

#include <QWidget>

#include "engine/display/GraphScale.h"
#include "spectral/fft/CurveEdit.h"

class QPainter;

// What one drawing of the graph needs besides the working settings.
struct SpectralGraphView {
    GraphRect gv_Rect;
    int32_t gv_Width = 0;   // of the whole widget, for the label margins
    int32_t gv_Height = 0;
    int32_t gv_Rate = 44100;
    double gv_LevelFactor = 1.0;
};
// The scales of a view from the working settings.
FreqAxis SpectralGraphAxis(const SpectralGraphView& view);
FilterScale SpectralGraphFilterScale(const SpectralGraphView& view);
LevelScale SpectralGraphLevels(const SpectralGraphView& view);
// Draws the whole graph (fromX, toX the rectangle's left and right) or only the vertical strip
// between them: the strip is cleared and its curve segments drawn anew, nothing else is touched.
void DrawFilterGraph(QPainter& p, const SpectralGraphView& view, int32_t fromX, int32_t toX);
// Hz labels: "0" at 0 Hz, "%#.1f" below 1 kHz, whole hertz from there.
void FormatHzLabel(double hz, char* out, int size);

class SpectralGraph : public QWidget {
public:
    SpectralGraph(QWidget* parent, int32_t sampleRate);
    static GraphRect PlotRect(int width, int height);
    SpectralGraphView View() const;
    CurveEditScales Scales() const;
    // The bin at the left edge when the graph was last drawn zoomed in (-1: not yet).
    double LeftEdgeBin() const { return m_leftBin; }
    void SetZoomed(bool zoomed) { m_zoomed = zoomed; }
    // Told when a stroke or a double click changed the curves.
    std::function<void()> onCurveChanged;
    // Pixels the strips of the last move repainted (for the tests).
    int32_t LastStripWidth() const { return m_lastStrip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int32_t m_rate;
    double m_leftBin = -1.0;
    bool m_zoomed = false;
    int32_t m_lastStrip = 0;
};
