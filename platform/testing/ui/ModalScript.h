// Drives modal windows from a GUI test: the steps run from the event loop while the window
// under test runs its own modal loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One step gets the active modal widget and returns true when it handled it.
using ModalStep = std::function<bool(QWidget*)>;

// One look at the modal windows. It posts a copy of itself for the next look, so the last look
// frees the steps (a function that held a pointer to itself would never be freed).
struct ModalScriptTick {
    using State = std::pair<std::vector<ModalStep>, size_t>; // the steps and the one due next
    std::shared_ptr<State> state;
    void operator()() const
    {
        if (state->second >= state->first.size())
            return;
        QWidget* w = QApplication::activeModalWidget();
        if (w && state->first[state->second](w))
            ++state->second;
        QTimer::singleShot(5, *this);
    }
};

// Steps through the modal windows as they come up, one step per window, in order.
inline void Script(std::vector<ModalStep> steps)
{
    QTimer::singleShot(0, ModalScriptTick{std::make_shared<ModalScriptTick::State>(std::move(steps), 0)});
}
