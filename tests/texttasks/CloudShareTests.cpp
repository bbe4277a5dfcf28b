// Cloud Share against a fake share service: no compose sheet here, no service, no account, the post
// screen in the task's prompt (filled in, edited, cancelled, a missing title), a returned link, and the
// share-type override.
#include "TextTaskTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "tasks/textweb/KPPostViewController.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "viewers/KPChooserView.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "tasks/textweb/KPCloudShareService.h"
#include "tasks/textweb/KPTask_CloudShare.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "loop/ConditionWait.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "services/KPFileViewController.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include <atomic>
#include <functional>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Stands in for a real share service and answers at once on the calling thread. It records what
// the task held at the moment of posting and offers hooks on both sides of the end, so a test can
// place a cancel exactly between them.
class FakeShareService final : public KPCloudShareService {
public:
    bool isAuthenticated() override { return authenticated; }
    void noAccountPrompt(KPTask_CloudShare& task) override
    {
        ++noAccountPrompts;
        // Reports success, yet the test without an account expects the run to end with 1. The
        // task's own result must therefore win over what is reported here.
        task.shareFinished(KPTaskResult::Success);
    }
    void share(KPTask_CloudShare& task) override
    {
        // Title, text and pictures are copied while the post is under way, because the post screen
        // is gone once the run has ended.
        postedTitle = task.postTitle();
        postedText = task.postText();
        if (auto screen = task.postViewController())
            thumbnails = screen->attachments();
        if (whilePosting)
            whilePosting(task);
        // The link is handed over whenever the task asks for one, even if the run was cancelled
        // meanwhile. Dropping it in that case is the task's duty.
        task.shareFinished(KPTaskResult::Success, {}, task.returnLink() ? Value(String("https://notes.example/n/1")) : Value());
        // Counted after the call above has returned, so a count of 1 means the task has dealt with
        // the end of the post completely.
        ++finishedPosts;
        if (afterFinishing)
            afterFinishing();
    }
    void listTags(ListCompletion completion) override
    {
        // Three tags, while the test presets two. The chooser's count can then tell the service's
        // answer from the preset selection.
        completion(Array::create({ Value(String("one")), Value(String("two")), Value(String("three")) }), {});
    }
    void listAlbums(ListCompletion completion) override { completion(Array::create({ Value(String("Trips")) }), {}); }
    bool authenticated { true };
    // Run on the posting thread before and after the post ends.
    std::function<void(KPTask_CloudShare&)> whilePosting;
    std::function<void()> afterFinishing;
    // The counters are atomic because the post runs on another thread than the test. The plain
    // fields below are read after a run has returned.
    std::atomic<int> finishedPosts { 0 };
    std::atomic<int> noAccountPrompts { 0 };
    String postedTitle;
    String postedText;
    std::vector<RefPtr<Image>> thumbnails;
};

// Gives the same service to each request, so a test can configure it beforehand and inspect it
// afterwards. The requested share types are kept in order, which shows what the task decided on.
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
    // The factory is global to the task class. Resetting it in the destructor also covers tests
    // that leave early through a failed assertion; the test that expects no service would
    // otherwise find this one.
    ~CloudShareTasks() override { KPTask_CloudShare::setCloudShareServiceFactory(nullptr); }
};

// No factory is installed here. Type 0 and type 5 both fail with 1, though type 5 is a known
// service with a title of its own.
TEST_F(CloudShareTasks, ComposeSheetsAndMissingServicesFail)
{
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(0);
    EXPECT_EQ(runTextTask(share, Value(String("hello"))).result, 1);
    share->setShareType(5);
    EXPECT_EQ(share->displayTitle(), String("Share on Flickr"));
    EXPECT_EQ(runTextTask(share, Value(String("hello"))).result, 1);
}

TEST_F(CloudShareTasks, PostsWhatThePostScreenHolds)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(2);
    // Holds a macro, so the posted title shows whether it was expanded: with the variable below,
    // "Note one".
    share->setShareTitle("Note $(title)");
    // A value other than 0 makes the fake service return its link, which then has to arrive as the
    // task's output.
    share->setReturnLink(2);
    auto variables = Dictionary::create({ { Value(String("title")), Value(String("one")) } });
    auto& presenter = scripted();

    // As filled in: the expanded title and the input's text.
    presenter.answerPrompt(true);
    auto outcome = runTextTask(share, Value(String("body text")), variables, true);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(factory->service->postedTitle, String("Note one"));
    EXPECT_EQ(factory->service->postedText, String("body text"));
    EXPECT_EQ(outcome.value.description(), String("https://notes.example/n/1"));
    // The screen must not outlive the run; a later run would otherwise start with the old entries.
    EXPECT_FALSE(share->postViewController());

    // As the person edited it.
    presenter.answerPrompt(true, { String("Edited"), String("edited body") });
    EXPECT_EQ(runTextTask(share, Value(String("body text")), variables, true).result, 0);
    // The person's entries replace both the expanded title and the input text.
    EXPECT_EQ(factory->service->postedTitle, String("Edited"));
    EXPECT_EQ(factory->service->postedText, String("edited body"));

    // Cancelled: nothing is posted.
    factory->service->postedTitle = {};
    // The title was cleared just before, so finding it still null below proves that the service
    // was not reached. Result 2 is how a cancelled run ends.
    presenter.answerPrompt(false);
    EXPECT_EQ(runTextTask(share, Value(String("body")), variables, true).result, 2);
    EXPECT_TRUE(factory->service->postedTitle.isNull());

    // Without an account: the service's own prompt, and result 1.
    share->setShareTitle("t");
    // No prompt answer is queued for this run: the missing account has to be noticed before a post
    // screen would need one.
    factory->service->authenticated = false;
    EXPECT_EQ(runTextTask(share, Value(String("body")), nullptr, true).result, 1);
    EXPECT_EQ(factory->service->noAccountPrompts.load(), 1);
    EXPECT_TRUE(presenter.failures().empty());
}

// The person cancels while the service posts, and the post ends while the prompt goes: the run stays
// cancelled and gets no link.
TEST_F(CloudShareTasks, APostThatEndsAsThePersonCancelsChangesNothing)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto& presenter = scripted();
    // The two waits interlock the threads. The first lets the posting thread go on once the cancel
    // has happened, and the second holds the main thread until the post has ended.
    ConditionWait cancelled;
    ConditionWait posted;
    // Runs on the posting thread, inside the service's share call. It must not be the main thread:
    // the block posted below could then not run while this one waits, and the waits would end by
    // their time limit.
    factory->service->whilePosting = [&](KPTask_CloudShare&) {
        // The main thread cancels, then stays in that turn until the post has ended.
        RunLoop::main().post([&] {
            for (const auto& shown : presenter.presentedControllers()) {
                // Picks the prompt that is still on screen, since the list may hold other
                // controllers too.
                if (auto* prompt = dynamic_cast<KPTaskPrompt*>(shown.get()); prompt && prompt->presented())
                    prompt->doCancel();
            }
            // Has to come before the wait below. The other way round, each thread would wait for
            // the other until five seconds had passed.
            cancelled.resume();
            EXPECT_EQ(posted.wait(std::chrono::seconds(5)), ConditionWait::Result::Resumed);
        });
        EXPECT_EQ(cancelled.wait(std::chrono::seconds(5)), ConditionWait::Result::Resumed);
    };
    // Called after the task has been told of the end, so the main thread is held up through that
    // whole call and cannot take the prompt down earlier.
    factory->service->afterFinishing = [&] { posted.resume(); };
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(2);
    share->setShareTitle("t");
    share->setReturnLink(2);
    share->setLocalOutVariable("link");
    // Lets the action go on after a cancel. The probe behind the share task would not run
    // otherwise, and two ended tasks are expected below.
    share->setStopActionOnCancel(false);
    // Starts at 1 so that a probe that did not run cannot pass for a count of 0.
    int32_t pendingResumes = 1;
    // The next task in the action reads the count of the run's condition. A resume left over from
    // the late post would show up here as something other than 0.
    auto after = FlowProbe::create("after", [&](KPRuntimeActionContext& context, FlowProbe&) {
        pendingResumes = context.condition().count();
        return 0;
    });
    // The person first accepts the prompt, which starts the post. The cancel follows while it is
    // running.
    presenter.answerPrompt(true);
    auto run = FlowTest::runOnThread(FlowTest::makeAction({ share, after }));
    ASSERT_EQ(run->recorder.ended.size(), 2u);
    EXPECT_EQ(run->recorder.ended[0].second, 2);
    // Shows that the post really did end. Without this, the cancelled result could also mean that
    // nothing had been posted.
    EXPECT_EQ(factory->service->finishedPosts.load(), 1);
    EXPECT_EQ(pendingResumes, 0);
    // The service did return a link, so an unset variable shows that the task discarded it.
    EXPECT_FALSE(run->variable("link"));
}

TEST_F(CloudShareTasks, ThePostShowsImagesFittedAndFilesByTheirIcons)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto image = [](int width, int height) { return Image::create(Bitmap::create(width, height), 1); };
    auto bytes = [](std::string_view text) { return Value(Data::create(text)); };
    // Five items for three thumbnails: two images and a file with an icon. The plain text and the
    // address contribute none.
    auto files = Array::create({
        Value(KPImageValueHolder::holderWithImage(image(200, 100), -1)),
        Value(image(20, 20)),
        Value(KPDataValueHolder::holderWithData(bytes("PK\x05\x06"), "public.zip-archive", "backup")),
        Value(KPDataValueHolder::holderWithData(bytes("words"), "public.plain-text", "note")),
        Value(URL::create("https://unreachable.invalid/picture.png")),
    });
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(5);
    // Names the variable that holds the items; the list itself is passed with the run.
    share->setAttachments("files");
    auto& presenter = scripted();
    presenter.answerPrompt(true);
    auto outcome = runTextTask(share, Value(String("input text")), Dictionary::create({ { Value(String("files")), Value(files) } }), true);
    EXPECT_EQ(outcome.result, 0);
    auto& shown = factory->service->thumbnails;
    ASSERT_EQ(shown.size(), 3u);
    // Fitted into 50 x 50 points at the screen's scale, never enlarged.
    EXPECT_EQ(shown[0]->size().width, 50);
    // The picture of 200 x 100 shrinks by 50/200 to 50 x 25, which keeps its proportions. The one
    // of 20 x 20 already fits and stays as it is.
    EXPECT_EQ(shown[0]->size().height, 25);
    EXPECT_EQ(shown[0]->scale(), Screen::mainScale());
    EXPECT_EQ(shown[1]->size().width, 20);
    EXPECT_EQ(shown[1]->size().height, 20);
    // The holder is called just "backup", so its icon has to come from its declared type, as if
    // the name were "backup.zip".
    auto zipIcon = KPFileViewController::thumbnail("backup.zip");
    ASSERT_TRUE(zipIcon);
    // Makes the comparison below meaningful: if both names led to the same icon, it would pass
    // even with the type ignored.
    EXPECT_NE(KPFileViewController::thumbnailFileName("backup.zip"), KPFileViewController::thumbnailFileName("backup"));
    EXPECT_EQ(ImageCodec::encodePNG(*shown[2])->asStringView(), ImageCodec::encodePNG(*zipIcon)->asStringView());
    // Attached items keep the input from becoming the text.
    EXPECT_TRUE(factory->service->postedText.isEmpty());

    // Without attachments named, the input is attached: an image is counted and so is not the text too; a
    // plain text is no attachment and becomes the text.
    struct Case {
        const char* what;
        Value input;
        size_t thumbnails;
        const char* text;
    };
    // An image of 80 x 80 gives one thumbnail and an empty text; plain words give no thumbnail and
    // become the text. The service is shared, so the second case also checks that the first one's
    // thumbnail is replaced.
    const Case cases[] = {
        { "image", Value(KPImageValueHolder::holderWithImage(image(80, 80), -1)), 1, "" },
        { "text", Value(String("only words")), 0, "only words" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new task for each case, so the attachments named above do not carry over.
        auto plain = KPTask::newTask<KPTask_CloudShare>(1);
        plain->setShareType(5);
        presenter.answerPrompt(true);
        EXPECT_EQ(runTextTask(plain, test.input, nullptr, true).result, 0);
        EXPECT_EQ(factory->service->thumbnails.size(), test.thumbnails);
        EXPECT_EQ(factory->service->postedText, String(test.text));
    }
}

// No title is set. Accepting the prompt must bring up a message instead of a post, and the prompt
// must still be there once the message is closed.
TEST_F(CloudShareTasks, AnEvernoteNoteNeedsATitleAndThePromptStaysUp)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(2);
    auto& presenter = scripted();
    presenter.answerPrompt(true);
    // The message; once it is closed, the prompt is still up and is cancelled.
    String message;
    presenter.answerScreen([&](ViewController& screen) {
        auto* alert = dynamic_cast<AlertController*>(&screen);
        // Inside this lambda a failed assertion leaves just the lambda, not the test. The
        // expectations after the run still apply.
        ASSERT_TRUE(alert);
        message = alert->message();
        alert->selectAction(*alert->actions().front());
        for (const auto& shown : presenter.presentedControllers()) {
            // The cancel is posted, not called directly, so it runs in a later turn of the loop,
            // after this answer to the message has returned. The captured reference keeps the
            // prompt alive until then.
            if (auto* prompt = dynamic_cast<KPTaskPrompt*>(shown.get()); prompt && prompt->presented())
                RunLoop::main().post([prompt = RefPtr<KPTaskPrompt>(prompt)] { prompt->doCancel(); });
        }
    });
    // Result 2 comes from that later cancel, which could not have happened if the prompt had
    // closed along with the message.
    EXPECT_EQ(runTextTask(share, Value(String("body")), nullptr, true).result, 2);
    EXPECT_EQ(message, String("Title should be specified"));
    EXPECT_TRUE(factory->service->postedTitle.isNull());
}

// Taps the editor buttons of the tags and topic properties directly, without running the task, and
// follows the choosers they open.
TEST_F(CloudShareTasks, TopicAndTagButtonsOpenTheServicesLists)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto& presenter = scripted();
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    auto tags = share->propertyDescriptorByName("tags");
    auto topic = share->propertyDescriptorByName("topic");
    ASSERT_TRUE(tags && topic);

    // Not a service with lists: the message names the share type.
    share->setShareType(1);
    share->propertyEditorButtonTapped(*tags->propertyEditor(), nullptr, *tags, nullptr);
    // The message appears through the main loop, so the loop has to be run until it is there. The
    // time limit keeps a missing message from hanging the test.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return bool(presenter.lastAlert()); }, std::chrono::seconds(5)));
    EXPECT_EQ(presenter.lastAlert()->title(), String("Share on Twitter"));
    EXPECT_EQ(presenter.lastAlert()->message(), String("Unsupported for 'Twitter' share type"));

    // Flickr's tags: the current ones ticked, the service's listed once the chooser is up.
    share->setShareType(5);
    // The outer spaces are there on purpose: the ticked entries have to be "one" and "two" without
    // them, or they would not match the service's tags.
    share->setTags(" one,two ");
    auto root = make<ViewController>();
    // The choosers are found on top of this stack, so the root controller passed to the button
    // must belong to it.
    auto navigation = NavigationController::create(root);
    share->propertyEditorButtonTapped(*tags->propertyEditor(), nullptr, *tags, root.get());
    RefPtr<KPChooserView> chooser(dynamic_cast<KPChooserView*>(navigation->topViewController().get()));
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), String("Tags"));
    EXPECT_EQ(textsOf(Value(chooser->selectedItems())), (std::vector<String> { "one", "two" }));
    // The chooser opens before its entries arrive, hence the null check and the wait for all
    // three.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return chooser->items() && chooser->items()->count() == 3u; }, std::chrono::seconds(5)));
    // Several tags may be ticked, unlike the notebook further down.
    EXPECT_FALSE(chooser->singeSelection());

    // An Evernote notebook is one tap, which goes back.
    share->setShareType(2);
    share->propertyEditorButtonTapped(*topic->propertyEditor(), nullptr, *topic, root.get());
    RefPtr<KPChooserView> notebooks(dynamic_cast<KPChooserView*>(navigation->topViewController().get()));
    // The first chooser is still on the stack, so finding some chooser on top is not enough: it
    // must be a new one.
    ASSERT_TRUE(notebooks && notebooks != chooser);
    EXPECT_EQ(notebooks->title(), String("Notebooks"));
    EXPECT_TRUE(notebooks->singeSelection());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notebooks->items() && notebooks->items()->count() == 1u; }, std::chrono::seconds(5)));
    // Passes the entry to the task as a tap would. For a single selection the task itself has to
    // go back, which the next line waits for. The reference held here keeps the chooser valid for
    // that comparison after it has left the stack.
    share->itemSelected((*notebooks->items())[0], *notebooks);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return navigation->topViewController() != notebooks; }, std::chrono::seconds(5)));
}

// A variable can replace the task's own share type for a run, if it names a type the task knows.
TEST_F(CloudShareTasks, ShareTypeOverride)
{
    auto factory = std::make_shared<FakeShareFactory>();
    KPTask_CloudShare::setCloudShareServiceFactory(factory);
    auto share = KPTask::newTask<KPTask_CloudShare>(1);
    share->setShareType(2);
    share->setShareTitle("t");
    share->setShareTypeVariable("kind");
    // The results of these two runs are not checked; what counts is which share type the factory
    // was asked for.
    runTextTask(share, Value(String("x")), Dictionary::create({ { Value(String("kind")), Value(String("5")) } }), true);
    runTextTask(share, Value(String("x")), Dictionary::create({ { Value(String("kind")), Value(String("9")) } }), true);
    // The text "5" is taken as type 5. "9" is not accepted, so the second run falls back to the
    // task's own type 2.
    EXPECT_EQ(factory->types, (std::vector<int64_t> { 5, 2 }));
    // The override is not stored: after both runs the task's function name still follows type 2.
    EXPECT_EQ(share->taskFunctionName(), String("shareOnEvernote"));
}

} // namespace
