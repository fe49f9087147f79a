/*
 * Decides whether a downloaded file may go to the installer: no value means accepted, a text gives
 * the reason for refusal. Check runs from cheap to costly, from file size and content type through
 * the archive structure to a digest over the whole file. CheckArchive goes from the ZIP end record
 * to the central directory and looks there for the manifest entry, without unpacking anything.
 * IsAllowedAddress is separate and judges the address before a download.
 */
#include "app/backend/update_package.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/core/strings.h"

namespace orvistar {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxComment = 0xFFFF;
constexpr size_t kCentralHeaderSize = 46;

// Both readers assemble little-endian values byte by byte, so neither alignment nor the host's
// byte order matters: 50 4B 03 04 reads as 0x04034b50.
std::uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool ReadAt(std::ifstream& in, std::uint64_t offset, std::vector<unsigned char>& out, size_t count) {
    out.resize(count);
    // A short read leaves the stream in a failed state in which seekg does nothing, so the state
    // is cleared before each seek.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    return in.gcount() == static_cast<std::streamsize>(count);
}

// Whether the archive's central directory lists the manifest entry.
std::optional<std::string> CheckArchive(const std::filesystem::path& file, std::uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "the package cannot be read";
    std::vector<unsigned char> buf;
    if (size < 4 || !ReadAt(in, 0, buf, 4) || U32(buf.data()) != kLocalHeader)
        return "the download is not an Android package";
    if (size < kEndRecordSize) return "the package is truncated";

    // The end record sits in the last 22 bytes plus an archive comment.
    const size_t tail = static_cast<size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxComment));
    if (!ReadAt(in, size - tail, buf, tail)) return "the package cannot be read";
    std::optional<size_t> end;
    // Searches backwards, so the last signature wins. A 1000-byte file gives a tail of 1000 and a
    // first index of 978, where exactly the 22 bytes of an end record remain. Testing i before the
    // decrement lets index 0 be tried without wrapping.
    for (size_t i = tail - kEndRecordSize + 1; i-- > 0;)
        if (U32(&buf[i]) == kEndOfDirectory) {
            end = i;
            break;
        }
    if (!end) return "the package has no archive directory";
    const std::uint32_t entries = U16(&buf[*end + 10]);
    const std::uint64_t dirSize = U32(&buf[*end + 12]);
    const std::uint64_t dirOffset = U32(&buf[*end + 16]);
    // The sum is formed in 64 bits, so two large 32-bit fields cannot wrap around and pass. The
    // next read replaces `buf`, which is why the fields were copied out first.
    if (dirOffset + dirSize > size) return "the package's archive directory is out of bounds";
    if (!ReadAt(in, dirOffset, buf, static_cast<size_t>(dirSize))) return "the package cannot be read";

    size_t at = 0;
    for (std::uint32_t n = 0; n < entries; ++n) {
        if (at + kCentralHeaderSize > buf.size() || U32(&buf[at]) != kCentralHeader)
            return "the package's archive directory is damaged";
        const size_t nameLength = U16(&buf[at + 28]);
        const size_t extra = U16(&buf[at + 30]);
        const size_t comment = U16(&buf[at + 32]);
        if (at + kCentralHeaderSize + nameLength > buf.size()) return "the package's archive directory is damaged";
        std::string_view name(reinterpret_cast<const char*>(&buf[at + kCentralHeaderSize]), nameLength);
        if (name == UpdatePackage::ManifestEntry) return std::nullopt;
        // The extra and comment lengths are not checked here; if they lead past the end, the
        // bounds test of the next round catches it.
        at += kCentralHeaderSize + nameLength + extra + comment;
    }
    return "the package has no " + std::string(UpdatePackage::ManifestEntry);
}

}  // namespace

bool UpdatePackage::IsAllowedAddress(std::string_view url) {
    url = engine::Trim(url);
    if (!engine::StartsWithIgnoreCase(url, "https://")) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    const std::string_view rest = url.substr(8);
    const size_t hostEnd = rest.find_first_of("/?#");
    std::string_view host = rest.substr(0, hostEnd);
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    return !host.empty() && host.front() != ':';
}

// Returns lower-case hex, or an empty text on failure, which cannot equal the non-empty digest
// Check compares it with.
std::string UpdatePackage::Sha256Hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    std::array<char, 64 * 1024> chunk;
    while (in) {
        in.read(chunk.data(), chunk.size());
        // The last read usually comes up short and sets the failure state, yet its bytes still
        // count: 100,000 bytes arrive as 65,536 and then 34,464.
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<size_t>(in.gcount())) != 1)
            return {};
    }
    if (in.bad()) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::optional<std::string> UpdatePackage::Check(const std::filesystem::path& file, std::string_view contentType,
                                                const Expected& expected) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0) return std::string("the package file is missing or empty");
    // A page served in place of the package (an error page with status 200).
    if (engine::StartsWithIgnoreCase(engine::Trim(contentType), "text/"))
        return "the server sent a page (" + std::string(engine::Trim(contentType)) + "), not a package";
    // A stated size of -1 becomes the largest 64-bit value in the cast, so it matches no real
    // file.
    if (expected.size && static_cast<std::uint64_t>(*expected.size) != size)
        return "the package has " + std::to_string(size) + " bytes, the version reply says " +
               std::to_string(*expected.size);
    if (auto fault = CheckArchive(file, size)) return fault;
    // An empty expected digest skips the hashing. Otherwise the stated one is trimmed and
    // lower-cased to match the form Sha256Hex returns.
    if (!expected.sha256.empty() && engine::ToLower(engine::Trim(expected.sha256)) != Sha256Hex(file))
        return std::string("the package's SHA-256 digest differs from the version reply's");
    return std::nullopt;
}

}  // namespace orvistar
