#pragma once

// Hands the list screen of one list (`KPRemindersViewController`) the reminder editor and the list
// editor: each opens in a navigation controller presented from that screen (a sheet on a tablet) and
// its answer goes back to the screen, when it is still there. The host screen installs them while it
// lives.
namespace KPRemindersEditorPresenters {

void install();
void uninstall();

} // namespace KPRemindersEditorPresenters
