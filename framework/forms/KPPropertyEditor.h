#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include "runtime/WeakPtr.h"
#include <mutex>
#include <vector>

class KPPropertyDescriptor;
class KPPropertyEditorChangeDelegate;
class KPPropertyEditorDelegate;

// How a property is edited: reads and writes its value on the edited object (a task or a form) by key,
// checks it before a form closes, tells a form row its heights and selection behaviour, and relays events
// between the property's screen and the objects that declared it. The kinds derive from it.
//
// Delegates and the change delegate that are objects are held weakly: tasks register themselves with the
// editors of their own descriptors, so strong references would keep every such task alive. The delegate
// list has a lock of its own: adding, removing and each firing pass hold it; a pass walks the list as it
// was when the pass began.
class KPPropertyEditor : public Orvex::Object {
    ORVEX_OBJECT(KPPropertyEditor, Orvex::Object)
public:
    KPPropertyEditor();
    ~KPPropertyEditor() override;

    void addDelegate(KPPropertyEditorDelegate*);
    // Removes every entry of the delegate.
    void removeDelegate(KPPropertyEditorDelegate*);
    std::vector<KPPropertyEditorDelegate*> delegates() const;
    void fireButtonTapped(Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor);
    void firePropertyValueChanged(KPPropertyDescriptor&, const Orvex::Value& value, Orvex::Object* editor);
    void firePropertyChanged(const Orvex::String& key, const Orvex::Value& value);

    // Sets the value on the object under the descriptor's name; an assignment the object refuses is logged.
    virtual void setPropertyValue(KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value);
    // Whether the value is acceptable; on NO `error` holds the message (empty: the editor left none).
    virtual bool checkPropertyValue(
        KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value, Orvex::String& error);
    // The object's value under the descriptor's name, or nil when the object answers none.
    virtual Orvex::Value propertyValue(KPPropertyDescriptor&, const Orvex::Value& object);
    // Pushes the value into the row showing the property; nothing when none does.
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value& value);

    virtual bool isExpandable() const { return false; }
    virtual bool isSelectable() const { return false; }
    virtual double expandedHeight() const { return 0; }
    virtual double defaultHeight() const { return 44; }

    KPPropertyEditorChangeDelegate* changeDelegate() const;
    void setChangeDelegate(KPPropertyEditorChangeDelegate*);

private:
    // A delegate and, when it is an object, a weak reference that tells whether it still lives.
    template<typename Delegate>
    struct Hold {
        Delegate* delegate { nullptr };
        Orvex::WeakPtr<Orvex::Object> object;
        bool isObject { false };

        explicit Hold(Delegate* target = nullptr);
        // The delegate and a reference that keeps it alive while it is called; null when it died.
        std::pair<Delegate*, Orvex::RefPtr<Orvex::Object>> lock() const;
    };
    // The live delegates, each kept alive for the pass.
    std::vector<std::pair<KPPropertyEditorDelegate*, Orvex::RefPtr<Orvex::Object>>> liveDelegates() const;

    mutable std::recursive_mutex m_delegateLock;
    std::vector<Hold<KPPropertyEditorDelegate>> m_delegates;
    Hold<KPPropertyEditorChangeDelegate> m_changeDelegate;
};
