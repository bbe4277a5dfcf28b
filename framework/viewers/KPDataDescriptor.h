#pragma once

#include "viewers/KPDataDescriptorDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "runtime/Object.h"
#include <functional>

class KPActionIcon;
namespace Orvex {
class Array;
class AttributedString;
class ClassInfo;
class Image;
class ViewController;
}

// The presenter of one kind of value: its title and subtitle lines, thumbnail and icon, and the screens
// that make, preview and edit values of the kind, whose outcome goes to the delegate. Every kind has a
// data-type number (0 to 35); `obtainDataDescriptorForType` hands out its presenter inside a
// `KPDataDescriptorProxy`, which keeps values of other kinds away from it. Main thread only.
class KPDataDescriptor : public Orvex::Object {
    ORVEX_OBJECT(KPDataDescriptor, Orvex::Object)
public:
    KPDataDescriptor() = default;

    // A new presenter of the number's class, wrapped in a new proxy (the fallback for 0, 18 and
    // numbers outside 1...35, carrying that number).
    static Orvex::RefPtr<KPDataDescriptor> obtainDataDescriptorForType(int64_t dataType);
    // The type test: the data-type number of a value (0 for nil and values of no known kind).
    static int64_t dataDescriptorTypeForData(const Orvex::Value&);
    // The display name of a data-type number (0 "Autodetect" to 35 "Choice"), null for 23 and other numbers.
    static Orvex::String dataDescriptorTypeName(int64_t dataType);
    // A new, unwrapped presenter of the class for the number.
    template<typename Descriptor> static Orvex::RefPtr<Descriptor> dataDescriptorWithDataType(int64_t dataType)
    {
        auto descriptor = Orvex::make<Descriptor>();
        descriptor->initWithDataType(dataType);
        return descriptor;
    }
    // The first part, then the others joined by the delimiter (at most two texts).
    static Orvex::RefPtr<Orvex::Array> composeTitleAndSubTitle(const Orvex::Array& parts, const Orvex::String& delimiter = " ");

    virtual void initWithDataType(int64_t dataType) { m_dataType = dataType; }
    virtual int64_t dataType() const { return m_dataType; }
    virtual KPDataDescriptorDelegate* delegate() const { return m_delegate.get(); }
    virtual void setDelegate(KPDataDescriptorDelegate* delegate) { m_delegate.set(delegate); }
    virtual Orvex::String dataDescriptorTypeName() const { return m_dataDescriptorTypeName; }
    virtual void setDataDescriptorTypeName(const Orvex::String& name) { m_dataDescriptorTypeName = name; }

    virtual Orvex::String titleForData(const Orvex::Value&);
    virtual bool checkDataType(const Orvex::Value&);
    virtual const Orvex::ClassInfo& dataClass() const;
    // Drops what the presenter keeps between calls.
    virtual void reset() { }
    virtual Orvex::RefPtr<Orvex::AttributedString> attributedTitleForData(const Orvex::Value&);
    virtual Orvex::RefPtr<Orvex::AttributedString> attributedSubTitleForData(const Orvex::Value&);
    virtual Orvex::String subTitleForData(const Orvex::Value&) { return {}; }
    virtual Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&);
    virtual Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&);
    // `accessGranted`: the access kinds granted to the action; null grants every kind.
    virtual bool canCreateData(const Orvex::Array* /*accessGranted*/) { return false; }
    virtual void createData(Orvex::ViewController* /*parent*/) { }
    virtual bool canPreviewData(const Orvex::Value&, const Orvex::Array* /*accessGranted*/) { return false; }
    virtual void previewData(const Orvex::Value&, const Orvex::String& /*dataName*/, Orvex::ViewController* /*parent*/) { }
    virtual bool canEditData(const Orvex::Value&, const Orvex::Array* /*accessGranted*/) { return false; }
    virtual void editData(const Orvex::Value&, uint64_t /*index*/, Orvex::ViewController* /*parent*/) { }
    // Whether the list holds an element equal to the value ("array:containsObject:").
    virtual bool array(const Orvex::Array&, const Orvex::Value&);

    // Pushes the screen on the parent's navigation controller inside a 0.5 s animation, else presents it
    // in a new navigation controller; the completion gets whether it was shown.
    void presentViewController(Orvex::RefPtr<Orvex::ViewController>, Orvex::ViewController* parent,
        std::function<void(bool)> completion = {});
    // One value (or a dictionary entry) previewed by its own presenter; several in the read-only list.
    void previewList(const Orvex::Array&, Orvex::ViewController* parent, const Orvex::String& title);

protected:
    // Whether the access list grants the kind (a null list grants every kind).
    static bool accessGranted(const Orvex::Array*, int64_t kind);
    // The reports, made only when a delegate is set.
    void reportCreated(const Orvex::Value&);
    void reportEdited(const Orvex::Value&, uint64_t index, bool success);

private:
    int64_t m_dataType { 0 };
    KPStrongDelegate<KPDataDescriptorDelegate> m_delegate;
    Orvex::String m_dataDescriptorTypeName;
};
