#pragma once

#include "engine/KPFamilyActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace ContextTest {

// The uid of the action that the tests' contexts belong to.
constexpr const char* actionUID = "6F9619FF-8B86-4011-B42D-00C04FC964FF";

// A value as a failure message shows it, "nil" for none.
inline std::string describe(const Orvex::Value& value)
{
    return value ? value.description().utf8() : "nil";
}

// Points the data root at a fresh folder and starts the process-wide scopes afresh from it.
class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_environment.set("ORVEX_HOME", m_root.path().c_str());
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }
    void TearDown() override
    {
        KPFamilyActionContext::setActionLookup(nullptr);
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }
    const std::filesystem::path& root() const { return m_root.path(); }

private:
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
};

// Writes into a context's store as a loaded record fills it: no assignment rules, no bookkeeping.
class DirectStore {
public:
    explicit DirectStore(KPActionContext& context)
        : m_context(context)
    {
    }
    void set(const Orvex::String& name, const Orvex::Value& value)
    {
        auto all = m_context.variables();
        all->set(name, value);
        m_context.setVariables(all);
    }

private:
    KPActionContext& m_context;
};

inline Orvex::RefPtr<Orvex::Array> list(std::initializer_list<Orvex::Value> items, bool isMutable = true)
{
    return Orvex::Array::create(items, isMutable);
}

inline Orvex::RefPtr<Orvex::Dictionary> map(
    std::initializer_list<Orvex::Dictionary::Entry> entries, bool isMutable = true)
{
    return Orvex::Dictionary::create(entries, isMutable);
}

} // namespace ContextTest
