/*
 * Checks text recognition at three depths: the rule that picks the separator between two
 * recognized pieces, the recognizer called directly, and the task run inside an action. The task
 * tests draw known words into images, pass them in the variable photos, then compare the action's
 * result and the variable text. Result 0 stands for a run that succeeded, even with no text found,
 * and 1 for one that failed with an alert.
 */
#include "VisionTestSupport.h"
#include "interaction/InteractionTestSupport.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "forms/KPPropertyEditor_List.h"
#include "forms/KPPropertyDescriptor.h"
#include "recognition/TextRecognizer.h"
#include "runtime/Array.h"
#include "tasks/media/KPTask_RecognizeText.h"
#include "ui/AlertController.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class RecognizeTextTask : public FlowTest {
protected:
    // The variable names must match those the tests fill and read back. Each call builds a new
    // task, so a test can change its languages without touching another.
    static RefPtr<KPTask_RecognizeText> recognizing()
    {
        auto task = KPTask::newTask<KPTask_RecognizeText>(1);
        task->setLocalInVariable("photos");
        task->setLocalOutVariable("text");
        return task;
    }
};

Rect pieceBox(double x, double y, double width, double height)
{
    return { { x, y }, { width, height } };
}

} // namespace

TEST(TextLayoutFromPieces, SeparatorsFollowThePiecesPositions)
{
    struct Case {
        const char* name;
        Rect previous;
        Rect current;
        const char* separator;
    };
    // y grows upward, so a box's y is its bottom edge. A space needs the current piece to start
    // right of the previous one and its middle to lie above the previous bottom. In the first row
    // the middle is 0.52 + 0.05 = 0.57, above 0.50, hence a space. In the last two the middle is
    // 0.55: a previous bottom of 0.549 still gives a space, 0.55 a line feed.
    const Case cases[] = {
        { "side by side, overlapping past the middle", pieceBox(0.1, 0.50, 0.3, 0.1), pieceBox(0.5, 0.52, 0.3, 0.1), " " },
        { "starts left of the previous right edge", pieceBox(0.1, 0.50, 0.3, 0.1), pieceBox(0.2, 0.30, 0.3, 0.1), "\n" },
        { "to the right but wholly lower", pieceBox(0.1, 0.50, 0.3, 0.1), pieceBox(0.5, 0.20, 0.3, 0.1), "\n" },
        { "previous bottom just under the middle", pieceBox(0.1, 0.549, 0.3, 0.1), pieceBox(0.5, 0.50, 0.3, 0.1), " " },
        { "previous bottom on the middle", pieceBox(0.1, 0.55, 0.3, 0.1), pieceBox(0.5, 0.50, 0.3, 0.1), "\n" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(KPTask_RecognizeText::separatorBetween(c.previous, c.current), c.separator) << c.name;
}

TEST_F(RecognizeTextTask, ReadsRenderedLinesAndSeparatesImagesByOneLineFeed)
{
    auto page = renderedTextImage({ { "Orvex reads text", { 40, 40 } }, { "on two lines", { 40, 140 } } }, { 700, 240 });
    auto blank = renderedTextImage({}, { 300, 200 });
    auto second = renderedTextImage({ { "Second photo", { 30, 30 } } }, { 500, 120 });
    auto run = runWithVariables(FlowTest::makeAction({ recognizing() }),
        { { "photos", Value(Array::create({ Value(page), Value(blank), Value(second) })) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    // The blank photo adds only the line feed that separates it.
    EXPECT_EQ(run->variable("text").string(), String("Orvex reads text\non two lines\n\nSecond photo"));
}

TEST_F(RecognizeTextTask, NothingToReadGivesAnEmptyText)
{
    // A text value in place of an image is passed over and not treated as an error.
    auto run = runWithVariables(FlowTest::makeAction({ recognizing() }), { { "photos", Value("not a photo") } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    EXPECT_TRUE(run->variable("text").string().isEmpty());
}

TEST_F(RecognizeTextTask, ALanguageWithoutDataFailsWithTheReason)
{
    // Queued before the run, because the alert comes up while the action is still running.
    scripted().tapActionWithTitle("OK");
    auto task = recognizing();
    task->setLanguages(Array::create({ Value("xx-missing") }));
    auto page = renderedTextImage({ { "Words", { 20, 20 } } }, { 300, 100 });
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "photos", Value(page) } });
    EXPECT_EQ(int64_t(run->outcome.result), 1);
    auto alert = scripted().lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), String("Error"));
    // A result of -1 would mean no match, so this requires the message to name the language that
    // failed.
    EXPECT_NE(alert->message().find(String("xx-missing")), -1) << alert->message().utf8();
}

TEST(TextRecognition, TheSupportedLanguagesAreTheInstalledData)
{
    auto languages = TextRecognizer::supportedLanguages();
    // English data is installed (tesseract-ocr-eng); the script detector's data is no language.
    EXPECT_NE(std::find(languages.begin(), languages.end(), String("en")), languages.end());
    EXPECT_EQ(std::find(languages.begin(), languages.end(), String("osd")), languages.end());
    // The editor offers them named in themselves.
    auto task = KPTask::newTask<KPTask_RecognizeText>(1);
    auto descriptor = task->propertyDescriptorByName(KPTask_RecognizeText::TASK_PROP_RECOGNIZE_TEXT_LANGUAGES);
    ASSERT_TRUE(descriptor);
    // The cast gives null for any other kind of editor, so the next assertion also pins the
    // editor's type.
    auto* editor = dynamic_cast<KPPropertyEditor_List*>(descriptor->propertyEditor().get());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->choiceModel());
    std::vector<String> names;
    for (uint32_t index = 0; index < editor->choiceModel()->choiceCount(); ++index)
        names.push_back(editor->choiceModel()->choiceNameAtIndex(int32_t(index)));
    EXPECT_NE(std::find(names.begin(), names.end(), String("English")), names.end());
    // A BCP 47 identifier reads as tesseract's language.
    auto page = renderedTextImage({ { "Hello", { 20, 20 } } }, { 300, 100 });
    std::vector<TextRecognizer::Piece> pieces;
    String error;
    ASSERT_TRUE(TextRecognizer::recognize(*page, { "en-GB" }, pieces, &error)) << error.utf8();
    // One short word must come back as a single piece, which also makes the index below valid.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].text, String("Hello"));
}
