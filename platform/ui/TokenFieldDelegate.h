#pragma once

#include "ui/TokenField.h"

namespace Orvex {

// What a token field asks and tells its delegate; every method is optional.
class TokenFieldDelegate {
public:
    virtual ~TokenFieldDelegate() = default;
    // The token a piece of typed text becomes; none leaves the piece out. By default the piece is
    // both title and represented object.
    virtual std::optional<Token> tokenForText(TokenField&, const String& text) { return Token { text, text }; }
    virtual void didAddToken(TokenField&, const Token&) { }
    virtual void didRemoveToken(TokenField&, const Token&) { }
    // A person tapped a token that was already selected.
    virtual void requestToEditToken(TokenField&, size_t /* index */) { }
};

} // namespace Orvex
