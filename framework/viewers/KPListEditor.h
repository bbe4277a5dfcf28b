#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"

namespace Orvex {
class Array;
}
class KPListEditor;

// Told when the list editor opens and when it closes.
class KPListEditorDelegate {
public:
    virtual ~KPListEditorDelegate() = default;
    virtual void listEditorWillStart(KPListEditor&) { }
    virtual void listEditorFinished(KPListEditor&, bool success) = 0;
};

// A list of values of one data type being edited: what the editor screen shows and changes, and how it
// ends. The screen itself comes from `KPValueEditorScreens::showListEditor`; the plain screens show
// none, so a caller learns at once that nobody can edit the list. Main thread.
class KPListEditor final : public Orvex::Object {
    ORVEX_OBJECT(KPListEditor, Orvex::Object)
public:
    KPListEditor();
    ~KPListEditor() override;
    // The editor works on a deep copy of the list.
    static Orvex::RefPtr<KPListEditor> editorForList(const Orvex::Array& list, int64_t dataType, const Orvex::String& title,
        KPListEditorDelegate*, bool rightDetail);

    const Orvex::RefPtr<Orvex::Array>& list() const { return m_list; }
    void setList(Orvex::RefPtr<Orvex::Array>);
    int64_t dataType() const { return m_dataType; }
    const Orvex::String& title() const { return m_title; }
    bool rightDetail() const { return m_rightDetail; }
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool mandatory) { m_mandatory = mandatory; }
    // The element type's name shown instead of the data type's own.
    const Orvex::String& dataTypeName() const { return m_dataTypeName; }
    void setDataTypeName(Orvex::String name) { m_dataTypeName = std::move(name); }
    // The access kinds the editor may use to make elements; null grants every kind.
    const Orvex::RefPtr<Orvex::Array>& accessGranted() const { return m_accessGranted; }
    void setAccessGranted(Orvex::RefPtr<Orvex::Array>);

    static constexpr const char* emptyListMessage = "List should not be empty";
    // Ends the editing: a mandatory list must hold something to be saved (NO, with the reason in
    // `error`); else the delegate learns the outcome, once.
    bool finish(bool success, Orvex::String* error = nullptr);
    bool isFinished() const { return m_finished; }

private:
    Orvex::RefPtr<Orvex::Array> m_list;
    int64_t m_dataType { 0 };
    Orvex::String m_title;
    KPListEditorDelegate* m_delegate { nullptr };
    bool m_rightDetail { false };
    bool m_mandatory { false };
    bool m_finished { false };
    Orvex::String m_dataTypeName;
    Orvex::RefPtr<Orvex::Array> m_accessGranted;
};
