#pragma once

#include "ui/PopoverPresentationController.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <optional>
#include <vector>

class KPVariableClass;
class KPVariableKeyboard;
class KPWebViewController;

// The popover of the variable keyboard that lists one scope's variables, or the properties of the
// variable before the caret, each with a help button; choosing a row inserts the name as a tap on its key
// would. Help pages open on the popover's own navigation stack. Main thread only.
class KPVariablesPopupViewController final : public Orvex::TableViewController,
                                             public Orvex::TableViewDataSource,
                                             public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPVariablesPopupViewController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "variablesPopupViewController";
    static constexpr const char* cellIdentifier = "variableCell";
    static constexpr double width = 400;
    static constexpr double rowHeight = 44;

    KPVariablesPopupViewController();
    ~KPVariablesPopupViewController() override;

    // The screen of the "Utility" storyboard.
    static Orvex::RefPtr<KPVariablesPopupViewController> newInstance();
    // The names whose scope prefix is the given one (null: unscoped names only).
    static std::vector<Orvex::String> variablesOfScope(const Orvex::String& prefix, const std::vector<Orvex::String>&);
    // 400 pt wide, 44 pt a row less the last separator.
    static Orvex::Size contentSizeForRows(size_t rows);
    // What an editor screen does for its keyboard: the popup of the scope's names (or of the class's
    // properties), in a navigation controller, as a popover pointing down at the key's rectangle (moved
    // left to end at the presenter's right edge). Null when it could not be presented.
    static Orvex::RefPtr<KPVariablesPopupViewController> present(Orvex::ViewController& presenter,
        const Orvex::String& prefix, const std::vector<Orvex::String>& variables, Orvex::RefPtr<KPVariableClass> variableClass,
        const Orvex::String& title, KPVariableKeyboard&, Orvex::View& sourceView, Orvex::Rect sourceRect,
        Orvex::PopoverPresentationControllerDelegate*);
    // The rectangle moved left so that it ends at the bounds' right edge, when it reaches past it.
    static Orvex::Rect popoverSourceRect(Orvex::Rect sourceRect, Orvex::Rect bounds);

    std::optional<Orvex::IndexPath> indexPath() const { return m_indexPath; }
    const std::vector<Orvex::String>& variables() const { return m_variables; }
    void setVariables(std::vector<Orvex::String>);
    Orvex::RefPtr<KPVariableKeyboard> variableKeyboard() const;
    void setVariableKeyboard(Orvex::RefPtr<KPVariableKeyboard>);
    // Set when the rows are the properties of a variable of this class.
    Orvex::RefPtr<KPVariableClass> dataType() const;
    void setDataType(Orvex::RefPtr<KPVariableClass> type);

    // Dismissed, nothing inserted.
    void close();
    // Finishes with the row whose help was opened last.
    void done();
    // Dismissed; afterwards the row's name goes into the text as a tap on its key.
    void done(Orvex::IndexPath);
    void showHelpForVariable(const Orvex::String& name);
    Orvex::RefPtr<KPWebViewController> showHelpForVariable(const Orvex::String& name, const KPVariableClass*, bool container);
    Orvex::RefPtr<KPWebViewController> showHelpForProperty(const Orvex::String& name);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_variables.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

private:
    // Hides the help page's toolbar and gives it a done button that finishes the popup.
    void dressHelpPage(KPWebViewController&);

    std::optional<Orvex::IndexPath> m_indexPath;
    std::vector<Orvex::String> m_variables;
    Orvex::RefPtr<KPVariableKeyboard> m_variableKeyboard;
    Orvex::RefPtr<KPVariableClass> m_dataType;
};
