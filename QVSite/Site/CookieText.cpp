/*
 * Splits the text once, on construction, and answers each lookup from the kept pieces. Both token
 * lookups take the first match by substring, but one skips a piece without "=" while the other
 * stops at it.
 */
#include "QVSite/Site/CookieText.h"

#include "QVSite/Site/AccessToken.h"

namespace QVSite {

namespace {

std::vector<std::string> splitAll(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Gives at least one part, empties included: "a;;b" becomes "a", "" and "b".
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

CookieText::CookieText(std::string_view text) {
    for (auto& piece : splitAll(text, ';')) {
        // Must come before the next line, which moves the piece's text away.
        auto parts = splitAll(piece, '=');
        pieces_.push_back({std::move(piece), std::move(parts)});
    }
}

const CookieText::Piece* CookieText::firstPieceContaining(std::string_view needle, bool requireValue) const {
    for (const auto& piece : pieces_) {
        if (piece.text.find(needle) == std::string::npos) continue;
        if (requireValue && piece.parts.size() < 2) continue;
        return &piece;
    }
    return nullptr;
}

std::string CookieText::accessToken() const {
    const Piece* piece = firstPieceContaining(accessTokenKey(), true);
    return piece ? piece->parts[1] : std::string();
}

std::optional<std::pair<std::string, std::string>> CookieText::pushBindingCookie() const {
    const Piece* piece = firstPieceContaining(accessTokenKey(), false);
    // For "access_token; access_token=x" this gives none, while accessToken() gives "x".
    if (!piece || piece->parts.size() < 2) return std::nullopt;
    return std::make_pair(piece->parts[0], piece->parts[1]);
}

}  // namespace QVSite
