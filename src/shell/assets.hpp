#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorlane::shell {

// One file of the interface, stored as a brotli stream and keyed by its absolute path ("/index.html").
struct EmbeddedAsset {
    std::string_view path;
    std::span<const unsigned char> compressed;
    std::size_t plain_size;
};

// The table built from the interface's build output when the program was built.
std::span<const EmbeddedAsset> embedded_assets();

// The asset that answers a request for `path`: the exact key, then the key with ".html", then with
// "/index.html", and at last "/index.html" itself. Null only when the table holds no page at all.
const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The asset's original bytes, or nothing when its stream is damaged.
std::optional<std::string> decompress(const EmbeddedAsset& asset);

// The media type announced for a path, by its extension; scripts get a JavaScript type so that the
// page may load them as modules.
std::string_view mime_type_for(std::string_view path);

}  // namespace vorlane::shell
