#pragma once

// What the operators of the predicate language do with two values.

#include "predicate/PredicateNode.h"

namespace Orvex::PredicateOperators {

// The text as the options compare it: case-folded for [c], without diacritics for [d].
String fold(const String&, PredicateOptions);

// Throws Exception when the pattern is no ICU regular expression.
std::shared_ptr<const PredicateRegex> compileRegex(const String& pattern, PredicateOptions);

// The comparison's operator applied to two values (the quantifier is the caller's). Throws Exception
// for values the operator cannot take.
bool apply(const PredicateComparison&, const Value& left, const Value& right);

} // namespace Orvex::PredicateOperators
