#pragma once

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPDynamicFormEditorDelegate.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "runtime/Array.h"
#include "ui/UITestSupport.h"
#include <initializer_list>
#include <optional>

namespace FormTest {

// A text property ("NSString") with a text editor, or any other editor and value class.
Orvex::RefPtr<KPPropertyDescriptor> text(const char* name, const char* displayName, bool mandatory = false);
Orvex::RefPtr<KPPropertyDescriptor> property(const char* name, const char* displayName,
    Orvex::RefPtr<KPPropertyEditor>, const Orvex::ClassInfo* valueClass, bool mandatory = false);
Orvex::RefPtr<KPPropertyDescriptorGroup> group(const char* title, std::initializer_list<Orvex::RefPtr<KPPropertyDescriptor>>);
Orvex::RefPtr<KPForm> form(std::initializer_list<Orvex::RefPtr<KPPropertyDescriptorGroup>>);
// The names of the group's descriptors, in order.
std::vector<std::string> names(const KPPropertyDescriptorGroup&);

// Records what the form editor tells its delegate.
class RecordingFormDelegate final : public Orvex::Object, public KPDynamicFormEditorDelegate {
public:
    void dynamicFormEditorFinished(KPDynamicFormEditor& editor, bool success) override;
    std::optional<bool> success;
    // Whether the screen had gone when the delegate heard.
    bool wasPresented { false };
    int calls { 0 };
};

// A form editor presented in a navigation controller over the scripted presenter's root, laid out in a
// phone-sized window.
class FormEditorTest : public OrvexTest::ScriptedUITest {
protected:
    void present(Orvex::RefPtr<KPForm>);
    // Lays the table out so that the visible rows have cells.
    void layout();
    // Where the property's row is among the shown groups.
    std::optional<Orvex::IndexPath> pathOf(const char* propertyName) const;
    // The property's row, scrolled into view.
    template<typename Row> Row& row(const char* propertyName)
    {
        auto path = pathOf(propertyName);
        EXPECT_TRUE(path) << propertyName;
        if (path)
            editor->tableView().scrollToRowAtIndexPath(*path, Orvex::TableView::ScrollPosition::None);
        layout();
        auto cell = editor->tableView().cellForRowAtIndexPath(path.value_or(Orvex::IndexPath {}));
        auto* typed = dynamic_cast<Row*>(cell.get());
        EXPECT_TRUE(typed) << propertyName;
        return *typed;
    }
    Orvex::Value formValue(const char* name) { return Orvex::Value(editor->form()).valueForKey(name); }

    Orvex::RefPtr<KPDynamicFormEditor> editor;
    Orvex::RefPtr<RecordingFormDelegate> delegate;
};

} // namespace FormTest
