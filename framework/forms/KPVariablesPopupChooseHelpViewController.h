#pragma once

#include "runtime/WeakPtr.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

class KPVariableClass;
class KPVariablesPopupViewController;

// For a variable that holds a typed collection: whether help is wanted on the collection kind (row 0) or
// on the element type (row 1). Pushed on the variables popup's stack; the help page finishes the popup.
class KPVariablesPopupChooseHelpViewController final : public Orvex::TableViewController,
                                                       public Orvex::TableViewDataSource,
                                                       public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPVariablesPopupChooseHelpViewController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "variablesPopupChooseHelpViewController";
    static constexpr const char* cellIdentifier = "helpType";

    KPVariablesPopupChooseHelpViewController();
    ~KPVariablesPopupChooseHelpViewController() override;

    static Orvex::RefPtr<KPVariablesPopupChooseHelpViewController> newInstanceForVariable(
        const Orvex::String& variable, Orvex::RefPtr<KPVariableClass>, KPVariablesPopupViewController* parent);

    const Orvex::String& variable() const { return m_variable; }
    Orvex::RefPtr<KPVariableClass> variableType() const;
    Orvex::RefPtr<KPVariablesPopupViewController> variablesPopupViewController() const;

    void viewDidLoad() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return 2; }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

private:
    Orvex::String m_variable;
    Orvex::RefPtr<KPVariableClass> m_variableType;
    Orvex::WeakPtr<KPVariablesPopupViewController> m_popup;
};
