/*
 * Looks up list items by value or by name and turns picked items back into the values to hand on.
 * Both searches go in list order, so among duplicates the first one wins. Usage is counted in a
 * dictionary that the caller loads and stores.
 */
#include "tasks/interaction/KPChoiceMatching.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "utilities/KPChoice.h"
#include "utilities/KPChoiceTimestamp.h"

using namespace Orvex;

namespace KPChoiceMatching {

// An item value 5 is found by the text "5" under either setting, through the item's own text. The
// reverse, an item value "5" sought with the number 5, relies on the given value's text and so
// needs Four.
int32_t indexForValue(const Array& choices, const Value& value, ValueTests tests)
{
    String text = value ? value.description() : String();
    for (size_t index = 0; index < choices.count(); ++index) {
        auto* choice = choices[index].as<KPChoice>();
        if (!choice || !choice->value())
            continue;
        const Value& own = choice->value();
        String ownText = own.description();
        if (own == value || (!ownText.isNull() && Value(ownText) == value))
            return int32_t(index);
        if (tests == ValueTests::Four && !text.isNull() && (own == Value(text) || ownText == text))
            return int32_t(index);
    }
    return -1;
}

int32_t indexForName(const Array& choices, const String& name)
{
    if (name.isNull())
        return -1;
    String wanted = name.trimmed();
    for (size_t index = 0; index < choices.count(); ++index) {
        auto* choice = choices[index].as<KPChoice>();
        if (!choice || choice->name().isNull())
            continue;
        String own = choice->name();
        // "Large|42 cm" is compared as "Large". The wanted text is not cut, so one that contains a
        // bar matches nothing.
        int32_t bar = own.find(u'|');
        if (bar >= 0)
            own = own.substring(0, size_t(bar));
        if (own.trimmed() == wanted)
            return int32_t(index);
    }
    return -1;
}

bool isEmptyValue(const Value& value)
{
    return !value || value.isNull() || (value.isString() && value.string().isEmpty());
}

Value pickedValue(const KPChoice& choice)
{
    return isEmptyValue(choice.value()) ? Value(choice.name()) : choice.value();
}

void recordUsage(Dictionary& history, const Value& written)
{
    std::vector<Value> used;
    if (auto* list = written.asArray())
        used = std::vector<Value>(list->items());
    else
        used.push_back(written);
    for (const Value& each : used) {
        // Keyed by text because the sort by usage looks the stamps up by the text of an item's
        // value, or by its name.
        Value key(each.description());
        RefPtr<KPChoiceTimestamp> stamp = history.get(key).as<KPChoiceTimestamp>();
        if (!stamp)
            stamp = make<KPChoiceTimestamp>();
        stamp->setUseCount(stamp->useCount() + 1);
        stamp->setTimestamp(Value(Date::now()));
        history.set(key, Value(stamp));
    }
}

} // namespace KPChoiceMatching
