// The help window: the help book's contents, index and search on the left, the page on the
// right, with back and forward. One window at a time (platform/ui/Help.h opens it).
//
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class HelpBook;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

class CHelpWindow : public QWidget {
public:
    CHelpWindow(const HelpBook& book, QWidget* parent = nullptr);

    // Shows a topic ("file#anchor") and marks it in the contents.
    void ShowTopic(const QString& topic);
    // The left side on its contents, index or search tab.
    void ShowContents();
    void ShowIndex();
    // Shows, raises and activates the window.
    void Present();
    // Fills the search tab with the pages that hold every word; returns how many.
    int RunSearch(const QString& query);

    // The topic shown last ("file#anchor").
    QString CurrentTopic() const { return m_topic; }
    QTextBrowser* Browser() const { return m_browser; }
    QTreeWidget* ContentsTree() const { return m_contents; }
    QListWidget* IndexList() const { return m_index; }
    QLineEdit* IndexEdit() const { return m_indexEdit; }
    QListWidget* SearchList() const { return m_found; }
    QTabWidget* Tabs() const { return m_tabs; }

private:
    // Size and place for a first showing: over the window the help is asked from, whole on
    // its screen's available area.
    void PlaceOnScreen();

    void FillContents();
    void FillIndex(const QString& filter);

    const HelpBook& m_book;
    QString m_topic;
    QSplitter* m_split = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_indexEdit = nullptr;
    QListWidget* m_index = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QListWidget* m_found = nullptr;
    QTextBrowser* m_browser = nullptr;
};
