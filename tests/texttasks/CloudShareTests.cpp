// Cloud Share against a fake share service: no compose sheet here, no service, no account, a post
// with the expanded title and text, a returned link, and the share-type override.
#include "TextTaskTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "tasks/textweb/KPCloudShareService.h"
#include "tasks/textweb/KPTask_CloudShare.h"
#include <atomic>

using namespace Orvex;
using namespace OrvexTest;

namespace {

class FakeShareService final : public KPCloudShareService {
public:
    bool isAuthenticated() override { return authenticated; }
    void noAccountPrompt(KPTask_CloudShare& task) override
    {
        ++noAccountPrompts;
        task.shareFinished();
    }
    void share(KPTask_CloudShare& task) override
    {
        postedTitle = task.postTitle();
        postedText = task.postText();
        if (auto run = task.runtimeContext()) {
            run->setTaskResult(KPTaskResult::Success);
            if (task.returnLink())
                task.setValueForOutVariable(Value(String("https://notes.example/n/1")));
        }
        task.shareFinished();
    }
    bool authenticated { true };
    std::atomic<int> noAccountPrompts { 0 };
    String postedTitle;
    String postedText;
};

class FakeShareFactory final : public KPCloudShareServiceFactory {
public:
    std::shared_ptr<KPCloudShareService> createService(int64_t shareType, KPTask_CloudShare&) override
    {
        types.push_back(shareType);
        return service;
    }
    std::shared_ptr<FakeShareService> service = std::make_shared<FakeShareService>();
    std::vector<int64_t> types;
};

class CloudShareTasks : public FlowTest {
public:
    ~CloudShareTasks() override { KPTask_CloudShare::setCloudShareServiceFactory(nullptr); }
};

TEST_F(CloudShareTasks, ComposeSheetsAndMissingServicesFail)
{
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(0);
    EXPECT_EQ(runTextTask(share, Value(String("hello"))).result, 1);
    share->setShareType(5);
    EXPECT_EQ(share->displayTitle(), String("Share on Flickr"));
    EXPECT_EQ(runTextTask(share, Value(String("hello"))).result, 1);
}

TEST_F(CloudShareTasks, PostsThroughTheService)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(2);
    share->setShareTitle("Note $(title)");
    share->setReturnLink(2);
    auto variables = Dictionary::create({ { Value(String("title")), Value(String("one")) } });
    auto outcome = runTextTask(share, Value(String("body text")), variables, true);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(factory->service->postedTitle, String("Note one"));
    EXPECT_EQ(factory->service->postedText, String("body text"));
    EXPECT_EQ(outcome.value.description(), String("https://notes.example/n/1"));

    // Evernote needs a title.
    share->setShareTitle({});
    EXPECT_EQ(runTextTask(share, Value(String("body")), nullptr, true).result, 1);

    factory->service->authenticated = false;
    share->setShareTitle("t");
    EXPECT_EQ(runTextTask(share, Value(String("body")), nullptr, true).result, 1);
    EXPECT_EQ(factory->service->noAccountPrompts.load(), 1);
}

TEST_F(CloudShareTasks, ShareTypeOverride)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(2);
    share->setShareTitle("t");
    share->setShareTypeVariable("kind");
    runTextTask(share, Value(String("x")), Dictionary::create({ { Value(String("kind")), Value(String("5")) } }), true);
    runTextTask(share, Value(String("x")), Dictionary::create({ { Value(String("kind")), Value(String("9")) } }), true);
    EXPECT_EQ(factory->types, (std::vector<int64_t> { 5, 2 }));
    EXPECT_EQ(share->taskFunctionName(), String("shareOnEvernote"));
}

} // namespace
