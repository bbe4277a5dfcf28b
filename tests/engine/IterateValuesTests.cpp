/*
 * Checks how a task's values are walked one by one and handed to a visitor with a type. The
 * visitor records what it is given and may answer false to end the walk. The first test covers
 * lists, maps, texts, files and links, the second images and thumbnails, and the last goes through
 * a task in a prepared run, where names are looked up as variables.
 */
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

struct Visit {
    std::string value;
    std::string type;
    bool operator==(const Visit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Visit& visit)
{
    return out << "{" << visit.value << ", " << visit.type << "}";
}

std::string describe(const Value& value)
{
    if (!value)
        return "nil";
    // The "url:" prefix tells a link from a text that reads the same, which is how the tests see
    // that a string was turned into a link.
    if (auto* link = value.as<URL>())
        return "url:" + link->absoluteString().utf8();
    if (value.as<Image>())
        return "image";
    return value.description().utf8();
}

// Collects the walk, answering NO at the value whose description is `stopAt`.
KPTask::ValueVisitor collector(std::vector<Visit>& visits, std::string stopAt = {})
{
    // `visits` is held by reference and must outlive the visitor, while `stopAt` is copied. A
    // value is recorded before it is compared, so the one that stops the walk is in the list too.
    return [&visits, stopAt](const Value& value, const String& type) {
        visits.push_back({ describe(value), type.utf8() });
        return visits.back().value != stopAt;
    };
}

} // namespace

TEST(IterateValues, WalksListsAndMapsAndTypesTextsFilesAndLinks)
{
    OrvexTest::TemporaryDirectory root;
    // Set before the documents folder is asked for, so that the file lands under the temporary
    // root.
    OrvexTest::ScopedEnvironment home("ORVEX_HOME", root.path().string());
    String file = Paths::join(Paths::documentsFolder(), "notes.txt");
    ASSERT_TRUE(FileSystem::writeAtomically(file, std::string_view("hi")));
    // Five items give four visits: "not a link" is neither a readable file nor a link and is
    // passed over. The number is visited with an empty type.
    auto list = Array::create({ Value(file), Value("https://example.com/a.png"), Value("not a link"),
        Value(URL::create("https://example.com/b.pdf")), Value(int64_t(7)) });

    std::vector<Visit> visits;
    EXPECT_TRUE(KPTask::iterateValuesForValue(collector(visits), Value(list), false, nullptr, false));
    std::vector<Visit> expected {
        { file.utf8(), "text/plain" },
        { "url:https://example.com/a.png", "text/plain" },
        { "url:https://example.com/b.pdf", "text/plain" },
        { "7", "" },
    };
    EXPECT_EQ(visits, expected);

    visits.clear();
    // The last argument changes only how types are named: "public.plain-text" in place of
    // "text/plain", for the same four visits.
    EXPECT_TRUE(KPTask::iterateValuesForValue(collector(visits), Value(list), false, nullptr, true));
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits[0].type, "public.plain-text");
    EXPECT_EQ(visits[1].type, "public.plain-text");

    // A path outside the readable folders passes as a link, never as a file to read.
    visits.clear();
    EXPECT_TRUE(KPTask::iterateValueForValue(collector(visits), Value("/etc/hostname"), false, nullptr, false));
    EXPECT_EQ(visits, (std::vector<Visit> { { "url:/etc/hostname", "text/plain" } }));

    // A map is walked value by value; the first NO stops the walk and is answered.
    auto map = Dictionary::create({ { Value("x"), Value(int64_t(1)) }, { Value("y"), Value(int64_t(2)) },
        { Value("z"), Value(int64_t(3)) } });
    visits.clear();
    // The visitor refuses at "2", so "3" is not visited and the walk answers false.
    EXPECT_FALSE(KPTask::iterateValuesForValue(collector(visits, "2"), Value(map), false, nullptr, false));
    EXPECT_EQ(visits, (std::vector<Visit> { { "1", "" }, { "2", "" } }));
}

TEST(IterateValues, LoadsImagesAndScalesOnlyThoseThatWereNotImages)
{
    auto image = Image::create(Bitmap::create(400, 200));
    std::vector<RefPtr<Image>> images;
    std::vector<std::string> types;
    Size thumbnail { 100, 100 };
    auto visitor = [&](const Value& value, const String& type) {
        images.push_back(value.asRef<Image>());
        types.push_back(type.utf8());
        return true;
    };
    // The image passes as the same object, still 400 by 200 despite the thumbnail size. The text
    // gives no image but is visited all the same, with a null image.
    auto list = Array::create({ Value(image), Value("no image here") });
    EXPECT_TRUE(KPTask::iterateValuesForValue(visitor, Value(list), true, &thumbnail, false));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].get(), image.get());
    EXPECT_FALSE(images[1]);
    EXPECT_EQ(types, (std::vector<std::string> { "image", "image" }));

    images.clear();
    types.clear();
    // Encoded data is not yet an image, so it is loaded and brought down from 400 to at most 100
    // wide.
    EXPECT_TRUE(KPTask::iterateValueForValue(visitor, Value(ImageCodec::encodePNG(*image)), true, &thumbnail, true));
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0]);
    EXPECT_LE(images[0]->size().width, 100);
    EXPECT_EQ(types, (std::vector<std::string> { "public.image" }));
}

TEST(IterateValues, NamesAreSplitAtCommasAndMissingVariablesPassedOver)
{
    auto step = KPTask::newTask<KPTask_Evaluate>(1);
    auto action = KPAction::actionWithUid("2B0E7C1A-5D4F-4E3A-9B21-6C7D8E9F0A1B", "Walk", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ step }), nullptr);
    auto context = KPRuntimeActionContext::initWithAction(action);
    KPWorkflowRunner::prepareRunContext(*context, *action);
    context->setValueForVariable(String("a"), Value(Array::create({ Value(int64_t(1)), Value(int64_t(2)) })));
    context->setValueForVariable(String("b"), Value(int64_t(3)));
    // The walk uses the task prepared for the run, not `step`, and needs the context set on it to
    // find the variables.
    auto task = KPWorkflowRunner::tasksForRun(*action).front();
    task->setRuntimeContext(context);

    std::vector<Visit> visits;
    // The list in "a" is opened into 1 and 2, "missing" adds nothing, and "b" adds 3. A missing
    // name does not make the walk answer false.
    EXPECT_TRUE(task->iterateValues(collector(visits), "a,missing,b", false, nullptr, false));
    EXPECT_EQ(visits, (std::vector<Visit> { { "1", "" }, { "2", "" }, { "3", "" } }));
    visits.clear();
    EXPECT_TRUE(task->iterateValues(collector(visits), "", false, nullptr, false));
    EXPECT_TRUE(visits.empty());
    // The run holds the action that holds the task: the link ends with the run, as the performer ends it.
    task->setRuntimeContext(nullptr);
}
