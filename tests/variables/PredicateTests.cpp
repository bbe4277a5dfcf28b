/*
 * Checks the parsing and evaluation of predicate texts, mostly against one fixed record. person()
 * builds the object whose keys the predicates name, bindings() supplies the values behind $ names,
 * and holds() parses a text and evaluates it with both; checkTable runs whole tables through it.
 * Errors come in two stages, both as Exception: a malformed text fails in Predicate::parse, while
 * a wrong type or an unbound variable shows only in evaluate. The last tests cover bounded work on
 * hard inputs and one parsed predicate shared by threads.
 */
#include "predicate/Predicate.h"
#include "predicate/PredicateVariables.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex;

namespace {

// The tables depend on these exact values. "nothing" is stored as null while the name "absent"
// used in the tables has no entry, so both ways of having no value are covered. The key "in" is
// also an operator word and has to be written "#in". "city" holds a precomposed u-umlaut, which
// one row compares with the form made of "u" and a combining mark.
Value person()
{
    auto bob = Dictionary::create({ { "name", "Bob" }, { "age", 20 } });
    auto cy = Dictionary::create({ { "name", "Cy" }, { "age", 40 } });
    return Dictionary::create({
        { "name", "Ada Lovelace" },
        { "age", 36 },
        { "height", 1.65 },
        { "city", String(u"Z\u00fcrich") },
        { "born", Date(-5000000000.0) },
        { "nothing", Value::null() },
        { "flag", true },
        { "in", "x" },
        { "tags", Array::create({ "math", "poetry" }) },
        { "scores", Array::create({ 3, 9, 12 }) },
        { "letters", Set::create({ "a", "b" }) },
        { "address", Dictionary::create({ { "city", "London" }, { "zip", "N1" } }) },
        { "people", Array::create({ bob, cy }) },
    });
}

// Keys carry no "$" here, although a predicate writes them with one: "limit" is read as $limit.
// Date(0) lies after the negative "born" date of person().
RefPtr<Dictionary> bindings()
{
    return Dictionary::create({
        { "limit", 30 },
        { "word", "ada" },
        { "later", Date(0) },
        { "list", Array::create({ 1, 2 }) },
    });
}

bool holds(const char* format)
{
    return Predicate::parse(String(format))->evaluate(person(), bindings().get());
}

struct Case {
    const char* format;
    bool expected;
};

void checkTable(std::initializer_list<Case> cases)
{
    for (const auto& [format, expected] : cases) {
        bool result = false;
        // An exception counts as a failure of its own row, and the loop goes on, so one bad row
        // does not hide the results of the others.
        try {
            result = holds(format);
        } catch (const Exception& exception) {
            ADD_FAILURE() << format << " raised: " << exception.what();
            continue;
        }
        EXPECT_EQ(result, expected) << format;
    }
}

} // namespace

TEST(Predicate, ComparesNumbersTextsDatesAndNil)
{
    // Equality between a text and a number is simply false ('36' == age), and ordering against an
    // absent value is false both ways (absent < 5, absent >= 5). Capitals sort before small
    // letters: "Ada Lovelace" is not above 'a', but with [c] it is, because then "ada lovelace" is
    // compared.
    checkTable({
        { "age == 36", true },
        { "age = 36", true },
        { "age == 36.0", true },
        { "age != 36", false },
        { "age <> 35", true },
        { "age < 40", true },
        { "age <= 36", true },
        { "age =< 35", false },
        { "age > 36", false },
        { "age >= 36", true },
        { "age => 37", false },
        { "height > 1.6", true },
        { "-5 < age", true },
        { "age > -1.5e1", true },
        { "0x24 == age", true },
        { ".5 < height", true },
        { "flag == YES", true },
        { "flag == 1", true },
        { "flag == true", true },
        { "flag == NO", false },
        { "name == 'Ada Lovelace'", true },
        { "name == \"Ada Lovelace\"", true },
        { "name == 'ada lovelace'", false },
        { "name ==[c] 'ada lovelace'", true },
        { "name < 'B'", true },
        { "name > 'a'", false },
        { "name >[c] 'a'", true },
        { "'36' == age", false },
        { "born < $later", true },
        { "born > $later", false },
        { "nothing == nil", true },
        { "nothing == NULL", true },
        { "absent == nil", true },
        { "absent != nil", false },
        { "age == nil", false },
        { "absent < 5", false },
        { "absent >= 5", false },
        { "'it\\'s' == \"it's\"", true },
        { "'a\\nb' CONTAINS '\\n'", true },
        { "'\\u00e9' == '\u00e9'", true },
    });
}

TEST(Predicate, TextOperatorsWithCaseAndDiacriticOptions)
{
    // LIKE and MATCHES must cover the whole text, so 'Ada' alone fails on "Ada Lovelace" while
    // 'Ada*' and 'A.a .*' hold. In LIKE "?" stands for one character and "*" for a run of them. An
    // empty text is not contained in anything here. The option letters c (case) and d (diacritics)
    // may come in either order.
    checkTable({
        { "name LIKE 'Ada*'", true },
        { "name LIKE 'ada*'", false },
        { "name LIKE[c] 'ada*'", true },
        { "name LIKE '?da Lovelace'", true },
        { "name LIKE 'Ada'", false },
        { "name CONTAINS 'Love'", true },
        { "name CONTAINS[c] 'LOVE'", true },
        { "name CONTAINS ''", false },
        { "name BEGINSWITH 'Ada'", true },
        { "name BEGINSWITH 'Love'", false },
        { "name ENDSWITH 'lace'", true },
        { "name ENDSWITH[c] 'LACE'", true },
        { "city == 'Zurich'", false },
        { "city ==[d] 'Zurich'", true },
        { "city ==[cd] 'ZURICH'", true },
        { "city ==[dc] 'zu\u0308rich'", true },
        { "city BEGINSWITH[d] 'Zu'", true },
        { "city LIKE[cd] 'z*h'", true },
        { "name MATCHES 'A.a .*'", true },
        { "name MATCHES 'Ada'", false },
        { "name MATCHES[c] 'ada.*'", true },
        { "city MATCHES[d] 'Zurich'", true },
        { "name BEGINSWITH[c] $word", true },
    });
}

TEST(Predicate, MembershipAndRanges)
{
    // IN on a dictionary looks at its values, not its keys: 'London' is found, 'city' is not. On a
    // text it looks for a part of the text. BETWEEN includes both ends, so {36, 36} holds for 36,
    // and an absent value on either side of IN gives false instead of an error.
    checkTable({
        { "'poetry' IN tags", true },
        { "'art' IN tags", false },
        { "'POETRY' IN[c] tags", true },
        { "'a' IN letters", true },
        { "age IN {35, 36}", true },
        { "age IN {1, 2}", false },
        { "age IN {}", false },
        { "age IN {$limit, 36}", true },
        { "'London' IN address", true },
        { "'city' IN address", false },
        { "'Love' IN name", true },
        { "'love' IN[c] name", true },
        { "tags CONTAINS 'math'", true },
        { "scores CONTAINS 9.0", true },
        { "absent IN tags", false },
        { "age IN absent", false },
        { "age BETWEEN {30, 40}", true },
        { "age BETWEEN {36, 36}", true },
        { "age BETWEEN {37, 40}", false },
        { "name BETWEEN {'A', 'B'}", true },
        { "absent BETWEEN {1, 2}", false },
    });
}

TEST(Predicate, LogicKeyPathsAndQuantifiers)
{
    // A key path over an array collects from its elements: people.name is the list of "Bob" and
    // "Cy". With scores 3, 9 and 12, ALL scores > 3 fails on the 3 itself, and NONE scores > 12
    // holds because 12 is not above 12. ANY over an absent key is false, and a path that goes on
    // past an absent key is nil.
    checkTable({
        { "age > 30 AND name BEGINSWITH 'A'", true },
        { "age > 30 && age < 20", false },
        { "age > 40 OR flag == YES", true },
        { "age > 40 || flag == NO", false },
        { "NOT age > 40", true },
        { "!(age > 30)", false },
        { "not (age > 40 or age < 10)", true },
        { "age > 40 OR age > 30 AND flag == NO", false },
        { "(age > 40 OR age > 30) AND flag == YES", true },
        { "TRUEPREDICATE", true },
        { "FALSEPREDICATE", false },
        { "truepredicate AND NOT falsepredicate", true },
        { "address.city == 'London'", true },
        { "address.@count == 2", true },
        { "tags.@count == 2", true },
        { "people.name CONTAINS 'Cy'", true },
        { "#in == 'x'", true },
        { "SELF.age == 36", true },
        { "self.address.city == 'London'", true },
        { "absent.deeper == nil", true },
        { "ANY scores > 10", true },
        { "SOME tags == 'math'", true },
        { "ALL scores > 2", true },
        { "ALL scores > 3", false },
        { "NONE scores > 12", true },
        { "ANY people.age > 30", true },
        { "ALL people.age > 30", false },
        { "ANY tags BEGINSWITH[c] 'PO'", true },
        { "ANY letters == 'b'", true },
        { "ANY absent > 1", false },
        { "age > $limit", true },
        { "$limit == 30", true },
        { "$list.@count == 2", true },
    });
}

TEST(Predicate, SelfCanDifferFromTheObjectOfKeyPaths)
{
    // SELF takes the second argument while the plain key age is read from the first, so changing
    // only the second flips the result. No $ name occurs, hence no bindings.
    auto predicate = Predicate::parse("SELF == 'element' AND age == 36");
    EXPECT_TRUE(predicate->evaluate(person(), Value("element"), nullptr));
    EXPECT_FALSE(predicate->evaluate(person(), Value("other"), nullptr));
}

TEST(Predicate, TextThatDoesNotParseIsAnError)
{
    // Each text must fail in parse, before there is an object to evaluate. That includes the
    // broken regular expression '(', which is found although the pattern is only applied later.
    // Function calls and SUBQUERY are refused as well.
    std::vector<std::string> texts = {
        "",
        "   ",
        "age ==",
        "== 3",
        "age",
        "age == 3 AND",
        "(age == 3",
        "age == 3)",
        "age >> 3",
        "age == 3 age",
        "name LIKE",
        "age == 'x",
        "age == \"x\\",
        "age ==[z] 3",
        "age ==[] 3",
        "a:b == 1",
        "12abc == 1",
        "$ == 1",
        "age == 0x",
        "'\\u12' == 1",
        "age IN {1, 2",
        "age IN {1 2}",
        "ANY",
        "NOT",
        "AND == 1",
        "FUNCTION(name, 'uppercaseString') == 'X'",
        "name.uppercaseString() == 'X'",
        "SUBQUERY(tags, $t, $t == 'a').@count > 0",
        "name MATCHES '('",
        "age == 3 ; age == 4",
        std::string(Predicate::maximumNesting + 1, '(') + "age == 3" + std::string(Predicate::maximumNesting + 1, ')'),
    };
    std::string nots;
    // The "<=" makes this one NOT more than the limit. NOT and braces count as nesting just as
    // parentheses do.
    for (size_t i = 0; i <= Predicate::maximumNesting; ++i)
        nots += "NOT ";
    texts.push_back(nots + "age == 3");
    texts.push_back("age IN " + std::string(Predicate::maximumNesting + 1, '{') + "1"
        + std::string(Predicate::maximumNesting + 1, '}'));
    for (const auto& text : texts) {
        try {
            Predicate::parse(String(text));
            ADD_FAILURE() << "parsed: " << text;
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), Exception::invalidArgument) << text;
            EXPECT_TRUE(exception.reason().startsWith("Unable to parse the format string")
                || exception.reason().startsWith("Can't do regex matching"))
                << text << ": " << exception.what();
        }
    }
    // Nesting up to the limit is fine.
    std::string deep
        = std::string(Predicate::maximumNesting, '(') + "age == 36" + std::string(Predicate::maximumNesting, ')');
    // Exactly at the limit the text must parse and also evaluate to the right result, which fixes
    // the boundary from the other side.
    EXPECT_TRUE(holds(deep.c_str()));
}

TEST(Predicate, EvaluationFailuresAreExceptions)
{
    struct Failure {
        const char* format;
        Value object;
        const char* name;
    };
    // All of these parse; the types met at evaluation make them fail. The first row uses a text as
    // the object: a text has no such key and raises undefinedKey, whereas a dictionary gives nil
    // for an absent one.
    Failure failures[] = {
        { "unknownKey == 1", Value("a text"), Exception::undefinedKey },
        { "$unbound == 1", person(), Exception::invalidArgument },
        { "age < 'x'", person(), Exception::invalidArgument },
        { "born > 3", person(), Exception::invalidArgument },
        { "age CONTAINS 'x'", person(), Exception::invalidArgument },
        { "name LIKE 3", person(), Exception::invalidArgument },
        { "age MATCHES '3'", person(), Exception::invalidArgument },
        { "ANY age > 1", person(), Exception::invalidArgument },
        { "age BETWEEN {1}", person(), Exception::invalidArgument },
        { "age BETWEEN 3", person(), Exception::invalidArgument },
        { "age IN 5", person(), Exception::invalidArgument },
    };
    for (const auto& failure : failures) {
        // Kept outside the try, so that a parse error is not mistaken for the evaluation error
        // expected here.
        auto predicate = Predicate::parse(failure.format);
        try {
            predicate->evaluate(failure.object, bindings().get());
            ADD_FAILURE() << "evaluated: " << failure.format;
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), String(failure.name)) << failure.format;
        }
    }
}

TEST(Predicate, RegularExpressionThatBacktracksWithoutEndFails)
{
    // No "b" follows the 40 letters, so no match exists, yet the nested "+" can split the run in
    // 2^39 ways. Evaluation has to give up with an exception instead of trying them all or
    // answering false.
    auto predicate = Predicate::parse("SELF MATCHES '(a+)+b'");
    Value text(String(std::string(40, 'a') + "c"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(predicate->evaluate(text), Exception);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(Predicate, LongTextsStayWithinBoundedWork)
{
    std::string text(200000, 'a');
    // "almost" first fits at position 100000 of the subject. A search that restarts at each
    // position would compare about 100000 characters 100000 times, or 10^10 steps.
    auto variables = Dictionary::create({
        { "almost", String(std::string(100000, 'a') + "b") },
        { "ending", String(std::string(100000, 'a')) },
        { "pattern", String("*" + std::string(5000, '?') + "*") },
    });
    Value subject(String(text + "b"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(Predicate::parse("SELF CONTAINS $almost")->evaluate(subject, variables.get()));
    EXPECT_FALSE(Predicate::parse("SELF CONTAINS[c] $almost")->evaluate(Value(String(text)), variables.get()));
    EXPECT_TRUE(Predicate::parse("$ending IN SELF")->evaluate(subject, variables.get()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // A LIKE whose worst case is too long to wait for fails instead.
    EXPECT_THROW(Predicate::parse("SELF LIKE $pattern")->evaluate(subject, variables.get()), Exception);
}

TEST(Predicate, OneParsedPredicateServesSeveralThreads)
{
    // All three parts hold for person(): the name matches without case, Cy's age of 40 is above
    // 30, and the city folds to "zurich". A false result in a thread is therefore a sign of shared
    // state being disturbed.
    auto predicate = Predicate::parse("name MATCHES[c] 'ada.*' AND ANY people.age > $limit AND city ==[cd] 'zurich'");
    Value object = person();
    auto variables = bindings();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches { 0 };
    for (int t = 0; t < 4; ++t) {
        // The lambda captures locals by reference, so the threads must be joined before the test
        // returns. They only count mismatches; the check is made once, after the join.
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (!predicate->evaluate(object, variables.get()))
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
