#pragma once

class KPShortcut;
class KPShortcutViewController;

// What the shortcut screen reports once it is closed.
class KPShortcutViewControllerDelegate {
public:
    virtual ~KPShortcutViewControllerDelegate() = default;
    // The shortcut made or edited; null when cancelled.
    virtual void shortcutViewControllerFinished(KPShortcutViewController&, KPShortcut*) = 0;
};
