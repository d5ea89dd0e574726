#pragma once
// Typing and clicking into the spectral dialogs as a user does, for their offscreen tests.

#include <QLineEdit>
#include <QTest>
#include <QWidget>

// Replaces an edit's text by typing `text` into it.
inline void Type(QWidget* edit, const char* text)
{
    auto* line = static_cast<QLineEdit*>(edit);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QString::fromLatin1(text));
}

// Near the left edge: a radio button with a short text takes clicks on its mark and text only.
inline void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}
