#include "defaults/DefaultsEncoding.h"
#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/Set.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr const char* suiteName = "group.61lanterns.orvex.actionDataSource";
constexpr const char* childVariable = "ORVEX_TEST_DEFAULTS_CHILD";

// ---- The other processes of the sharing tests: this binary started again with a task in the environment.

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// "writer <self> <other> <count> <increments>": announce, wait for the other writer, write `count` keys
// one transaction each, add `increments` to a shared counter by read-modify-write, then check that every
// key of the other writer is visible without reopening the suite.
int runWriter(std::istringstream& arguments)
{
    std::string self, other;
    int count = 0, increments = 0;
    arguments >> self >> other >> count >> increments;
    RefPtr<UserDefaults> suite = UserDefaults::suite(suiteName);
    suite->setBool(true, String("ready." + self));
    if (!waitFor([&] { return suite->boolForKey(String("ready." + other)); }))
        return 10;
    for (int i = 0; i < count; ++i) {
        if (!suite->setInteger(i, String(self + "." + std::to_string(i))))
            return 11;
    }
    for (int i = 0; i < increments; ++i) {
        bool committed
            = suite->performTransaction([&] { suite->setInteger(suite->integerForKey("counter") + 1, "counter"); });
        if (!committed)
            return 12;
    }
    suite->setBool(true, String("done." + self));
    if (!waitFor([&] { return suite->boolForKey(String("done." + other)); }))
        return 13;
    for (int i = 0; i < count; ++i) {
        Value value = suite->objectForKey(String(other + "." + std::to_string(i)));
        if (value.type() != Value::Type::Int64 || value.longLongValue() != i)
            return 14;
    }
    return 0;
}

int runChild(const char* task)
{
    std::istringstream arguments(task);
    std::string kind;
    arguments >> kind;
    if (kind == "writer")
        return runWriter(arguments);
    if (kind == "standard") {
        std::string key;
        arguments >> key;
        return UserDefaults::standardUserDefaults()->setObject("child", String(key)) ? 0 : 20;
    }
    return 30;
}

// Runs before main: a process started as a child does its task and leaves without running any test.
const bool s_isChild = [] {
    if (const char* task = std::getenv(childVariable))
        std::exit(runChild(task));
    return false;
}();

pid_t spawnChild(const std::string& name, const std::string& task)
{
    return OrvexTest::spawnSelf(name, childVariable, task);
}

using OrvexTest::waitForExit;

// ---- Fixture: a fresh data root per test.

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override { m_environment.set("ORVEX_HOME", m_root.path().c_str()); }
    fs::path preferences() const { return m_root.path() / "Preferences"; }
    fs::path suiteFile() const { return preferences() / (std::string(suiteName) + ".sqlite"); }

    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
};

RefPtr<Dictionary> orderedRecord()
{
    auto record
        = Dictionary::create({ { "z", "last letter" }, { "a", int32_t(1) }, { "m", Array::create({ 1.5, false }) } });
    return record;
}

} // namespace

TEST_F(UserDefaultsTest, EveryValueKindRoundTripsWithItsKind)
{
    const std::u16string oddText { u'a', 0xD83D, 0xDE00, u'\0', 0xDC00 }; // a pair, a NUL and a lone surrogate
    std::vector<uint8_t> bytes { 0, 1, 2, 0xFF, 0 };
    Value values[] = {
        Value(true),
        Value(false),
        Value(int32_t(-2147483647 - 1)),
        Value(int32_t(7)),
        Value(int64_t(7)),
        Value(int64_t(9007199254740993)),
        Value(0.1f),
        Value(0.1),
        Value(-0.0),
        Value(Date(-12345.678)),
        Value(String::empty()),
        Value(String(oddText)),
        Value(Data::create(bytes)),
        Value(Data::create()),
        Value(Array::create()),
        Value(Dictionary::create()),
        Value(Array::create({ orderedRecord(), Array::create({ Date(1), "x" }), Data::create(bytes) })),
        Value(orderedRecord()),
    };
    auto defaults = UserDefaults::suite(suiteName);
    ASSERT_TRUE(defaults);
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(defaults->setObject(values[i], String("key" + std::to_string(i))));

    // Another object on the same file reads what is stored, not what this one remembers.
    auto reader = make<UserDefaults>("reader", defaults->databasePath());
    for (size_t i = 0; i < std::size(values); ++i) {
        Value read = reader->objectForKey(String("key" + std::to_string(i)));
        EXPECT_EQ(read.type(), values[i].type()) << i;
        EXPECT_EQ(read.objCType(), values[i].objCType()) << i;
        EXPECT_TRUE(read.isEqual(values[i])) << i << ": " << read.description().utf8();
        if (values[i].isFloatingPoint()) {
            EXPECT_EQ(std::signbit(read.doubleValue()), std::signbit(values[i].doubleValue()));
        }
        if (read.isObject()) {
            EXPECT_NE(read.object(), values[i].object());
        }
    }
    EXPECT_EQ(reader->stringForKey("key11").view(), std::u16string_view(oddText));

    // Key order and nested kinds survive; containers come back immutable.
    auto record = reader->dictionaryForKey("key17");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->isMutable());
    std::vector<String> keys;
    for (const auto& [key, value] : *record)
        keys.push_back(key.string());
    EXPECT_EQ(keys, (std::vector<String> { "z", "a", "m" }));
    EXPECT_EQ(record->get(Value("a")).objCType(), 'i');
    EXPECT_EQ(record->get(Value("m")).asArray()->at(1).objCType(), 'c');
}

TEST_F(UserDefaultsTest, EncodingRejectsDamagedBytes)
{
    auto encoded
        = DefaultsEncoding::encode(Value(Array::create({ orderedRecord(), Data::create(std::string_view("abc")) })));
    ASSERT_TRUE(encoded);
    // Every truncation, and a few flipped bytes, must decode to nothing rather than crash or misread.
    for (size_t length = 0; length < encoded->size(); ++length) {
        bool ok = true;
        EXPECT_TRUE(DefaultsEncoding::decode(std::string_view(*encoded).substr(0, length), &ok).isNil());
        EXPECT_FALSE(ok);
    }
    for (std::string damaged : { std::string("\x02\x01"), std::string("\x01\x09\xff\xff\xff\xff\x0f"),
             std::string("\x01\x06\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"), *encoded + "x",
             std::string("\x01\x42") }) {
        bool ok = true;
        EXPECT_TRUE(DefaultsEncoding::decode(damaged, &ok).isNil());
        EXPECT_FALSE(ok);
    }
    // Lists nested a million deep: refused, not a stack overflow; modest nesting is fine.
    auto nested = [](size_t depth) {
        std::string bytes("\x01");
        for (size_t i = 0; i < depth; ++i)
            bytes += "\x09\x01";
        return bytes + std::string("\x09\x00", 2);
    };
    EXPECT_TRUE(DefaultsEncoding::decode(nested(1000000)).isNil());
    EXPECT_TRUE(DefaultsEncoding::decode(nested(100)).isArray());
}

// Bytes written as data are stored exactly as a data value of them, across the lengths whose count
// takes one, two and three bytes, and read back as that value.
TEST_F(UserDefaultsTest, BytesWrittenAsDataAreTheDataValue)
{
    using Result = UserDefaults::WriteResult;
    auto suite = UserDefaults::suite(suiteName);
    for (size_t length : { 0, 1, 127, 128, 6200, 16383, 16384 }) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i)
            bytes[i] = char(i * 7 + length);
        auto value = DefaultsEncoding::encode(Value(Data::create(std::string_view(bytes))));
        ASSERT_TRUE(value);
        EXPECT_EQ(DefaultsEncoding::encodeData(bytes), *value) << length;

        String key("bytes." + std::to_string(length));
        EXPECT_EQ(suite->writeData(bytes, key), Result::Changed) << length;
        EXPECT_EQ(suite->writeObject(Value(Data::create(std::string_view(bytes))), key), Result::Unchanged) << length;
        auto stored = suite->dataForKey(key);
        ASSERT_TRUE(stored) << length;
        EXPECT_EQ(stored->asStringView(), bytes) << length;
    }
    EXPECT_EQ(suite->writeData("x", String(std::u16string { u'k', 0xD800 })), Result::Failed) << "a key without a UTF-8 form";
}

TEST_F(UserDefaultsTest, TypedAccessorsAndRemoval)
{
    auto defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->name(), String("test_foundation"));
    EXPECT_TRUE(defaults->databasePath().startsWith(String(m_root.path().string()) + "/Applications/test_foundation/"));

    defaults->setInteger(42, "integer");
    defaults->setBool(true, "flag");
    defaults->setDouble(2.5, "double");
    defaults->setFloat(-1.25f, "float");
    defaults->setObject("12", "text");
    defaults->setObject("YES", "yes");
    EXPECT_EQ(defaults->objectForKey("integer").objCType(), 'q');
    EXPECT_EQ(defaults->objectForKey("float").objCType(), 'f');
    EXPECT_EQ(defaults->integerForKey("integer"), 42);
    EXPECT_EQ(defaults->stringForKey("integer"), String("42"));
    EXPECT_TRUE(defaults->boolForKey("flag"));
    EXPECT_EQ(defaults->doubleForKey("double"), 2.5);
    EXPECT_EQ(defaults->floatForKey("float"), -1.25f);
    EXPECT_EQ(defaults->integerForKey("text"), 12);
    EXPECT_TRUE(defaults->boolForKey("yes"));
    EXPECT_FALSE(defaults->arrayForKey("text"));
    EXPECT_FALSE(defaults->dataForKey("text"));
    EXPECT_TRUE(defaults->stringForKey("missing").isNull());
    EXPECT_EQ(defaults->integerForKey("missing"), 0);

    // What is stored is a copy: changing the caller's container later changes nothing stored.
    auto list = Array::create({ "a" });
    defaults->setObject(list, "list");
    list->append("b");
    EXPECT_EQ(defaults->arrayForKey("list")->count(), 1u);

    EXPECT_TRUE(defaults->setObject(Value(), "integer"));
    EXPECT_TRUE(defaults->objectForKey("integer").isNil());
    EXPECT_TRUE(defaults->removeObjectForKey("flag"));
    EXPECT_FALSE(defaults->boolForKey("flag"));
    EXPECT_TRUE(defaults->removeObjectForKey("never stored"));
}

TEST_F(UserDefaultsTest, NonPropertyListValuesAreRefusedWithALogLine)
{
    auto defaults = UserDefaults::suite(suiteName);
    defaults->setObject("kept", "key");
    Value refused[] = {
        Value::null(),
        Value(Set::create()),
        Value(Array::create({ "fine", Value::null() })),
        Value(Dictionary::create({ { int32_t(1), "number key" } })),
    };
    for (const Value& value : refused) {
        OrvexTest::LogCapture log;
        EXPECT_FALSE(defaults->setObject(value, "key"));
        EXPECT_TRUE(log.contains("Attempt to insert non-property list object")) << value.description().utf8();
    }
    EXPECT_EQ(defaults->stringForKey("key"), String("kept"));

    OrvexTest::LogCapture log;
    String lone(std::u16string { u'k', 0xD800 });
    EXPECT_FALSE(defaults->setObject("x", lone));
    EXPECT_TRUE(defaults->objectForKey(lone).isNil());
    EXPECT_FALSE(log.lines().empty());
}

// Writing the value a key already holds commits no page: the log does not grow, and the writer learns
// that nothing changed.
TEST_F(UserDefaultsTest, TheSameValueAgainWritesNothing)
{
    using Result = UserDefaults::WriteResult;
    auto suite = UserDefaults::suite(suiteName);
    auto record = orderedRecord();
    EXPECT_EQ(suite->writeObject(Value(record), "record"), Result::Changed);
    fs::path log = suiteFile().string() + "-wal";
    ASSERT_TRUE(fs::exists(log));
    auto logSize = fs::file_size(log);
    EXPECT_EQ(suite->writeObject(Value(orderedRecord()), "record"), Result::Unchanged);
    EXPECT_TRUE(suite->performTransaction([&] { EXPECT_EQ(suite->writeObject(Value(record), "record"), Result::Unchanged); }));
    EXPECT_EQ(fs::file_size(log), logSize);

    record->set("z", Value("changed"));
    EXPECT_EQ(suite->writeObject(Value(record), "record"), Result::Changed);
    EXPECT_GT(fs::file_size(log), logSize);
    EXPECT_EQ(suite->dictionaryForKey("record")->get("z"), Value("changed"));
    EXPECT_EQ(suite->writeObject(Value(), "record"), Result::Changed);
    EXPECT_FALSE(suite->objectForKey("record"));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreFallbacksNeverStored)
{
    auto defaults = UserDefaults::suite("group.61lanterns.orvex.sharedFavorites");
    defaults->setObject("stored", "first");
    auto fallbacks = Dictionary::create(
        { { "automaticallySortPinnedFavorites", true }, { "first", "registered" }, { "limit", int64_t(50) } });
    defaults->registerDefaults(*fallbacks);
    fallbacks->set(Value("limit"), int64_t(1));

    EXPECT_TRUE(defaults->boolForKey("automaticallySortPinnedFavorites"));
    EXPECT_EQ(defaults->integerForKey("limit"), 50) << "the registration is a copy";
    EXPECT_EQ(defaults->stringForKey("first"), String("stored"));
    defaults->setBool(false, "automaticallySortPinnedFavorites");
    EXPECT_FALSE(defaults->boolForKey("automaticallySortPinnedFavorites"));
    defaults->removeObjectForKey("automaticallySortPinnedFavorites");
    EXPECT_TRUE(defaults->boolForKey("automaticallySortPinnedFavorites"));

    EXPECT_EQ(defaults->allKeys(), (std::vector<String> { "first", "automaticallySortPinnedFavorites", "limit" }));
    auto everything = defaults->dictionaryRepresentation();
    EXPECT_EQ(everything->count(), 3u);
    EXPECT_EQ(everything->get(Value("first")).string(), String("stored"));

    auto other = make<UserDefaults>("other", defaults->databasePath());
    EXPECT_TRUE(other->objectForKey("limit").isNil());
    EXPECT_EQ(other->allKeys(), std::vector<String> { "first" });
}

TEST_F(UserDefaultsTest, KeysKeepTheirFirstStoredOrder)
{
    auto defaults = UserDefaults::suite(suiteName);
    for (const char* key : { "c", "a", "b" })
        defaults->setObject(key, key);
    defaults->setObject("again", "a");
    defaults->removeObjectForKey("c");
    defaults->setObject("back", "c");
    EXPECT_EQ(defaults->allKeys(), (std::vector<String> { "a", "b", "c" }));
    EXPECT_TRUE(defaults->synchronize());
}

TEST_F(UserDefaultsTest, SuitesAreSharedObjectsAndSeparateFiles)
{
    auto one = UserDefaults::suite(suiteName);
    EXPECT_EQ(UserDefaults::suite(suiteName).get(), one.get());
    auto images = UserDefaults::suite("group.61lanterns.orvex.images");
    EXPECT_NE(images.get(), one.get());
    one->setObject("action", "key");
    EXPECT_TRUE(images->objectForKey("key").isNil());
    EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("key").isNil());
    EXPECT_EQ(one->databasePath(), String(suiteFile().string()));
    for (const char* invalid : { "", "..", "a/b" })
        EXPECT_FALSE(UserDefaults::suite(invalid)) << invalid;
}

TEST_F(UserDefaultsTest, ThreadsShareOneSuite)
{
    auto defaults = UserDefaults::suite(suiteName);
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                String key(std::to_string(t) + "." + std::to_string(i));
                if (!defaults->setInteger(i, key) || defaults->integerForKey(key) != i)
                    ++failures;
                defaults->performTransaction(
                    [&] { defaults->setInteger(defaults->integerForKey("counter") + 1, "counter"); });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(defaults->allKeys().size(), 8u * 200 + 1);
    EXPECT_EQ(defaults->integerForKey("counter"), 8 * 200);
}

TEST_F(UserDefaultsTest, TransactionsCommitTogetherOrNotAtAll)
{
    auto defaults = UserDefaults::suite(suiteName);
    defaults->setInteger(1, "index");
    EXPECT_TRUE(defaults->performTransaction([&] {
        defaults->setInteger(defaults->integerForKey("index") + 1, "index");
        EXPECT_TRUE(defaults->performTransaction([&] { defaults->setObject("entry", "record"); }));
    }));
    EXPECT_EQ(defaults->integerForKey("index"), 2);
    EXPECT_EQ(defaults->stringForKey("record"), String("entry"));

    EXPECT_THROW(defaults->performTransaction([&] {
        defaults->setInteger(99, "index");
        defaults->removeObjectForKey("record");
        throw std::runtime_error("stop");
    }),
        std::runtime_error);
    EXPECT_EQ(defaults->integerForKey("index"), 2);
    EXPECT_EQ(defaults->stringForKey("record"), String("entry"));
    EXPECT_TRUE(defaults->setInteger(3, "index")) << "usable after a rollback";
}

// A transaction answers a value an earlier one read without reading it again, but only while nothing
// changed the file: every change in between, by whichever connection and however it ended, is seen.
TEST_F(UserDefaultsTest, AValueReadInTransactionsFollowsEveryChange)
{
    auto suite = UserDefaults::suite(suiteName);
    suite->registerDefaults(*Dictionary::create({ { "limit", int64_t(7) } }));
    // A second connection to the file, as another process has.
    auto other = make<UserDefaults>("other", suite->databasePath());
    suite->setInteger(1, "limit");
    std::string path = suiteFile().string();

    // What the file holds as the record.
    int64_t record = 0;
    // What a run's record does: read the limit and the stored record and write the record over it, in
    // one transaction.
    auto recordRun = [&] {
        int64_t limit = -1;
        EXPECT_TRUE(suite->performTransaction([&] {
            limit = suite->integerForKey("limit");
            EXPECT_EQ(suite->integerForKey("record"), record);
            suite->setInteger(++record, "record");
        }));
        return limit;
    };
    struct Step {
        const char* change;
        std::function<void()> make;
        int64_t limit;
    };
    const Step steps[] = {
        { "none yet", [] { }, 1 },
        { "none since", [] { }, 1 },
        { "another connection's write", [&] { other->setInteger(2, "limit"); }, 2 },
        { "another connection's write of another key", [&] { other->setInteger(1, "unrelated"); }, 2 },
        { "another connection's write of the record", [&] { other->setInteger(record += 10, "record"); }, 2 },
        { "this object's own write", [&] { suite->setInteger(3, "limit"); }, 3 },
        { "a write read back in a transaction",
            [&] {
                suite->performTransaction([&] {
                    suite->setInteger(4, "limit");
                    EXPECT_EQ(suite->integerForKey("limit"), 4);
                });
            },
            4 },
        { "a write read back in a transaction that failed",
            [&] {
                EXPECT_THROW(suite->performTransaction([&] {
                    suite->setInteger(5, "limit");
                    EXPECT_EQ(suite->integerForKey("limit"), 5);
                    throw std::runtime_error("stop");
                }),
                    std::runtime_error);
            },
            4 },
        { "another connection's removal", [&] { other->removeObjectForKey("limit"); }, 7 },
        { "another connection's write after a removal", [&] { other->setInteger(8, "limit"); }, 8 },
        { "a fresh file at the path",
            [&] {
                for (const char* suffix : { "", "-wal" })
                    fs::rename(path + suffix, path + ".aside" + suffix);
                fs::remove(path + "-shm");
                make<UserDefaults>("fresh", suite->databasePath())->setInteger(9, "limit");
                record = 0;
            },
            9 },
    };
    for (const auto& step : steps) {
        step.make();
        EXPECT_EQ(recordRun(), step.limit) << "after " << step.change;
        EXPECT_EQ(recordRun(), step.limit) << "again after " << step.change;
    }
    EXPECT_EQ(suite->integerForKey("record"), record) << "every run's record was written";
}

TEST_F(UserDefaultsTest, ACopyTakenBackGivesExactlyTheCopiedSuite)
{
    auto defaults = UserDefaults::suite(suiteName);
    defaults->setObject("unchanged", "kept");
    defaults->setInteger(1, "changed");
    defaults->setObject("removed", "gone");
    fs::path copy = m_root.path() / "copy.sqlite";
    ASSERT_TRUE(defaults->copyTo(String(copy.string())));

    defaults->setInteger(2, "changed");
    defaults->removeObjectForKey("gone");
    defaults->setObject("new", "added later");
    EXPECT_FALSE(defaults->replaceWithCopy(String((m_root.path() / "missing.sqlite").string())));
    EXPECT_FALSE(fs::exists(m_root.path() / "missing.sqlite"));
    EXPECT_EQ(defaults->integerForKey("changed"), 2) << "a failed take-back changes nothing";
    EXPECT_TRUE(defaults->performTransaction([&] {
        EXPECT_FALSE(defaults->copyTo(String(copy.string()))) << "not inside a transaction";
        EXPECT_FALSE(defaults->replaceWithCopy(String(copy.string())));
    }));

    ASSERT_TRUE(defaults->replaceWithCopy(String(copy.string())));
    EXPECT_EQ(defaults->allKeys(), (std::vector<String> { "kept", "changed", "gone" }));
    EXPECT_EQ(defaults->integerForKey("changed"), 1);
    EXPECT_EQ(defaults->stringForKey("gone"), String("removed"));
    EXPECT_TRUE(defaults->setObject("usable", "after")) << "writes go on after the take-back";
}

TEST_F(UserDefaultsTest, TwoProcessesWriteOneSuiteAndLoseNothing)
{
    constexpr int count = 5000;
    constexpr int increments = 300;
    auto suite = UserDefaults::suite(suiteName);
    suite->setObject("before", "marker");

    pid_t first = spawnChild("writer-a", "writer a b " + std::to_string(count) + " " + std::to_string(increments));
    pid_t second = spawnChild("writer-b", "writer b a " + std::to_string(count) + " " + std::to_string(increments));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // This process sees the children's writes while they run, without reopening the suite.
    EXPECT_TRUE(waitFor([&] { return suite->boolForKey("ready.a") && suite->boolForKey("ready.b"); }));
    EXPECT_EQ(waitForExit(first), 0);
    EXPECT_EQ(waitForExit(second), 0);

    auto all = suite->dictionaryRepresentation();
    EXPECT_EQ(all->count(), 2u * count + 6) << "the writers' keys, their flags, the counter and the marker";
    for (const char* writer : { "a", "b" }) {
        for (int i = 0; i < count; ++i) {
            Value value = all->get(Value(String(std::string(writer) + "." + std::to_string(i))));
            ASSERT_EQ(value.longLongValue(), i) << writer << i;
        }
    }
    EXPECT_EQ(suite->integerForKey("counter"), 2 * increments);
}

// The log stays beside the file between processes, each closing writer syncing what it committed, and
// stays short: the first writer to leave more than a few pages in it copies it into the file and empties
// it, so that no process reads a long log back when it opens the file. A writer that synchronized
// before it closed (as the widget's export does at every run) leaves it short too.
TEST_F(UserDefaultsTest, TheLogStaysShortAcrossWritersThatCloseInTurn)
{
    for (bool synchronizes : { false, true }) {
        SCOPED_TRACE(synchronizes ? "writers that synchronize" : "writers that only close");
        std::string path = (preferences() / (synchronizes ? "synchronized.sqlite" : "log.sqlite")).string();
        fs::path log = path + "-wal";
        // A transaction makes the file and commits nothing.
        EXPECT_TRUE(make<UserDefaults>("log", String(path))->performTransaction([] { }));
        ASSERT_TRUE(fs::exists(log));
        EXPECT_EQ(fs::file_size(log), 0u) << "a new file's table is in the file, not in its log";

        constexpr uintmax_t frame = 4096 + 24;
        constexpr uintmax_t header = 32;
        uintmax_t largest = 0;
        for (int writer = 0; writer < 40; ++writer) {
            auto suite = make<UserDefaults>("log", String(path));
            ASSERT_TRUE(suite->setInteger(writer, String("key." + std::to_string(writer))));
            if (synchronizes) {
                ASSERT_TRUE(suite->synchronize());
            }
            suite = nullptr;
            largest = std::max(largest, fs::file_size(log));
        }
        EXPECT_LE(largest, header + 9 * frame);
        EXPECT_GT(largest, header + frame) << "short logs are left for the next process";

        auto reader = make<UserDefaults>("log", String(path));
        for (int writer = 0; writer < 40; ++writer)
            EXPECT_EQ(reader->integerForKey(String("key." + std::to_string(writer))), writer);
    }
}

// Each opening of a suite's file holds descriptors of its own (the file, its log and index, and one to
// write the log out as it grows) and gives every one back when closed, also when reopened after
// another process replaced the file.
TEST_F(UserDefaultsTest, OpeningAndClosingLeavesNoDescriptorBehind)
{
    auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    std::string path = (preferences() / "descriptors.sqlite").string();
    ASSERT_TRUE(make<UserDefaults>("descriptors", String(path))->setInteger(0, "first"));
    auto before = descriptors();
    for (int opening = 0; opening < 20; ++opening) {
        auto suite = make<UserDefaults>("descriptors", String(path));
        // More pages than one write-out of the log takes.
        for (int key = 0; key < 80; ++key)
            ASSERT_TRUE(suite->setInteger(opening, String("key." + std::to_string(key))));
        for (const char* suffix : { "", "-wal" })
            fs::rename(path + suffix, path + ".aside" + suffix);
        fs::remove(path + "-shm");
        ASSERT_TRUE(suite->setInteger(opening, "after")) << "reopened at the path";
        EXPECT_TRUE(suite->objectForKey("key.0").isNil()) << "a fresh file";
    }
    EXPECT_EQ(descriptors(), before);
}

// A suite nobody wrote has no file: reading, listing, removing and synchronizing it answer as an empty
// suite without making one, and the first write makes it, which another object of the suite then reads.
TEST_F(UserDefaultsTest, ASuiteNeverWrittenHasNoFile)
{
    std::string path = (preferences() / "unwritten.sqlite").string();
    auto reader = make<UserDefaults>("unwritten", String(path));
    reader->registerDefaults(*Dictionary::create({ { String("fallback"), Value("registered") } }));
    EXPECT_TRUE(reader->objectForKey("key").isNil());
    EXPECT_EQ(reader->stringForKey("fallback"), String("registered"));
    EXPECT_EQ(reader->allKeys(), (std::vector<String> { "fallback" }));
    EXPECT_EQ(reader->dictionaryRepresentation()->count(), 1u);
    EXPECT_TRUE(reader->removeObjectForKey("key"));
    EXPECT_TRUE(reader->synchronize());
    for (const char* suffix : { "", "-wal", "-shm" })
        EXPECT_FALSE(fs::exists(path + suffix)) << suffix;

    EXPECT_TRUE(make<UserDefaults>("unwritten", String(path))->setObject("stored", "key"));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(reader->stringForKey("key"), String("stored"));
    EXPECT_EQ(reader->allKeys(), (std::vector<String> { "key", "fallback" }));

    // A file that goes away is an empty suite again, until the next write.
    reader = nullptr;
    for (const char* suffix : { "", "-wal", "-shm" })
        fs::remove(path + suffix);
    reader = make<UserDefaults>("unwritten", String(path));
    EXPECT_TRUE(reader->objectForKey("key").isNil());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(UserDefaultsTest, StandardDefaultsBelongToOneExecutable)
{
    auto mine = UserDefaults::standardUserDefaults();
    mine->setObject("mine", "shared name");
    fs::path alias = m_root.path() / "another-executable";
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), alias);
    pid_t child = spawnChild(alias.string(), "standard written.by.child");
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitForExit(child), 0);

    EXPECT_TRUE(mine->objectForKey("written.by.child").isNil());
    EXPECT_EQ(mine->stringForKey("shared name"), String("mine"));
    auto theirs = make<UserDefaults>("another-executable",
        String((m_root.path() / "Applications" / "another-executable" / "Preferences.sqlite").string()));
    EXPECT_EQ(theirs->stringForKey("written.by.child"), String("child"));
}

TEST_F(UserDefaultsTest, DamagedFileIsMovedAsideAndAFreshSuiteStarted)
{
    // Two kinds of damage: a file that is no database at all, and a database whose pages after the
    // header were overwritten (opening it succeeds; the first read of those pages finds it).
    auto notADatabase = [&] { return std::string(8192, '\x5a'); };
    auto brokenPages = [&] {
        {
            auto defaults = UserDefaults::suite(suiteName);
            for (int i = 0; i < 200; ++i)
                defaults->setObject(String(std::string(100, 'v')), String("key" + std::to_string(i)));
        }
        std::string bytes(FileSystem::readFile(String(suiteFile().string()))->asStringView());
        for (size_t i = 4096; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7);
        return bytes;
    };
    for (const auto& damage :
        { std::function<std::string()>(notADatabase), std::function<std::string()>(brokenPages) }) {
        fs::remove_all(preferences());
        fs::create_directories(preferences());
        std::string damaged = damage();
        ASSERT_TRUE(FileSystem::writeAtomically(String(suiteFile().string()), damaged));

        OrvexTest::LogCapture log;
        auto defaults = UserDefaults::suite(suiteName);
        EXPECT_TRUE(defaults->objectForKey("key1").isNil());
        EXPECT_TRUE(log.contains("is damaged")) << (log.lines().empty() ? "" : log.lines()[0].utf8());
        EXPECT_TRUE(log.contains("moved it aside"));

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(preferences())) {
            // The damaged file's log goes aside with it, under its name.
            std::string name = entry.path().filename().string();
            if (name.find(".sqlite.damaged-") != std::string::npos && !name.ends_with("-wal"))
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(std::string(FileSystem::readFile(String(aside[0].string()))->asStringView()), damaged);
        EXPECT_TRUE(log.contains(String(aside[0].string())));

        EXPECT_TRUE(defaults->setObject("fresh", "key"));
        EXPECT_EQ(defaults->stringForKey("key"), String("fresh"));
        EXPECT_EQ(defaults->allKeys().size(), 1u);
    }
}

TEST_F(UserDefaultsTest, DamagedValueIsLoggedAndKept)
{
    std::string copy = suiteFile().string() + ".copy";
    {
        auto defaults = UserDefaults::suite(suiteName);
        defaults->setObject("MARKERMARKER", "broken");
        defaults->setObject("fine", "intact");
        ASSERT_TRUE(defaults->copyTo(String(copy)));
    }
    // Change the format byte of the stored value in the file itself: a copy of the suite holds every
    // value in its pages, and takes the suite's place without a log, so that only the file is read.
    for (const char* suffix : { "-wal", "-shm" })
        fs::remove(suiteFile().string() + suffix);
    fs::rename(copy, suiteFile());
    std::string bytes(FileSystem::readFile(String(suiteFile().string()))->asStringView());
    std::string units;
    for (char c : std::string("MARKERMARKER"))
        units += std::string { c, '\0' };
    size_t found = bytes.find(std::string("\x01\x06\x0c", 3) + units);
    ASSERT_NE(found, std::string::npos);
    bytes[found] = '\x7f';
    ASSERT_TRUE(FileSystem::writeAtomically(String(suiteFile().string()), bytes));

    OrvexTest::LogCapture log;
    auto defaults = UserDefaults::suite(suiteName);
    EXPECT_TRUE(defaults->objectForKey("broken").isNil());
    EXPECT_TRUE(log.contains("the stored value is damaged"));
    EXPECT_EQ(defaults->stringForKey("intact"), String("fine"));
    EXPECT_EQ(defaults->allKeys(), (std::vector<String> { "broken", "intact" })) << "nothing is dropped";
}

TEST_F(UserDefaultsTest, FileReplacedByAnotherProcessIsReopened)
{
    auto defaults = UserDefaults::suite(suiteName);
    defaults->setObject("old", "key");
    // What another process does when it finds the file damaged: the file and its log go aside.
    std::string path = suiteFile().string();
    for (const char* suffix : { "", "-wal" }) {
        if (fs::exists(path + suffix))
            fs::rename(path + suffix, path + ".aside" + suffix);
    }
    fs::remove(path + "-shm");

    EXPECT_TRUE(defaults->objectForKey("key").isNil());
    EXPECT_TRUE(defaults->setObject("new", "other"));
    auto aside = make<UserDefaults>("aside", String(path + ".aside"));
    EXPECT_EQ(aside->stringForKey("key"), String("old"));
    EXPECT_TRUE(aside->objectForKey("other").isNil());
}
