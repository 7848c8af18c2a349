// Build tool: compresses every file of a folder with brotli and writes a C++ source holding the
// compressed bytes as the program's table of embedded assets.
//
//   vorlane_asset_packer <folder> <output.cpp>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& plain) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                          reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                          reinterpret_cast<uint8_t*>(out.data()));
    if (!ok) throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

// The asset's key: its path below the folder, with a leading slash.
std::string key_of(const fs::path& root, const fs::path& file) {
    return "/" + fs::relative(file, root).generic_string();
}

std::string c_literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
        if (i % 32 == 31) out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vorlane_asset_packer <folder> <output.cpp>\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    const fs::path output = argv[2];
    const fs::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << "// Generated at build time from the interface's build output. Do not edit.\n"
            << "#include \"shell/assets.hpp\"\n\nnamespace vorlane::shell {\nnamespace {\n\n";
        std::vector<std::pair<std::string, std::size_t>> entries;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string plain = read_bytes(files[i]);
            const std::string packed = compress(plain);
            out << "constexpr unsigned char asset_" << i << "[] = {\n";
            write_bytes(out, packed);
            out << "0};\n\n";  // one byte of padding keeps an empty stream a valid array
            entries.emplace_back(key_of(root, files[i]), plain.size());
            out << "constexpr std::size_t asset_" << i << "_size = " << packed.size() << ";\n\n";
        }
        out << "constexpr EmbeddedAsset table[] = {\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            out << "    {" << c_literal(entries[i].first) << ", {asset_" << i << ", asset_" << i << "_size}, "
                << entries[i].second << "},\n";
        }
        if (entries.empty()) out << "    {\"\", {}, 0},\n";
        out << "};\n\n}  // namespace\n\nstd::span<const EmbeddedAsset> embedded_assets() {\n"
            << "    return std::span<const EmbeddedAsset>(table, " << entries.size() << ");\n}\n\n"
            << "}  // namespace vorlane::shell\n";
        if (!out) {
            std::cerr << "cannot write " << partial << "\n";
            return 1;
        }
    }
    fs::rename(partial, output);
    return 0;
}
