#pragma once

// The fields of the toll file records and their JSON keys, taken from the records' descriptions:
// shared by the toll file reader and writer, used by nothing else.

#include <array>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "toll_file/toll_file.hpp"

// A type described as a record of the toll file.
template <typename T>
concept IsRecord = boost::describe::has_describe_members<T>::value;

// The descriptions of the fields of `Record`, in field order.
template <IsRecord Record>
using RecordFields = boost::describe::describe_members<Record, boost::describe::mod_public>;

template <IsRecord Record>
inline constexpr std::size_t field_count = boost::mp11::mp_size<RecordFields<Record>>::value;

// The JSON key of the field `name` of `Record`: the field's name, except for these few that
// the toll file spells in its own way.
template <IsRecord Record>
constexpr std::string_view json_key(std::string_view name) {
  if constexpr (std::is_same_v<Record, Segment>) {
    if (name == "from_node") {
      return "fromNode";
    }
    if (name == "to_node") {
      return "toNode";
    }
  }
  return name;
}

// The JSON keys of the fields of `Record`, in field order.
template <IsRecord Record>
inline constexpr std::array<std::string_view, field_count<Record>> json_keys = [] {
  std::array<std::string_view, field_count<Record>> keys{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<RecordFields<Record>>(
      [&](auto field) { keys[i++] = json_key<Record>(field.name); });
  return keys;
}();

// Calls `visit(index, field)` for each field of `record` in field order, with the field's index
// as a compile-time constant (`json_keys<Record>[index]` is its key).
template <typename Record, typename Visit>
requires IsRecord<std::remove_const_t<Record>>
void for_each_field(Record& record, Visit&& visit) {
  using Fields = RecordFields<std::remove_const_t<Record>>;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<boost::mp11::mp_size<Fields>::value>>(
      [&](auto index) {
        using Field = boost::mp11::mp_at_c<Fields, decltype(index)::value>;
        visit(index, record.*Field::pointer);
      });
}
