#pragma once

#include "predicate/PredicateNode.h"
#include <string_view>

namespace Orvex {

// Reads the text of a predicate into its parsed form, one token ahead, with bounded nesting.
class PredicateParser final {
public:
    // Throws Exception ("NSInvalidArgumentException") when the text does not parse.
    static PredicateNode parse(const String& text);
    static bool isNamePart(char16_t);
    static bool isNumberLiteral(const String&);

private:
    enum class TokenKind : uint8_t {
        End,
        LeftParen,
        RightParen,
        LeftBrace,
        RightBrace,
        LeftBracket,
        RightBracket,
        Comma,
        Dot,
        Minus,
        Plus,
        // ==, =, !=, <>, <, <=, =<, >, >=, =>; the operator is the token's.
        Comparison,
        And,
        Or,
        Not,
        Text,
        Number,
        Name,
        Variable,
    };
    struct Token {
        TokenKind kind { TokenKind::End };
        size_t position { 0 };
        String text;
        Value number;
        PredicateOperator op { PredicateOperator::Equal };
        // A name written with "#": a key even when it spells a keyword.
        bool escaped { false };
    };

    explicit PredicateParser(const String& text);

    PredicateNode parseOr();
    PredicateNode parseAnd();
    // Operands joined by AND or OR, made one node when there are several.
    PredicateNode parseJoined(
        PredicateNode::Kind, TokenKind, const char* keyword, PredicateNode (PredicateParser::*operand)());
    PredicateNode parseNot();
    PredicateNode parsePrimary();
    PredicateNode parseComparison();
    PredicateExpression parseExpression();
    void parseKeyPath(PredicateExpression&);
    PredicateOptions parseOptions();
    void prepare(PredicateComparison&);

    // Nesting of parentheses, NOT and lists, counted while inside them.
    void enter();
    void leave() { --m_depth; }

    bool isKeyword(const char* keyword) const;
    bool isReservedName() const;
    void advance();
    void expect(TokenKind, const char* what);
    [[noreturn]] void fail(const char* what) const;
    [[noreturn]] void failAt(size_t position, const char* what) const;

    // The lexer.
    Token scan();
    Token scanText(char16_t quote);
    Token scanNumber();
    Token scanName(size_t start, bool escaped);

    String m_source;
    std::u16string_view m_text;
    size_t m_position { 0 };
    Token m_token;
    size_t m_depth { 0 };
};

} // namespace Orvex
