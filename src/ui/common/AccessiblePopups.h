#pragma once
// Context menus on the accessibility bus. Qt lists an application's top-level windows there but
// leaves out pop-ups, counting on a menu bar to lead to its menus: a context menu (the buddy
// menu), which no menu bar leads to, stayed out of reach of a screen reader walking the
// program. With this installed, a showing pop-up menu that nothing else leads to is a child of
// the application as well. The presence pop-ups are notifications on the bus.
namespace parloo {

// Once, after the QApplication is made and before anything asks for its accessible interface.
void InstallAccessiblePopups();

}  // namespace parloo
