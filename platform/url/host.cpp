/*
 * Turns the host text of an address into its serialized form or a reason for failure. parse_host
 * picks the route: an opening bracket leads to the IPv6 parser, a non-special scheme to the opaque
 * host, and anything else is percent-decoded, made an ASCII domain and only then tested for IPv4.
 * That order matters, because decoding and IDNA mapping can produce the digits and dots of an
 * address. The helpers report failure through a ParsedHost whose ok is false, and the ICU instance
 * is the only state shared between calls.
 */
#include "platform/url/host.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/utf8.hpp"
#include "platform/url/encode_sets.hpp"

namespace lumor::url::detail {
namespace {

// These end or split a host within an address, so letting one through would make the serialized
// address parse differently.
constexpr bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
        case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    // "%" is refused here because a domain has already been decoded once; an opaque host keeps its
    // escapes and uses the shorter list.
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// One UTS 46 processor for the process; ICU's instance is immutable and safe to share between threads.
const UIDNA* uts46() {
    // Opened once, on the first non-ASCII domain. A failure is remembered too: non-ASCII domains
    // are then refused, while ASCII ones still work.
    static const UIDNA* instance = [] {
        UErrorCode err = U_ZERO_ERROR;
        // CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength are off: the hyphen and length errors ICU
        // always reports are masked out below.
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &err);
        return U_SUCCESS(err) ? p : nullptr;
    }();
    return instance;
}

constexpr uint32_t IGNORED_IDNA_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The IPv4 number parser. Values are saturated well above 2^32 so that range checks stay correct.
bool parse_ipv4_number(std::string_view in, uint64_t& out) {
    // An empty part, as in "1..2", is no number, but a bare "0x" is: its prefix is removed below
    // and the value stays 0.
    if (in.empty()) return false;
    int radix = 10;
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        in.remove_prefix(2);
        radix = 16;
    } else if (in.size() >= 2 && in[0] == '0') {
        in.remove_prefix(1);
        radix = 8;
    }
    uint64_t v = 0;
    for (char ch : in) {
        int d;
        if (radix == 16) {
            if (!is_ascii_hex(ch)) return false;
            d = hex_value(ch);
        } else {
            if (ch < '0' || ch > (radix == 8 ? '7' : '9')) return false;
            d = ch - '0';
        }
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
        // The cap of 2^40 lies above the largest limit tested, 2^32, and 2^40 * 16 still fits 64
        // bits, so a long run of digits cannot wrap round to a small value.
        if (v > (uint64_t{1} << 40)) v = uint64_t{1} << 40;
    }
    out = v;
    return true;
}

// Gives at least one part, even for empty input, so callers may use back() at once. The parts are
// views into `in`.
std::vector<std::string_view> split_dots(std::string_view in) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = in.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(in.substr(start));
            return parts;
        }
        parts.push_back(in.substr(start, dot - start));
        start = dot + 1;
    }
}

std::string serialize_ipv4(uint32_t v) {
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((v >> (8 * i)) & 0xFF);
        if (i) out += '.';
    }
    return out;
}

ParsedHost fail(const char* reason) {
    ParsedHost h;
    h.reason = reason;
    return h;
}

ParsedHost parse_ipv4(std::string_view in) {
    std::vector<std::string_view> parts = split_dots(in);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("invalid IPv4 address: more than four parts");
    std::array<uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parse_ipv4_number(parts[i], numbers[i])) return fail("invalid IPv4 address: a part is not a number");
    const std::size_t n = parts.size();
    // Only the last part may exceed 255, as it fills all the bytes the earlier parts leave free.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (numbers[i] > 255) return fail("invalid IPv4 address: a part is out of range");
    // With n parts the last has 5 - n bytes: for "127.1" it must be below 2^24, and for a single
    // number below 2^32.
    if (numbers[n - 1] >= (uint64_t{1} << (8 * (5 - n)))) return fail("invalid IPv4 address: out of range");
    uint64_t ipv4 = numbers[n - 1];
    for (std::size_t i = 0; i + 1 < n; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    ParsedHost h;
    h.ok = true;
    h.kind = HostKind::Ipv4;
    h.serialized = serialize_ipv4(static_cast<uint32_t>(ipv4));
    return h;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& a) {
    // The first longest run of zero pieces longer than one is compressed.
    int longest_index = -1, longest_size = 1, found_index = -1, found_size = 0;
    for (int i = 0; i < 8; ++i) {
        if (a[i] != 0) {
            // The strict comparison keeps the first of two equal runs, and starting longest_size
            // at 1 leaves a single zero piece written out.
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index = -1;
            found_size = 0;
        } else {
            if (found_index < 0) found_index = i;
            ++found_size;
        }
    }
    // A run that reaches the last piece is not closed inside the loop, so it is compared here.
    if (found_size > longest_size) longest_index = found_index;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (longest_index == i) {
            // After an earlier piece one ":" is already written, so one more completes the "::";
            // at the start both are needed.
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const uint16_t v = a[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int d = (v >> shift) & 0xF;
            // Drops leading zeros but keeps the last digit, so 0x00a0 gives "a0" and 0 gives "0".
            if (d || started || shift == 0) {
                out += HEX[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// Fills the eight pieces from left to right and remembers in `compress` where "::" stood; the
// pieces after it are moved to the end last of all. `in` comes without its brackets.
ParsedHost parse_ipv6(std::string_view in) {
    std::array<uint16_t, 8> address{};
    int piece_index = 0;
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = in.size();
    // Reads past the end give -1, which no character test accepts, so the lookahead needs no
    // bounds checks.
    auto c = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
    if (c(p) == ':') {
        if (c(p + 1) != ':') return fail("invalid IPv6 address: bad compression");
        p += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (c(p) != -1) {
        // Guards every write to `address` below, since piece_index may have reached 8 in the round
        // before.
        if (piece_index == 8) return fail("invalid IPv6 address: too many pieces");
        if (c(p) == ':') {
            if (compress != -1) return fail("invalid IPv6 address: compressed twice");
            ++p;
            // The "::" stands for at least one zero piece, so it uses up an index of its own.
            ++piece_index;
            compress = piece_index;
            continue;
        }
        int value = 0, length = 0;
        while (length < 4 && is_ascii_hex(c(p))) {
            value = value * 16 + hex_value(c(p));
            ++p;
            ++length;
        }
        if (c(p) == '.') {
            if (length == 0) return fail("invalid IPv6 address: bad embedded IPv4 address");
            // The digits just read as hex were the first decimal part, so the position goes back
            // to read them again.
            p -= static_cast<std::size_t>(length);
            // The IPv4 address fills two pieces, so it must start at piece 6 or earlier.
            if (piece_index > 6) return fail("invalid IPv6 address: too many pieces before IPv4 address");
            int numbers_seen = 0;
            while (c(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (c(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return fail("invalid IPv6 address: bad embedded IPv4 address");
                }
                if (!is_ascii_digit(c(p))) return fail("invalid IPv6 address: bad embedded IPv4 address");
                while (is_ascii_digit(c(p))) {
                    const int number = c(p) - '0';
                    // -1 means no digit yet. A 0 followed by another digit is refused, so "01" is
                    // never taken as octal or decimal.
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return fail("invalid IPv6 address: bad embedded IPv4 address");
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return fail("invalid IPv6 address: embedded IPv4 part out of range");
                    ++p;
                }
                // Two decimal parts share a piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
                address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return fail("invalid IPv6 address: embedded IPv4 address too short");
            break;
        } else if (c(p) == ':') {
            ++p;
            // A single colon must be followed by something. In "1::" the second colon follows, and
            // the next round handles it.
            if (c(p) == -1) return fail("invalid IPv6 address: ends with a colon");
        } else if (c(p) != -1) {
            return fail("invalid IPv6 address: unexpected code point");
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    if (compress != -1) {
        // Moves the pieces after "::" to the end, last one first. For "::1" compress is 1 and
        // piece_index 2, so one swap takes address[1] to address[7] and leaves zeros behind.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return fail("invalid IPv6 address: too few pieces");
    }
    ParsedHost h;
    h.ok = true;
    h.kind = HostKind::Ipv6;
    h.serialized = serialize_ipv6(address);
    return h;
}

ParsedHost parse_opaque_host(std::string_view in) {
    for (char ch : in)
        if (is_forbidden_host_code_point(static_cast<unsigned char>(ch)))
            return fail("invalid host: forbidden code point");
    ParsedHost h;
    h.ok = true;
    h.kind = in.empty() ? HostKind::Empty : HostKind::Opaque;
    append_encoded(h.serialized, in, C0_CONTROL_SET);
    return h;
}

}  // namespace

// Decides whether a domain must be an IPv4 address. Once this is true, a failing IPv4 parse fails
// the whole host; it does not fall back to a domain.
bool ends_in_a_number(std::string_view ascii_domain) {
    std::string_view rest = ascii_domain;
    if (!rest.empty() && rest.back() == '.') {
        if (rest.size() == 1) return false;  // the only label is the empty one
        rest.remove_suffix(1);
    }
    const std::size_t dot = rest.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char ch : last)
        if (!is_ascii_digit(ch)) all_digits = false;
    // Digits alone are enough, even if they are no valid number: "a.09" is sent to the IPv4 parser
    // and refused there.
    if (all_digits) return true;
    uint64_t ignored;
    return parse_ipv4_number(last, ignored);
}

// Sets `reason` only on failure. `out` is cleared first, so `domain` must not be a view into it.
bool domain_to_ascii(std::string_view domain, std::string& out, const char*& reason) {
    out.clear();
    if (is_ascii(domain)) {
        // An ASCII domain is only lower-cased, whatever UTS 46 would make of it: browsers keep
        // "xn--" labels that do not decode to a valid label.
        out.reserve(domain.size());
        for (char ch : domain) out += ascii_lower(ch);
    } else {
        const UIDNA* idna = uts46();
        if (!idna) {
            reason = "invalid host: IDNA is unavailable";
            return false;
        }
        std::string dest(domain.size() * 4 + 64, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode err = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            const int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                       dest.data(), static_cast<int32_t>(dest.size()), &info, &err);
            // On overflow ICU returns the length it needs, so the second attempt has room; an
            // overflow then counts as a failure.
            if (err == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
                dest.assign(static_cast<std::size_t>(len) + 1, '\0');
                continue;
            }
            if (U_FAILURE(err) || (info.errors & ~IGNORED_IDNA_ERRORS) != 0) {
                reason = "invalid host: not a valid internationalised domain name";
                return false;
            }
            dest.resize(static_cast<std::size_t>(len));
            break;
        }
        out = std::move(dest);
    }
    // Checked after the mapping, because IDNA can drop characters and leave nothing of a non-empty
    // input.
    if (out.empty()) {
        reason = "invalid host: empty domain";
        return false;
    }
    for (char ch : out) {
        // Checked on the result, since percent-decoding or the mapping may have brought in a
        // delimiter: "a%2Fb" decodes to "a/b" and fails here.
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) {
            reason = "invalid host: forbidden code point";
            return false;
        }
    }
    return true;
}

ParsedHost parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        // The size test stops a lone "[" from reaching the substr, where size - 2 would wrap
        // round.
        if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address: missing \"]\"");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque) return parse_opaque_host(input);
    if (input.empty()) return fail("missing host");
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        // Escapes can decode to bytes that are not UTF-8, which must be repaired before ICU sees
        // them. `decoded` has to outlive `domain`, which views it.
        if (!is_ascii(decoded)) decoded = base::repair_utf8(decoded);
        domain = decoded;
    }
    ParsedHost h;
    // On failure h.ok is still false and h.reason is set, so h can be returned as it is.
    if (!domain_to_ascii(domain, h.serialized, h.reason)) return h;
    if (ends_in_a_number(h.serialized)) return parse_ipv4(h.serialized);
    h.ok = true;
    h.kind = HostKind::Domain;
    return h;
}

}  // namespace lumor::url::detail
