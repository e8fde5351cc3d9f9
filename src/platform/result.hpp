#pragma once
// Results of operations that can fail carry a French error text for the operator.
#include <string>
#include <tl/expected.hpp>

template <class T>
using Result = tl::expected<T, std::string>;

inline tl::unexpected<std::string> fail(std::string text) { return tl::unexpected<std::string>(std::move(text)); }
