/*
 * Finds, unpacks and types the embedded interface files. resolve_asset picks an asset for a
 * request path by trying fallback keys in order. decompress restores the asset's bytes with brotli
 * and checks them against the recorded plain size. mime_type_for names the media type from the
 * path's extension.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vorlane::shell {

namespace {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    // A linear scan for an exact key; the first match wins.
    const auto found = std::find_if(table.begin(), table.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    const std::string exact(path);
    // For /settings the candidates are /settings, /settings.html, /settings/index.html and then
    // /index.html, so an unknown route falls back to the main page.
    for (const std::string& candidate : {exact, exact + ".html", exact + "/index.html", std::string("/index.html")}) {
        if (const auto* asset = find_asset(table, candidate)) return asset;
    }
    return nullptr;
}

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
    // The buffer has exactly the recorded plain size; a stream that would decode to more does not
    // fit and fails.
    std::string plain(asset.plain_size, '\0');
    std::size_t size = plain.size();
    const auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                                reinterpret_cast<uint8_t*>(plain.data()));
    // Decoding to fewer bytes than recorded is also treated as damage.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.plain_size) return std::nullopt;
    return plain;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name, as in /v1.2/app, so such a path has no
    // extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    const auto extension = path.substr(dot);
    for (const auto& [suffix, type] : types) {
        // Each character of the path's extension is lowercased before comparing, so .PNG matches
        // .png; the table's suffixes are already lower case.
        if (std::equal(suffix.begin(), suffix.end(), extension.begin(), extension.end(),
                       [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); })) {
            return type;
        }
    }
    // An extension missing from the table, such as .wasm, gets the generic binary type.
    return "application/octet-stream";
}

}  // namespace vorlane::shell
