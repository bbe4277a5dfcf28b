/*
 * Turns a prompt's content view into lines to read and fields to fill in, so that a prompt can be
 * answered without drawing it. describe walks the view tree, and a table of view classes picks the
 * function that adds each recognised view to the description. Every field carries a setter that
 * holds its view and changes it directly, so an answer ends up where the task reads its values.
 */
#include "engine/KPTaskPromptContent.h"

#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "time/DateFormatter.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewDataSource.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

using namespace Orvex;

namespace KPTaskPromptContent {

namespace {

// Pairs a class with its describing function. Those functions cast without checking, so each may
// only be called for a view that is a kind of viewClass.
struct ContentKind {
    const ClassInfo& viewClass;
    void (*describe)(View&, Description&);
};

void describeLabel(View& view, Description& description)
{
    description.lines.push_back(static_cast<Label&>(view).text());
}

void describeTextField(View& view, Description& description)
{
    // The setter below captures this reference, which keeps the field alive for as long as the
    // description is kept.
    RefPtr<TextField> field(&static_cast<TextField&>(view));
    description.fields.push_back({ field->placeholder(), field->text(), field->isSecureTextEntry(),
        [field](const String& value) { field->setText(value); } });
}

// A read-only text view is read, not filled in.
void describeTextView(View& view, Description& description)
{
    RefPtr<TextView> textView(&static_cast<TextView&>(view));
    if (!textView->isEditable()) {
        description.lines.push_back(textView->text());
        return;
    }
    description.fields.push_back({ textView->placeholder(), textView->text(), false,
        [textView](const String& value) { textView->setText(value); } });
}

// Typed as the picker shows it: seconds for a count-down, else the locale's short styles of its mode.
void describeDatePicker(View& view, Description& description)
{
    RefPtr<DatePicker> picker(&static_cast<DatePicker&>(view));
    description.fields.push_back({ picker->accessibilityLabel(), picker->displayedText(), false, [picker](const String& value) {
        if (picker->datePickerMode() == DatePicker::Mode::CountDownTimer) {
            size_t consumed = 0;
            std::string text = value.utf8();
            double seconds = NumberText::parseDouble(text, &consumed);
            // The whole text has to be a number: "90" sets 90 seconds, while "90s" leaves one
            // character unread and changes nothing.
            if (consumed == text.size() && seconds >= 0)
                picker->setCountDownDuration(seconds);
            return;
        }
        DateFormatter formatter;
        // Date mode parses a date alone, Time mode a time alone, and the remaining modes both.
        // Text that does not fit leaves the picker as it was.
        if (picker->datePickerMode() != DatePicker::Mode::Time)
            formatter.setDateStyle(DateFormatter::Style::Short);
        if (picker->datePickerMode() != DatePicker::Mode::Date)
            formatter.setTimeStyle(DateFormatter::Style::Short);
        if (auto date = formatter.date(value))
            picker->setDate(*date);
    } });
}

// A list to pick from: one numbered line a row, and a field that takes the numbers of the rows to tap
// ("2", or "1 3" for several), each tapped as a person would.
void describeTable(View& view, Description& description)
{
    RefPtr<TableView> table(&static_cast<TableView&>(view));
    auto* source = table->dataSource();
    if (!source)
        return;
    // Only section 0 is listed, and the setter taps in that section too, so the printed numbers
    // and the tapped rows agree.
    size_t rows = source->numberOfRowsInSection(*table, 0);
    for (size_t row = 0; row < rows; ++row) {
        auto cell = source->cellForRowAtIndexPath(*table, IndexPath { 0, row });
        String label = cell ? cell->accessibilityLabel() : String();
        description.lines.push_back(format("%d. %@", { Value(int64_t(row + 1)), label.isNull() ? String::empty() : label }));
    }
    String label = table->accessibilityLabel();
    description.fields.push_back({ label.isEmpty() ? String("Number") : label, String(), false, [table](const String& value) {
        // "1, 3" becomes "1  3" and splits into "1", an empty part and "3"; the empty part is
        // skipped, and rows 0 and 2 are tapped.
        for (const String& part : value.replaceAll(",", " ").split(" ")) {
            size_t consumed = 0;
            std::string text = part.trimmed().utf8();
            if (text.empty())
                continue;
            double number = NumberText::parseDouble(text, &consumed);
            // Refusing numbers below 1 also keeps the subtraction below from wrapping around. The
            // row count is read afresh for each number, since a tap may have changed the table.
            if (consumed != text.size() || number < 1 || number > double(table->numberOfRowsInSection(0)))
                continue;
            table->tapRowAtIndexPath(IndexPath { 0, size_t(number) - 1 });
        }
    } });
}

// Most specific classes first: the first row whose class the view is a kind of describes it.
const std::vector<ContentKind>& contentKinds()
{
    static const std::vector<ContentKind> kinds {
        { TextField::staticClass(), describeTextField },
        { TextView::staticClass(), describeTextView },
        { DatePicker::staticClass(), describeDatePicker },
        { TableView::staticClass(), describeTable },
        { Label::staticClass(), describeLabel },
    };
    return kinds;
}

// Goes depth first in subview order, which sets the order of lines and fields. A hidden view drops
// out with everything inside it. A recognised view is not searched further, so the labels inside a
// table's cells do not appear a second time.
void describeInto(View& view, Description& description)
{
    if (view.isHidden())
        return;
    for (const ContentKind& kind : contentKinds()) {
        if (view.isKindOf(kind.viewClass)) {
            kind.describe(view, description);
            return;
        }
    }
    for (const RefPtr<View>& subview : view.subviews())
        describeInto(*subview, description);
}

} // namespace

Description describe(View& content)
{
    Description description;
    describeInto(content, description);
    return description;
}

} // namespace KPTaskPromptContent
