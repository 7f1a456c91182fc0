#include <iconv.h>

#include <array>
#include <cerrno>

#include "text/GbkText.h"

namespace pelmora {
namespace {

// A byte that cannot be converted (or starts a character the target cannot hold) is skipped
// and the conversion goes on after it.
std::string Convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::string out;
    std::array<char, 256> chunk{};
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (true) {
        char* dst = chunk.data();
        size_t dstLeft = chunk.size();
        size_t rc = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
        out.append(chunk.data(), chunk.size() - dstLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (srcLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        if (errno == EILSEQ && srcLeft > 0) {
            ++src;
            --srcLeft;
            continue;
        }
        break;  // EINVAL: an incomplete sequence at the end is dropped
    }
    iconv_close(cd);
    return out;
}

}  // namespace

GbkText Gbk(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8);
}

std::string Utf8(std::string_view gbk) {
    return Convert("UTF-8", "GBK", gbk);
}

}  // namespace pelmora
