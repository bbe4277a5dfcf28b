/*
 * Builds forms from descriptors, groups and editors in single calls, and puts a form editor on a
 * scripted screen where tests can look up its rows. present() creates the editor and its recording
 * delegate, hands over delegate and form before the editor goes on screen, then drains the run
 * loop and lays everything out. Finding a row and laying out both use that same editor, so
 * present() has to come first.
 */
#include "FormTestSupport.h"

#include "forms/KPPropertyEditor_Text.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

using namespace Orvex;

namespace FormTest {

RefPtr<KPPropertyDescriptor> text(const char* name, const char* displayName, bool mandatory)
{
    return property(name, displayName, KPPropertyEditor_Text::editorWithPrompt("text", 2), &Classes::NSString(), mandatory);
}

RefPtr<KPPropertyDescriptor> property(
    const char* name, const char* displayName, RefPtr<KPPropertyEditor> editor, const ClassInfo* valueClass, bool mandatory)
{
    return KPPropertyDescriptor::descriptorWithName(name, displayName, valueClass, std::move(editor), mandatory);
}

RefPtr<KPPropertyDescriptorGroup> group(const char* title, std::initializer_list<RefPtr<KPPropertyDescriptor>> descriptors)
{
    auto list = Array::create();
    for (const auto& descriptor : descriptors)
        list->append(descriptor);
    return KPPropertyDescriptorGroup::groupWithDisplayName(title, std::move(list));
}

RefPtr<KPForm> form(std::initializer_list<RefPtr<KPPropertyDescriptorGroup>> groups)
{
    auto list = Array::create();
    for (const auto& each : groups)
        list->append(each);
    return KPForm::formWithPropertyDescriptors(*list);
}

std::vector<std::string> names(const KPPropertyDescriptorGroup& group)
{
    std::vector<std::string> result;
    for (const Value& descriptor : *group.propertyDescriptors())
        result.push_back(descriptor.as<KPPropertyDescriptor>()->name().utf8());
    return result;
}

void RecordingFormDelegate::dynamicFormEditorFinished(KPDynamicFormEditor& editor, bool saved)
{
    success = saved;
    // Sampled inside the callback, because the editor may leave the screen afterwards; true means
    // it was still showing at that moment.
    wasPresented = editor.isOnScreen();
    ++calls;
}

void FormEditorTest::present(RefPtr<KPForm> shown)
{
    editor = KPDynamicFormEditor::newInstance();
    delegate = make<RecordingFormDelegate>();
    editor->setDelegate(delegate);
    editor->setForm(std::move(shown));
    ASSERT_TRUE(root().presentViewController(NavigationController::create(editor), false));
    drain();
    layout();
}

std::optional<IndexPath> FormEditorTest::pathOf(const char* propertyName) const
{
    // Searches the groups the editor shows now, so the indexes match the table's sections and
    // rows. A name that occurs twice gives its first row.
    const Array& groups = *editor->visiblePropertyDescriptors();
    for (size_t section = 0; section < groups.count(); ++section) {
        const Array& descriptors = *groups.at(section).as<KPPropertyDescriptorGroup>()->propertyDescriptors();
        for (size_t row = 0; row < descriptors.count(); ++row) {
            if (descriptors.at(row).as<KPPropertyDescriptor>()->name() == String(propertyName))
                return IndexPath { section, row };
        }
    }
    return std::nullopt;
}

void FormEditorTest::layout()
{
    // The window settles first, so the table already has its bounds when it is laid out.
    presenter->window()->update();
    presenter->window()->layoutIfNeeded();
    editor->tableView().layoutIfNeeded();
}

} // namespace FormTest
