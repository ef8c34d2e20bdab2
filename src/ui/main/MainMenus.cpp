// The main window's menus and commands: the menu bar, the buddy menu and its state, and the
// twelve keyboard commands with their shortcuts from the hotkey table.
#include "ui/main/TForm1.h"

#include "ui/common/ShortcutKeys.h"
#include "ui/main/NamedWidget.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

namespace parloo {

// Sign out starts disabled and Exit goes to this window's own handlers; the other menu-bar items
// only call MainCommands. Each item gets its member's name as object name through named.
void TForm1::buildMenus()
{
    MessengerMenu = named(menuBar()->addMenu(QStringLiteral("&Messenger")), "Messenger1");
    Signout1 = named(MessengerMenu->addAction(QStringLiteral("Sign &out")), "Signout1");
    // SignOutAction checks this flag, so the sign-out shortcut does nothing until the item is
    // enabled; TabSheet1Show turns it off again whenever the sign-in page shows.
    Signout1->setEnabled(false);
    Exit1 = named(MessengerMenu->addAction(QStringLiteral("E&xit")), "Exit1");
    ToolsMenu = named(menuBar()->addMenu(QStringLiteral("&Tools")), "Tools1");
    Option1 = named(ToolsMenu->addAction(QStringLiteral("&Preferences")), "Option1");
    HelpMenu = named(menuBar()->addMenu(QStringLiteral("&Help")), "Help1");
    Help2 = named(HelpMenu->addAction(QStringLiteral("&Help")), "Help2");
    Checkforupdate1 =
        named(HelpMenu->addAction(QStringLiteral("Check for &Update")), "Checkforupdate1");
    Homepage1 = named(HelpMenu->addAction(QStringLiteral("Home &page")), "Homepage1");
    About1 = named(HelpMenu->addAction(QStringLiteral("&About")), "About1");
    connect(Signout1, &QAction::triggered, this, &TForm1::Signout1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(Option1, &QAction::triggered, this, [this] { m_s.commands.ShowPreferences(); });
    connect(Help2, &QAction::triggered, this, [this] { m_s.commands.ShowHelp(); });
    connect(Checkforupdate1, &QAction::triggered, this, [this] { m_s.commands.CheckForUpdate(); });
    connect(Homepage1, &QAction::triggered, this, [this] { m_s.commands.OpenHomePage(); });
    connect(About1, &QAction::triggered, this, [this] { m_s.commands.ShowAbout(); });

    // The buddy popup belongs to the window but to no menu bar; treeContextMenu sets each item's
    // enabled state and pops it up at the click.
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    Sendmessage1 = named(PopupMenu1->addAction(QStringLiteral("&Send message")), "Sendmessage1");
    RecommendParlooForFaceBook1 =
        named(PopupMenu1->addAction(QStringLiteral("&Recommend Parloo For FaceBook")),
              "RecommendParlooForFaceBook1");
    Writetouserswall1 =
        named(PopupMenu1->addAction(QStringLiteral("&Write to user's wall")), "Writetouserswall1");
    Sendmail1 = named(PopupMenu1->addAction(QStringLiteral("Send &mail")), "Sendmail1");
    ShowChatHistory1 =
        named(PopupMenu1->addAction(QStringLiteral("Show Chat &History")), "ShowChatHistory1");
    EditGroup1 = named(PopupMenu1->addAction(QStringLiteral("&Edit Group")), "EditGroup1");
    // Send message and Show Chat History go to the buddy tree, which holds the selected nodes; the
    // other buddy items go to MainCommands.
    connect(Sendmessage1, &QAction::triggered, this, [this] { m_tree->Sendmessage1Click(); });
    connect(RecommendParlooForFaceBook1, &QAction::triggered, this,
            [this] { m_s.commands.Recommend(); });
    connect(Writetouserswall1, &QAction::triggered, this, [this] { m_s.commands.WriteToWall(); });
    connect(Sendmail1, &QAction::triggered, this, [this] { m_s.commands.SendMail(); });
    connect(ShowChatHistory1, &QAction::triggered, this,
            [this] { m_tree->ShowChatHistory1Click(); });
    connect(EditGroup1, &QAction::triggered, this, [this] { m_s.commands.EditGroup(); });
}

// Each command is an action with no menu entry, added to the window itself. Most of them trigger
// the matching menu item, so a shortcut does what a click on that item does.
void TForm1::buildCommands()
{
    // WindowShortcut lets the shortcut fire anywhere in this window. The "category" property tags
    // every command with MainForm.
    auto command = [this](const char *name, std::function<void()> f) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("category", QStringLiteral("MainForm"));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, std::move(f));
        return a;
    };
    SignOutAction = command("SignOutAction", [this] {
        // The shortcut acts only while the Sign out item is enabled.
        if (Signout1->isEnabled())
            Signout1->trigger();
    });
    OptionAction = command("OptionAction", [this] { Option1->trigger(); });
    CheckUpdate = command("CheckUpdate", [this] { Checkforupdate1->trigger(); });
    LoadHomePage = command("LoadHomePage", [this] { Homepage1->trigger(); });
    LoadAbout = command("LoadAbout", [this] { About1->trigger(); });
    OpenSelectedHistory = command("OpenSelectedHistory", [this] { ShowChatHistory1->trigger(); });
    Recommend = command("Recommend", [this] { RecommendParlooForFaceBook1->trigger(); });
    aSendMail = command("aSendMail", [this] { Sendmail1->trigger(); });
    aWriteWall = command("aWriteWall", [this] { Writetouserswall1->trigger(); });
    MultiMail = command("MultiMail", [this] {
        // The link's clicked signal is emitted directly, so this command checks the link's enabled
        // state itself; treeContextMenu sets that state from the menu state's links flag.
        if (lbSendMail->isEnabled())
            Q_EMIT lbSendMail->clicked();
    });
    MultiWall = command("MultiWall", [this] { Q_EMIT lbSendWall->clicked(); });
    aMinimize = command("aMinimize", [this] {
        // Both checks run on each press: this window is minimized if it is shown and not
        // minimized, and the conversation window is minimized if it is showing.
        if (isVisible() && !isMinimized())
            showMinimized();
        if (m_s.conversations.IsShowingNotMinimized())
            m_s.conversations.Minimize();
    });
}

// Pairs each of the twelve commands with its hotkey-table index. For example, table[hkiSignOut]
// passes through CommandShortcut and ShortcutKeySequence to become SignOutAction's shortcut. The
// action pointers come from buildCommands, so that must run first.
void TForm1::ApplyHotkeys(const HotkeyTable &table)
{
    const std::pair<QAction *, int> commands[] = {
        {SignOutAction, hkiSignOut},   {OptionAction, hkiOpenPreferences},
        {CheckUpdate, hkiCheckUpdate}, {LoadHomePage, hkiLoadHomePage},
        {LoadAbout, hkiLoadAbout},     {OpenSelectedHistory, hkiOpenHistory},
        {Recommend, hkiRecommend},     {aSendMail, hkiSendMail},
        {aWriteWall, hkiWriteWall},    {MultiMail, hkiMultiMail},
        {MultiWall, hkiMultiWall},     {aMinimize, hkiMinimizeChat},
    };
    for (const auto &[action, entry] : commands)
        action->setShortcut(ShortcutKeySequence(CommandShortcut(table[entry])));
}

void TForm1::treeContextMenu(const QPoint &pos)
{
    BuddyNode *node = m_tree->NodeAt(pos);
    // Right-clicking an unselected node makes it the current node and the only one selected, so
    // the menu acts on it. Right-clicking a selected node keeps a multi-selection. A click on
    // empty space leaves the selection alone and passes a null node to MenuStateFor.
    if (node && !m_tree->IsSelected(node)) {
        TreeView1->clearSelection();
        m_tree->SetCurrentNode(node);
    }
    PopupPosition = pos;
    const BuddyMenuState s = m_tree->MenuStateFor(node);
    Sendmessage1->setEnabled(s.sendMessage);
    RecommendParlooForFaceBook1->setEnabled(s.recommend);
    Writetouserswall1->setEnabled(s.writeWall);
    Sendmail1->setEnabled(s.sendMail);
    ShowChatHistory1->setEnabled(s.showHistory);
    EditGroup1->setEnabled(s.editGroup);
    // Both links follow the one links flag, which also decides whether the MultiMail shortcut
    // acts.
    lbSendMail->setEnabled(s.links);
    lbSendWall->setEnabled(s.links);
    // pos is in viewport coordinates, so it is mapped to the screen for the popup.
    PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
}

}  // namespace parloo
