#include "engine/KPActionContext.h"

#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPActionContextDictionary.h"
#include "engine/KPActionContextSupport.h"
#include "engine/KPBundleDynamicVariable.h"
#include "engine/KPVariableTypeResolver.h"
#include "fs/FileSystem.h"
#include "model/KPJSONSerializer.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include "utilities/KPValueHolderContainer.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace KPActionContextSupport;

ORVEX_DEFINE_CLASS(
    KPActionContext, b.property<&KPActionContext::variables, &KPActionContext::setVariables>("variables");
    b.property<&KPActionContext::variableTimestamps, &KPActionContext::setVariableTimestamps>("variableTimestamps");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

constexpr const char* actionContextSuite = "group.61lanterns.orvex.actionContext";
// Deeper nesting is not walked when binding holders or iterating: values that contain themselves end there.
constexpr unsigned maximumNesting = 64;

RefPtr<Dictionary> mutableDictionary(RefPtr<Dictionary> dictionary)
{
    if (!dictionary)
        return Dictionary::create();
    return dictionary->isMutable() ? dictionary : dictionary->mutableCopy();
}

void bindHolders(const Value& value, KPActionContext* context, unsigned depth)
{
    if (!value.isObject() || depth > maximumNesting)
        return;
    if (auto* holder = value.as<KPValueHolder>()) {
        holder->setContext(context);
        return;
    }
    if (auto* array = value.asArray()) {
        for (const auto& element : array->items())
            bindHolders(element, context, depth + 1);
        return;
    }
    if (auto* dictionary = value.asDictionary()) {
        for (const auto& [key, element] : dictionary->entries())
            bindHolders(element, context, depth + 1);
        return;
    }
    if (auto* set = value.as<Set>()) {
        for (const auto& element : set->items())
            bindHolders(element, context, depth + 1);
        return;
    }
    if (auto* container = dynamic_cast<KPValueHolderContainer*>(value.object())) {
        if (auto holders = container->valueHolders()) {
            for (const auto& element : holders->items())
                bindHolders(element, context, depth + 1);
        }
    }
}

bool iterateValue(const KPActionContext::Visitor& visitor, const String& name, const Value& value, unsigned depth)
{
    if (!visitor(name, value))
        return false;
    if (depth > maximumNesting)
        return true;
    if (auto* array = value.asArray()) {
        int32_t position = 0;
        for (const auto& element : array->items()) {
            if (!iterateValue(visitor, format("%@[%d]", { name, position++ }), element, depth + 1))
                return false;
        }
    } else if (auto* dictionary = value.asDictionary()) {
        for (const auto& [key, element] : dictionary->entries()) {
            if (!iterateValue(visitor, format("%@[%@]", { name, key }), element, depth + 1))
                return false;
        }
    }
    return true;
}

// The holder kinds that the contexts make of plain values, by the plain value's runtime class.
struct PlainValueWrapping {
    const char* plainClassName;
    const char* holderClassName;
    bool bindsToContext;
};
constexpr PlainValueWrapping plainValueWrappings[] = {
    { "UIImage", "KPImageValueHolder", true },
    { "MPMediaItem", "KPMediaItemValueHolder", false },
    { "MPMediaItemCollection", "KPMediaItemCollectionValueHolder", false },
};

} // namespace

KPActionContext::KPActionContext() : m_variables(Dictionary::create())
{
    m_variables->set(VAR_UID, UUID::createString());
}

KPActionContext::~KPActionContext() = default;

RefPtr<KPActionContext> KPActionContext::variablesOwner() const
{
    return const_cast<KPActionContext*>(this);
}

KPActionContext::LockedVariables::LockedVariables(const KPActionContext& context)
    : m_owner(context.variablesOwner())
    , m_lock(m_owner->m_variablesLock)
    , m_variables(m_owner->m_variables)
{
}

KPActionContext::LockedVariables::~LockedVariables() = default;

RefPtr<Dictionary> KPActionContext::variables() const
{
    auto owner = variablesOwner();
    std::lock_guard lock(owner->m_variablesLock);
    return owner->m_variables;
}

RefPtr<Dictionary> KPActionContext::mutableVariables() const
{
    return variables();
}

std::recursive_mutex& KPActionContext::variablesLock() const
{
    // The owner outlives the caller's use: a family's shared context stays in the process cache.
    return variablesOwner()->m_variablesLock;
}

void KPActionContext::setVariables(RefPtr<Dictionary> variables)
{
    auto stored = mutableDictionary(std::move(variables));
    auto owner = variablesOwner();
    std::lock_guard lock(owner->m_variablesLock);
    owner->m_variables = std::move(stored);
    owner->m_changedNames.clear();
}

RefPtr<Dictionary> KPActionContext::variableTimestamps() const
{
    // A copy: the times change under their lock while others read them.
    std::lock_guard lock(m_stateLock);
    return m_variableTimestamps ? m_variableTimestamps->mutableCopy() : nullptr;
}

void KPActionContext::setVariableTimestamps(RefPtr<Dictionary> timestamps)
{
    RefPtr<Dictionary> stored = timestamps ? mutableDictionary(std::move(timestamps)) : nullptr;
    std::lock_guard lock(m_stateLock);
    m_variableTimestamps = std::move(stored);
}

bool KPActionContext::dirty() const
{
    return variablesOwner()->m_dirty.load();
}

void KPActionContext::setDirty(bool dirty)
{
    variablesOwner()->m_dirty.store(dirty);
}

RefPtr<KPActionContext> KPActionContext::parentContext() const
{
    std::lock_guard lock(m_stateLock);
    return m_parentContext;
}

void KPActionContext::setParentContext(RefPtr<KPActionContext> parent)
{
    std::lock_guard lock(m_stateLock);
    m_parentContext = std::move(parent);
}

void KPActionContext::performEnded()
{
    if (auto parent = parentContext())
        parent->performEnded();
}

void KPActionContext::clearCachedData()
{
    {
        LockedVariables own(*this);
        for (const auto& [name, value] : own->entries()) {
            if (auto* holder = value.as<KPValueHolder>())
                holder->reset();
        }
    }
    if (auto parent = parentContext())
        parent->clearCachedData();
}

Value KPActionContext::valueForUndefinedKey(const String& key) const
{
    return valueForVariable(key);
}

void KPActionContext::addDynamicVariable(Value provider, const String& name)
{
    std::lock_guard lock(m_stateLock);
    if (!m_dynamicVariables)
        m_dynamicVariables = Dictionary::create();
    m_dynamicVariables->set(name, std::move(provider));
}

bool KPActionContext::isDynamicVariable(const String& name) const
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_dynamicVariables && m_dynamicVariables->contains(name))
            return true;
    }
    auto parent = parentContext();
    return parent && parent->isDynamicVariable(name);
}

Value KPActionContext::valueForDynamicVariable(const String& name) const
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_dynamicVariables) {
            if (Value provider = m_dynamicVariables->get(name))
                return provider;
        }
    }
    auto contextStack = Array::create();
    return valueForDynamicVariable(name, *contextStack);
}

Value KPActionContext::valueForDynamicVariable(const String& name, Array& contextStack) const
{
    {
        // Providers registered on an outer context are found too, as isDynamicVariable promises.
        std::lock_guard lock(m_stateLock);
        if (m_dynamicVariables) {
            if (Value provider = m_dynamicVariables->get(name))
                return provider;
        }
    }
    auto parent = parentContext();
    if (!parent)
        return {};
    CallStackEntry entry(contextStack, Value(const_cast<KPActionContext*>(this)));
    return parent->valueForDynamicVariable(name, contextStack);
}

void KPActionContext::setValueForDynamicVariable(const String& name, const Value& value)
{
    if (auto parent = parentContext())
        parent->setValueForDynamicVariable(name, value);
}

bool KPActionContext::isSupportedVariable(const String& name) const
{
    return prefixForVariable(name).isNull();
}

int64_t KPActionContext::timestampForVariable(const String& name) const
{
    double recorded = 0;
    {
        std::lock_guard lock(m_stateLock);
        if (m_variableTimestamps)
            recorded = m_variableTimestamps->get(name).doubleValue();
    }
    if (recorded != 0 && std::isfinite(recorded))
        return static_cast<int64_t>(recorded);
    auto parent = parentContext();
    return parent ? parent->timestampForVariable(name) : 0;
}

void KPActionContext::registerModificationForVariable(const String& name)
{
    if (!trackVariableModifications())
        return;
    int32_t dot = name.find(u'.');
    String root = dot < 0 ? name : name.substring(0, dot);
    double now = Date::now().timeIntervalSince1970();
    std::lock_guard lock(m_stateLock);
    if (!m_variableTimestamps)
        m_variableTimestamps = Dictionary::create();
    m_variableTimestamps->set(root, now);
}

void KPActionContext::logError(const String& text)
{
    if (text.isEmpty())
        return;
    if (auto parent = parentContext())
        parent->logError(text);
}

RefPtr<Array> KPActionContext::listVariables() const
{
    static const char* const hidden[]
        = { "-", VAR_UID, VAR_ACTION_UID, VAR_LOCAL_ACTION_UID, "a:$scheduledTimesCount", VAR_ERRORS, "$noAnimation" };
    auto names = Array::create();
    {
        LockedVariables own(*this);
        for (const auto& [key, value] : own->entries()) {
            String name = key.string();
            if (name.isNull())
                continue;
            bool isHidden = false;
            for (const char* hiddenName : hidden)
                isHidden = isHidden || name == hiddenName;
            if (!isHidden)
                names->append(name);
        }
    }
    for (const char* added : { VAR_IN_ALT, VAR_ACTION_IN }) {
        if (!names->contains(added))
            names->append(added);
    }
    addListedVariables(*names);
    return excludeInternalVariables(*names);
}

RefPtr<Array> KPActionContext::excludeInternalVariables(const Array& names)
{
    auto result = Array::create();
    for (const auto& element : names) {
        String name = element.string();
        int32_t colon = name.find(u':');
        String local = colon < 0 ? name : name.substring(colon + 1);
        if (!local.startsWith(VAR_INTERNAL_PREFIX))
            result->append(element);
    }
    return result;
}

const ClassInfo* KPActionContext::unifiedClassOfValue(const Value& value)
{
    if (value.isString())
        return &Classes::NSString();
    if (value.isNumber())
        return &Classes::NSNumber();
    if (value.as<URL>())
        return &URL::staticClass();
    return value.classInfo();
}

RefPtr<KPVariableClass> KPActionContext::variableType(const String& name) const
{
    Value value = valueForVariable(name);
    if (!value)
        return nullptr;
    if (auto* array = value.asArray()) {
        const ClassInfo* element = array->isEmpty() ? &Object::staticClass() : unifiedClassOfValue(array->first());
        return KPVariableClass::variableClass(&Array::staticClass(), element);
    }
    if (auto* dictionary = value.asDictionary()) {
        const ClassInfo* element = dictionary->isEmpty() ? &Object::staticClass()
                                                         : unifiedClassOfValue(dictionary->entries().front().second);
        return KPVariableClass::variableClass(&Dictionary::staticClass(), element);
    }
    if (auto* resolver = dynamic_cast<KPVariableTypeResolver*>(value.object())) {
        if (auto type = resolver->variableType())
            return type;
    }
    return KPVariableClass::variableClass(value.classInfo());
}

RefPtr<Set> KPActionContext::systemVariables()
{
    auto names = Set::create(false);
    for (const char* name : { VAR_IN, VAR_IN_ALT, VAR_ACTION_IN, VAR_ELEMENT, VAR_SELF, VAR_OUT, VAR_CURRENT, VAR_UID,
             VAR_ACTION_UID, VAR_LOCAL_ACTION_UID, "$currentTaskIndex", "$trackUsage", "a:$scheduledTimesCount",
             "$actionEditor", VAR_CHOICE_VALUE, VAR_CHOICE_NAME, "$action" })
        names->add(name);
    return names;
}

RefPtr<Set> KPActionContext::selfVariables()
{
    return Set::create({ VAR_ELEMENT, VAR_SELF }, false);
}

bool KPActionContext::isSelfVariable(const String& name)
{
    String lower = name.lowercased();
    return lower == "$element" || lower == VAR_SELF;
}

RefPtr<Object> KPActionContext::clone() const
{
    RefPtr<Object> made = classInfo().make();
    auto* copy = dynamic_cast<KPActionContext*>(made.get());
    if (!copy)
        return nullptr;
    copy->copyVariablesFrom(*this);
    return made;
}

void KPActionContext::copyVariablesFrom(const KPActionContext& other)
{
    if (&other == this)
        return;
    std::vector<Dictionary::Entry> entries;
    {
        LockedVariables theirs(other);
        entries = theirs->entries();
    }
    LockedVariables own(*this);
    own->removeAll();
    for (auto& [key, value] : entries)
        own->set(key, std::move(value));
}

void KPActionContext::clearVariables()
{
    LockedVariables own(*this);
    own->removeAll();
}

void KPActionContext::initValueHolders()
{
    auto names = listVariables();
    std::vector<Value> values;
    {
        LockedVariables own(*this);
        for (const auto& name : names->items()) {
            String key = name.string() == VAR_IN_ALT ? String(VAR_CURRENT) : name.string();
            if (Value value = own->get(key))
                values.push_back(std::move(value));
        }
    }
    for (const auto& value : values)
        bindHolders(value, this, 0);
}

void KPActionContext::initValueHolders(const String& name, KPActionContext* context)
{
    bindHolders(valueForVariable(name), context, 0);
}

void KPActionContext::bindValueHolders(const Value& value, KPActionContext* context)
{
    bindHolders(value, context, 0);
}

void KPActionContext::iterateVariables(const Visitor& visitor) const
{
    auto names = listVariables();
    for (const auto& name : names->items()) {
        if (!iterateVariables(visitor, name.string()))
            return;
    }
}

bool KPActionContext::iterateVariables(const Visitor& visitor, const String& name) const
{
    return iterateValue(visitor, name, valueForVariable(name, {}, true, nullptr), 0);
}

Value KPActionContext::transformPlainValue(const Value& value)
{
    if (!value.isObject())
        return value;
    if (auto* array = value.asArray()) {
        RefPtr<Array> list = array->isMutable() ? RefPtr<Array>(array) : array->mutableCopy();
        auto& items = list->mutableItems();
        for (auto& element : items) {
            Value transformed = transformPlainValue(element);
            if (transformed)
                element = std::move(transformed);
        }
        return list;
    }
    if (auto* dictionary = value.asDictionary()) {
        RefPtr<Dictionary> map = dictionary->isMutable() ? RefPtr<Dictionary>(dictionary) : dictionary->mutableCopy();
        std::vector<Dictionary::Entry> entries = map->entries();
        for (const auto& [key, element] : entries) {
            Value transformed = transformPlainValue(element);
            if (transformed && transformed.object() != element.object())
                map->set(key, std::move(transformed));
        }
        return map;
    }
    for (const auto& wrapping : plainValueWrappings) {
        if (!isOfClassNamed(value, wrapping.plainClassName))
            continue;
        auto factory = KPValueHolder::plainValueFactory(wrapping.holderClassName);
        RefPtr<KPValueHolder> holder = factory ? factory(value) : nullptr;
        if (!holder)
            return value;
        if (wrapping.bindsToContext)
            holder->setContext(this);
        return holder;
    }
    return value;
}

RefPtr<KPActionContextDictionary> KPActionContext::dictionary()
{
    return KPActionContextDictionary::dictionaryWithActionContext(this);
}

RefPtr<KPActionContext> KPActionContext::localizationContext()
{
    static RefPtr<KPActionContext> context = [] {
        auto made = make<KPActionContext>();
        made->addDynamicVariable(KPBundleDynamicVariable::providerWithBundle({}, true), "$l");
        made->addDynamicVariable(KPBundleDynamicVariable::providerWithBundle({}, false), "$b");
        return made;
    }();
    return context;
}

RefPtr<Dictionary> KPActionContext::store(const Value&) const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("$class$", className());
    {
        LockedVariables own(*this);
        record->set("variables", serializer.serialize(Value(&*own), {}));
    }
    auto timestamps = variableTimestamps();
    if (timestamps && !timestamps->isEmpty())
        record->set("variableTimestamps", serializer.serialize(timestamps, {}));
    return record;
}

void KPActionContext::markAllVariablesChanged()
{
    LockedVariables own(*this);
    auto owner = variablesOwner();
    for (const auto& [key, value] : own->entries()) {
        if (key.isString())
            owner->m_changedNames.push_back(key.string());
    }
}

void KPActionContext::storeMergedToUserDefaults(const String& key)
{
    auto defaults = userDefaults();
    if (!defaults)
        return;
    auto owner = variablesOwner();
    std::vector<String> changed;
    {
        std::lock_guard lock(owner->m_variablesLock);
        changed = owner->m_changedNames;
    }
    KPJSONSerializer serializer;
    bool stored = defaults->performTransaction([&] {
        RefPtr<KPActionContext> theirs;
        if (auto data = defaults->dataForKey(key)) {
            try {
                theirs = serializer.deSerializeFromNSData(data.get()).asRef<KPActionContext>();
            } catch (const Exception& exception) {
                Log::exception(exception);
            }
        }
        auto record = store({});
        if (theirs) {
            auto merged = theirs->variables()->mutableCopy();
            auto times = theirs->variableTimestamps();
            auto ownTimes = variableTimestamps();
            {
                LockedVariables own(*this);
                for (const auto& name : changed)
                    merged->set(name, own->get(name));
            }
            for (const auto& name : changed) {
                if (Value time = ownTimes ? ownTimes->get(name) : Value()) {
                    if (!times)
                        times = Dictionary::create();
                    times->set(name, time);
                }
            }
            record->set("variables", serializer.serialize(merged, {}));
            if (times && !times->isEmpty())
                record->set("variableTimestamps", serializer.serialize(times, {}));
        }
        if (auto json = serializer.serializeToNSData(record, false, {}))
            defaults->setObject(json, key);
    });
    if (!stored)
        return;
    std::lock_guard lock(owner->m_variablesLock);
    auto& names = owner->m_changedNames;
    for (const auto& name : changed) {
        auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            names.erase(found);
    }
}

void KPActionContext::storeToFile(const String& path) const
{
    auto json = KPJSONSerializer().serializeToUTF8(store({}), false, {});
    if (!json || !FileSystem::writeAtomically(path, *json))
        Log::write("Unable to save runtime context to file '%@", { path });
}

RefPtr<UserDefaults> KPActionContext::userDefaults()
{
    // The suite object is shared while anyone holds it and follows the data root, so it is looked up
    // at each use rather than kept.
    return UserDefaults::suite(actionContextSuite);
}

void KPActionContext::synchronize()
{
    if (auto defaults = userDefaults())
        defaults->synchronize();
}
