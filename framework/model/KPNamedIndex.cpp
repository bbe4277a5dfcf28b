/*
 * Compares and hashes a numbered name by its contents, so two separately made objects holding the
 * same pair count as equal.
 */
#include "model/KPNamedIndex.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPNamedIndex, b.property<&KPNamedIndex::index>("index"); b.property<&KPNamedIndex::name>("name"))

bool KPNamedIndex::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    if (&other.classInfo() != &classInfo())
        return false;
    return isEqualToIndex(static_cast<const KPNamedIndex*>(&other));
}

bool KPNamedIndex::isEqualToIndex(const KPNamedIndex* other) const
{
    return other && m_index == other->m_index && m_name == other->m_name;
}

size_t KPNamedIndex::hash() const
{
    uint64_t nameHash = m_name.isNull() ? 0 : m_name.hash();
    // The index is widened with its sign and then wraps as unsigned, so negative indexes are well
    // defined. Index 2 with a null name gives 62.
    return static_cast<size_t>(nameHash + 31 * static_cast<uint64_t>(static_cast<int64_t>(m_index)));
}
