/*
 * Checks the table of interface files built into the program in three ways. It compares the table
 * against the interface build folder, file by file and byte for byte after decompression. It
 * checks how a request path resolves to an entry, using a small table of its own. It checks the
 * media type announced for each file extension.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shell/assets.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::shell {
namespace {

namespace fs = std::filesystem;

const fs::path web_dist = VORLANE_WEB_DIST;

TEST(EmbeddedAssets, HoldEveryFileOfTheInterfaceBuildWithItsOriginalBytes) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(web_dist)) {
        // Keys take the form "/" plus the path relative to the build folder with forward slashes,
        // so "assets/app.js" becomes "/assets/app.js", the same form as asset.path.
        if (entry.is_regular_file()) files.insert("/" + fs::relative(entry.path(), web_dist).generic_string());
    }
    std::set<std::string> keys;
    for (const auto& asset : embedded_assets()) {
        keys.insert(std::string(asset.path));
        const auto plain = decompress(asset);
        ASSERT_TRUE(plain) << asset.path;
        // relative_path drops the leading "/"; joining the absolute asset path itself would
        // replace web_dist instead of going under it.
        EXPECT_EQ(*plain, testing::read_file(web_dist / fs::path(asset.path).relative_path())) << asset.path;
        // Compression may make a file grow by less than 16 bytes, and no more.
        EXPECT_LT(asset.compressed.size(), asset.plain_size + 16) << asset.path;
    }
    EXPECT_EQ(keys, files);
    EXPECT_TRUE(keys.contains("/index.html"));
}

TEST(EmbeddedAssets, ResolveARequestByExactPathThenHtmlThenFolderIndexThenThePage) {
    constexpr unsigned char none[] = {0};
    // Only the paths matter to resolution, so every entry has empty data and a size of zero.
    const EmbeddedAsset table[] = {
        {"/index.html", {none, 0}, 0},    {"/about.html", {none, 0}, 0}, {"/docs/index.html", {none, 0}, 0},
        {"/assets/app.js", {none, 0}, 0}, {"/guide.html", {none, 0}, 0}, {"/guide/index.html", {none, 0}, 0},
    };
    // "/guide" has both a .html file and a folder index, and the .html file is chosen, showing
    // that order.
    const std::pair<const char*, const char*> cases[] = {
        {"/assets/app.js", "/assets/app.js"},
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/guide", "/guide.html"},
        {"/logs", "/index.html"},
        {"/", "/index.html"},
        {"/assets/missing.js", "/index.html"},
    };
    for (const auto& [request, answer] : cases) {
        const auto* asset = resolve_asset(table, request);
        ASSERT_NE(asset, nullptr) << request;
        EXPECT_EQ(asset->path, answer) << request;
    }
    // A table without "/index.html" has nothing to fall back on, so an unmatched request gives
    // nullptr.
    EXPECT_EQ(resolve_asset(std::span<const EmbeddedAsset>(table + 1, 1), "/logs"), nullptr);
}

TEST(EmbeddedAssets, AnnounceTheirMediaTypeByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-CjrjTxS1.js", "text/javascript; charset=utf-8"},
        {"/assets/index-M07gX69Y.css", "text/css; charset=utf-8"},
        {"/branding/favicon.ico", "image/x-icon"},
        {"/branding/vorlane-32.PNG", "image/png"},
        {"/branding/logo.svg", "image/svg+xml"},
        {"/v1.2/LICENSE", "application/octet-stream"},
    };
    // ".PNG" maps to image/png, so extensions are matched without regard to case; an unknown one
    // such as "LICENSE" gets application/octet-stream.
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace vorlane::shell
