#pragma once

// The parsed form of a predicate; only the parser and the evaluator see it.

#include "runtime/Value.h"
#include <memory>
#include <vector>

namespace Orvex {

struct PredicateRegex;

enum class PredicateOperator : uint8_t {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Like,
    Contains,
    BeginsWith,
    EndsWith,
    Matches,
    In,
    Between,
};

enum class PredicateQuantifier : uint8_t { None, Any, All, NoneOf };

struct PredicateOptions {
    bool caseInsensitive { false };
    bool diacriticInsensitive { false };
    bool any() const { return caseInsensitive || diacriticInsensitive; }
};

// An operand: a start (a literal, the evaluated object, SELF, a variable or a list) and the keys read
// from it in turn.
struct PredicateExpression {
    enum class Start : uint8_t { Constant, Object, Self, Variable, List };
    Start start { Start::Constant };
    Value constant;
    String variable;
    std::vector<String> keys;
    std::vector<PredicateExpression> elements;
};

struct PredicateComparison {
    PredicateQuantifier quantifier { PredicateQuantifier::None };
    PredicateOperator op { PredicateOperator::Equal };
    PredicateOptions options;
    PredicateExpression left;
    PredicateExpression right;
    // A text literal on the right, already folded by the options.
    String foldedRight;
    bool hasFoldedRight { false };
    // A MATCHES pattern written as a literal, compiled once.
    std::shared_ptr<const PredicateRegex> regex;
};

struct PredicateNode {
    enum class Kind : uint8_t { True, False, And, Or, Not, Comparison };
    Kind kind { Kind::True };
    std::vector<PredicateNode> children;
    std::unique_ptr<PredicateComparison> comparison;
};

} // namespace Orvex
