#pragma once

#include "engine/KPFamilyActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <gtest/gtest.h>

namespace ContextTest {

// Points the data root at a fresh folder and starts the process-wide scopes afresh from it.
class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }
    void TearDown() override
    {
        KPFamilyActionContext::setActionLookup(nullptr);
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
        unsetenv("ORVEX_HOME");
    }
    const std::filesystem::path& root() const { return m_root.path(); }

private:
    OrvexTest::TemporaryDirectory m_root;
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
