// A small value-or-error type: results of the layer are values, never exceptions across it.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace lumor {

// A type of its own for errors, so that Expected can tell an error from a value even when T and E
// are both std::string.
template <class E>
struct Unexpected {
    E error;
};

// Decay turns a string literal into a const char*, which the Expected constructor then converts to
// E.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

template <class T, class E = std::string>
class Expected {
public:
    // The alternative is picked by index because T and E may be the same type.
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Expected(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    // Asking for the alternative that is not held, here or in error(), throws
    // std::bad_variant_access, so check has_value() first.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

// With no value to hold, a flag marks success. E must be default-constructible, and error() on
// success returns that default.
template <class E>
class Expected<void, E> {
public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> u) : error_(E(std::move(u.error))), ok_(false) {}

    bool has_value() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E& error() const { return error_; }

private:
    E error_{};
    bool ok_ = true;
};

}  // namespace lumor
