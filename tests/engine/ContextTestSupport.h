/*
 * Gives context tests an empty data root each, with the family and system scopes reset before and
 * after, and short builders for lists and maps that are mutable unless asked otherwise.
 */
#pragma once

#include "engine/KPFamilyActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <gtest/gtest.h>

namespace ContextTest {

// Points the data root at a fresh folder and starts the process-wide scopes afresh from it.
class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the resets, so that the scopes cannot start again from the previous root.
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
    // Declared before m_environment and therefore destroyed after it: the folder outlasts the
    // setting that names it.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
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
