/*
 * Puts the in-process and the general pasteboard through the same expectations, then checks what
 * is special to the general one: its file is shared with other processes, readable by its user
 * alone, and may be damaged. The fixture points ORVEX_HOME at a fresh temporary directory before
 * each test, so the general pasteboard starts out empty.
 */
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex;

namespace {

class PasteboardTest : public testing::Test {
protected:
    void SetUp() override { m_environment.set("ORVEX_HOME", m_root.path().c_str()); }

    // Declared before m_environment so that the directory is destroyed after it and outlives the
    // setting that names it.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
};

// Builds one item, a dictionary from type identifier to bytes. The bytes stop before the
// terminating null of the C string.
RefPtr<Dictionary> item(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    auto result = Dictionary::create();
    for (const auto& [type, bytes] : entries)
        result->set(type, Data::create(std::string_view(bytes)));
    return result;
}

// Gives missing data a text of its own, so a failed lookup shows up in the comparison and differs
// from empty data.
std::string bytesOf(const RefPtr<Data>& data)
{
    return data ? std::string(data->asStringView()) : std::string("<none>");
}

} // namespace

// Both kinds behave alike: whole-content replacement, first item wins, plain text as UTF-8.
TEST_F(PasteboardTest, ItemsTypesAndText)
{
    for (auto pasteboard : { Pasteboard::create(), Pasteboard::generalPasteboard() }) {
        SCOPED_TRACE(pasteboard->backingFile().isNull() ? "in-process" : "general");
        EXPECT_FALSE(pasteboard->containsType("com.example.a"));
        EXPECT_EQ(pasteboard->dataForType("com.example.a"), nullptr);
        EXPECT_TRUE(pasteboard->string().isNull());
        // Only the difference counts: setting two items at once must raise the count by one, not
        // two.
        int64_t count = pasteboard->changeCount();

        // Type a is in both items and yields "one" from the first. Type b is only in the second,
        // so the lookup has to go past the first item.
        pasteboard->setItems({ item({ { "com.example.a", "one" } }),
            item({ { "com.example.b", "two" }, { "com.example.a", "three" } }) });
        EXPECT_EQ(pasteboard->changeCount(), count + 1);
        ASSERT_EQ(pasteboard->items().size(), 2u);
        EXPECT_EQ(bytesOf(pasteboard->dataForType("com.example.a")), "one");
        EXPECT_EQ(bytesOf(pasteboard->dataForType("com.example.b")), "two");
        EXPECT_TRUE(pasteboard->containsType("com.example.b"));
        EXPECT_EQ(pasteboard->items()[1]->allKeys()->count(), 2u);

        pasteboard->setString(String::fromUTF8("Grüße"));
        EXPECT_FALSE(pasteboard->containsType("com.example.a"));
        EXPECT_EQ(bytesOf(pasteboard->dataForType(kUTTypeUTF8PlainText)), "Grüße");
        EXPECT_EQ(pasteboard->string(), String::fromUTF8("Grüße"));

        // With no UTF-8 type present, string() must fall back to the general plain text type.
        pasteboard->setItems({ item({ { kUTTypePlainText, "plain" } }) });
        EXPECT_EQ(pasteboard->string(), "plain");
        pasteboard->setItems({});
        EXPECT_TRUE(pasteboard->items().empty());
    }
}

// The in-process kind is private; the general one is a file every process of the data root shares.
TEST_F(PasteboardTest, GeneralPasteboardIsSharedBetweenProcesses)
{
    auto local = Pasteboard::create();
    local->setString("local");
    EXPECT_TRUE(Pasteboard::generalPasteboard()->string().isNull());

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits ORVEX_HOME through fork and so writes to the same file the parent
        // reads.
        Pasteboard::generalPasteboard()->setItems({ item({ { "com.example.a", "from child" } }) });
        // _exit skips destructors and the test framework's shutdown; otherwise the child could
        // delete the temporary directory the parent still uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto general = Pasteboard::generalPasteboard();
    EXPECT_EQ(bytesOf(general->dataForType("com.example.a")), "from child");
    // Only the child has written, so a count of 1 here shows that the count travels with the
    // shared content and is not kept per process.
    EXPECT_EQ(general->changeCount(), 1);
    EXPECT_EQ(local->string(), "local");

    // What is copied may be private: only the user may read it.
    struct stat info { };
    ASSERT_EQ(stat(general->backingFile().utf8().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A damaged file reads as an empty pasteboard, and the next copy replaces it.
TEST_F(PasteboardTest, DamagedFileReadsEmpty)
{
    auto general = Pasteboard::generalPasteboard();
    // Nothing has been copied yet in this test, so the directory for the file may not exist.
    std::filesystem::create_directories(std::filesystem::path(general->backingFile().utf8()).parent_path());
    {
        FILE* file = fopen(general->backingFile().utf8().c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs("not a pasteboard", file);
        fclose(file);
    }
    // Has to be in place before the read below, which is what logs the message.
    OrvexTest::LogCapture log;
    EXPECT_TRUE(general->items().empty());
    EXPECT_TRUE(log.contains("Unreadable pasteboard file"));
    general->setString("fresh");
    EXPECT_EQ(general->string(), "fresh");
}
