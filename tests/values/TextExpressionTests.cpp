/*
 * Checks that a text answers the key "tokenCount", in a macro and by direct read, with a quarter
 * of its code units rounded down: 7 units give 1, 8 give 2.
 */
#include "engine/KPActionContext.h"
#include "runtime/String.h"
#include <gtest/gtest.h>

using namespace Orvex;

TEST(TextExpressions, TokenCountIsAPropertyOfTexts)
{
    struct Case {
        std::u16string text;
        const char* count;
    } cases[] = {
        { u"abc", "0" },
        { u"abcdefg", "1" },
        { u"abcdefgh", "2" },
        // Code units are counted, so a letter outside the basic plane counts twice.
        { u"\U0001F600\U0001F600", "1" },
    };
    auto context = make<KPActionContext>();
    for (const auto& c : cases) {
        context->setValueForVariable("text", String(c.text));
        EXPECT_EQ(context->expandMacro("$(text.tokenCount)"), c.count) << String(c.text).utf8();
    }
    // A macro yields text, so this direct read is what shows the count to be an integer.
    EXPECT_TRUE(Value(String(u"abcd")).valueForKey("tokenCount").isInteger());
}
