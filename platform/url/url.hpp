// WHATWG URL Standard parser and serializer, a URL Pattern subset and window-label globs.
// Depends on nothing of ours (ICU for IDNA). Failures are values with a reason, never exceptions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lumor::url {

// A value or a failure reason.
template <class T>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    static Result failure(std::string reason) { return Result(std::in_place_index<1>, std::move(reason)); }
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return std::get<1>(v_); }

private:
    template <std::size_t I, class A>
    Result(std::in_place_index_t<I> i, A&& a) : v_(i, std::forward<A>(a)) {}
    std::variant<T, std::string> v_;
};

// A parsed URL record; getters give the standard's API serializations.
class Url {
public:
    const std::string& href() const;        // the serialization
    std::string origin() const;             // "https://a.b:8443", or "null" for opaque origins
    std::string protocol() const;           // "https:"
    const std::string& scheme() const;      // "https" (always lower case)
    std::string username() const;
    std::string password() const;
    std::string host() const;               // hostname plus ":port" when a port is set
    std::string hostname() const;           // serialized host ("" when none; IPv6 in brackets)
    std::string port() const;               // "" when none or default
    std::string pathname() const;
    std::string search() const;             // "" or "?..."
    std::string hash() const;               // "" or "#..."
    bool has_host() const;                  // host is non-null (an empty host counts as a host)
    bool has_opaque_path() const;
    bool is_special() const;

    struct Record;                          // the standard's URL record
    explicit Url(std::shared_ptr<const Record> r);
    const Record& record() const { return *r_; }

private:
    std::shared_ptr<const Record> r_;
};

// The basic URL parser with no state override; `base` for relative input.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// A URL pattern compiled from a constructor string with no base (the subset the shell's
// capability table uses: fixed text, "*" wildcards, "*." host prefixes, default ports).
class UrlPattern {
public:
    static Result<UrlPattern> compile(std::string_view constructor_string);
    bool test(const Url& url) const;
    bool test(std::string_view input) const;   // false when the input does not parse
    const std::string& source() const;

    struct Compiled;
    explicit UrlPattern(std::shared_ptr<const Compiled> c);

private:
    std::shared_ptr<const Compiled> c_;
};

// A whole-label, case-sensitive glob: "*" any run (empty and "/" included), "?" one character,
// "[...]" classes ("[!...]" negated, ranges).
class Glob {
public:
    static Result<Glob> compile(std::string_view pattern);
    bool matches(std::string_view label) const;
    const std::string& source() const;

    struct Compiled;
    explicit Glob(std::shared_ptr<const Compiled> c);

private:
    std::shared_ptr<const Compiled> c_;
};

}  // namespace lumor::url
