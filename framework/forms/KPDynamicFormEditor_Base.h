#pragma once

#include "forms/KPPropertyEditorDelegate.h"
#include "runtime/WeakPtr.h"
#include "ui/IndexPath.h"
#include "ui/TableViewCell.h"

namespace Orvex {
class Label;
}

class KPDynamicFormEditor;
class KPPropertyDescriptor;
class KPPropertyEditor;

// A row of the form: shows one property's title and value, and records every change through the form
// editor (`setPropertyValue`), which alone holds the edited values. Rows are reused by the table, so
// every display fills the row again from the form editor. The row kinds derive from it.
class KPDynamicFormEditor_Base : public Orvex::TableViewCell, public KPPropertyEditorChangeDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_Base, Orvex::TableViewCell)
public:
    explicit KPDynamicFormEditor_Base(const Orvex::String& reuseIdentifier, Style = Style::Default);
    ~KPDynamicFormEditor_Base() override;

    KPPropertyDescriptor* propertyDescriptor() const { return m_propertyDescriptor.get(); }
    Orvex::RefPtr<KPDynamicFormEditor> editor() const;

    // Becomes the change delegate of the descriptor's editor and fills the row; kinds call it first.
    virtual void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath);
    // Stops being the change delegate; kinds with a control value then write it into the form.
    virtual void fromForm(KPDynamicFormEditor&, KPPropertyDescriptor&);
    // A value a task pushes into the row; the base ignores it.
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override { }
    // A tap on a selectable row.
    virtual void handleSelection(KPDynamicFormEditor&, Orvex::IndexPath) { }
    // Puts the row's text component in focus; answers NO for rows without one.
    virtual bool focusTextComponent() { return false; }
    void prepareForReuse() override;

    Orvex::Label& titleLabel() { return *m_titleLabel; }

protected:
    // Records the value with the form editor.
    void record(const Orvex::Value&);
    void endEditingInTable();
    // Hears the settings of the descriptor's editor change while the row shows it; a reused row stops
    // first. The row kind that listens is the listener and calls `stopListeningToEditor` as it ends.
    void listenToEditor(KPPropertyDescriptor&, KPPropertyEditorDelegate& listener);
    void stopListeningToEditor();
    // The text component's variable keyboard mode changed: registers its tag again and, while it is
    // edited, lets it go and takes it back so that the keyboard bar follows.
    void followKeyboardMode(Orvex::View& component, int64_t mode);
    // The value area right of the title in the row's top 44 points.
    Orvex::Rect valueFrame(double trailing = 16) const;
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPPropertyDescriptor> m_propertyDescriptor;
    Orvex::WeakPtr<KPDynamicFormEditor> m_editor;
    Orvex::RefPtr<Orvex::Label> m_titleLabel;
    Orvex::RefPtr<KPPropertyEditor> m_listenedEditor;
    KPPropertyEditorDelegate* m_listener { nullptr };
};
