/*
 * Reads the text of the input photos one after another and joins it into a single output.
 * perform() collects the language choices, then recognises each image in turn on the calling
 * thread, appending to one shared buffer. Between the pieces of an image separatorBetween() picks
 * a blank or a line feed from their boxes. The first failure ends the loop, and the run context
 * carries the result back.
 */
#include "tasks/media/KPTask_RecognizeText.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPBasicChoiceModel.h"
#include "forms/KPPropertyEditor_List.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "recognition/TextRecognizer.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "time/Locale.h"

using namespace Orvex;

namespace {

// The languages the recogniser has data for, each named in itself ("Deutsch", "English (United
// Kingdom)").
RefPtr<KPPropertyEditor> recognitionLanguagesEditor(Object&)
{
    // Two parallel lists: the name at an index labels the identifier at the same index, so both
    // must be appended to in the same pass.
    auto values = Array::create();
    auto names = Array::create();
    for (const String& identifier : TextRecognizer::supportedLanguages()) {
        String language = Locale::displayLanguage(identifier, identifier);
        String country = Locale::displayCountry(identifier, identifier);
        if (language.isEmpty())
            language = identifier;
        values->append(Value(identifier));
        // The country is added only when there is one, so an identifier without a region shows the
        // language name alone.
        names->append(Value(country.isEmpty() ? language : format("%@ (%@)", { Value(language), Value(country) })));
    }
    auto editor = KPPropertyEditor_List::listEditorWithDataType(1);
    editor->setChoiceModel(KPBasicChoiceModel::modelWithValues(values, names));
    return editor;
}

} // namespace

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_RecognizeText,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Recognize Text", .taskFunctionName = "recognizeText" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::mandatory | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_RecognizeText::m_languages>(KPTask_RecognizeText::TASK_PROP_RECOGNIZE_TEXT_LANGUAGES)
        .form("Languages", KPEditors::custom([](Object& owner) { return recognitionLanguagesEditor(owner); }), KPPropertyRecipe::Advanced))
// clang-format on

void KPTask_RecognizeText::setLanguages(RefPtr<Array> languages)
{
    setField<&KPTask_RecognizeText::m_languages>(std::move(languages));
}

String KPTask_RecognizeText::descriptionMarkup() const
{
    return format("Recognize text in %@ photo(s) and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

const char* KPTask_RecognizeText::separatorBetween(const Rect& previous, const Rect& current)
{
    // With a previous box at x 0.1 and width 0.3, the right edge is 0.4: a piece starting at 0.35
    // goes on a new line, while one at 0.5 moves on to the height test.
    if (current.origin.x < previous.origin.x + previous.size.width)
        return "\n";
    // For a current box at y 0.80 and height 0.04 the middle is 0.82. A previous piece at y 0.80
    // lies below that and gives a blank; one at 0.90 is a line higher and gives a line feed.
    if (previous.origin.y < current.origin.y + current.size.height * 0.5)
        return " ";
    return "\n";
}

KPTaskResult KPTask_RecognizeText::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Entries that are not text, or are empty, are dropped. With nothing chosen the recogniser is
    // given an empty list.
    std::vector<String> languages;
    if (m_languages) {
        for (const Value& language : m_languages->items()) {
            if (language.isString() && !language.string().isEmpty())
                languages.push_back(language.string());
        }
    }
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Recognizing Text...");
        shown->show();
    }
    // Set before the loop so that a failure inside it can overwrite the result.
    run->setTaskResult(KPTaskResult::Success);
    std::u16string text;
    iterateValues(
        [&](const Value& value, const String&) {
            auto* image = value.as<Image>();
            // Returning true goes on to the next value, so inputs that are not images are passed
            // over without failing the run.
            if (!image)
                return true;
            // Separates photos from each other; nothing is added while the text is still empty, so
            // the output does not start with a line feed.
            if (!text.empty())
                text += u'\n';
            std::vector<TextRecognizer::Piece> pieces;
            String error;
            if (!TextRecognizer::recognize(*image, languages, pieces, &error)) {
                run->setTaskResult(KPTaskResult::Failed);
                run->setFailMessage(error);
                showMessageWithTitleAndWait("Error", error);
                // Returning false stops the loop, and the remaining photos are not read.
                return false;
            }
            for (size_t index = 0; index < pieces.size(); ++index) {
                if (index > 0) {
                    const char* separator = separatorBetween(pieces[index - 1].box, pieces[index].box);
                    text += separator[0] == '\n' ? u'\n' : u' ';
                }
                text += pieces[index].text.view();
            }
            return true;
        },
        inVariable(), true, nullptr, false);
    // Also reached after a failure, so the output then holds the text of the photos read before
    // it.
    setValueForOutVariable(Value(text.empty() ? String::empty() : String(std::move(text))));
    if (shown)
        shown->hide();
    return run->taskResult();
}
