// The two- and three-button question dialogs and the bridge's question answers, for every
// button, Escape and the close box.
#include "platform/UiBridge.h"
#include "platform/ui/Wnd.h"
#include "shell/ui/dialogs/Questions.h"
#include "shell/ui/UiBridgeQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

// How the user answers the modal dialog that is up next.
enum class Answer { Button1, Button2, Button5, Escape, CloseBox };

// Answers the next modal dialog once the event loop shows it; records what it showed.
struct ModalAnswer {
    Answer answer;
    QString text;
    QStringList buttons;

    void Arm()
    {
        QTimer::singleShot(0, [this] { Act(); });
    }

    void Act()
    {
        auto* dlg = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(5, [this] { Act(); });
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(dlg->GetDlgItem(IDC_ASK_TEXT)))
            text = label->text();
        for (int id : {IDOK, IDIGNORE, IDCANCEL})
            if (auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)))
                buttons << b->text();
        switch (answer) {
        case Answer::Button1:
            qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK))->click();
            break;
        case Answer::Button2:
            qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL))->click();
            break;
        case Answer::Button5:
            qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDIGNORE))->click();
            break;
        case Answer::Escape: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dlg, &press);
            break;
        }
        case Answer::CloseBox:
            dlg->close();
            break;
        }
    }
};

TEST(QuestionDialogs, TwoButtonResults)
{
    struct Case {
        Answer answer;
        int result;
    } cases[] = {
        {Answer::Button1, IDOK},
        {Answer::Button2, IDCANCEL},
        {Answer::Escape, IDCANCEL},
        {Answer::CloseBox, IDCANCEL},
    };
    for (const Case& c : cases) {
        CAskDlg2 dlg(QString::fromUtf8("Datei überschreiben?"), QString::fromUtf8("Überschreiben"),
                     QString::fromUtf8("Abbruch"));
        ModalAnswer a{c.answer, {}, {}};
        a.Arm();
        EXPECT_EQ(dlg.DoModal(), c.result) << int(c.answer);
        EXPECT_EQ(a.text, QString::fromUtf8("Datei überschreiben?"));
        EXPECT_EQ(a.buttons, (QStringList{QString::fromUtf8("Überschreiben"), "Abbruch"}));
    }
}

TEST(QuestionDialogs, ThreeButtonResults)
{
    struct Case {
        Answer answer;
        int result;
    } cases[] = {
        {Answer::Button1, IDOK},
        {Answer::Button5, IDIGNORE},
        {Answer::Button2, IDCANCEL},
        {Answer::Escape, IDCANCEL},
        {Answer::CloseBox, IDCANCEL},
    };
    for (const Case& c : cases) {
        CAskDlg3 dlg("Projekt sichern?", "Ja", "Abbruch", "Nein");
        ModalAnswer a{c.answer, {}, {}};
        a.Arm();
        EXPECT_EQ(dlg.DoModal(), c.result) << int(c.answer);
        // Left to right: button 1, button 5, button 2.
        EXPECT_EQ(a.buttons, (QStringList{"Ja", "Nein", "Abbruch"}));
    }
}

TEST(QuestionDialogs, ButtonsSitLeftToRightWithTheFirstAsDefault)
{
    CAskDlg3 dlg("?", "A", "C", "B");
    ASSERT_TRUE(dlg.Create(nullptr)); // modeless: builds the controls without running
    auto* b1 = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDOK));
    auto* b5 = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDIGNORE));
    auto* b2 = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDCANCEL));
    ASSERT_TRUE(b1 && b5 && b2);
    EXPECT_LT(b1->geometry().x(), b5->geometry().x());
    EXPECT_LT(b5->geometry().x(), b2->geometry().x());
    EXPECT_EQ(b1->geometry().y(), b2->geometry().y());
    EXPECT_EQ(b1->text(), "A");
    EXPECT_EQ(b5->text(), "B");
    EXPECT_EQ(b2->text(), "C");
    auto* def = qobject_cast<QPushButton*>(b1);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->isDefault());
}

// Captions longer than the template's buttons are shown whole, the buttons side by side without
// overlapping, inside the dialog, with a large program font as well.
TEST(QuestionDialogs, LongCaptionsAreShownWhole)
{
    const QFont saved = QApplication::font();
    for (int pixels : {12, 20}) {
        QFont big = saved;
        big.setPixelSize(pixels);
        QApplication::setFont(big);
        SCOPED_TRACE(pixels);
        CAskDlg2 two(QString::fromUtf8("Sie bearbeiten die Datei selbst."), QString::fromUtf8("Nicht mehr anzeigen"),
                     "Weiter");
        CAskDlg3 three(QString::fromUtf8("Das Projekt hat ein älteres Format."), QString::fromUtf8("Öffnen"), "Abbruch",
                       QString::fromUtf8("Öffnen mit Schreibschutz"));
        for (CDialog* dlg : std::initializer_list<CDialog*>{&two, &three}) {
            ASSERT_TRUE(dlg->Create(nullptr));
            int right = -1;
            for (int id : {IDOK, IDIGNORE, IDCANCEL}) {
                auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
                if (!b)
                    continue;
                const QRect r = b->geometry();
                EXPECT_GE(r.width(), b->fontMetrics().horizontalAdvance(b->text()) + 8) << b->text().toStdString();
                EXPECT_GT(r.left(), right) << b->text().toStdString();
                EXPECT_LE(r.right(), dlg->width()) << b->text().toStdString();
                EXPECT_EQ(b->font(), dlg->font()) << "not shrunk: " << b->text().toStdString();
                right = r.right();
            }
        }
    }
    QApplication::setFont(saved);
}

// The store's question helpers reach these dialogs through the bridge and map the results.
TEST(QuestionDialogs, BridgeAnswers)
{
    QtUiBridge bridge;
    ScopedUiBridge scope(bridge);
    struct Case2 {
        Answer answer;
        int result;
    } cases2[] = {{Answer::Button1, 1}, {Answer::Button2, 0}, {Answer::Escape, 0}};
    for (const Case2& c : cases2) {
        ModalAnswer a{c.answer, {}, {}};
        a.Arm();
        EXPECT_EQ(GetUiBridge().AskQuestion2("Weiter?", "Weiter", "Abbruch"), c.result);
        EXPECT_EQ(a.buttons, (QStringList{"Weiter", "Abbruch"}));
    }
    struct Case3 {
        Answer answer;
        int result;
    } cases3[] = {{Answer::Button1, IDOK},
                  {Answer::Button5, IDIGNORE},
                  {Answer::Button2, IDCANCEL},
                  {Answer::Escape, IDCANCEL}};
    for (const Case3& c : cases3) {
        ModalAnswer a{c.answer, {}, {}};
        a.Arm();
        EXPECT_EQ(GetUiBridge().AskQuestion3("Und nun?", "Eins", "Zwei", "Drei"), c.result);
        EXPECT_EQ(a.buttons, (QStringList{"Eins", "Zwei", "Drei"}));
    }
}

// Message boxes of windows and of the core both end in one box (and never loop between the
// window's box and the bridge).
TEST(QuestionDialogs, BridgeMessageBoxShowsOneBox)
{
    QtUiBridge bridge;
    ScopedUiBridge scope(bridge);
    QString shown;
    int boxes = 0;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, answer);
            return;
        }
        ++boxes;
        shown = box->text();
        QTimer::singleShot(0, box, &QDialog::accept);
    };
    QTimer::singleShot(0, answer);
    EXPECT_EQ(AfxMessageBox(QString::fromUtf8("Falsches Datei-Format!"), MB_OK), IDOK);
    EXPECT_EQ(shown, QString::fromUtf8("Falsches Datei-Format!"));
    EXPECT_EQ(boxes, 1);
}

TEST(QuestionDialogs, BridgeTracksEscapeKey)
{
    QtUiBridge bridge;
    QWidget w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(bridge.IsEscapeDown());
    QApplication::sendEvent(&w, &press);
    EXPECT_TRUE(bridge.IsEscapeDown());
    QApplication::sendEvent(&w, &release);
    EXPECT_FALSE(bridge.IsEscapeDown());
}

// A long operation asks for Escape at every page: the display server is asked only every few
// tens of milliseconds, while a key event counts at once.
TEST(QuestionDialogs, BridgeAsksForTheKeyStateOnlyNowAndThen)
{
    QtUiBridge bridge;
    QElapsedTimer clock;
    clock.start();
    const int64_t before = bridge.KeyStateQueries();
    for (int i = 0; i < 200000; ++i) {
        bridge.IsEscapeDown();
        bridge.IsSpaceDown();
    }
    const int64_t asked = bridge.KeyStateQueries() - before;
    EXPECT_LE(asked, 2 * (clock.elapsed() / QtUiBridge::KeyPollIntervalMs + 1));
    QWidget w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    EXPECT_TRUE(bridge.IsEscapeDown());
}

// The display server's word on a key wins over the key events: a press that closed a dialog and
// started a long operation has its release queued behind that operation while the key is up.
// Where the server cannot be asked, the events decide.
TEST(QuestionDialogs, TheServersKeyStateWinsOverAQueuedPress)
{
    struct ServerBridge : QtUiBridge {
        int state = 0;
        int DisplayKeyState(int) override { return state; }
    };
    struct Case {
        int server;
        bool expected;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.server);
        ServerBridge bridge;
        bridge.state = c.server;
        QWidget w;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        EXPECT_EQ(bridge.IsEscapeDown(), c.expected);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&w, &space);
        EXPECT_EQ(bridge.IsSpaceDown(), c.expected);
    }
}

} // namespace
