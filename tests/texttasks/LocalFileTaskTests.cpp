// Find, Choose and Save Files: local-storage links, names that collide or hold a "-" of their own,
// patterns in any case and conditions with outside values.
#include "TextTaskTestSupport.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "services/KPLocalStorageDataSource.h"
#include "tasks/textweb/KPTask_ChooseFiles.h"
#include "tasks/textweb/KPTask_FindFiles.h"
#include "tasks/textweb/KPTask_SaveFiles.h"
#include "fs/FileSystem.h"
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using LocalFileTasks = FlowTest;

// An action granted the local files (access kind 9), as the person grants it.
RefPtr<KPAction> grantedAction(const RefPtr<KPTask>& task)
{
    auto action = FlowTest::makeAction({ task });
    action->setAccessGranted(Array::create({ Value(int64_t(9)) }));
    return action;
}

// Puts one file into the shared local storage; a null name back from addFile means that nothing
// was stored. A failed ASSERT leaves just this helper, so the calling test goes on and then fails
// at its own checks.
void store(const char* name, const char* text)
{
    ASSERT_FALSE(KPLocalStorageDataSource::localStorageDataSource()->addFile(name, *Data::create(std::string_view(text))).isNull());
}

// Turns a task's list of links into text that can be compared: a URL gives its absolute string,
// other elements their description. A value that is no list gives an empty vector, so "empty" here
// means no list as well as a list without elements.
std::vector<String> linkTexts(const Value& value)
{
    std::vector<String> out;
    if (auto* list = value.asArray())
        for (const Value& element : *list)
            out.push_back(element.as<URL>() ? element.as<URL>()->absoluteString() : element.description());
    // Sorting makes the tests independent of the order in which files are listed, so expected
    // lists must be written in sorted order too: capitals come before small letters, "Photo.Jpg"
    // before "photo.jpg".
    std::sort(out.begin(), out.end());
    return out;
}

// The pattern "*.JPG" has to find both spellings and leave out "a b.txt". The two photo names
// differ in case alone and must stay two files, so the storage has to lie on a file system that
// tells case apart.
TEST_F(LocalFileTasks, FindFilesByPatternInAnyCaseAsLinks)
{
    store("photo.jpg", "1");
    store("Photo.Jpg", "2");
    store("a b.txt", "3");
    auto find = KPTask::newTask<KPTask_FindFiles>(1);
    find->setLocalOutVariable("result");
    find->setFilter("*.JPG");
    auto run = FlowTest::run(grantedAction(find));
    EXPECT_EQ(linkTexts(run->variable("result")), (std::vector<String> { "lfile:/Photo.Jpg", "lfile:/photo.jpg" }));

    // An empty filter restricts nothing, so all three stored files come back, the text file among
    // them.
    find->setFilter({});
    run = FlowTest::run(grantedAction(find));
    auto all = linkTexts(run->variable("result"));
    ASSERT_EQ(all.size(), 3u);
    // The stored name holds a blank, which the link must carry as "%20".
    EXPECT_NE(std::find(all.begin(), all.end(), String("lfile:/a%20b.txt")), all.end());
}

// Pasted into the condition as plain text, the variable would make it read self == "x" OR self !=
// "", which is true for both files. Bound as a literal, the whole value is one string to compare
// with, quotes included, and neither name equals it.
TEST_F(LocalFileTasks, FindFilesConditionBindsOutsideValuesAsLiterals)
{
    store("plain.txt", "1");
    store("other.txt", "2");
    auto find = KPTask::newTask<KPTask_FindFiles>(1);
    find->setLocalOutVariable("result");
    find->setExpression("self == \"$(wanted)\"");
    auto variables = Dictionary::create({ { Value(String("wanted")), Value(String("x\" OR self != \"")) } });
    auto run = FlowTest::run(grantedAction(find), variables.get());
    EXPECT_TRUE(linkTexts(run->variable("result")).empty());
}

TEST(LocalFileNames, StoredNames)
{
    EXPECT_EQ(KPTask_SaveFiles::storedName("/t/my-notes.txt", "my-notes", {}), String("my-notes.txt"));
    // The wanted name is "noname", so the "-2" after it counts as a collision number and is
    // dropped. In the line above, the dash belongs to the wanted name "my-notes" and stays.
    EXPECT_EQ(KPTask_SaveFiles::storedName("/t/noname-2.txt", "noname", {}), String("noname.txt"));
    // "photo-2024" does not start with the wanted name "noname", so its number is part of the name
    // and is kept.
    EXPECT_EQ(KPTask_SaveFiles::storedName("/t/photo-2024.jpg", "noname", {}), String("photo-2024.jpg"));
    // The third argument overrides parts of the name: ".png" replaces the extension alone,
    // "report" the name alone, and "report.txt" both.
    EXPECT_EQ(KPTask_SaveFiles::storedName("/t/a.jpg", "a", ".png"), String("a.png"));
    EXPECT_EQ(KPTask_SaveFiles::storedName("/t/a.jpg", "a", "report"), String("report.jpg"));
    EXPECT_EQ(KPTask_SaveFiles::storedName("/t/a.jpg", "a", "report.txt"), String("report.txt"));
}

TEST_F(LocalFileTasks, SaveFilesKeepsOwnDashesAndNumbersCollisions)
{
    auto save = KPTask::newTask<KPTask_SaveFiles>(1);
    // Each entry pairs a variable with the file name for its value. Both ask for the same name, so
    // the entry saved second has to get a number before the extension.
    save->setLocalInVariable("note=my-notes.txt, other=my-notes.txt");
    save->setLocalOutVariable("result");
    auto variables = Dictionary::create({ { Value(String("note")), Value(String("first")) }, { Value(String("other")), Value(String("second")) } });
    auto run = FlowTest::run(grantedAction(save), variables.get());
    // The numbered file comes first because of the sort: "-" orders before ".". The contents
    // checked below show which value took the plain name.
    EXPECT_EQ(linkTexts(run->variable("result")), (std::vector<String> { "lfile:/my-notes-1.txt", "lfile:/my-notes.txt" }));
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    EXPECT_EQ(String(storage->fileData("my-notes.txt")->asStringView()), String("first"));
    EXPECT_EQ(String(storage->fileData("my-notes-1.txt")->asStringView()), String("second"));

    // No variable of this name is passed to the run, so there is nothing to save; as the task is
    // mandatory, it must end with result 1.
    save->setLocalInVariable("missing");
    save->setMandatory(true);
    run = FlowTest::run(grantedAction(save));
    EXPECT_EQ(run->recorder.ended.back().second, 1);
}

TEST_F(LocalFileTasks, FilesAddedAtOnceUnderOneNameKeepEachTheirOwn)
{
    // Each writer stands for a process of its own: no lock is shared but the file system's.
    constexpr int writers = 16;
    // Sized before the threads start, so that each thread writes just its own element and the
    // vector never grows under them; no lock is needed.
    std::vector<String> names(writers);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int index = 0; index < writers; ++index) {
        threads.emplace_back([&, index] {
            auto storage = make<KPLocalStorageDataSource>();
            std::string text = "writer " + std::to_string(index);
            ++ready;
            // Spins until all 16 writers have counted themselves in, so the calls to addFile
            // overlap as far as possible. Without this wait an early thread could finish before a
            // late one starts.
            while (ready.load() < writers) { }
            names[index] = storage->addFile("same.txt", *Data::create(std::string_view(text)));
        });
    }
    // The names may be read only after the joins, which also make the writes of the threads
    // visible here.
    for (auto& thread : threads)
        thread.join();
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    std::set<String> distinct;
    for (int index = 0; index < writers; ++index) {
        ASSERT_FALSE(names[index].isNull()) << index;
        distinct.insert(names[index]);
        auto data = storage->fileData(names[index]);
        ASSERT_TRUE(data) << names[index].utf8();
        // Each returned name must still lead to its own writer's text. Together with the count of
        // distinct names below, this rules out both a shared name and a file overwritten by a
        // later writer.
        EXPECT_EQ(std::string(data->asStringView()), "writer " + std::to_string(index)) << names[index].utf8();
    }
    EXPECT_EQ(distinct.size(), size_t(writers));
}

TEST_F(LocalFileTasks, NothingIsStoredThroughALinkInsideTheStorage)
{
    TemporaryDirectory outside;
    String folder = KPLocalStorageDataSource::localStorageFolder();
    // The storage folder must exist before the link can be created inside it.
    ASSERT_TRUE(FileSystem::createDirectory(folder));
    std::filesystem::create_directory_symlink(outside.path(), std::filesystem::path(folder.utf8()) / "sub");
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    EXPECT_TRUE(storage->addFile("sub/planted.txt", *Data::create(std::string_view("x"))).isNull());
    // Here a folder would have to be made beyond the link before the file could be written. The
    // emptiness check that follows covers that folder too.
    EXPECT_TRUE(storage->addFile("sub/deeper/planted.txt", *Data::create(std::string_view("x"))).isNull());
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));

    auto save = KPTask::newTask<KPTask_SaveFiles>(1);
    save->setLocalInVariable("note");
    // The same path now arrives as the task's file name. Only the outside folder is checked
    // afterwards, not what the task reports.
    save->setFileName("sub/planted.txt");
    save->setLocalOutVariable("result");
    auto variables = Dictionary::create({ { Value(String("note")), Value(String("text")) } });
    FlowTest::run(grantedAction(save), variables.get());
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST_F(LocalFileTasks, LocalFilesNeedTheirAccessKind)
{
    auto find = KPTask::newTask<KPTask_FindFiles>(1);
    // This action is built without grantedAction, so it carries no access kind 9 and the run must
    // record exactly one failure.
    auto run = FlowTest::run(FlowTest::makeAction({ find }));
    ASSERT_EQ(run->recorder.failures.size(), 1u);
    EXPECT_TRUE(run->recorder.failures[0].startsWith("Access denied"));
}

TEST_F(LocalFileTasks, ChooseFilesWhereNothingCanBeShownFailsWithoutWaiting)
{
    auto choose = KPTask::newTask<KPTask_ChooseFiles>(1);
    choose->setLocalOutVariable("result");
    auto run = FlowTest::run(grantedAction(choose));
    // The task has to end with result 1 and leave its output variable unset; a task waiting for a
    // choice would never let the run return.
    EXPECT_EQ(run->recorder.ended.back().second, 1);
    EXPECT_FALSE(run->variable("result"));
}

} // namespace
