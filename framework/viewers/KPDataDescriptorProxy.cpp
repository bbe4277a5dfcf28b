/*
 * Stands in front of a presenter and forwards the presenter interface to it. Calls that take a
 * value first map it with data and hand the result to obtainDataDescriptor; questions about a
 * value then go through checked, which lets it pass only if the wrapped presenter accepts its
 * kind. The delegate and type name live in the wrapped presenter, not here. Without one, calls
 * fall back to the base class or to empty answers.
 */
#include "viewers/KPDataDescriptorProxy.h"

#include "image/Image.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "text/AttributedString.h"
#include "runtime/Format.h"
#include <optional>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptorProxy)

RefPtr<KPDataDescriptorProxy> KPDataDescriptorProxy::proxyWithDataDescriptor(RefPtr<KPDataDescriptor> descriptor)
{
    auto proxy = make<KPDataDescriptorProxy>();
    proxy->initWithDataDescriptor(std::move(descriptor));
    return proxy;
}

// The wrapped presenter's number comes first; the proxy's own is used only when it wraps nothing.
int64_t KPDataDescriptorProxy::dataType() const
{
    return m_dataDescriptor ? m_dataDescriptor->dataType() : KPDataDescriptor::dataType();
}

KPDataDescriptorDelegate* KPDataDescriptorProxy::delegate() const
{
    return m_dataDescriptor ? m_dataDescriptor->delegate() : nullptr;
}

// The delegate goes to the wrapped presenter, which makes the reports itself. With nothing wrapped
// the call has no effect.
void KPDataDescriptorProxy::setDelegate(KPDataDescriptorDelegate* delegate)
{
    if (m_dataDescriptor)
        m_dataDescriptor->setDelegate(delegate);
}

String KPDataDescriptorProxy::dataDescriptorTypeName() const
{
    return m_dataDescriptor ? m_dataDescriptor->dataDescriptorTypeName() : String();
}

void KPDataDescriptorProxy::setDataDescriptorTypeName(const String& name)
{
    if (m_dataDescriptor)
        m_dataDescriptor->setDataDescriptorTypeName(name);
}

const ClassInfo& KPDataDescriptorProxy::dataClass() const
{
    return m_dataDescriptor ? m_dataDescriptor->dataClass() : KPDataDescriptor::dataClass();
}

void KPDataDescriptorProxy::reset()
{
    if (m_dataDescriptor)
        m_dataDescriptor->reset();
}

// Returns the mapped value, or nothing when it is refused. A result also guarantees that
// m_dataDescriptor is set, which is why callers use it without a test of their own. The descriptor
// is tested after obtainDataDescriptor has been called, so that order must stay.
std::optional<Value> KPDataDescriptorProxy::checked(const Value& value)
{
    Value mapped = data(value);
    obtainDataDescriptor(mapped);
    if (!m_dataDescriptor || !m_dataDescriptor->checkDataType(mapped))
        return std::nullopt;
    return mapped;
}

bool KPDataDescriptorProxy::checkDataType(const Value& value)
{
    return checked(value).has_value();
}

String KPDataDescriptorProxy::titleForData(const Value& value)
{
    if (auto mapped = checked(value))
        return m_dataDescriptor->titleForData(*mapped);
    // A refused value gets a visible message in place of a title: a location given to a Number
    // presenter yields "<ERROR: element is not a Number>". The name comes from the number, not
    // from a name set with setDataDescriptorTypeName.
    return format("<ERROR: element is not a %@>", { KPDataDescriptor::dataDescriptorTypeName(dataType()) });
}

RefPtr<AttributedString> KPDataDescriptorProxy::attributedTitleForData(const Value& value)
{
    auto mapped = checked(value);
    return mapped ? m_dataDescriptor->attributedTitleForData(*mapped) : nullptr;
}

RefPtr<AttributedString> KPDataDescriptorProxy::attributedSubTitleForData(const Value& value)
{
    auto mapped = checked(value);
    return mapped ? m_dataDescriptor->attributedSubTitleForData(*mapped) : nullptr;
}

String KPDataDescriptorProxy::subTitleForData(const Value& value)
{
    auto mapped = checked(value);
    return mapped ? m_dataDescriptor->subTitleForData(*mapped) : String();
}

RefPtr<Image> KPDataDescriptorProxy::thumbnailForData(const Value& value)
{
    auto mapped = checked(value);
    return mapped ? m_dataDescriptor->thumbnailForData(*mapped) : nullptr;
}

RefPtr<KPActionIcon> KPDataDescriptorProxy::actionIconForData(const Value& value)
{
    auto mapped = checked(value);
    return mapped ? m_dataDescriptor->actionIconForData(*mapped) : nullptr;
}

// There is no value to check yet, so the wrapped presenter alone decides; with none, nothing can
// be created.
bool KPDataDescriptorProxy::canCreateData(const Array* access)
{
    return m_dataDescriptor && m_dataDescriptor->canCreateData(access);
}

void KPDataDescriptorProxy::createData(ViewController* parent)
{
    if (m_dataDescriptor)
        m_dataDescriptor->createData(parent);
}

bool KPDataDescriptorProxy::canPreviewData(const Value& value, const Array* access)
{
    auto mapped = checked(value);
    return mapped && m_dataDescriptor->canPreviewData(*mapped, access);
}

// The mapped value is passed on without checkDataType; the kind is tested in canPreviewData.
void KPDataDescriptorProxy::previewData(const Value& value, const String& name, ViewController* parent)
{
    Value mapped = data(value);
    obtainDataDescriptor(mapped);
    if (m_dataDescriptor)
        m_dataDescriptor->previewData(mapped, name, parent);
}

bool KPDataDescriptorProxy::canEditData(const Value& value, const Array* access)
{
    auto mapped = checked(value);
    return mapped && m_dataDescriptor->canEditData(*mapped, access);
}

// As with previews, the kind is tested in canEditData and not here. The index passes through
// unchanged.
void KPDataDescriptorProxy::editData(const Value& value, uint64_t index, ViewController* parent)
{
    Value mapped = data(value);
    obtainDataDescriptor(mapped);
    if (m_dataDescriptor)
        m_dataDescriptor->editData(mapped, index, parent);
}

// Only the value is mapped; the list is searched as it stands, so its elements must be comparable
// with the mapped form.
bool KPDataDescriptorProxy::array(const Array& list, const Value& value)
{
    Value mapped = data(value);
    obtainDataDescriptor(mapped);
    return m_dataDescriptor ? m_dataDescriptor->array(list, mapped) : KPDataDescriptor::array(list, mapped);
}

// A key the proxy doesn't know is looked up on the wrapped presenter, so key-value reads reach
// properties that only the presenter's class has.
Value KPDataDescriptorProxy::valueForUndefinedKey(const String& key) const
{
    if (!m_dataDescriptor)
        return KPDataDescriptor::valueForUndefinedKey(key);
    return Value(m_dataDescriptor).valueForKey(key);
}

// Writes follow the same route as reads, so a key set through the proxy is read back from the same
// object.
void KPDataDescriptorProxy::setValueForUndefinedKey(const Value& value, const String& key)
{
    if (!m_dataDescriptor) {
        KPDataDescriptor::setValueForUndefinedKey(value, key);
        return;
    }
    Value(m_dataDescriptor).setValueForKey(value, key);
}
