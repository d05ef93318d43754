#pragma once
// Results and failures: every operation that can fail returns a Result instead of throwing.
//
// A Result is either a success carrying a value or a failure carrying a Failure (or a subclass
// value such as ApiError). A success always carries its value: an operation whose value may be
// absent says so in its type (Result<std::optional<T>>), so an absent value can never be mistaken
// for a failure that carries no Failure. Operations without a value return Result<Unit>.

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace brevlin {

struct Failure {
    QString message;  // a human-readable text or a localisation key the screen translates
    bool operator==(const Failure &) const = default;
};

// The failure built from a backend or repository exception: its message is the exception's text.
struct ApiError : Failure {
    static ApiError fromException(const std::exception &e);
    static ApiError fromText(const QString &text) { return ApiError{{QStringLiteral("Exception: ") + text}}; }
    bool operator==(const ApiError &) const = default;
};

// The placeholder value of operations that have none of their own.
struct Unit {
    bool operator==(const Unit &) const = default;
};

template <typename T, typename F = Failure>
class Result {
public:
    using ValueType = T;
    using FailureType = F;

    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(F failure) { return Result(std::in_place_index<1>, std::move(failure)); }

    // A failure of another failure type converts when the type is a subclass of F. The source is
    // taken by reference: from a copy taken by value, GCC 12 (-O3) reports the failure's text as
    // possibly unset, which it is not.
    template <typename G>
        requires(std::is_base_of_v<F, G> && !std::is_same_v<F, G>)
    Result(const Result<T, G> &other)
        : m_state(other.isSuccess() ? State(std::in_place_index<0>, other.value())
                                    : State(std::in_place_index<1>, F(other.failure()))) {}
    template <typename G>
        requires(std::is_base_of_v<F, G> && !std::is_same_v<F, G>)
    Result(Result<T, G> &&other)
        : m_state(other.isSuccess() ? State(std::in_place_index<0>, std::move(other).value())
                                    : State(std::in_place_index<1>, F(other.failure()))) {}

    bool isSuccess() const { return m_state.index() == 0; }
    bool isFailure() const { return !isSuccess(); }
    explicit operator bool() const { return isSuccess(); }

    // REQUIRES: isSuccess()
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    // REQUIRES: isFailure()
    const F &failure() const { return std::get<1>(m_state); }

    T valueOr(T fallback) const { return isSuccess() ? value() : std::move(fallback); }

    bool operator==(const Result &) const = default;

private:
    using State = std::variant<T, F>;
    template <size_t I, typename A>
    Result(std::in_place_index_t<I> i, A &&a) : m_state(i, std::forward<A>(a)) {}
    State m_state;
};

template <typename T>
Result<std::decay_t<T>> resultSuccess(T &&value) { return Result<std::decay_t<T>>::success(std::forward<T>(value)); }
inline Result<Unit> resultSuccess() { return Result<Unit>::success(Unit{}); }

// A failure for any value type: `return resultFailure("...")` converts to Result<T>.
struct FailureOf {
    Failure failure;
    template <typename T, typename F>
    operator Result<T, F>() const { return Result<T, F>::failure(F{failure}); }
};
inline FailureOf resultFailure(QString message) { return FailureOf{Failure{std::move(message)}}; }
inline FailureOf resultFailure(Failure f) { return FailureOf{std::move(f)}; }

template <typename T>
using ApiResult = Result<T, ApiError>;

}  // namespace brevlin
