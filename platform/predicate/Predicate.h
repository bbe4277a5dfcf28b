#pragma once

#include "core/RefCounted.h"
#include "runtime/Value.h"
#include <memory>

namespace Orvex {

class Dictionary;
class PredicateVariables;
struct PredicateNode;

// A condition in the platform's predicate language, parsed once and evaluated any number of times (also
// from several threads at once: a parsed predicate never changes).
//
// The language: comparisons (==, =, !=, <>, <, <=, >, >=), LIKE, CONTAINS, BEGINSWITH, ENDSWITH,
// MATCHES, IN and BETWEEN with the options [c] (case-insensitive) and [d] (diacritic-insensitive), the
// quantifiers ANY, SOME, ALL and NONE, AND/OR/NOT (&&, ||, !), parentheses, TRUEPREDICATE and
// FALSEPREDICATE; operands are number, text, nil/NULL and YES/NO/TRUE/FALSE literals, list literals
// "{a, b}", key paths read through key-value coding from the evaluated object, "SELF" and "$name"
// variables, each optionally followed by a key path. There are no function calls and no arithmetic, so
// a predicate can only read values and compare them. Keywords are case-insensitive; "#" before a name
// makes it a key even when it is a keyword.
class Predicate final : public RefCounted<Predicate> {
public:
    // Parentheses, NOT and list literals nest at most this deep.
    static constexpr size_t maximumNesting = 64;

    // Throws Exception ("NSInvalidArgumentException") when the text does not parse, or when a MATCHES
    // pattern written as a literal is no regular expression.
    static RefPtr<Predicate> parse(const String& format);

    // Whether the object meets the condition; "SELF" is the object. Throws Exception when evaluation
    // fails: an undefined key, an unbound variable, values that cannot be compared, a regular
    // expression that runs too long.
    bool evaluate(const Value& object, const PredicateVariables* variables = nullptr) const;
    bool evaluate(const Value& object, const Dictionary* variables) const;
    // The same with key paths read from `object` and "SELF" standing for `self`.
    bool evaluate(const Value& object, const Value& self, const PredicateVariables* variables) const;

    // Whether the unit may continue a name (a key or a variable) in the language.
    static bool isNamePart(char16_t);
    // Whether the whole text is one number of the language, with an optional minus sign.
    static bool isNumberLiteral(const String&);

    explicit Predicate(std::unique_ptr<PredicateNode>);
    ~Predicate();

private:
    std::unique_ptr<PredicateNode> m_root;
};

} // namespace Orvex
