#pragma once
// A visitor for std::visit made of one lambda for each alternative of a variant.
namespace qv {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace qv
