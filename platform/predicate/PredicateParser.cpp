/*
 * Turns predicate text into a tree of PredicateNode by recursive descent with one token of
 * lookahead. parse loads the first token and calls parseOr; control then descends through
 * parseAnd, parseNot and parsePrimary to parseComparison, so OR binds loosest and NOT tightest.
 * m_token is the token under inspection, and m_position already stands behind it. Each parse
 * method starts on the first token of its construct and leaves m_token on the one after it. scan
 * produces tokens on demand, and a syntax error leaves as an Exception that carries a position.
 */
#include "predicate/PredicateParser.h"

#include "core/ASCII.h"
#include "predicate/Predicate.h"
#include "predicate/PredicateOperators.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace Orvex {

namespace {

// Quoting the whole text of a long predicate would drown the reason in the message.
constexpr size_t quotedLength = 200;

bool isSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x2028
        || c == 0x2029 || c == 0xFEFF;
}

bool isHexDigit(char16_t c)
{
    return isASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An @ may open a name but not continue one, so @count is one name while a@b splits into two.
bool isNameStart(char16_t c)
{
    return (PredicateParser::isNamePart(c) && !isASCIIDigit(c)) || c == '@';
}

// The keyword must be given in upper case, because the text is raised to upper case before
// comparing. Just a to z are raised, so the result does not depend on a locale.
bool equalsKeyword(std::u16string_view text, const char* keyword)
{
    size_t length = std::strlen(keyword);
    if (text.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char16_t>(c - ('a' - 'A'));
        if (c != static_cast<unsigned char>(keyword[i]))
            return false;
    }
    return true;
}

// Names refused as the start of an operand unless written with "#". NIL, NULL, YES, NO, TRUE,
// FALSE and SELF are absent because parseExpression handles them before it consults this list.
constexpr const char* reservedNames[] = { "AND", "OR", "NOT", "IN", "LIKE", "CONTAINS", "BEGINSWITH", "ENDSWITH",
    "MATCHES", "BETWEEN", "ANY", "ALL", "NONE", "SOME", "TRUEPREDICATE", "FALSEPREDICATE" };

Value negated(const Value& number)
{
    // Scanned numbers carry no sign, so an integer here is at most INT64_MAX and its negation
    // cannot overflow. The digits of -9223372036854775808 exceed that range and arrive as a
    // double.
    if (number.isInteger())
        return Value(-number.longLongValue());
    return Value(-number.doubleValue());
}

} // namespace

bool PredicateParser::isNamePart(char16_t c)
{
    // Units from 0x80 up count except the spaces of isSpace, so both halves of a surrogate pair
    // pass and letters outside ASCII work in names.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isASCIIDigit(c) || c == '_' || (c >= 0x80 && !isSpace(c));
}

bool PredicateParser::isNumberLiteral(const String& text)
{
    PredicateParser parser(text);
    std::u16string_view units = parser.m_text;
    size_t start = !units.empty() && units[0] == '-' ? 1 : 0;
    // scanNumber reads its first unit unchecked, so the text must be known to go on with a digit,
    // or a dot and a digit, after the sign. A lone minus, "+5" and a leading space are turned down
    // here.
    if (start >= units.size()
        || !(isASCIIDigit(units[start]) || (units[start] == '.' && start + 1 < units.size() && isASCIIDigit(units[start + 1]))))
        return false;
    parser.m_position = start;
    try {
        parser.scanNumber();
    } catch (const Exception&) {
        return false;
    }
    // scanNumber stops where the number ends: "1.5.2" leaves ".2" unread and so is not one number.
    return parser.m_position == units.size();
}

// m_text is a view of m_source, so m_source has to be declared first in the class. Copying or
// moving a parser could leave the view on the old text.
PredicateParser::PredicateParser(const String& text) : m_source(text), m_text(m_source.view())
{
}

PredicateNode PredicateParser::parse(const String& text)
{
    PredicateParser parser(text);
    parser.advance();
    PredicateNode root = parser.parseOr();
    // Without this test "a == 1 b == 2" would silently lose everything after the first comparison.
    if (parser.m_token.kind != TokenKind::End)
        parser.fail("unexpected text after the predicate");
    return root;
}

// The position counts UTF-16 units from 0 in the full text, even when the quoted part is cut
// short.
void PredicateParser::failAt(size_t position, const char* what) const
{
    StringBuilder reason;
    reason.appendUTF8("Unable to parse the format string \"");
    if (m_text.size() > quotedLength) {
        reason.append(m_text.substr(0, quotedLength));
        reason.appendUTF8("…");
    } else {
        reason.append(m_text);
    }
    reason.appendUTF8("\" (");
    reason.appendUTF8(what);
    reason.appendUTF8(" at ");
    reason.appendUTF8(std::to_string(position));
    reason.append(u')');
    throw Exception(Exception::invalidArgument, reason.toString());
}

void PredicateParser::fail(const char* what) const
{
    // Uses the start of the current token, since m_position is already behind it.
    failAt(m_token.position, what);
}

void PredicateParser::enter()
{
    // The 64th level passes and the 65th fails. Parentheses, NOT and lists share the counter,
    // which bounds the recursion and with it the stack. A throw skips the matching leave, which
    // does not matter because the parser is dropped too.
    if (++m_depth > Predicate::maximumNesting)
        fail("nested too deeply");
}

bool PredicateParser::isKeyword(const char* keyword) const
{
    return m_token.kind == TokenKind::Name && !m_token.escaped && equalsKeyword(m_token.text.view(), keyword);
}

bool PredicateParser::isReservedName() const
{
    for (const char* name : reservedNames) {
        if (isKeyword(name))
            return true;
    }
    return false;
}

void PredicateParser::advance()
{
    m_token = scan();
}

void PredicateParser::expect(TokenKind kind, const char* what)
{
    if (m_token.kind != kind)
        fail(what);
    advance();
}

PredicateNode PredicateParser::parseOr()
{
    return parseJoined(PredicateNode::Kind::Or, TokenKind::Or, "OR", &PredicateParser::parseAnd);
}

PredicateNode PredicateParser::parseAnd()
{
    return parseJoined(PredicateNode::Kind::And, TokenKind::And, "AND", &PredicateParser::parseNot);
}

// Gathers the operands of one precedence level in a single node: "a == 1 AND b == 2 AND c == 3" is
// one And with three children, so long chains add no depth. A lone operand is returned unwrapped.
PredicateNode PredicateParser::parseJoined(
    PredicateNode::Kind kind, TokenKind token, const char* keyword, PredicateNode (PredicateParser::*operand)())
{
    PredicateNode first = (this->*operand)();
    auto atJoin = [&] { return m_token.kind == token || isKeyword(keyword); };
    if (!atJoin())
        return first;
    PredicateNode node;
    node.kind = kind;
    node.children.push_back(std::move(first));
    while (atJoin()) {
        advance();
        node.children.push_back((this->*operand)());
    }
    return node;
}

PredicateNode PredicateParser::parseNot()
{
    if (m_token.kind != TokenKind::Not && !isKeyword("NOT"))
        return parsePrimary();
    enter();
    advance();
    PredicateNode node;
    node.kind = PredicateNode::Kind::Not;
    // Calling itself lets NOT be repeated. AND is handled a level above, so "NOT a == 1 AND b ==
    // 2" negates just the first comparison.
    node.children.push_back(parseNot());
    leave();
    return node;
}

PredicateNode PredicateParser::parsePrimary()
{
    // A parenthesis opens a whole predicate here, so an operand cannot stand in parentheses: "(a)
    // == 1" fails at ")" for want of an operator.
    if (m_token.kind == TokenKind::LeftParen) {
        enter();
        advance();
        PredicateNode node = parseOr();
        expect(TokenKind::RightParen, "expected \")\"");
        leave();
        return node;
    }
    PredicateNode node;
    if (isKeyword("TRUEPREDICATE") || isKeyword("FALSEPREDICATE")) {
        node.kind = isKeyword("TRUEPREDICATE") ? PredicateNode::Kind::True : PredicateNode::Kind::False;
        advance();
        return node;
    }
    return parseComparison();
}

PredicateNode PredicateParser::parseComparison()
{
    auto comparison = std::make_unique<PredicateComparison>();
    if (isKeyword("ANY") || isKeyword("SOME"))
        comparison->quantifier = PredicateQuantifier::Any;
    else if (isKeyword("ALL"))
        comparison->quantifier = PredicateQuantifier::All;
    else if (isKeyword("NONE"))
        comparison->quantifier = PredicateQuantifier::NoneOf;
    if (comparison->quantifier != PredicateQuantifier::None)
        advance();

    comparison->left = parseExpression();

    static constexpr std::pair<const char*, PredicateOperator> namedOperators[] = {
        { "LIKE", PredicateOperator::Like },
        { "CONTAINS", PredicateOperator::Contains },
        { "BEGINSWITH", PredicateOperator::BeginsWith },
        { "ENDSWITH", PredicateOperator::EndsWith },
        { "MATCHES", PredicateOperator::Matches },
        { "IN", PredicateOperator::In },
        { "BETWEEN", PredicateOperator::Between },
    };
    bool found = m_token.kind == TokenKind::Comparison;
    if (found) {
        // Copied out now because the advance below replaces m_token.
        comparison->op = m_token.op;
    } else {
        for (const auto& [keyword, op] : namedOperators) {
            if (isKeyword(keyword)) {
                comparison->op = op;
                found = true;
                break;
            }
        }
    }
    // A name followed by "(" is already caught in parseKeyPath, so that message serves a literal,
    // as in "5 (".
    if (!found)
        fail(m_token.kind == TokenKind::LeftParen ? "function calls are not supported" : "expected an operator");
    advance();
    // Options are accepted after symbols as well as words: "name ==[c] 'x'" is valid.
    if (m_token.kind == TokenKind::LeftBracket)
        comparison->options = parseOptions();
    comparison->right = parseExpression();
    prepare(*comparison);

    PredicateNode node;
    node.kind = PredicateNode::Kind::Comparison;
    node.comparison = std::move(comparison);
    return node;
}

PredicateOptions PredicateParser::parseOptions()
{
    advance();
    if (m_token.kind != TokenKind::Name || m_token.escaped)
        fail("expected options such as [c], [d] or [cd]");
    PredicateOptions options;
    // "[cd]" arrives as one name, so its letters are read one by one. Order and repeats do not
    // matter, but "[c d]" fails where the bracket is expected.
    for (char16_t letter : m_token.text.view()) {
        if (letter == 'c' || letter == 'C')
            options.caseInsensitive = true;
        else if (letter == 'd' || letter == 'D')
            options.diacriticInsensitive = true;
        else
            fail("unknown option; only c and d are known");
    }
    advance();
    expect(TokenKind::RightBracket, "expected \"]\"");
    return options;
}

// Does the work that depends on a literal right side once, before the node is handed out, so
// evaluation need not change it and a bad literal pattern fails in parse. Texts inside a list are
// not folded here but when they are compared.
void PredicateParser::prepare(PredicateComparison& comparison)
{
    const PredicateExpression& right = comparison.right;
    bool textLiteral = right.start == PredicateExpression::Start::Constant && right.constant.isString();
    if (textLiteral && comparison.options.any()) {
        comparison.foldedRight = PredicateOperators::fold(right.constant.string(), comparison.options);
        comparison.hasFoldedRight = true;
    }
    if (textLiteral && comparison.op == PredicateOperator::Matches)
        comparison.regex = PredicateOperators::compileRegex(right.constant.string(), comparison.options);
}

PredicateExpression PredicateParser::parseExpression()
{
    PredicateExpression expression;
    switch (m_token.kind) {
    // The sign is a token of its own, so "- 5" with a space is a number too, while "-x" and "--5"
    // fail.
    case TokenKind::Minus:
    case TokenKind::Plus: {
        bool negative = m_token.kind == TokenKind::Minus;
        advance();
        if (m_token.kind != TokenKind::Number)
            fail("expected a number after the sign");
        expression.constant = negative ? negated(m_token.number) : m_token.number;
        advance();
        return expression;
    }
    case TokenKind::Number:
        expression.constant = m_token.number;
        advance();
        return expression;
    case TokenKind::Text:
        expression.constant = m_token.text;
        advance();
        return expression;
    case TokenKind::LeftBrace: {
        enter();
        advance();
        expression.start = PredicateExpression::Start::List;
        // An empty list is allowed but a trailing comma is not: after the comma parseExpression
        // meets "}" and fails.
        if (m_token.kind != TokenKind::RightBrace) {
            for (;;) {
                expression.elements.push_back(parseExpression());
                if (m_token.kind != TokenKind::Comma)
                    break;
                advance();
            }
        }
        expect(TokenKind::RightBrace, "expected \"}\" or \",\"");
        leave();
        // A list of literals is one literal.
        bool constant = std::all_of(expression.elements.begin(), expression.elements.end(),
            [](const PredicateExpression& element) { return element.start == PredicateExpression::Start::Constant; });
        // Inner lists are folded first, so {{1, 2}, 3} ends as one constant array, and an empty
        // list qualifies because all_of is true for no elements. One key, as in {1, x}, keeps the
        // list form.
        if (constant) {
            std::vector<Value> items;
            items.reserve(expression.elements.size());
            // NIL and NULL leave their constant unset and enter the array as null, which the
            // operators treat like nil.
            for (const auto& element : expression.elements)
                items.push_back(element.constant ? element.constant : Value::null());
            expression.start = PredicateExpression::Start::Constant;
            expression.constant = Array::create(std::move(items), false);
            expression.elements.clear();
        }
        return expression;
    }
    case TokenKind::Variable:
        expression.start = PredicateExpression::Start::Variable;
        expression.variable = m_token.text;
        advance();
        parseKeyPath(expression);
        return expression;
    case TokenKind::Name:
        break;
    default:
        fail("expected a value");
    }

    if (!m_token.escaped) {
        if (isKeyword("NIL") || isKeyword("NULL") || isKeyword("YES") || isKeyword("TRUE") || isKeyword("NO")
            || isKeyword("FALSE")) {
            if (isKeyword("YES") || isKeyword("TRUE"))
                expression.constant = true;
            else if (isKeyword("NO") || isKeyword("FALSE"))
                expression.constant = false;
            advance();
            return expression;
        }
        if (isKeyword("SELF")) {
            expression.start = PredicateExpression::Start::Self;
            advance();
            parseKeyPath(expression);
            return expression;
        }
        // Makes "a == AND b == 1" fail at AND instead of reading it as a key. "#and" gets past,
        // because isKeyword turns down escaped names.
        if (isReservedName())
            fail("expected a value, found a keyword");
    }
    expression.start = PredicateExpression::Start::Object;
    expression.keys.push_back(m_token.text);
    advance();
    parseKeyPath(expression);
    return expression;
}

void PredicateParser::parseKeyPath(PredicateExpression& expression)
{
    // After a dot any name will do, keywords included, so "a.in" needs no "#". A key cannot start
    // with a digit here, since ".5" is scanned as a number.
    while (m_token.kind == TokenKind::Dot) {
        advance();
        if (m_token.kind != TokenKind::Name)
            fail("expected a key after \".\"");
        expression.keys.push_back(m_token.text);
        advance();
    }
    if (m_token.kind == TokenKind::LeftParen)
        fail("function calls are not supported");
}

PredicateParser::Token PredicateParser::scan()
{
    while (m_position < m_text.size() && isSpace(m_text[m_position]))
        ++m_position;
    Token token;
    token.position = m_position;
    if (m_position >= m_text.size())
        return token;
    char16_t c = m_text[m_position];
    // 0 stands for the end of the text and matches none of the tests below.
    char16_t next = m_position + 1 < m_text.size() ? m_text[m_position + 1] : 0;
    // Sets the kind and moves past the token. Two-unit operators pass their length and are tested
    // before their one-unit beginnings; otherwise ">=" would split into ">" and "=".
    auto single = [&](TokenKind kind, size_t length = 1) {
        token.kind = kind;
        m_position += length;
        return token;
    };
    auto comparisonToken = [&](PredicateOperator op, size_t length) {
        token.op = op;
        return single(TokenKind::Comparison, length);
    };
    switch (c) {
    case '(':
        return single(TokenKind::LeftParen);
    case ')':
        return single(TokenKind::RightParen);
    case '{':
        return single(TokenKind::LeftBrace);
    case '}':
        return single(TokenKind::RightBrace);
    case '[':
        return single(TokenKind::LeftBracket);
    case ']':
        return single(TokenKind::RightBracket);
    case ',':
        return single(TokenKind::Comma);
    case '-':
        return single(TokenKind::Minus);
    case '+':
        return single(TokenKind::Plus);
    case '.':
        if (isASCIIDigit(next))
            return scanNumber();
        return single(TokenKind::Dot);
    case '=':
        if (next == '=')
            return comparisonToken(PredicateOperator::Equal, 2);
        // "=<" and "=>" are accepted as other spellings of "<=" and ">=".
        if (next == '<')
            return comparisonToken(PredicateOperator::LessOrEqual, 2);
        if (next == '>')
            return comparisonToken(PredicateOperator::GreaterOrEqual, 2);
        return comparisonToken(PredicateOperator::Equal, 1);
    case '!':
        if (next == '=')
            return comparisonToken(PredicateOperator::NotEqual, 2);
        return single(TokenKind::Not);
    case '<':
        if (next == '=')
            return comparisonToken(PredicateOperator::LessOrEqual, 2);
        if (next == '>')
            return comparisonToken(PredicateOperator::NotEqual, 2);
        return comparisonToken(PredicateOperator::Less, 1);
    case '>':
        if (next == '=')
            return comparisonToken(PredicateOperator::GreaterOrEqual, 2);
        return comparisonToken(PredicateOperator::Greater, 1);
    case '&':
        if (next == '&')
            return single(TokenKind::And, 2);
        break;
    case '|':
        if (next == '|')
            return single(TokenKind::Or, 2);
        break;
    case '\'':
    case '"':
        return scanText(c);
    case '$':
        // scanName starts behind the "$", so the variable's text lacks it. "$@" is refused
        // although an @ may open a key.
        if (isNameStart(next) && next != '@') {
            size_t start = m_position;
            token = scanName(m_position + 1, false);
            token.kind = TokenKind::Variable;
            token.position = start;
            return token;
        }
        break;
    case '#':
        if (isNameStart(next))
            return scanName(m_position + 1, true);
        break;
    default:
        if (isASCIIDigit(c))
            return scanNumber();
        if (isNameStart(c))
            return scanName(m_position, false);
    }
    failAt(m_position, "unexpected character");
}

PredicateParser::Token PredicateParser::scanName(size_t start, bool escaped)
{
    Token token;
    token.kind = TokenKind::Name;
    token.position = m_position;
    token.escaped = escaped;
    // Callers have checked the first unit with isNameStart. It is taken without isNamePart, which
    // would refuse an @.
    size_t end = start + 1;
    while (end < m_text.size() && isNamePart(m_text[end]))
        ++end;
    token.text = String(m_text.substr(start, end - start));
    m_position = end;
    return token;
}

PredicateParser::Token PredicateParser::scanText(char16_t quote)
{
    Token token;
    token.kind = TokenKind::Text;
    token.position = m_position;
    std::u16string text;
    size_t i = m_position + 1;
    for (;;) {
        // Reported at the opening quote, because the end of the text would not show which quote is
        // left open.
        if (i >= m_text.size())
            failAt(token.position, "text without its closing quote");
        char16_t c = m_text[i++];
        if (c == quote)
            break;
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        if (i >= m_text.size())
            failAt(token.position, "text without its closing quote");
        char16_t escaped = m_text[i++];
        switch (escaped) {
        case 'n':
            text.push_back('\n');
            break;
        case 't':
            text.push_back('\t');
            break;
        case 'r':
            text.push_back('\r');
            break;
        case '0':
            text.push_back(0);
            break;
        case 'u': {
            // i is already past the u, so i - 2 is the backslash. One escape gives one UTF-16
            // unit; a character above U+FFFF takes two escapes.
            if (i + 4 > m_text.size())
                failAt(i - 2, "\\u needs four hexadecimal digits");
            char16_t unit = 0;
            for (size_t k = 0; k < 4; ++k) {
                char16_t digit = m_text[i + k];
                if (!isHexDigit(digit))
                    failAt(i - 2, "\\u needs four hexadecimal digits");
                // For the digits 0041 unit goes 0, 0, 4, 65, the letter A. Setting the bit 0x20
                // maps A to F onto a to f, so one subtraction serves both cases.
                unit = static_cast<char16_t>(unit * 16 + (isASCIIDigit(digit) ? digit - '0' : (digit | 0x20) - 'a' + 10));
            }
            text.push_back(unit);
            i += 4;
            break;
        }
        default:
            // Any other unit stands for itself and loses its backslash. A single \d therefore
            // gives just d, and a MATCHES pattern has to write \\d for a digit.
            text.push_back(escaped);
        }
    }
    m_position = i;
    token.text = String(std::move(text));
    return token;
}

PredicateParser::Token PredicateParser::scanNumber()
{
    Token token;
    token.kind = TokenKind::Number;
    token.position = m_position;
    size_t i = m_position;
    std::string digits;
    bool integral = true;
    if (m_text[i] == '0' && i + 1 < m_text.size() && (m_text[i + 1] == 'x' || m_text[i + 1] == 'X')) {
        i += 2;
        uint64_t value = 0;
        size_t start = i;
        while (i < m_text.size() && isHexDigit(m_text[i])) {
            // Tested before the multiplication: 0x07FFFFFFFFFFFFFF times 16 plus 15 is exactly
            // INT64_MAX. So 0x7FFFFFFFFFFFFFFF passes and 0x8000000000000000 fails at its last
            // digit, where a decimal number of that size would become a double.
            if (value > (static_cast<uint64_t>(INT64_MAX) >> 4))
                failAt(token.position, "number too large");
            char16_t digit = m_text[i++];
            value = value * 16 + (isASCIIDigit(digit) ? digit - '0' : (digit | 0x20) - 'a' + 10);
        }
        if (i == start)
            failAt(token.position, "expected hexadecimal digits");
        token.number = Value(static_cast<int64_t>(value));
    } else {
        auto takeDigits = [&] {
            size_t start = i;
            while (i < m_text.size() && isASCIIDigit(m_text[i]))
                digits.push_back(static_cast<char>(m_text[i++]));
            return i > start;
        };
        takeDigits();
        // The dot belongs to the number only if a digit follows; otherwise it is left for the next
        // token.
        if (i < m_text.size() && m_text[i] == '.' && i + 1 < m_text.size() && isASCIIDigit(m_text[i + 1])) {
            integral = false;
            digits.push_back('.');
            ++i;
            takeDigits();
        }
        if (i < m_text.size() && (m_text[i] == 'e' || m_text[i] == 'E')) {
            size_t mark = i;
            std::string exponent = "e";
            ++i;
            if (i < m_text.size() && (m_text[i] == '+' || m_text[i] == '-'))
                exponent.push_back(static_cast<char>(m_text[i++]));
            size_t before = digits.size();
            digits += exponent;
            // Without digits the exponent is given back: digits shrinks to its former size and i
            // returns to the e, where the name test at the end then throws.
            if (!takeDigits()) {
                // "2e" is the number 2 followed by a name, which no grammar allows.
                digits.resize(before);
                i = mark;
            } else {
                integral = false;
            }
        }
        const char* first = digits.data();
        const char* last = first + digits.size();
        int64_t whole = 0;
        // 9223372036854775807 stays an integer, while 9223372036854775808 is out of range here and
        // is read again as a double.
        if (integral && std::from_chars(first, last, whole).ec == std::errc()) {
            token.number = Value(whole);
        } else {
            // Too large for 64 bits, or with a fraction or an exponent.
            double value = 0;
            auto result = std::from_chars(first, last, value);
            if (result.ec == std::errc::invalid_argument)
                failAt(token.position, "expected a number");
            // from_chars leaves value untouched on a range error, so the result is chosen here:
            // 1e400 becomes infinity and 1e-400 zero. The exponent was stored with a small e, so
            // 1E-400 is found too.
            if (result.ec == std::errc::result_out_of_range)
                value = digits.find("e-") != std::string::npos ? 0.0 : HUGE_VAL;
            token.number = Value(value);
        }
    }
    // Keeps a number from running into a name: "12abc", "0x1g" and "5AND" fail, so a keyword after
    // a number needs a space.
    if (i < m_text.size() && isNamePart(m_text[i]))
        failAt(i, "unexpected character after a number");
    m_position = i;
    return token;
}

} // namespace Orvex
