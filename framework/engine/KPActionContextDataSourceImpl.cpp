/*
 * Keeps variables and their modification times in two dictionaries behind one mutex. A write
 * stores the value, stamps the time if tracking is on and raises the dirty flag; replaceContents
 * swaps both dictionaries in one step and lowers the flag. The dictionary getters return the live
 * objects, not copies.
 */
#include "engine/KPActionContextDataSourceImpl.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionContextDataSourceImpl, b.conforms(KPActionContextDataSource::protocolName))

KPActionContextDataSourceImpl::KPActionContextDataSourceImpl()
    : m_variables(Dictionary::create())
    , m_variableTimestamps(Dictionary::create())
{
}

KPActionContextDataSourceImpl::~KPActionContextDataSourceImpl() = default;

void KPActionContextDataSourceImpl::setValue(const Value& value, const String& key)
{
    std::lock_guard lock(m_lock);
    m_variables->set(key, value);
    if (m_trackVariableModifications) {
        // Times are kept for the root name: for "user.name" the dot is at 4, so the entry is
        // "user". A lookup of the time must therefore pass "user", since timestampForVariable does
        // not cut the name.
        int32_t dot = key.find(u'.');
        m_variableTimestamps->set(dot < 0 ? key : key.substring(0, dot), Date::now().timeIntervalSince1970());
    }
    // Raised on every write, even of an equal value, as nothing is compared.
    m_dirty = true;
}

Value KPActionContextDataSourceImpl::valueForKey(const String& key) const
{
    std::lock_guard lock(m_lock);
    return m_variables->get(key);
}

int64_t KPActionContextDataSourceImpl::timestampForVariable(const String& name) const
{
    std::lock_guard lock(m_lock);
    double recorded = m_variableTimestamps->get(name).doubleValue();
    // Converting NaN or infinity to an integer is undefined, so such values give 0. The fraction
    // is cut off: 12.9 becomes 12.
    return std::isfinite(recorded) ? static_cast<int64_t>(recorded) : 0;
}

RefPtr<Dictionary> KPActionContextDataSourceImpl::variables() const
{
    std::lock_guard lock(m_lock);
    return m_variables;
}

RefPtr<Dictionary> KPActionContextDataSourceImpl::variableTimestamps() const
{
    std::lock_guard lock(m_lock);
    return m_variableTimestamps;
}

bool KPActionContextDataSourceImpl::dirty() const
{
    std::lock_guard lock(m_lock);
    return m_dirty;
}

void KPActionContextDataSourceImpl::setDirty(bool dirty)
{
    std::lock_guard lock(m_lock);
    m_dirty = dirty;
}

bool KPActionContextDataSourceImpl::trackVariableModifications() const
{
    std::lock_guard lock(m_lock);
    return m_trackVariableModifications;
}

void KPActionContextDataSourceImpl::setTrackVariableModifications(bool track)
{
    std::lock_guard lock(m_lock);
    m_trackVariableModifications = track;
}

void KPActionContextDataSourceImpl::replaceContents(RefPtr<Dictionary> variables, RefPtr<Dictionary> timestamps)
{
    auto copy = [](RefPtr<Dictionary> dictionary) {
        // Null becomes an empty dictionary, so the members are never null. A mutable dictionary is
        // adopted as it is and an immutable one copied, because setValue writes into the result.
        if (!dictionary)
            return Dictionary::create();
        return dictionary->isMutable() ? dictionary : dictionary->mutableCopy();
    };
    auto newVariables = copy(std::move(variables));
    auto newTimestamps = copy(std::move(timestamps));
    // Taken after the copying, so that other threads wait only for the swap.
    std::lock_guard lock(m_lock);
    m_variables = std::move(newVariables);
    m_variableTimestamps = std::move(newTimestamps);
    m_dirty = false;
}
