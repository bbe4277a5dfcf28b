#pragma once

#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include "ui/Menu.h"
#include "viewers/KPListEditorDelegate.h"
#include "viewers/KPNamedValueEditorDelegate.h"
#include <functional>

class KPDynamicFormEditor;
class KPListEditor;
class KPPropertyEditor_EmbeddedList;
class KPTask;
namespace Orvex {
class Array;
}

// How a flow task edits a list of name = value entries in its form (Set Variables' statements, the
// arguments of Call Workflow, Launch Action and Siri Result): it stands in as the named-value editor's
// delegate while an entry is edited (the editor's own delegate still hears the end), names the entries'
// type, chooses the fields' keyboard bars, offers the variables of the action for the workflow being
// edited and passes help on to the screen that offers it. It keeps the list editor it last saw start,
// so that the list's commands find the form that shows it. The task is held weakly: the form that holds
// this object belongs to the task.
class KPNamedValueListEditing final : public Orvex::Object
    , public KPListEditorDelegate
    , public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(KPNamedValueListEditing, Orvex::Object)
public:
    struct Settings {
        // The entries' type name, and the title of the named-value editor.
        const char* typeName { nullptr };
        // The title of the name field; null keeps the editor's own.
        const char* nameTitle { nullptr };
        // The list's title format for variables: the name shown for an empty name and the type shown
        // for a name without one (null for none), given when the presenter has no format yet.
        bool formatsTitles { false };
        const char* defaultName { nullptr };
        const char* defaultType { nullptr };
        // An empty name is refused with "%@ should be specified".
        bool requiresName { false };
        int64_t nameKeyboardType { 1 };
        int64_t valueKeyboardType { 2 };
    };

    KPNamedValueListEditing(KPTask&, const Settings&);
    // An embedded list of named values with a new editing of the task as its list delegate, of the height
    // and with the commands given (none when null).
    static Orvex::RefPtr<KPPropertyEditor_EmbeddedList> embeddedList(
        Orvex::Object& owner, const Settings&, double height, Orvex::RefPtr<Orvex::Menu> commands = nullptr);
    // The "Fix" commands of an argument list: "Missing Arguments" and "Excess Arguments", which call the
    // function with YES and NO.
    static Orvex::RefPtr<Orvex::Menu> fixMenu(std::function<void(bool missing)>);

    // The editing of the task's list property; null when the property has no such list.
    static Orvex::RefPtr<KPNamedValueListEditing> ofProperty(KPTask&, const char* listProperty);

    const Settings& settings() const { return m_settings; }
    // The list editor that started last; null once it has gone.
    Orvex::RefPtr<KPListEditor> listEditor() const;
    // The variables offered in the entries: the task's action's, with the context variables, for the
    // workflow open in the editor (else the action's main workflow).
    std::vector<Orvex::String> offeredVariables() const;
    // The form screen that shows the list, its editing ended; null when the list is not on screen.
    Orvex::RefPtr<KPDynamicFormEditor> formEndingEditing() const;
    // Adds the target's arguments that the list lacks (YES) or removes those it has beyond them (NO),
    // through the list editor; when nothing changes, the progress display says "No missing arguments" or
    // "No excess arguments".
    void fixArguments(bool missing, const Orvex::Array* target) const;

    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorWillStart(KPListEditor&) override;
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;

    void namedValueEditorFinished(KPNamedValueEditor&, bool saved) override;
    Orvex::String namedValueEditorCheckName(KPNamedValueEditor&, const Orvex::String&) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override;
    std::vector<Orvex::String> namedValueEditorVariableProperties(
        KPNamedValueEditor&, const Orvex::String& variable, Orvex::RefPtr<KPVariableClass>* returnVariableType) override;
    std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) override { return m_settings.nameKeyboardType; }
    std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) override { return m_settings.valueKeyboardType; }
    bool namedValueEditorAllowSwitchKeyboardTypeForValue(KPNamedValueEditor&) override { return true; }
    bool namedValueEditorCanShowHelp(KPNamedValueEditor&) override;
    void namedValueEditorShowHelp(KPNamedValueEditor&) override;

private:
    Orvex::WeakPtr<KPTask> m_task;
    Settings m_settings;
    Orvex::WeakPtr<KPListEditor> m_listEditor;
    KPNamedValueEditorDelegate* m_editorDelegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_editorDelegateKeeper;
};
