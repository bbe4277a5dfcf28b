#include "PhotoTaskTestSupport.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "tasks/media/KPTask_ChooseContactPhoto.h"

using namespace Orvex;
using namespace PhotoTest;

namespace {

class ContactPhotoTaskTest : public PhotoTaskTest { };

} // namespace

TEST_F(ContactPhotoTaskTest, AnswersWithoutAScreen)
{
    auto task = KPTask::newTask<KPTask_ChooseContactPhoto>(1);
    EXPECT_TRUE(task->mandatory());
    EXPECT_FALSE(task->isAvailable(8));

    // No photo: a mandatory task fails, another goes on.
    auto none = runTask(task, Value("no contact"));
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.failMessage, String("No contact photo"));
    task->setMandatory(false);
    EXPECT_EQ(runTask(task, Value("no contact")).result, 0);

    // A photo where no screen can be shown: the run fails at once instead of waiting for the editor.
    auto unseen = runTask(task, Value(patternImage(40, 40)));
    EXPECT_EQ(unseen.result, 1);
    EXPECT_FALSE(unseen.failMessage.isEmpty());

    // The action already shows a contact's photo and nothing asks again.
    task->setAlwaysPrompt(false);
    task->setLocalInVariable("source");
    auto setter = FlowProbe::create("set", [](KPRuntimeActionContext& context, FlowProbe&) {
        context.setValueForVariable(String("source"), Value(patternImage(40, 40)));
        return 0;
    });
    auto action = makeAction({ setter, task });
    action->setActionIcon(make<KPContactActionIcon>());
    action->setAccessGranted(Array::create({ Value(int64_t(1)), Value(int64_t(13)) }));
    auto run = FlowTest::run(action);
    EXPECT_EQ(run->recorder.ended.back().second, 0);

    EXPECT_TRUE(Value(KPTask_ChooseContactPhoto::defaultContactIcon()).as<KPCustomActionIcon>());
}
