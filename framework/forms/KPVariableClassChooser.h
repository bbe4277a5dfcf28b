#pragma once

#include "ui/PopoverPresentationController.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

namespace Orvex {
class ClassInfo;
class SegmentedControl;
} // namespace Orvex
class KPVariableClass;
class KPVariableClassChooserDelegate;
class KPVariableClassChooser_CollectionCell;
class KPVariableKeyboard;
class KPWebViewController;

// The list of the classes a variable may be declared with, under a collection kind selector (none, list,
// map); used after "::". Choosing a row finishes at once; the delegate hears the outcome once the chooser
// has gone. Main thread only.
class KPVariableClassChooser final : public Orvex::TableViewController,
                                     public Orvex::TableViewDataSource,
                                     public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPVariableClassChooser, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "variableClassChooser";
    static constexpr const char* cellIdentifier = "elementCell";
    static constexpr double width = 400;
    static constexpr double rowHeight = 44;

    KPVariableClassChooser();
    ~KPVariableClassChooser() override;

    static Orvex::RefPtr<KPVariableClassChooser> newInstance();
    // 400 pt wide; a 44 pt row per class and the 44 pt head.
    static Orvex::Size contentSize();
    // What an editor screen does for its keyboard: the chooser opened on the class, in a navigation
    // controller, as a popover pointing down at the key. Null when it could not be presented.
    static Orvex::RefPtr<KPVariableClassChooser> present(Orvex::ViewController& presenter, KPVariableClassChooserDelegate*,
        Orvex::RefPtr<KPVariableClass>, const Orvex::String& title, Orvex::RefPtr<KPVariableKeyboard>, Orvex::View& sourceView,
        Orvex::Rect sourceRect, Orvex::PopoverPresentationControllerDelegate*);

    Orvex::RefPtr<KPVariableClass> defaultVariableClass() const;
    // The class being chosen: a copy of the given one's classes (plain objects for none).
    Orvex::RefPtr<KPVariableClass> variableClass() const;
    void setVariableClass(Orvex::RefPtr<KPVariableClass>);
    // Not owned: the screen that opened the chooser outlives it.
    KPVariableClassChooserDelegate* variableClassChooserDelegate() const { return m_delegate; }
    void setVariableClassChooserDelegate(KPVariableClassChooserDelegate* delegate) { m_delegate = delegate; }
    Orvex::RefPtr<KPVariableKeyboard> variableKeyboard() const;
    void setVariableKeyboard(Orvex::RefPtr<KPVariableKeyboard>);

    // The classes listed, one row each.
    const std::vector<const Orvex::ClassInfo*>& classes() const { return m_classes; }
    KPVariableClassChooser_CollectionCell& collectionCell();

    // The chosen element class's row to the middle, now or once the list knows its size.
    void scrollToSelectedClass();
    void collectionTypeChanged(Orvex::SegmentedControl&);
    void updateSelectedSegmentTintColor(Orvex::SegmentedControl&);
    void done();
    void cancel();
    void showHelpForCollectionVariableClass();
    Orvex::RefPtr<KPWebViewController> showHelpForVariableClass(const KPVariableClass*, bool container);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_classes.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void loadView() override;

private:
    void finish(bool finished);
    void updateCollectionCell();
    void reload();

    Orvex::RefPtr<KPVariableClass> m_defaultVariableClass;
    KPVariableClassChooserDelegate* m_delegate { nullptr };
    Orvex::RefPtr<KPVariableClass> m_variableClass;
    Orvex::RefPtr<KPVariableKeyboard> m_variableKeyboard;
    std::vector<const Orvex::ClassInfo*> m_classes;
    Orvex::RefPtr<KPVariableClassChooser_CollectionCell> m_collectionCell;
    bool m_needsScrollToSelectedClass { false };
};
