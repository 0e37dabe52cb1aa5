/*
 * Wraps an ordered_json of the nlohmann library, which keeps members in the order they were added,
 * behind an owning pointer. Set and Push take their argument by value and move its content in, so
 * a caller can hand over a temporary without a deep copy.
 */
#include "app/cli/Json.h"

#include <nlohmann/json.hpp>

namespace zmx::cli {

struct Json::Value {
  nlohmann::ordered_json j;
};

Json::Json() : v_(std::make_unique<Value>()) {}
Json::Json(std::nullptr_t) : Json() {}
Json::Json(bool v) : v_(std::make_unique<Value>(Value{v})) {}
Json::Json(double v) : v_(std::make_unique<Value>(Value{v})) {}
Json::Json(const char* v) : v_(std::make_unique<Value>(Value{v})) {}
Json::Json(const std::string& v) : v_(std::make_unique<Value>(Value{v})) {}
Json::Json(std::int64_t v, Signed) : v_(std::make_unique<Value>(Value{v})) {}
Json::Json(std::uint64_t v, Unsigned) : v_(std::make_unique<Value>(Value{v})) {}

// Starts from Object(), so that an empty member list is written as {} and not as null.
Json::Json(std::initializer_list<JsonMember> members) : Json(Object()) {
  for (const JsonMember& m : members) Set(m.key, m.value);
}

Json::Json(const Json& other) : v_(std::make_unique<Value>(*other.v_)) {}
Json::Json(Json&& other) noexcept : v_(std::move(other.v_)) {}
// The parameter is already a copy or a moved value, so one operator serves both kinds of
// assignment, and assigning a value to itself works.
Json& Json::operator=(Json other) noexcept {
  v_ = std::move(other.v_);
  return *this;
}
Json::~Json() = default;

Json Json::Array() {
  Json a;
  a.v_->j = nlohmann::ordered_json::array();
  return a;
}

Json Json::Object() {
  Json o;
  o.v_->j = nlohmann::ordered_json::object();
  return o;
}

Json& Json::Set(const std::string& key, Json value) {
  v_->j[key] = std::move(value.v_->j);
  return *this;
}

Json& Json::Push(Json value) {
  v_->j.push_back(std::move(value.v_->j));
  return *this;
}

std::string Json::Dump() const { return v_->j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string JsonNumber(double v) { return nlohmann::ordered_json(v).dump(); }

}  // namespace zmx::cli
