/*
 * Changes environment variables and undoes the changes on destruction. Each change goes through
 * set, which notes the old value first; the destructor replays those notes.
 */
#include "support/ScopedEnvironment.h"

#include <algorithm>
#include <cstdlib>

namespace OrvexTest {

static void assignVariable(const std::string& name, const char* value)
{
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> variables)
{
    for (const auto& [name, value] : variables)
        set(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        assignVariable(it->first, it->second ? it->second->c_str() : nullptr);
}

void ScopedEnvironment::set(const std::string& name, const char* value)
{
    // Only the first change of a name is noted: after A=1 is set to 2 and then 3, the note still
    // says 1. A variable that was unset is noted as nullopt, so it is unset again.
    bool seen = std::any_of(m_saved.begin(), m_saved.end(), [&](const auto& saved) { return saved.first == name; });
    if (!seen) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    assignVariable(name, value);
}

} // namespace OrvexTest
