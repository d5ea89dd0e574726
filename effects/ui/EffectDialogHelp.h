// Small helpers the effect dialogs share: reading a number from an edit box as the dialogs read
// it, and placing sliders.
#pragma once

#include "platform/ui/Dialog.h"

#include <QAbstractSlider>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <cstdlib>

// The number at the start of the first maxChars characters of an edit's text (a comma counts
// as the decimal point); 0 when it does not start with one.
inline double ReadEditNumber(const CDialog* dlg, int id, int maxChars)
{
    const QByteArray text = dlg->GetDlgItemText(id).left(maxChars).trimmed().replace(',', '.').toLatin1();
    return std::strtod(text.constData(), nullptr);
}

// Whether the edit holds no text at all.
inline bool EditEmpty(const CDialog* dlg, int id)
{
    return dlg->GetDlgItemText(id).trimmed().isEmpty();
}

// Sets an inverted slider (top is the maximum) of range 0..max to a value, without calling the
// scroll handler.
inline void SetInvertedSlider(CDialog* dlg, int id, int max, int value)
{
    if (QScrollBar* bar = dlg->GetScrollBar(id)) {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, max);
        bar->setSingleStep(1);
        bar->setPageStep(std::max(1, max / 20));
        bar->setSliderPosition(max - std::clamp(value, 0, max));
    }
}

// A dialog's slider control, null when the id names none.
inline QAbstractSlider* Slider(const CDialog* dlg, int id)
{
    return dynamic_cast<QAbstractSlider*>(dlg->GetDlgItem(id));
}

// Moves a slider to a value without calling its handlers.
inline void SetSlider(const CDialog* dlg, int id, int value)
{
    if (QAbstractSlider* s = Slider(dlg, id)) {
        const QSignalBlocker quiet(s);
        s->setValue(value);
    }
}

// The value of an inverted slider at a bar position.
inline int InvertedSliderValue(int max, int pos)
{
    return max - std::clamp(pos, 0, max);
}
