/*
 * Parses the text of a variable reference into the tree that reads and assignments follow. compile
 * splits the text at "|" and hands each piece to compilePath, which compiles the first segment as
 * a variable name and the rest as keys. An index may hold a reference of its own, so compileIndex
 * calls back into compile, and one Budget passed through the recursion bounds it. The one-argument
 * compile also adds the assignment target, taken from the raw text.
 */
#include "engine/KPVariableReference.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPVariableNames.h"

using namespace Orvex;
using namespace KPMacroSyntax;

namespace {

// Stores read names written with "__" as names with ":".
String storeKey(const String& name)
{
    return name.view().find(u"__") != std::u16string_view::npos ? name.replaceAll(VAR_PREFIX_ALT, VAR_PREFIX) : name;
}

bool startsWithUnit(const String& text, char16_t unit)
{
    return !text.isEmpty() && text[0] == unit;
}

String withoutOperators(const String& name)
{
    // Skips operators in any number and order: "*~total" gives "total".
    size_t start = 0;
    while (start < name.length() && (name[start] == u'~' || name[start] == u'*'))
        ++start;
    return name.substring(start);
}

// Whether the whole read of the text is the plain lookup of it: nothing that a whole read treats
// specially (alternatives, a path, operators, what follows "," or "=", the void name).
bool readsPlainly(const String& text)
{
    // Brackets are not in the list, because the plain lookup parses an index itself: "rows[2]"
    // reads plainly, "rows[a.b]" does not.
    for (char16_t unit : text.view()) {
        switch (unit) {
        case u'|':
        case u'.':
        case u',':
        case u'=':
        case u'*':
        case u'~':
        case u' ':
        case u'\t':
            return false;
        default:
            break;
        }
    }
    return !text.isEmpty() && text.view() != u"-" && text.view() != u"$out";
}

// Holds one level of the budget for the life of a compile call. The level is given back only if it
// was granted, since an unmatched leave would lower the count of the outer calls.
class Nesting {
public:
    explicit Nesting(KPVariableReference::Budget& budget) : m_budget(budget), m_entered(budget.enter()) { }
    ~Nesting()
    {
        if (m_entered)
            m_budget.leave();
    }
    explicit operator bool() const { return m_entered; }

private:
    KPVariableReference::Budget& m_budget;
    bool m_entered;
};

KPReferenceIndex compileIndex(const String& text, KPVariableReference::Budget&);

void compilePlainName(KPReferencePath& path, const String& written, KPVariableReference::Budget& budget)
{
    path.isEmpty = false;
    String plain = canonicalName(written);
    if (startsWithUnit(plain, u'~')) {
        plain = canonicalName(plain.substring(1));
        path.raw = true;
    }
    path.name = plain;
    if (hasIndex(plain.view())) {
        path.hasIndex = true;
        path.index = compileIndex(indexForIndexedVariable(plain), budget);
        path.root = canonicalName(trim(variableForIndexedVariable(plain)));
    } else {
        path.root = plain;
    }
    // The scope is taken from the key, after "__" has become ":", so both spellings of a prefix
    // lead to the same scope.
    path.key = storeKey(path.root);
    path.scope = scopeKindOf(path.key.view());
}

KPReferenceIndex compileIndex(const String& text, KPVariableReference::Budget& budget)
{
    KPReferenceIndex index;
    index.text = text;
    if (auto number = wholeNumber(text.view())) {
        index.isNumber = true;
        index.number = *number;
    }
    if (isQuotedLiteral(text.view())) {
        index.isLiteral = true;
        index.literal = withoutQuotes(text);
    }
    // A whole number such as "3" stops here and leaves `named` and `plainName` null, so isNumber
    // has to be tested before they are followed.
    if (index.isNumber)
        return index;
    // One compiled reference serves list positions and map keys when both read the text alike.
    // Otherwise, as with "a|b", it is compiled twice: as alternatives for a list and as one name
    // for a map.
    if (readsPlainly(text)) {
        index.named = KPVariableReference::compilePlainLookup(text, budget);
        index.plainName = index.named;
    } else {
        index.named = KPVariableReference::compile(text, budget);
        index.plainName = KPVariableReference::compilePlainLookup(text, budget);
    }
    // "id=5" gives the key "id" and a plain lookup of "5", or a literal if the 5 is quoted.
    // "a=b=c" splits into three pieces and stays invalid.
    if (text.find(u'=') >= 0) {
        index.isKeyValue = true;
        auto pieces = text.split(OP_ASSIGN);
        if (pieces.size() == 2) {
            index.keyValueValid = true;
            index.key = trim(pieces[0]);
            String match = trim(pieces[1]);
            if (isQuotedLiteral(match.view())) {
                index.matchIsLiteral = true;
                index.matchLiteral = withoutQuotes(match);
            } else {
                index.matchName = KPVariableReference::compilePlainLookup(match, budget);
            }
        }
    }
    // The length test guards the reads of both ends and the subtraction below: "[row]" gives
    // "row", "[]" an empty text.
    if (text.length() >= 2 && text[0] == u'[' && text[text.length() - 1] == u']')
        index.bracketedName = KPVariableReference::compile(text.substring(1, text.length() - 2), budget);
    return index;
}

std::vector<KPReferenceSegment> compileSegments(
    const std::vector<String>& segments, size_t from, KPVariableReference::Budget& budget)
{
    std::vector<KPReferenceSegment> compiled;
    // `from` must not exceed the number of segments, or the unsigned difference wraps; both
    // callers return early when there are none.
    compiled.reserve(segments.size() - from);
    for (size_t i = from; i < segments.size(); ++i) {
        KPReferenceSegment segment;
        segment.text = trim(segments[i]);
        segment.isTimestamp = segment.text.view() == u"@timestamp";
        if (hasIndex(segment.text.view())) {
            segment.hasIndex = true;
            segment.key = trim(variableForIndexedVariable(segment.text));
            segment.index = compileIndex(indexForIndexedVariable(segment.text), budget);
        } else {
            segment.key = segment.text;
        }
        compiled.push_back(std::move(segment));
    }
    return compiled;
}

KPReferencePath compilePath(const String& alternative, KPVariableReference::Budget& budget)
{
    KPReferencePath path;
    String reference = canonicalName(trim(alternative));
    // Drops what follows "," or "=": "total=0" becomes "total". Those inside brackets stay, so
    // "rows[id=5]" keeps its condition.
    if (int32_t cut = findOutsideBrackets(reference.view(), u",="); cut >= 0)
        reference = reference.substring(0, static_cast<size_t>(cut));
    auto segments = splitVariables(reference);
    if (segments.empty())
        return path;
    String first = trim(segments[0]);
    // "*" is removed first, because compilePlainName looks for "~" only at the start: "*~x"
    // becomes both indirect and raw.
    if (startsWithUnit(first, u'*')) {
        path.indirect = true;
        first = first.substring(1);
    }
    path.written = first;
    path.timestampName = withoutOperators(first);
    compilePlainName(path, first, budget);
    path.segments = compileSegments(segments, 1, budget);
    return path;
}

} // namespace

bool KPVariableReference::Budget::enter()
{
    // Leaving lowers the depth but not the parts, so many shallow indexes are stopped as well as
    // deep ones. With the limits 24 and 512, the 25th nested level or the 513th part is refused.
    if (m_depth >= maximumDepth || m_parts >= maximumParts)
        return false;
    ++m_depth;
    ++m_parts;
    return true;
}

RefPtr<KPVariableReference> KPVariableReference::findsNothing(const String& text)
{
    // Has no alternatives and is not void either, so it differs from "-", and callers get an
    // object instead of null.
    auto reference = make<KPVariableReference>();
    reference->m_text = text;
    return reference;
}

RefPtr<KPVariableReference> KPVariableReference::compilePlainLookup(const String& text, Budget& budget)
{
    Nesting nesting(budget);
    if (!nesting)
        return findsNothing(text);
    auto reference = make<KPVariableReference>();
    reference->m_text = text;
    KPReferencePath path;
    path.written = text;
    path.timestampName = withoutOperators(text);
    compilePlainName(path, text, budget);
    reference->m_alternatives.push_back(std::move(path));
    return reference;
}

RefPtr<KPVariableReference> KPVariableReference::compile(const String& text)
{
    // The read form and the target draw on the same budget. If the first uses up the parts, an
    // indexed or dotted target gets a container that finds nothing.
    Budget budget;
    auto reference = compile(text, budget);
    compileTarget(*reference, budget);
    return reference;
}

RefPtr<KPVariableReference> KPVariableReference::compile(const String& text, Budget& budget)
{
    Nesting nesting(budget);
    if (!nesting)
        return findsNothing(text);
    auto reference = make<KPVariableReference>();
    reference->m_text = text;
    String trimmed = trim(text);
    if (trimmed.isNull() || trimmed.view() == u"-") {
        reference->m_isVoid = true;
    } else {
        if (trimmed.view() == u"$out")
            trimmed = KPVariableNames::shared().current;
        if (trimmed.find(u'|') < 0) {
            reference->m_alternatives.push_back(compilePath(trimmed, budget));
        } else {
            for (const auto& piece : trimmed.split(OP_CHOICE))
                reference->m_alternatives.push_back(compilePath(trim(piece), budget));
        }
        const auto& first = reference->m_alternatives.front();
        reference->m_isPlainVariable = !first.isEmpty && !first.indirect && !first.raw && !first.hasIndex
            && first.segments.empty();
    }
    return reference;
}

RefPtr<KPVariableReference> KPVariableReference::compileAlternative(const String& text, Budget& budget)
{
    Nesting nesting(budget);
    if (!nesting)
        return findsNothing(text);
    auto reference = make<KPVariableReference>();
    reference->m_text = text;
    reference->m_alternatives.push_back(compilePath(text, budget));
    return reference;
}

KPMacroAlternative KPVariableReference::compileMacroAlternative(const String& text, Budget& budget)
{
    KPMacroAlternative alternative;
    // Only a "=" outside brackets starts a default: "rows[id=5]=none" gives the name "rows[id=5]"
    // and the default text "none".
    if (text.find(u'=') < 0) {
        alternative.name = text;
    } else {
        auto pieces = splitOutsideBrackets(text, u'=');
        alternative.name = pieces[0];
        if (pieces.size() > 1)
            alternative.defaultValue = pieces[1];
    }
    auto segments = splitVariables(alternative.name);
    if (segments.empty())
        return alternative;
    alternative.isEmpty = false;
    String first = trim(segments[0]);
    // The index is taken off before the head is compiled, so that it applies to the result of the
    // whole head: "rows[2]" gives the head "rows" and the index 2.
    if (hasIndex(first.view())) {
        alternative.hasIndex = true;
        alternative.index = compileIndex(indexForIndexedVariable(first), budget);
        first = trim(variableForIndexedVariable(first));
    }
    alternative.timestampName = withoutOperators(first);
    if (first.view() == u"-")
        alternative.headIsVoid = true;
    else if (first.find(u'|') >= 0)
        alternative.headAlternatives = compile(first, budget);
    else
        alternative.head = compilePath(first, budget);
    alternative.segments = compileSegments(segments, 1, budget);
    return alternative;
}

namespace {

String assignedName(const String& text)
{
    // Empty and "-" both come out as a null text, which the two callers take as the void target.
    String name = canonicalName(trim(text));
    return name.isEmpty() || name.view() == u"-" ? String() : name;
}

String rootKeyOf(const String& name, const std::vector<String>& segments)
{
    // A path or an index is reduced to its root variable: "a.b" gives "a", "rows[2]" gives "rows".
    if (segments.empty() || (segments.size() == 1 && !hasIndex(name.view())))
        return storeKey(name);
    return storeKey(canonicalName(trim(variableForIndexedVariable(trim(segments[0])))));
}

} // namespace

String KPVariableReference::assignedVariable(const String& text)
{
    // Shares its two helpers with compileTarget, so that the key given here equals the key of the
    // compiled target; a change to the naming rules belongs in the helpers.
    String name = assignedName(text);
    return name.isNull() ? name : rootKeyOf(name, splitVariables(name));
}

void KPVariableReference::compileTarget(KPVariableReference& reference, Budget& budget)
{
    auto& target = reference.m_target;
    String name = assignedName(reference.m_text);
    if (name.isNull())
        return;
    target.name = name;
    target.scope = scopeKindOf(name.view());
    auto segments = splitVariables(name);
    target.key = rootKeyOf(name, segments);
    if (segments.size() <= 1 && !hasIndex(name.view())) {
        target.kind = KPAssignmentTarget::Kind::Variable;
        return;
    }
    target.isPath = segments.size() > 1;
    if (hasIndex(name.view())) {
        target.kind = KPAssignmentTarget::Kind::Indexed;
        target.container = compile(variableForIndexedVariable(name), budget);
        target.index = compileIndex(indexForIndexedVariable(name), budget);
        return;
    }
    target.kind = KPAssignmentTarget::Kind::Dotted;
    // Measures the path before its last dot. "a.b.c" has three segments: one dot plus the lengths
    // 1 and 1 make 3, so the container is "a.b" and the last key "c". At least two segments reach
    // this point, so the subtraction cannot wrap.
    size_t pathLength = segments.size() - 2;
    for (size_t i = 0; i + 1 < segments.size(); ++i)
        pathLength += segments[i].length();
    target.container = compile(name.substring(0, pathLength), budget);
    target.lastKey = trim(segments.back());
}
