/*
 * Runs workflows for tests and gathers what happened into a RunResult: the outcome, the run
 * context and the recorder's lists. run drives the runner directly, runPrepared first clones,
 * includes and links as a performer would, and runOnThread does the work on a second thread while
 * the calling thread serves the main loop. The FlowTest fixture gives each test its own home
 * directory and clears the current presenter before and after.
 */
#include "support/FlowTestSupport.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "ui/Presenter.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace Orvex;

ORVEX_DEFINE_CLASS(FlowProbe)

RefPtr<FlowProbe> FlowProbe::create(const char* title, int32_t result)
{
    auto probe = make<FlowProbe>();
    probe->setTitle(title);
    probe->m_result = result;
    return probe;
}

RefPtr<FlowProbe> FlowProbe::create(const char* title, Step step)
{
    auto probe = create(title);
    probe->m_step = std::move(step);
    return probe;
}

KPTaskResult FlowProbe::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    // A step runs only when there is a run context to give it; otherwise m_result answers, which
    // is 0 for a probe created with a step.
    return static_cast<KPTaskResult>(m_step && run ? m_step(*run, *this) : m_result);
}

RefPtr<Object> FlowProbe::clone() const
{
    RefPtr<Object> copy = KPTask::clone();
    auto* probe = static_cast<FlowProbe*>(copy.get());
    // The base clone is not relied on for the probe's own members. The copied step shares whatever
    // its closure holds by reference or pointer, so a test's counter sees the calls of both
    // copies.
    probe->m_result = m_result;
    probe->m_step = m_step;
    return copy;
}

namespace OrvexTest {

void RunRecorder::performStartedForTask(KPRuntimeActionContext&, KPTask& task)
{
    started.push_back(task.displayTitle());
}

void RunRecorder::performEndedForTask(KPRuntimeActionContext&, KPTask& task, KPTaskResult result)
{
    ended.emplace_back(task.displayTitle(), resultCode(result));
}

void RunRecorder::willPerformTask(KPRuntimeActionContext&, KPTask& task)
{
    performed.push_back(task.displayTitle());
}

void RunRecorder::taskFailed(KPRuntimeActionContext&, KPTask&, const String& message)
{
    failures.push_back(message);
}

void RunRecorder::saveSuspendedAction(KPRuntimeActionContext&, size_t index)
{
    parked.push_back(index);
}

void RunRecorder::runContinuesAfterTask(KPRuntimeActionContext& context, KPTask& task)
{
    if (continues)
        continues(context, task);
}

Value RunResult::variable(const char* name) const
{
    return context->valueForVariable(String(name));
}

FlowTest::FlowTest() : m_environment("ORVEX_HOME", m_root.path().string())
{
    Presenter::setCurrent(nullptr);
}

FlowTest::~FlowTest()
{
    // Work still queued on the main loop runs now, while the test's directory, environment and
    // presenter are in place; the members are destroyed after this body.
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
}

RefPtr<KPAction> FlowTest::makeAction(const std::vector<RefPtr<KPTask>>& tasks)
{
    return KPAction::actionWithUid("5C0B8C1E-6F1A-4E0B-9D55-0F5C3E7A9B11", "Flow Test", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray(tasks), nullptr);
}

RunResult::~RunResult()
{
    if (context)
        context->setAction(nullptr);
}

std::unique_ptr<RunResult> FlowTest::run(const RefPtr<KPAction>& action, const Dictionary* arguments)
{
    auto result = std::make_unique<RunResult>();
    result->context = KPRuntimeActionContext::initWithAction(action);
    if (arguments)
        result->context->addVariables(*arguments);
    KPWorkflowRunner::prepareRunContext(*result->context, *action);
    KPFlatWorkflow workflow(KPWorkflowRunner::tasksForRun(*action));
    result->outcome = KPWorkflowRunner(*result->context, workflow, result->recorder).run();
    return result;
}

std::unique_ptr<RunResult> FlowTest::run(const std::vector<RefPtr<KPTask>>& tasks)
{
    return run(makeAction(tasks));
}

std::unique_ptr<RunResult> FlowTest::runPrepared(const RefPtr<KPAction>& stored, const Dictionary* arguments)
{
    // The run's own copy: expanding and appending never touch the stored action.
    RefPtr<KPAction> action(static_cast<KPAction*>(stored->clone().get()));
    auto result = std::make_unique<RunResult>();
    result->context = KPRuntimeActionContext::initWithAction(action);
    if (arguments)
        result->context->addVariables(*arguments);
    KPWorkflowRunner::prepareRunContext(*result->context, *action);
    auto performer = make<KPActionPerformer>();
    if (!performer->includeActions(*result->context)) {
        result->outcome.result = KPTaskResult::Failed;
        return result;
    }
    performer->linkWorkflows(*result->context);
    // The closure holds a reference to the performer, and the recorder holds the closure, so the
    // performer lives as long as the result.
    result->recorder.continues = [performer](KPRuntimeActionContext& context, KPTask& task) {
        performer->maybeEndLinkedWorkflowForTask(task, context);
    };
    // Built after including and linking, so that the flat workflow takes in the tasks those steps
    // put into the action.
    KPFlatWorkflow workflow(KPWorkflowRunner::tasksForRun(*action));
    result->outcome = KPWorkflowRunner(*result->context, workflow, result->recorder).run();
    return result;
}

std::unique_ptr<RunResult> FlowTest::runOnThread(const RefPtr<KPAction>& action)
{
    return runOnThread([action] { return run(action); });
}

bool joinRunWithin(Thread& thread, const std::function<bool()>& finished, std::chrono::milliseconds limit)
{
    bool ended = runLoopUntil(RunLoop::main(), finished, limit);
    if (!ended) {
        ADD_FAILURE() << "the run did not end within " << limit.count() << " ms";
        thread.cancel();
        if (!runLoopUntil(RunLoop::main(), finished, std::chrono::seconds(5))) {
            std::fprintf(stderr, "The run is still going 5 s after its cancel; the test ends here.\n");
            // _Exit flushes no streams and runs no destructors: the flush saves the test's output,
            // and skipping destructors keeps them from tearing down objects the running thread
            // still uses.
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
    // Reached only once finished has answered true, so the join has little left to wait for. After
    // a cancel that worked, the answer is still false.
    thread.join();
    return ended;
}

std::unique_ptr<RunResult> FlowTest::runOnThread(std::function<std::unique_ptr<RunResult>()> body)
{
    std::unique_ptr<RunResult> result;
    std::atomic<bool> finished { false };
    {
        Thread thread("orvex.ActionPerformer", [&] {
            result = body();
            // Set after result is stored, since the waiting thread reads result once it sees the
            // flag. The wake makes a sleeping main loop check the flag again.
            finished = true;
            RunLoop::main().wake();
        });
        joinRunWithin(thread, [&] { return finished.load(); }, std::chrono::seconds(90));
    }
    return result;
}

ScriptedPresenter& FlowTest::scripted()
{
    if (!m_presenter) {
        m_presenter = ScriptedPresenter::create();
        Presenter::setCurrent(m_presenter);
    }
    return *m_presenter;
}

} // namespace OrvexTest
