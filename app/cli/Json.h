// The JSON lines of zmxconv (docs/json.md): a value built member by member,
// in the order given, and written on one line. Only Json.cpp includes the
// JSON library, so that a subcommand's file compiles without parsing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>

namespace zmx::cli {

struct JsonMember;

class Json {
 public:
  Json();  // null
  Json(std::nullptr_t);
  Json(bool v);
  Json(double v);  // as written: a non-finite value is null
  Json(const char* v);
  Json(const std::string& v);
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Json(T v) : Json(std::is_signed_v<T> ? Json(std::int64_t(v), Signed{}) : Json(std::uint64_t(v), Unsigned{})) {}
  // An object of these members, in this order.
  Json(std::initializer_list<JsonMember> members);

  Json(const Json& other);
  Json(Json&& other) noexcept;  // other may then only be assigned to or destroyed
  Json& operator=(Json other) noexcept;
  ~Json();

  static Json Array();
  static Json Object();
  template <typename Container>
  static Json ArrayOf(const Container& values) {
    Json a = Array();
    for (const auto& v : values) a.Push(Json(v));
    return a;
  }

  // Adds a member, or replaces the one of that key where it stands; a null
  // value becomes an object first.
  Json& Set(const std::string& key, Json value);
  // Appends to an array; a null value becomes an array first.
  Json& Push(Json value);

  // One line without a newline; text that is no UTF-8 becomes U+FFFD rather
  // than failing.
  std::string Dump() const;

 private:
  struct Signed {};
  struct Unsigned {};
  Json(std::int64_t v, Signed);
  Json(std::uint64_t v, Unsigned);
  struct Value;
  std::unique_ptr<Value> v_;
};

struct JsonMember {
  const char* key;
  Json value;
};

// A number as the JSON lines write it: the shortest form that reads back
// (0.6562725, 50.0, 1e-05).
std::string JsonNumber(double v);

}  // namespace zmx::cli
