#pragma once

#include "forms/KPTableViewEditor.h"
#include "ui/IndexPath.h"
#include "ui/Presenter.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <optional>

namespace Orvex {
class Array;
class ConditionWait;
class Dictionary;
class TextView;
} // namespace Orvex

class KPForm;
class KPPropertyDescriptor;
class KPPropertyEditor;

// The screen of a form ("dynamicFormEditor"): one table section per shown group and one row per property,
// each row a cell of the kind its editor asks for. Edits are held in `properties` (the null object for a
// cleared value) until saving checks every property and writes them into the form; the delegate hears
// once, after the screen has gone, whether the person saved or cancelled.
//
// Every row's text component is tagged with the row's position in the whole form, counted from 1, so tags
// never collide however many rows a section holds. Main thread only.
class KPDynamicFormEditor final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "dynamicFormEditor";

    KPDynamicFormEditor();
    ~KPDynamicFormEditor() override;

    // From the "Utility" storyboard, its view loaded and the advanced mode on.
    static Orvex::RefPtr<KPDynamicFormEditor> newInstance();

    // Presents a new editor of the form in a navigation controller on the main loop and waits on the
    // condition until the person saved or cancelled. Answers CannotPresent at once, presenting nothing,
    // when nothing can be shown (a background run, or no presenter).
    static Orvex::Presenter::Outcome presentAndWait(Orvex::RefPtr<KPForm>, Orvex::RefPtr<Orvex::Object> delegate,
        Orvex::ConditionWait&, bool background, Orvex::RefPtr<Orvex::ViewController> parent = nullptr);

    // A KPDynamicFormEditorDelegate, kept alive by the editor.
    const Orvex::RefPtr<Orvex::Object>& delegate() const { return m_delegate; }
    void setDelegate(Orvex::RefPtr<Orvex::Object> delegate) { m_delegate = std::move(delegate); }
    const Orvex::RefPtr<KPForm>& form() const { return m_form; }
    // Titles the screen with the form's title and reloads.
    void setForm(Orvex::RefPtr<KPForm>);
    void reloadData();
    // Ends editing, rebuilds the shown groups, forgets recorded rows and reloads; the mode stays on.
    void setAdvancedMode(bool);
    bool advancedMode() const { return m_advancedMode; }
    // KPPropertyDescriptorGroup items: the form's groups without hidden groups and descriptors.
    const Orvex::RefPtr<Orvex::Array>& propertyDescriptors() const { return m_propertyDescriptors; }
    const Orvex::RefPtr<Orvex::Array>& visiblePropertyDescriptors() const { return m_visiblePropertyDescriptors; }
    // Edited values and values read so far, by property name.
    const Orvex::RefPtr<Orvex::Dictionary>& properties() const { return m_properties; }

    // The value shown: an edit, else the form's value (read once); nil for a cleared value.
    Orvex::Value propertyValue(KPPropertyDescriptor&);
    // Records an edit, tells the editor's delegates and marks the screen dirty. A text equal to the shown
    // one (an empty text counting as none) records nothing.
    void setPropertyValue(KPPropertyDescriptor&, const Orvex::Value&);
    void updateEditor(KPPropertyDescriptor&);
    // Writes the text into the paired variable property (the editor's `oppositeVariable`, else the
    // default pair of the row's name) when the form holds it.
    void copyVariable(KPPropertyDescriptor&, const Orvex::String& text, const Orvex::String& oppositeVariable);

    KPPropertyDescriptor* propertyDescriptor(Orvex::IndexPath) const;
    std::optional<Orvex::IndexPath> indexPath(const KPPropertyDescriptor&) const;
    std::optional<Orvex::IndexPath> indexPathForPropertyName(const Orvex::String&) const;
    // The descriptor of the row that holds the view; null outside a row.
    KPPropertyDescriptor* propertyDescriptorForView(const Orvex::View&) const;
    bool isCellExpanded(Orvex::IndexPath) const;
    void setCellExpanded(Orvex::IndexPath, bool expanded);
    // Focuses the property's row, scrolling it into view; a row that has no cell yet is scrolled to and
    // tried again on the next main-loop turns, a few times at most (then logged once).
    void becomeFirstResponder(const Orvex::String& propertyName);

    // The cell identifier for an editor: choice editors by their choice type, the others by exact kind;
    // null for an editor no row shows.
    static Orvex::String editorID(const KPPropertyEditor&);
    static Orvex::String choiceEditorID(int64_t choiceType);
    // The tag of the text component of a row: its position in the whole form, from 1.
    int64_t tagForIndexPath(Orvex::IndexPath) const;
    // Registers the row's tag for Return navigation, in ascending order, with its keyboard type.
    void addTextFieldTag(int64_t tag, int64_t keyboardType);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool allowSwitchKeyboardType(Orvex::View&) override;
    bool shouldManageTextChange() const override { return false; }
    bool canClose() override;
    void fromForm() override;
    void close() override;
    void cancel();
    void doSave();

    size_t numberOfSections(Orvex::TableView&) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t section) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    Orvex::RefPtr<Orvex::View> viewForFooterInSection(Orvex::TableView&, size_t section) override;
    std::optional<double> heightForFooterInSection(Orvex::TableView&, size_t section) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

    // How many times a focus that finds no row is tried again before it gives up.
    static constexpr int focusRetryLimit = 3;

private:
    void rebuildShownGroups();
    void finish(bool success);
    void focus(const Orvex::String& propertyName, int attemptsLeft);
    Orvex::String footerText(size_t section) const;
    Orvex::String invalidMessage(KPPropertyDescriptor&, const Orvex::Array& invalid, const Orvex::Dictionary& messages) const;

    Orvex::RefPtr<Orvex::Dictionary> m_properties;
    Orvex::RefPtr<Orvex::Dictionary> m_propToIndexPath;
    Orvex::RefPtr<Orvex::Array> m_propertyDescriptors;
    std::vector<Orvex::IndexPath> m_expandedCells;
    Orvex::RefPtr<Orvex::Array> m_visiblePropertyDescriptors;
    // Rows before each shown section, for the tags.
    std::vector<int64_t> m_sectionStarts;
    std::vector<Orvex::RefPtr<Orvex::TextView>> m_cachedFooters;
    bool m_advancedMode { false };
    bool m_finished { false };
    Orvex::RefPtr<Orvex::Object> m_delegate;
    Orvex::RefPtr<KPForm> m_form;
    // Wakes the run that waits for the form, once the delegate has heard.
    Orvex::Presenter::Done m_done;
};
