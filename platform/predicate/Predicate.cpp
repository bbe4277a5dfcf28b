/*
 * Evaluates a parsed predicate against an object by walking its tree of nodes. Logical nodes
 * combine the results of their children, and a comparison first turns both sides into values,
 * following variables and key paths, then hands them to PredicateOperators. The public evaluate
 * overloads differ in what SELF means and where variables come from; each builds an Evaluator for
 * one call and leaves the tree unchanged.
 */
#include "predicate/Predicate.h"

#include "predicate/PredicateNode.h"
#include "predicate/PredicateOperators.h"
#include "predicate/PredicateParser.h"
#include "predicate/PredicateVariables.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include <algorithm>
#include <span>

namespace Orvex {

namespace {

// Lets a dictionary serve as the source of variables. It borrows the pointer, so the dictionary
// must outlive it; a null dictionary behaves as one without bindings.
class DictionaryVariables final : public PredicateVariables {
public:
    explicit DictionaryVariables(const Dictionary* variables) : m_variables(variables) { }
    bool lookupVariable(const String& name, Value& value) const override
    {
        // The contains check separates an unbound name, which makes the evaluator throw, from a
        // bound one, whatever its value.
        if (!m_variables || !m_variables->contains(name))
            return false;
        value = m_variables->get(name);
        return true;
    }

private:
    const Dictionary* m_variables;
};

// One evaluation. Its depth follows the parsed tree, whose nesting the parser bounds.
class Evaluator {
public:
    Evaluator(const Value& object, const Value& self, const PredicateVariables* variables)
        : m_object(object)
        , m_self(self)
        , m_variables(variables)
    {
    }

    bool evaluate(const PredicateNode& node) const
    {
        switch (node.kind) {
        case PredicateNode::Kind::True:
            return true;
        case PredicateNode::Kind::False:
            return false;
        case PredicateNode::Kind::And:
            // Stops at the first false child, so a missing variable in a later child raises no
            // exception. Without children, And is true and Or is false.
            return std::all_of(node.children.begin(), node.children.end(),
                [this](const PredicateNode& child) { return evaluate(child); });
        case PredicateNode::Kind::Or:
            return std::any_of(node.children.begin(), node.children.end(),
                [this](const PredicateNode& child) { return evaluate(child); });
        case PredicateNode::Kind::Not:
            // Reads the first child without checking, so a Not node must have one.
            return !evaluate(node.children.front());
        case PredicateNode::Kind::Comparison:
            return compare(*node.comparison);
        }
        return false;
    }

private:
    // Turns one side of a comparison into a value: picks the start, then applies the keys. Lists
    // recurse into their elements.
    Value value(const PredicateExpression& expression) const
    {
        Value current;
        switch (expression.start) {
        case PredicateExpression::Start::Constant:
            // Returns at once, so keys are not applied to a constant.
            return expression.constant;
        case PredicateExpression::Start::Object:
            current = m_object;
            break;
        case PredicateExpression::Start::Self:
            current = m_self;
            break;
        case PredicateExpression::Start::Variable:
            if (!m_variables || !m_variables->lookupVariable(expression.variable, current))
                throw Exception(Exception::invalidArgument,
                    format("Can't get value for '%@' in bindings", { expression.variable }));
            break;
        case PredicateExpression::Start::List: {
            std::vector<Value> items;
            items.reserve(expression.elements.size());
            for (const auto& element : expression.elements) {
                Value item = value(element);
                // An element without a value is stored as null, so the list keeps one slot per
                // element.
                items.push_back(item ? std::move(item) : Value::null());
            }
            current = Array::create(std::move(items), false);
            break;
        }
        }
        // Each key is asked of the previous result: keys "owner" and "name" read the object's
        // owner, then that owner's name.
        for (const auto& key : expression.keys)
            current = current.valueForKey(key);
        return current;
    }

    bool compare(const PredicateComparison& comparison) const
    {
        Value left = value(comparison.left);
        Value right = value(comparison.right);
        if (comparison.quantifier == PredicateQuantifier::None)
            return PredicateOperators::apply(comparison, left, right);

        // A view into `left`, which must stay alive while it is used. A nil or null left side
        // leaves it empty, so ANY is false while ALL and NONE are true.
        std::span<const Value> items;
        if (auto* array = left.asArray())
            items = array->items();
        else if (auto* set = left.as<Set>())
            items = set->items();
        else if (!left.isNil() && !left.isNull())
            throw Exception(Exception::invalidArgument,
                format("The left side of ANY, ALL or NONE must be a list or a set, not %@", { left.className() }));
        auto holds = [&](const Value& item) { return PredicateOperators::apply(comparison, item, right); };
        switch (comparison.quantifier) {
        case PredicateQuantifier::Any:
            return std::any_of(items.begin(), items.end(), holds);
        case PredicateQuantifier::All:
            return std::all_of(items.begin(), items.end(), holds);
        // Stands for NONE, as PredicateQuantifier::None, meaning no quantifier, has already
        // returned above.
        default:
            return std::none_of(items.begin(), items.end(), holds);
        }
    }

    // References to the caller's values, not copies, so an Evaluator must not outlive the evaluate
    // call that made it.
    const Value& m_object;
    const Value& m_self;
    const PredicateVariables* m_variables;
};

} // namespace

Predicate::Predicate(std::unique_ptr<PredicateNode> root) : m_root(std::move(root))
{
}

Predicate::~Predicate() = default;

RefPtr<Predicate> Predicate::parse(const String& format)
{
    return make<Predicate>(std::make_unique<PredicateNode>(PredicateParser::parse(format)));
}

bool Predicate::isNamePart(char16_t unit)
{
    return PredicateParser::isNamePart(unit);
}

bool Predicate::isNumberLiteral(const String& text)
{
    return PredicateParser::isNumberLiteral(text);
}

bool Predicate::evaluate(const Value& object, const PredicateVariables* variables) const
{
    return Evaluator(object, object, variables).evaluate(*m_root);
}

bool Predicate::evaluate(const Value& object, const Dictionary* variables) const
{
    // Wrapped even when variables is null; a predicate that reaches a variable then throws as for
    // an unbound name.
    DictionaryVariables bound(variables);
    return Evaluator(object, object, &bound).evaluate(*m_root);
}

// For callers whose SELF differs from the object that key paths start from; the other overloads
// pass the same value for both.
bool Predicate::evaluate(const Value& object, const Value& self, const PredicateVariables* variables) const
{
    return Evaluator(object, self, variables).evaluate(*m_root);
}

} // namespace Orvex
