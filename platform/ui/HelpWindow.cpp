/*
 * Builds and runs the help window: contents, index and search on the left, the page with its
 * buttons on the right. The lists are filled from the book, and their items carry a topic under
 * kTopicRole; choosing one passes that topic to ShowTopic, which loads the page and marks its
 * contents entry. m_topic follows the browser, so links and the back and forward buttons update it
 * too. Present comes after ShowTopic and places the window only if it is not yet visible.
 */
#include "platform/ui/HelpWindow.h"

#include "platform/ui/Help.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Item data role that holds an entry's topic; it is empty for chapters.
constexpr int kTopicRole = Qt::UserRole + 1;

// The size the help window asks for; a smaller screen gets a smaller window.
constexpr int kHelpWidth = 860;
constexpr int kHelpHeight = 600;
// Room kept for the title bar and the frame before the window manager has framed the window.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

// The literals hold umlauts as UTF-8 bytes, which need decoding before they are shown.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

CHelpWindow::CHelpWindow(const HelpBook& book, QWidget* parent)
    : QWidget(parent, Qt::Window), m_book(book)
{
    // Closing destroys the window, so a pointer kept elsewhere must notice that, as the QPointer
    // in Help.cpp does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AfxGetAppTitle() + U(" - Hilfe"));
    resize(kHelpWidth, kHelpHeight);

    auto* split = new QSplitter(this);
    m_split = split;
    m_tabs = new QTabWidget(split);
    // Every tab's title shows whole: the side is never narrower than its tabs.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    split->setChildrenCollapsible(false);

    m_contents = new QTreeWidget;
    m_contents->setHeaderHidden(true);
    // An entry wider than the side scrolls rather than losing its end.
    m_contents->header()->setStretchLastSection(false);
    m_contents->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The order of the addTab calls is fixed: ShowContents, ShowIndex and RunSearch select the
    // tabs by the numbers 0, 1 and 2.
    m_tabs->addTab(m_contents, U("&Inhalt"));

    auto* indexPage = new QWidget;
    auto* indexBox = new QVBoxLayout(indexPage);
    m_indexEdit = new QLineEdit;
    m_indexEdit->setPlaceholderText(U("Suchbegriff eingeben"));
    m_index = new QListWidget;
    indexBox->addWidget(m_indexEdit);
    indexBox->addWidget(m_index);
    m_tabs->addTab(indexPage, U("In&dex"));

    auto* searchPage = new QWidget;
    auto* searchBox = new QVBoxLayout(searchPage);
    auto* searchRow = new QHBoxLayout;
    m_searchEdit = new QLineEdit;
    m_searchEdit->setPlaceholderText(U("Wörter, nach denen gesucht wird"));
    auto* searchButton = new QPushButton(U("&Suchen"));
    searchRow->addWidget(m_searchEdit);
    searchRow->addWidget(searchButton);
    m_found = new QListWidget;
    searchBox->addLayout(searchRow);
    searchBox->addWidget(m_found);
    m_tabs->addTab(searchPage, U("S&uchen"));

    auto* right = new QWidget(split);
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(U("&Zurück"));
    auto* forward = new QPushButton(U("&Vor"));
    auto* home = new QPushButton(U("I&nhalt"));
    auto* close = new QPushButton(U("&Schließen"));
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(home);
    buttons->addStretch();
    buttons->addWidget(close);
    m_browser = new QTextBrowser;
    m_browser->setOpenExternalLinks(false);
    m_browser->setSearchPaths({m_book.Folder()});
    rightBox->addLayout(buttons);
    rightBox->addWidget(m_browser);
    // When the window is widened, the page side gets three parts of the new room and the tabs one.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    auto* box = new QVBoxLayout(this);
    box->addWidget(split);

    FillContents();
    FillIndex(QString());

    // The browser's signals report later changes only, so both buttons start disabled by hand.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, this, [this] {
        ShowTopic(m_book.ContentsTopic());
        ShowContents();
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window, wherever in it the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Rebuilds the topic from the address when the page changes by a link or a button:
    // ".../help/a.html#b" gives "a.html#b".
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        m_topic = url.fileName() + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString());
    });
    auto openItem = [this](QListWidgetItem* item) {
        if (item)
            ShowTopic(item->data(kTopicRole).toString());
    };
    // Activation covers the keyboard and the click handler below the mouse. Chapters have no topic
    // and do nothing but fold.
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString topic = item->data(0, kTopicRole).toString();
        if (!topic.isEmpty())
            ShowTopic(topic);
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString topic = item->data(0, kTopicRole).toString();
        if (!topic.isEmpty())
            ShowTopic(topic);
    });
    connect(m_indexEdit, &QLineEdit::textChanged, this, [this](const QString& text) { FillIndex(text); });
    // Return opens the selected entry, else the first; with an empty list item(0) is null, which
    // openItem ignores.
    connect(m_indexEdit, &QLineEdit::returnPressed, this, [this, openItem] {
        openItem(m_index->currentItem() ? m_index->currentItem() : m_index->item(0));
    });
    connect(m_index, &QListWidget::itemActivated, this, openItem);
    connect(m_index, &QListWidget::itemClicked, this, openItem);
    connect(searchButton, &QPushButton::clicked, this, [this] { RunSearch(m_searchEdit->text()); });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] { RunSearch(m_searchEdit->text()); });
    connect(m_found, &QListWidget::itemActivated, this, openItem);
    connect(m_found, &QListWidget::itemClicked, this, openItem);
}

// parents holds the path from the top to the last entry, and its length limits the level. After an
// entry of level 0 it has one element: a level 1 entry becomes its child, a second one cuts the
// path back to 1 and becomes a sibling, and a level 3 entry is taken as level 1 instead of
// reaching past the end.
void CHelpWindow::FillContents()
{
    m_contents->clear();
    std::vector<QTreeWidgetItem*> parents;
    for (const HelpContentsEntry& e : m_book.Contents()) {
        const int level = std::min<int>(e.level, static_cast<int>(parents.size()));
        parents.resize(level);
        auto* item = parents.empty() ? new QTreeWidgetItem(m_contents) : new QTreeWidgetItem(parents.back());
        item->setText(0, e.title);
        item->setData(0, kTopicRole, e.file);
        parents.push_back(item);
    }
    m_contents->expandAll();
}

// Keeps the keywords that begin with the filter, in any case but with accents counting; an empty
// filter keeps all. It runs on each change of the edit field, and the first row is selected so
// that Return opens it.
void CHelpWindow::FillIndex(const QString& filter)
{
    m_index->clear();
    const QString f = filter.trimmed().toLower();
    for (const HelpIndexEntry& e : m_book.Index()) {
        if (!f.isEmpty() && !e.keyword.toLower().startsWith(f))
            continue;
        auto* item = new QListWidgetItem(e.keyword, m_index);
        item->setData(kTopicRole, e.topic);
    }
    if (m_index->count())
        m_index->setCurrentRow(0);
}

int CHelpWindow::RunSearch(const QString& query)
{
    // Puts the query in the field for callers other than the field itself.
    m_searchEdit->setText(query);
    m_found->clear();
    for (const QString& topic : m_book.Search(query)) {
        const QString title = m_book.PageTitle(topic);
        // A page without a title is listed by its topic.
        auto* item = new QListWidgetItem(title.isEmpty() ? topic : title, m_found);
        item->setData(kTopicRole, topic);
    }
    m_tabs->setCurrentIndex(2);
    if (m_found->count() == 0)
        new QListWidgetItem(U("Keine Seite enthält alle gesuchten Wörter."), m_found);
    // Counted from the book, not from the list: after a search without result the list holds the
    // notice row and would give 1 instead of 0.
    return static_cast<int>(m_book.Search(query).size());
}

void CHelpWindow::ShowTopic(const QString& topic)
{
    const QString page = topic.section('#', 0, 0);
    const QString anchor = topic.section('#', 1);
    // fromLocalFile takes '#' as part of the file name, so the anchor has to be set separately as
    // the fragment.
    QUrl url = QUrl::fromLocalFile(m_book.Folder() + QLatin1Char('/') + page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    m_browser->setSource(url);
    m_topic = topic;
    // The page's entry in the contents is marked.
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        // Compares pages without anchors and stops at the first match. Setting the current item
        // sends neither a click nor an activation, so ShowTopic is not called again.
        if ((*it)->data(0, kTopicRole).toString().section('#', 0, 0) == page) {
            m_contents->setCurrentItem(*it);
            break;
        }
    }
}

void CHelpWindow::ShowContents()
{
    m_tabs->setCurrentIndex(0);
}

void CHelpWindow::ShowIndex()
{
    m_tabs->setCurrentIndex(1);
    m_indexEdit->setFocus();
}

void CHelpWindow::PlaceOnScreen()
{
    // Over the window the help is asked from (the dialog in front, else the main frame), on
    // that window's screen, whole on it: the window manager would otherwise put it wherever it
    // found room, past the screen's bottom on a low screen.
    QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // If the parent or active window is hidden or missing, the main window serves; without that
    // too, the help is centred on the available area.
    if (!over || !over->isVisible())
        over = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    const QRect available = AvailableAreaFor(over);
    // On an available area of 1024 x 600 the width stays min(860, 1008) = 860 and the height
    // becomes min(600, 560) = 560; with the frame allowance that is 876 x 600, which just fits.
    const QSize size(std::min(kHelpWidth, available.width() - kFrameWidth),
                     std::min(kHelpHeight, available.height() - kFrameHeight));
    QRect frame(QPoint(), size + QSize(kFrameWidth, kFrameHeight));
    frame.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : available.center());
    frame = KeepInside(frame, available);
    resize(size);
    move(frame.topLeft());
    // The left side as wide as its tabs and the widest contents entry, up to half the window.
    const int tree = static_cast<const QAbstractItemView*>(m_contents)->sizeHintForColumn(0) + 2 * m_contents->frameWidth() +
                     m_contents->verticalScrollBar()->sizeHint().width() + 4;
    // In a window 860 wide the side gets at most 430, even if the widest entry needs 500; the tree
    // then scrolls.
    const int left = std::min(std::max(m_tabs->minimumSizeHint().width(), tree), size.width() / 2);
    m_split->setSizes({left, std::max(1, size.width() - left)});
}

void CHelpWindow::Present()
{
    // A window already on screen keeps the place and size the user gave it and is only brought to
    // the front.
    if (!isVisible()) {
        PlaceOnScreen();
        show();
        KeepOnScreenWhenFramed(this);
    }
    show();
    raise();
    activateWindow();
}
