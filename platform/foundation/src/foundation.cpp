/*
 * Counts and can refuse zeroed heap allocations, converts text between UTF-16 and UTF-8, and
 * builds message text and exceptions on top of that conversion. An allocation passes a countdown
 * budget, then an optional gate, and only then reaches calloc; these and the live-block count are
 * process-wide atomics, so calls may come from several threads. Message text is assembled in
 * UTF-16, with identifiers, numbers and narrow arguments going through the UTF-8 decoder first.
 */
#include "foundation/Alloc.hpp"
#include "foundation/core/except/Exception.hpp"
#include "foundation/i18n.hpp"

#include <atomic>
#include <cstdlib>

namespace {
// Allocations still let through: -1 means no limit, 0 refuses each further one.
std::atomic<long> g_callocBudget{-1};
std::atomic<long> g_liveBlocks{0};
std::atomic<foundation::CallocGate> g_callocGate{nullptr};
}  // namespace

// Counterpart of hostCalloc: a block from elsewhere would lower the live count without ever having
// raised it. Null returns before the count is touched.
extern "C" void utFree(void* p) {
    if (!p) return;
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

namespace foundation {

// Null means the budget, the gate or calloc itself refused. Budget is spent before the gate is
// asked, so a call the gate refuses still uses up one unit.
void* hostCalloc(std::size_t count, std::size_t size) noexcept {
    long budget = g_callocBudget.load(std::memory_order_relaxed);
    while (budget >= 0) {
        if (budget == 0) return nullptr;
        // A failed exchange reloads budget, so the loop tests the fresh value again; concurrent
        // callers cannot take the same unit, and a switch to -1 meanwhile ends the loop without a
        // decrement.
        if (g_callocBudget.compare_exchange_weak(budget, budget - 1)) break;
    }
    if (CallocGate gate = g_callocGate.load(std::memory_order_acquire); gate && !gate()) return nullptr;
    void* p = std::calloc(count, size);
    if (p) g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void setCallocFailAfter(long n) noexcept { g_callocBudget.store(n < 0 ? -1 : n); }

long liveHostBlocks() noexcept { return g_liveBlocks.load(); }

// The release store pairs with the acquire load in hostCalloc: data written before the gate is
// installed is visible when the gate runs.
void setCallocGate(CallocGate gate) noexcept { g_callocGate.store(gate, std::memory_order_release); }

}  // namespace foundation

namespace fl::i18n {

std::string ustring_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra increment keeps the low half from being read again as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf8_to_ustring(std::string_view s) {
    // Only the well-formed sequences of the Unicode standard decode. Anything else
    // gives one U+FFFD per maximal ill-formed subsequence, and decoding resumes at
    // the first byte that could not continue it, so no following text is lost.
    std::u16string out;
    // Enough for any input: no byte yields more than one UTF-16 unit, and four-byte sequences
    // yield two.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // The range of the second byte rules out overlong forms, encoded
        // surrogates and code points beyond U+10FFFF.
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < n && i + k < s.size(); ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if (cb < lo || cb > hi) break;
            // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
            lo = 0x80;
            hi = 0xBF;
            c = (c << 6) | (cb & 0x3F);
        }
        // k counts the lead byte plus the accepted continuations, so the loop always advances. F0
        // 9F 41 stops at k = 2, giving one U+FFFD and then "A".
        i += k;
        if (k < n) {
            out += u'\uFFFD';
            continue;
        }
        if (c >= 0x10000) {
            // The remaining 20 bits split in two: U+1F600 leaves 0xF600, hence D800 + 0x3D and
            // DC00 + 0x200.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace fl::i18n

namespace foundation::core::except {

std::u16string IUserException::convert_str(const std::string& s) { return fl::i18n::utf8_to_ustring(s); }

std::string IMsgIDException::get_error_id(const resource_core::BaseMsgID& msg) const {
    return msg.catalog() + ":" + msg.key();
}

// Appends the arguments in parentheses after the identifier, as in "cat:key (5, abc)"; without
// arguments there are no parentheses.
std::u16string IMsgIDException::GetUnicodeMessageTxt() const {
    const auto& msg = GetBaseMsgIDObj();
    std::u16string text = convert_str(GetID());
    const char16_t* sep = u" (";
    for (const auto& arg : msg.arguments()) {
        text += sep;
        sep = u", ";
        if (auto* l = std::get_if<long>(&arg)) text += convert_str(std::to_string(*l));
        if (auto* s = std::get_if<std::string>(&arg)) text += convert_str(*s);
        if (auto* u = std::get_if<std::u16string>(&arg)) text += *u;
    }
    if (!msg.arguments().empty()) text += u")";
    return text;
}

void throwFrameworkMessage(std::string_view catalog, std::string_view key, std::vector<std::u16string> args) {
    resource_core::BaseMsgID msg(catalog, key, 0);
    // Adds no data of its own; deriving gives access to m_arguments, which it fills by moving the
    // strings in.
    struct Msg : resource_core::BaseMsgID {
        Msg(resource_core::BaseMsgID base, std::vector<std::u16string> a) : BaseMsgID(std::move(base)) {
            for (auto& s : a) m_arguments.emplace_back(std::move(s));
        }
    };
    throw Exception<resource_core::BaseMsgID>(Msg(msg, std::move(args)));
}

namespace detail {
const char* bad_alloc_impl::what() const noexcept { return m_internal.what(); }
}  // namespace detail

// Returns the exception rather than throwing it. The clone_impl wrapper lets
// boost::current_exception copy it with its type intact.
boost::exception_detail::clone_impl<detail::bad_alloc_impl> bad_alloc() {
    return boost::exception_detail::clone_impl<detail::bad_alloc_impl>(detail::bad_alloc_impl());
}

}  // namespace foundation::core::except
