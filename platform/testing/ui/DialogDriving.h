// Drives a dialog of ours from a GUI test as a user would: its buttons, its edit fields and the
// modal loop it runs. Shared by the dialog tests of every library.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Dialog.h"

// The dialog's button `id` (null when the control is no button).
inline QAbstractButton* Button(CDialog* dlg, int id)
{
    return qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
}

// Clicks button `id` from the event loop, once the caller has returned to it: the click that ends
// a modal loop must come from inside that loop.
inline void Click(CDialog* dlg, int id)
{
    QAbstractButton* button = Button(dlg, id);
    if (!button) {
        ADD_FAILURE() << "no button " << id;
        return;
    }
    QTimer::singleShot(0, button, &QAbstractButton::click);
}

// Clicks button `id` at once.
inline void ClickNow(CDialog* dlg, int id)
{
    QAbstractButton* button = Button(dlg, id);
    if (!button) {
        ADD_FAILURE() << "no button " << id;
        return;
    }
    button->click();
}

// Types `text` into edit field `id` with the keys, over what it held, and leaves the field with
// Tab. The dialog is made the active window first: keys go to the active window only.
inline void Type(CDialog* dlg, int id, const QString& text)
{
    if (!dlg->isActiveWindow()) {
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg, 2000);
    }
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Puts `text` into edit field `id` and ends the editing, as leaving the field does.
inline void Enter(CDialog* dlg, int id, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
    emit edit->editingFinished();
}

// The dialog `w` as a D when it is one and shows on the screen.
template <class D>
D* Shown(QWidget* w)
{
    auto* dlg = dynamic_cast<D*>(w);
    return dlg && dlg->isVisible() ? dlg : nullptr;
}

// Runs `step` on the first modal widget of type D that comes up, looking every few milliseconds.
template <class D>
void WhenShown(std::function<void(D*)> step, int delay = 0)
{
    QTimer::singleShot(delay, [step] {
        if (auto* dlg = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            step(dlg);
            return;
        }
        WhenShown<D>(step, 5);
    });
}
