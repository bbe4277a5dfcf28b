/*
 * Checks the slot that hands out a reference-counted service: the installed one, or a default when
 * the slot has such a type and nothing is installed. The tests tell services apart by kind() and
 * by identity, and use refCount to see that the slot lets go of what it held. The last test runs
 * get against other gets and against installs on several threads.
 */
#include "core/InstalledInstance.h"
#include "core/RefCounted.h"
#include <atomic>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>
#include <vector>

using namespace Orvex;

namespace {

class Service : public RefCounted<Service> {
public:
    // Virtual because the slot holds its instance as a Service, and Reader's destructor has to run
    // when that reference goes.
    virtual ~Service() = default;
    virtual const char* kind() const { return "installed"; }
};

class DefaultService final : public Service {
public:
    const char* kind() const override { return "default"; }
};

// Reads the slot it belongs to while it is being replaced, as a service that hands over to its
// successor would.
class Reader final : public Service {
public:
    explicit Reader(InstalledInstance<Service, DefaultService>& slot) : m_slot(slot) { }
    // Runs when the last reference is dropped, during install. The text outlives the service it
    // came from because kind() returns a string literal.
    ~Reader() override { successor = m_slot.get()->kind(); }

    // Static because the Reader is gone by the time the test looks at it.
    static inline const char* successor = nullptr;

private:
    InstalledInstance<Service, DefaultService>& m_slot;
};

// constinit makes the build fail if the slot needed code to run at startup.
constinit InstalledInstance<Service, DefaultService> s_processWide;

} // namespace

TEST(InstalledInstance, InstallReplaceAndGoBackToTheDefault)
{
    InstalledInstance<Service, DefaultService> slot;
    auto first = slot.get();
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->kind(), "default");
    EXPECT_EQ(slot.get(), first);

    auto installed = make<Service>();
    slot.install(installed);
    EXPECT_EQ(slot.get(), installed);
    auto replacement = make<Service>();
    slot.install(replacement);
    EXPECT_EQ(slot.get(), replacement);
    // One reference is left, the local variable's, so the slot has released its own.
    EXPECT_EQ(installed->refCount(), 1u);

    slot.install(nullptr);
    EXPECT_STREQ(slot.get()->kind(), "default");
    EXPECT_EQ(replacement->refCount(), 1u);

    EXPECT_STREQ(s_processWide.get()->kind(), "default");
}

TEST(InstalledInstance, WithoutADefaultNothingInstalledReadsAsNull)
{
    InstalledInstance<Service> slot;
    EXPECT_FALSE(slot.get());
    auto installed = make<Service>();
    slot.install(installed);
    EXPECT_EQ(slot.get(), installed);
    slot.install(nullptr);
    EXPECT_FALSE(slot.get());
}

TEST(InstalledInstance, AReplacedInstanceMayReadTheSlotAsItGoes)
{
    InstalledInstance<Service, DefaultService> slot;
    // The slot holds the sole reference to the Reader, so the next install destroys it. An install
    // that released the old instance under a plain lock also taken by get would hang here.
    slot.install(make<Reader>(slot));
    slot.install(make<Service>());
    EXPECT_STREQ(Reader::successor, "installed");
    slot.install(make<Reader>(slot));
    slot.install(nullptr);
    EXPECT_STREQ(Reader::successor, "default");
}

TEST(InstalledInstance, ThreadsShareOneDefaultAndSeeOnlyWholeInstalls)
{
    InstalledInstance<Service, DefaultService> slot;
    std::atomic<bool> go { false };
    // Sized in advance because the threads hold references to the elements; each thread writes its
    // own.
    std::vector<RefPtr<Service>> firstReads(6);
    std::vector<std::thread> readers;
    for (auto& read : firstReads) {
        readers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            read = slot.get();
        });
    }
    go = true;
    for (auto& reader : readers)
        reader.join();
    for (const auto& read : firstReads)
        EXPECT_EQ(read, firstReads.front());

    // Readers racing installs see one of the installed services or a default, never anything torn.
    std::vector<RefPtr<Service>> installed;
    for (int i = 0; i < 4; ++i)
        installed.push_back(make<Service>());
    std::atomic<int> bad { 0 };
    std::atomic<bool> stop { false };
    readers.clear();
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // A null read counts as bad, since a slot with a default must have something to
                // give.
                auto read = slot.get();
                bool known = read && std::string_view(read->kind()) == "default";
                for (const auto& service : installed)
                    known = known || read == service;
                if (!known)
                    ++bad;
            }
        });
    }
    // Rounds 4, 9, 14 and so on go back to the default; the others install one of the four
    // services.
    for (int round = 0; round < 2000; ++round)
        slot.install(round % 5 == 4 ? nullptr : installed[round % 4]);
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(bad, 0);
}
