/*
 * Runs KPTask_EnterText inside whole actions and checks when it prompts, which entries it refuses
 * and what it leaves in its output variable and in "$current". Where the answer is known in
 * advance, a test queues it on the scripted presenter and runs the action in one call. Where the
 * open prompt itself matters, a test starts the run, waits for its card, inspects and answers it,
 * and only then finishes the run. The presenter collects the controllers, alerts and failures that
 * the assertions read. Some rules are checked by calling the task directly, without a run.
 */
#include "AffirmingPresenter.h"
#include "InteractionTestSupport.h"
#include "engine/KPTaskPrompt.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "engine/KPTaskPromptContent.h"
#include "tasks/interaction/KPTask_EnterText.h"
#include "runtime/Log.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"
#include "net/URL.h"
#include "services/KPTextExpander.h"
#include "ui/TextField.h"
#include "ui/TextFieldDelegate.h"
#include "ui/TextView.h"
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;

namespace {

class EnterTextTask : public FlowTest {
public:
    // The output variable defaults to "answer", the name nearly all tests here read back; another
    // name is passed where the kind of variable matters.
    static RefPtr<KPTask_EnterText> asking(const char* output = "answer")
    {
        auto task = make<KPTask_EnterText>();
        task->setLocalOutVariable(output);
        return task;
    }
};

} // namespace

TEST_F(EnterTextTask, AsksUnlessAnInputTextIsGivenAndPromptingIsOff)
{
    // An empty answer means that no prompt is expected, so nothing is queued for that case;
    // prompts is then 0.
    struct Case {
        const char* name;
        bool alwaysPrompt;
        Value input;
        Value defaultValue;
        std::function<void(ScriptedPresenter&)> answer;
        int64_t result;
        Value output;
        size_t prompts;
    };
    // The input is skipped over only when alwaysPrompt is set: "given" comes straight back without
    // prompting, but with prompting on the typed "Bob" replaces it. The cancel case carries "Eve"
    // in its answer to show that typed text is dropped when the prompt is not confirmed.
    const Case cases[] = {
        { "given text, no prompting", false, Value("given"), Value(), {}, 0, Value("given"), 0 },
        { "a text of blanks counts as given", false, Value("  "), Value(), {}, 0, Value("  "), 0 },
        { "nothing given: asks", false, Value(), Value(), [](ScriptedPresenter& p) { p.answerPrompt(true, { "Ann" }); }, 0, Value("Ann"), 1 },
        { "always prompts", true, Value("given"), Value(), [](ScriptedPresenter& p) { p.answerPrompt(true, { "Bob" }); }, 0, Value("Bob"), 1 },
        { "cancel writes nothing", true, Value(), Value(), [](ScriptedPresenter& p) { p.answerPrompt(false, { "Eve" }); }, 2, Value(), 1 },
        { "the default fills an empty input", false, Value(), Value("fallback"), {}, 0, Value("fallback"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = asking();
        task->setAlwaysPrompt(c.alwaysPrompt);
        task->setDefaultValue(c.defaultValue);
        // The presenter's list keeps growing over the cases, so each case counts its own prompts
        // as a difference from this size.
        size_t before = scripted().presentedControllers().size();
        // The answer has to be queued before the run starts, because runWithVariables returns only
        // when the action is over.
        if (c.answer)
            c.answer(scripted());
        auto run = runWithVariables(FlowTest::makeAction({ task }), { { "$current", c.input } });
        EXPECT_EQ(int64_t(run->outcome.result), c.result);
        EXPECT_EQ(run->variable("answer"), c.output);
        // A successful run leaves the same text in "$current" as in the named output. For the
        // cancelled case only the named output is checked.
        if (c.result == 0)
            EXPECT_EQ(run->variable("$current"), c.output);
        EXPECT_EQ(scripted().presentedControllers().size() - before, c.prompts);
        EXPECT_TRUE(scripted().failures().empty());
    }
}

TEST_F(EnterTextTask, PromptStartsWithTheInputAndShowsThePlaceholder)
{
    // The result is not needed here; the call comes first so that the scripted presenter is in
    // place before the run shows its card.
    scripted();
    auto task = asking();
    task->setPrompt("Name of $(who)");
    // startWithVariables returns while the prompt is still open, which lets the test look at the
    // card before answering it. The "who" variable is there for the prompt text: "Name of $(who)"
    // becomes "Name of Ann".
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("start") }, { "who", Value("Ann") } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    auto fields = card->promptFields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].label, String("Name of Ann"));
    EXPECT_EQ(fields[0].value, String("start"));
    // An empty answer list confirms the card without changing its field, so the prefilled "start"
    // is what the task returns.
    answerCard(*card, {});
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_EQ(run->result().variable("answer"), Value("start"));
}

TEST_F(EnterTextTask, ValidationAndMandatoryMessagesKeepThePromptOpen)
{
    scripted();
    auto task = asking();
    // The pattern has to be found somewhere in the text, not to cover all of it: "abc" is refused,
    // while "ab3cd" passes further down because of its single digit.
    task->setValidationRegex("\\d");
    task->setValidationNote("One digit, please");
    task->setNoValueMessage("Tell me, $(who)");
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "who", Value("Ann") } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    // Each pair is a typed text and the alert it must cause. The empty text fails the mandatory
    // check and gets the no-value message with $(who) expanded. "abc" is not empty, so it gets as
    // far as the pattern and is answered with the fixed sentence, then the validation note on a
    // second line.
    const std::pair<const char*, const char*> refused[] = { { "", "Tell me, Ann" }, { "abc", "Text is invalid.\nOne digit, please" } };
    size_t shown = 0;
    for (const auto& [typed, message] : refused) {
        SCOPED_TRACE(typed);
        answerCard(*card, { typed });
        // The alert appears from the run loop, not directly from the answer. Waiting for exactly
        // shown + 1 alerts makes sure that back() is the alert for this entry and not the one from
        // the entry before.
        ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return scripted().presentedAlerts().size() == shown + 1; }));
        auto alert = scripted().presentedAlerts().back();
        EXPECT_EQ(alert->title(), String("Error"));
        EXPECT_EQ(alert->message(), String(message));
        scripted().tapActionWithTitle("OK");
        ++shown;
        // A refused entry must not end the task: the same card takes the next answer.
        EXPECT_FALSE(run->finished());
    }
    // The last alert must have left the screen before the card is answered again, or the final
    // answer could meet a card that is still covered.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !scripted().lastAlert()->presentingViewController(); }));
    answerCard(*card, { "ab3cd" });
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_EQ(run->result().variable("answer"), Value("ab3cd"));
    EXPECT_TRUE(scripted().failures().empty());

    // Not mandatory: an empty text closes without the pattern being asked.
    task->setMandatory(false);
    // checkEntry returns a null string for an accepted text and the message to show for a refused
    // one. It is called directly from here on, after the run has finished.
    EXPECT_TRUE(task->checkEntry("", nullptr).isNull());
    task->setMandatory(true);
    // Without a message of its own, the task falls back to its built-in wording for a missing
    // text.
    task->setNoValueMessage({});
    EXPECT_EQ(task->checkEntry("", nullptr), String("Text should be specified"));
    // A pattern that does not compile matches nothing.
    task->setValidationRegex("(");
    // With the note cleared, the message ends after its first sentence and has no second line.
    task->setValidationNote({});
    EXPECT_EQ(task->checkEntry("x", nullptr), String("Text is invalid."));
}

TEST_F(EnterTextTask, ReadOnlyShowsTheTextAndSecureEntryHidesIt)
{
    scripted();
    // A text that is only displayed counts in lines, one that can be filled in counts in fields;
    // hidden is the secure flag expected on that field.
    struct Case {
        const char* name;
        bool readOnly;
        bool secure;
        size_t lines;
        size_t fields;
        bool hidden;
    };
    const Case cases[] = {
        { "editable", false, false, 0, 1, false },
        { "read-only: read, not filled in", true, false, 1, 0, false },
        { "secure: read-only has no effect", true, true, 0, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = asking();
        task->setReadOnly(c.readOnly);
        task->setSecure(c.secure);
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("shown") } });
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        ASSERT_TRUE(card);
        auto seen = KPTaskPromptContent::describe(*card->contentView());
        EXPECT_EQ(seen.lines.size(), c.lines);
        EXPECT_EQ(seen.fields.size(), c.fields);
        // The read-only case has no field at all, so there is no secure flag to compare.
        if (!seen.fields.empty())
            EXPECT_EQ(seen.fields[0].isSecure, c.hidden);
        answerCard(*card, {});
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), 0);
        // What was shown is the answer, also when it could not be changed.
        EXPECT_EQ(run->result().variable("answer"), Value("shown"));
    }
}

TEST_F(EnterTextTask, StoredFormAndDescription)
{
    auto task = KPTask_EnterText::taskWithTitle("Name", "who", Value("Ann"), false);
    EXPECT_TRUE(task->mandatory());
    EXPECT_FALSE(task->alwaysPrompt());
    EXPECT_FALSE(task->secure());
    task->setLocalOutVariable("name");
    // The second factory argument, "who", names the text in the description, while "name" is the
    // output variable set just above. The default text is added in quotes.
    EXPECT_EQ(task->description(), String("Prompt to enter/edit who text and assign it to name. Default text is \"Ann\""));
    task->setReadOnly(true);
    EXPECT_TRUE(task->description().startsWith("Prompt to view who text"));
    // Keyboard types are looked up by number. A reordered table would change the name found for 7,
    // and an added entry would change the count of 11 below.
    EXPECT_EQ(KPTask_EnterText::keyboardTypeName(Value(int64_t(7))), String("Email Address"));
    EXPECT_EQ(KPTask_EnterText::keyboardTypeTable().count(), 11u);
    EXPECT_FALSE(task->isAvailable(8));
    EXPECT_TRUE(task->isAvailable(1));
}

// `orvex open --yes` confirms a task's card as it was filled in, as it answers questions with "Yes".
TEST_F(EnterTextTask, TheAffirmingHostConfirmsTheCardAsFilledIn)
{
    // The current presenter is shared by the whole process. It is set before the run so that the
    // card reaches it, and cleared right after the run, before the checks, so that no later test
    // inherits it.
    Presenter::setCurrent(AffirmingPresenter::create());
    auto task = asking();
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("as given") } });
    Presenter::setCurrent(nullptr);
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    EXPECT_EQ(run->variable("answer"), Value("as given"));
}

TEST_F(EnterTextTask, ASecretKeptInAStoredVariableIsWarnedAbout)
{
    // The first three names carry a prefix and must cause the warning; plain "pin" is the
    // counterexample that must not.
    for (const char* output : { "a:pin", "f:pin", "s:pin", "pin" }) {
        SCOPED_TRACE(output);
        auto task = asking(output);
        task->setSecure(true);
        // With a value given and prompting off the task needs no card, so the run completes
        // without an answer.
        task->setAlwaysPrompt(false);
        std::vector<String> lines;
        // The sink writes into the local lines vector by reference. The previous sink is therefore
        // restored as soon as the run ends; left installed, it would write to a vector that no
        // longer exists.
        auto previous = Log::setSink([&lines](const String& line) { lines.push_back(line); });
        auto arguments = Dictionary::create({ { "$current", Value("1234") } });
        auto run = FlowTest::run(FlowTest::makeAction({ task }), arguments.get());
        Log::setSink(previous);
        EXPECT_EQ(int64_t(run->outcome.result), 0);
        bool warned = std::any_of(lines.begin(), lines.end(), [](const String& line) { return line.find("stored variable") >= 0; });
        // startsWith is true only for the unprefixed "pin", so a warning is expected exactly when
        // it is false.
        EXPECT_EQ(warned, String(output).startsWith("pin") == false);
        // The entered text itself never reaches the log.
        for (const String& line : lines)
            EXPECT_EQ(line.find("1234"), -1);
    }
}

// "Detect Data" shows what the read-only text holds as found data; off again, nothing is found.
TEST_F(EnterTextTask, DetectDataShowsTheLinksOfAReadOnlyText)
{
    scripted();
    for (bool detect : { true, false }) {
        SCOPED_TRACE(detect);
        auto task = asking();
        task->setReadOnly(true);
        task->setDetectData(Value(true));
        // Detection is first switched on and then off, so this case covers turning it off again
        // and not merely never having set it.
        if (!detect)
            task->setDetectData(Value(false));
        scripted();
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("See https://example.org/a soon") } });
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        ASSERT_TRUE(card);
        RefPtr<TextView> shown = task->textView();
        auto found = shown ? shown->detectedData() : std::vector<DataDetector::Match> {};
        EXPECT_EQ(found.size(), detect ? 1u : 0u);
        if (detect && found.size() == 1) {
            // "See " takes up four characters, so the link starts at offset 4. It ends before "
            // soon", which the compared address shows.
            EXPECT_EQ(found[0].location, 4u);
            EXPECT_EQ(TextView::linkForDetectedData(found[0])->absoluteString(), String("https://example.org/a"));
        }
        answerCard(*card, {});
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(run->result().variable("answer"), Value("See https://example.org/a soon"));
    }
}

// While the snippet kit is installed, abbreviations expand in the entry as their last character is typed,
// in the text view and in the secure field alike.
TEST_F(EnterTextTask, SnippetsExpandAsTheyAreTyped)
{
    scripted();
    std::filesystem::path file(KPTextExpander::snippetsFile().utf8());
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before getSnippets reads it on the next line.
    std::ofstream(file, std::ios::binary) << R"({ "sig;": "Best wishes", "pw;": "s3cret" })";
    ASSERT_TRUE(KPTextExpander().getSnippets());
    for (bool secure : { false, true }) {
        SCOPED_TRACE(secure);
        auto task = asking();
        task->setSecure(secure);
        scripted();
        auto run = startWithVariables(FlowTest::makeAction({ task }), {});
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        ASSERT_TRUE(card);
        if (secure) {
            RefPtr<TextField> field = task->textField();
            ASSERT_TRUE(field);
            // The task's snippet expander has to be the field's delegate, since that is how it
            // gets to see the typing.
            EXPECT_EQ(field->delegate(), static_cast<TextFieldDelegate*>(task->snippetExpander().get()));
            field->becomeFirstResponder();
            // The characters go in one by one because expansion is triggered by the last one: "p"
            // and "w" stay as typed, and ";" completes "pw;" and turns it into "s3cret".
            for (const char* typed : { "p", "w", ";" })
                field->insertText(typed);
            EXPECT_EQ(field->text(), String("s3cret"));
        } else {
            RefPtr<TextView> view = task->textView();
            ASSERT_TRUE(view);
            view->becomeFirstResponder();
            // At ";" the text "Hi sig;" becomes "Hi Best wishes". The "!" typed afterwards shows
            // that the insertion point has moved behind the expansion.
            for (const char* typed : { "H", "i", " ", "s", "i", "g", ";", "!" })
                view->insertText(typed);
            EXPECT_EQ(view->text(), String("Hi Best wishes!"));
            // Deleting back into an abbreviation leaves it as it stands.
            view->setText("sig;x");
            view->deleteBackward();
            EXPECT_EQ(view->text(), String("sig;"));
        }
        answerCard(*card, {});
        ASSERT_TRUE(run->finish());
        // The card is confirmed as it stands, so the answer is the expanded text of the secure
        // field, or the "sig;" left by the deletion in the text view.
        EXPECT_EQ(run->result().variable("answer"), Value(secure ? "s3cret" : "sig;"));
    }
    // The snippets file lies at the expander's own path, not in a folder of this test. Left there,
    // it would make abbreviations expand in other entries too.
    std::filesystem::remove(file);
}
