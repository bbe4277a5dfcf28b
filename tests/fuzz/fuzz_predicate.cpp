// Condition and filter texts come from stored actions and, through macro values, from outside data: the
// parser must give a predicate or an exception for any text, and evaluating what parses must give an
// answer or an exception, within bounded time and depth.

#include "predicate/Predicate.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include <cstdint>
#include <string_view>

using namespace Orvex;

namespace {

const Value& target()
{
    static const Value object = Dictionary::create({
        { "name", "Ada Lovelace" },
        { "age", 36 },
        { "tags", Array::create({ "math", "poetry" }) },
        { "address", Dictionary::create({ { "city", String(u"Z\u00fcrich") } }) },
    });
    return object;
}

const Dictionary* variables()
{
    static const RefPtr<Dictionary> bound = Dictionary::create({ { "inP", "input" }, { "limit", 30 } });
    return bound.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Long texts only repeat what short ones exercise, more slowly.
    if (size > 4096)
        return 0;
    String text(std::string_view(reinterpret_cast<const char*>(data), size));
    RefPtr<Predicate> predicate;
    try {
        predicate = Predicate::parse(text);
    } catch (const Exception&) {
        return 0;
    }
    try {
        predicate->evaluate(target(), variables());
    } catch (const Exception&) {
    }
    return 0;
}
