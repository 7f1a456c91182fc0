#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "text/GbkText.h"

namespace pelmora {
namespace {

// Both code pages hold the ASCII bytes as they stand, and most texts the console converts
// (readings, numbers, units) are nothing else.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One open descriptor per direction and thread: opening one costs more than converting a
// short text.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // A byte that cannot be converted (or starts a character the target cannot hold) is
    // skipped and the conversion goes on after it.
    std::string convert(std::string_view in) {
        if (!valid()) return {};
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // drop what an earlier text left
        std::string out;
        std::array<char, 256> chunk{};
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        while (true) {
            char* dst = chunk.data();
            size_t dstLeft = chunk.size();
            size_t rc = iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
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
        return out;
    }

  private:
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t cd_;
};

}  // namespace

GbkText Gbk(std::string_view utf8) {
    if (IsAscii(utf8)) return GbkText(utf8);
    thread_local Converter toGbk("GBK", "UTF-8");
    return toGbk.convert(utf8);
}

std::string Utf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    thread_local Converter toUtf8("UTF-8", "GBK");
    return toUtf8.convert(gbk);
}

}  // namespace pelmora
