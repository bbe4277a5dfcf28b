#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"

class KPDataDescriptor;
class KPDataDescriptorDelegate;
class KPListEditorDelegate;

class KPGroup;
class KPChoice;
class KPNamedValue;
namespace Orvex {
class Array;
class ViewController;
}

// How the list editor is asked to open: the list (copied deeply by the editor), the element type, the
// title (before "|" the title, after it the prompt) and the editor's settings.
struct KPListEditorRequest {
    Orvex::Value list;
    int64_t dataType { 0 };
    Orvex::String title;
    KPDataDescriptorDelegate* delegate { nullptr };
    bool rightDetail { false };
    Orvex::ViewController* parent { nullptr };
    bool presentModal { false };
    Orvex::String doneButtonTitle;
    bool readOnly { false };
    // Null grants every access kind.
    Orvex::RefPtr<Orvex::Array> accessGranted;
    // Told of the edit and, once, of the close; not owned.
    KPListEditorDelegate* listEditorDelegate { nullptr };
    // Only its values can be added, shown by its names.
    Orvex::RefPtr<KPPropertyEditor_ChoiceModel> choiceModel;
    // Done is refused while the list is empty.
    bool mandatory { false };
};

// The editors that presenters open: the list editor and the group, choice and named-value editors.
// They report back through the presenter's own finishing calls (`groupEditorFinished` and the like).
// The plain instance opens nothing; the process's default is `KPEditorScreens`, which shows the
// editors, and tests install a recorder.
class KPValueEditorScreens : public Orvex::Object {
    ORVEX_OBJECT(KPValueEditorScreens, Orvex::Object)
public:
    static Orvex::RefPtr<KPValueEditorScreens> current();
    static void install(Orvex::RefPtr<KPValueEditorScreens>);

    virtual void editList(const KPListEditorRequest&);
    // The group editor for the group; its report goes to `KPDataDescriptor_Group::groupEditorFinished`.
    virtual void editGroup(KPDataDescriptor& presenter, KPGroup&, bool readOnly, Orvex::ViewController* parent);
    // The choice editor pushed on the parent's navigation; reports to `KPDataDescriptor_Choice::choiceEditorFinished`.
    virtual void editChoice(KPDataDescriptor& presenter, KPChoice&, int64_t choiceIndex, Orvex::ViewController* parent);
    // The named-value editor (null for a new value); reports to `KPDataDescriptor_NamedValue::namedValueEditorFinished`.
    virtual void editNamedValue(KPDataDescriptor& presenter, KPNamedValue*, const Orvex::String& title,
        Orvex::ViewController* parent);
};
