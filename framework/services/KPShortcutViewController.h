#pragma once

#include "runtime/Array.h"
#include "runtime/Value.h"
#include "ui/TableViewDataSource.h"
#include "ui/ViewController.h"
#include <optional>

namespace Orvex {
class Array;
class BarButtonItem;
class Button;
class Label;
class Switch;
class TableView;
class TextField;
} // namespace Orvex

class KPAction;
class KPShortcut;
class KPShortcutViewControllerDelegate;

// The screen that makes or edits one shortcut of an action: its name, the four switches (voice
// shortcut, launch in background, prompt to launch, x-callback link) kept in line with each other, and
// the arguments it passes. Done checks the form, then the screen closes once and tells its delegate.
// The arguments are shown in a table of its own and added through a name and value prompt until the
// list and named value editors exist. Main thread only.
class KPShortcutViewController final : public Orvex::ViewController, public Orvex::TableViewDataSource {
    ORVEX_OBJECT(KPShortcutViewController, Orvex::ViewController)
public:
    KPShortcutViewController();
    ~KPShortcutViewController() override;

    // The screen of the host's main storyboard, for the action, with shortcut type changes allowed.
    static Orvex::RefPtr<KPShortcutViewController> newInstanceForAction(Orvex::RefPtr<KPAction>);

    Orvex::RefPtr<KPAction> action() const;
    void setAction(Orvex::RefPtr<KPAction>);
    // A new empty shortcut when read before one was set.
    Orvex::RefPtr<KPShortcut> shortcut();
    void setShortcut(Orvex::RefPtr<KPShortcut>);
    bool allowShortcutTypeChange() const { return m_allowShortcutTypeChange; }
    void setAllowShortcutTypeChange(bool);
    bool isNew() const { return m_isNew; }
    void setIsNew(bool flag) { m_isNew = flag; }
    const Orvex::Value& tag() const { return m_tag; }
    void setTag(Orvex::Value tag) { m_tag = std::move(tag); }
    // Not owned: the delegate outlives the screen or clears itself first.
    KPShortcutViewControllerDelegate* shortcutViewControllerDelegate() const { return m_delegate; }
    void setShortcutViewControllerDelegate(KPShortcutViewControllerDelegate* delegate) { m_delegate = delegate; }
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    // The arguments shown: the shortcut's, then those the action declares.
    Orvex::RefPtr<Orvex::Array> argumentList() const { return m_arguments; }
    Orvex::TextField& nameField();
    Orvex::Switch& siriShortcutSwitch();
    Orvex::Switch& launchInBackgroundSwitch();
    Orvex::Switch& promptToLaunchSwitch();
    Orvex::Switch& xCallbackSwitch();

    void toForm();
    void fromForm();
    // Shows why the form cannot be saved; NO then.
    bool canClose();
    void updateCheckboxes();
    void doDone();
    void doCancel();
    void closeImpl(bool finished);
    void showHelp();
    void doHelp() { showHelp(); }
    void addArgument();
    void siriShortcutChanged();
    void launchInBackgroundChanged();
    void promptToLaunchChanged();
    void xCallbackChanged();

    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewWillDisappear(bool) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void loadView() override;

private:
    bool isFirstOfStack() const;
    // The way back of a pushed edit: saves without checks.
    void goBack();
    void layoutScreen();
    // Appends deep copies of the declared arguments whose names are not listed yet.
    void appendMissingArguments(const Orvex::Array* declared);
    void alert(const Orvex::String& message, std::function<void()> closed = {});

    Orvex::RefPtr<KPAction> m_action;
    Orvex::RefPtr<KPShortcut> m_shortcut;
    bool m_allowShortcutTypeChange { true };
    bool m_isNew { false };
    Orvex::Value m_tag;
    KPShortcutViewControllerDelegate* m_delegate { nullptr };
    bool m_dirty { false };
    bool m_needsForm { true };
    bool m_closed { false };
    Orvex::RefPtr<Orvex::Array> m_arguments;

    Orvex::RefPtr<Orvex::BarButtonItem> m_cancelItem;
    Orvex::RefPtr<Orvex::BarButtonItem> m_doneItem;
    Orvex::RefPtr<Orvex::BarButtonItem> m_backItem;
    // Whether the stack showed its toolbar before this screen came on top.
    std::optional<bool> m_stackToolbarHidden;
    Orvex::RefPtr<Orvex::TextField> m_nameField;
    Orvex::RefPtr<Orvex::Label> m_siriLabel;
    Orvex::RefPtr<Orvex::Switch> m_siriSwitch;
    Orvex::RefPtr<Orvex::Label> m_backgroundLabel;
    Orvex::RefPtr<Orvex::Switch> m_backgroundSwitch;
    Orvex::RefPtr<Orvex::Label> m_promptLabel;
    Orvex::RefPtr<Orvex::Switch> m_promptSwitch;
    Orvex::RefPtr<Orvex::Label> m_xCallbackLabel;
    Orvex::RefPtr<Orvex::Switch> m_xCallbackSwitch;
    Orvex::RefPtr<Orvex::Label> m_argumentsLabel;
    Orvex::RefPtr<Orvex::Button> m_addArgumentButton;
    Orvex::RefPtr<Orvex::TableView> m_argumentsTable;
};
