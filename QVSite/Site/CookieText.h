#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QVSite {

// A page's cookie text as "document.cookie" gives it ("a=1; b=2"), read the way
// the shell reads it: split at every ";" without trimming, each piece split at
// every "=". The one reader for the access-token lookups and the push binding.
class CookieText {
public:
    struct Piece {
        std::string text;                // as split, the blank after ";" kept
        std::vector<std::string> parts;  // the piece split at every "="
    };

    explicit CookieText(std::string_view text);

    const std::vector<Piece>& pieces() const { return pieces_; }

    // The first piece that contains needle anywhere (name or value); with
    // requireValue, only pieces that split into two or more parts count.
    const Piece* firstPieceContaining(std::string_view needle, bool requireValue) const;

    // The access token for native calls: the second part of the first piece that
    // holds "access_token" and an "="; "" when none does.
    std::string accessToken() const;

    // The cookie to bind the push registration with: the first part (as split) and
    // the second part of the first piece that holds "access_token"; none (unbind)
    // when no piece holds it or that piece has no "=".
    std::optional<std::pair<std::string, std::string>> pushBindingCookie() const;

private:
    std::vector<Piece> pieces_;
};

}  // namespace QVSite
