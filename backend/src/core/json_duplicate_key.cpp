/*
 * Runs the JSON library's event parser over a text and stops at the first key that one object
 * holds twice. The callbacks share a stack of frames: opening an array or object pushes one,
 * closing it pops it, and each key is checked against the top frame. A callback that returns false
 * ends the parse, and the finding can then be worded as a refusal of a command's arguments.
 */
#include "core/json_duplicate_key.h"

#include <set>

#include "core/json.h"

namespace lf {

namespace {

// Walks the text without building a value: one frame per open array or object.
class DuplicateFinder : public nlohmann::json_sax<Json> {
 public:
  std::optional<DuplicateKey> found;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    frames_.push_back({true, {}, {}});
    return true;
  }
  // In {"a":[{"b":1,"b":2}]} the second "b" meets three frames: the outer object at "a", the array
  // and the inner object. The last frame is the holder itself and arrays have no key, so the path
  // is ["a"] and the key "b".
  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    if (!frame.keys.insert(key).second) {
      DuplicateKey duplicate;
      for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
        if (frames_[i].is_object) duplicate.path.push_back(frames_[i].current);
      }
      duplicate.key = key;
      found = std::move(duplicate);
      return false;  // the first one is enough
    }
    frame.current = key;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    frames_.push_back({false, {}, {}});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    bool is_object;
    std::set<std::string> keys;
    std::string current;  // the key whose value is being read
  };
  bool value() { return true; }
  bool close() {
    frames_.pop_back();
    return true;
  }
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<DuplicateKey> find_duplicate_key(std::string_view text) {
  DuplicateFinder finder;
  // Nesting deeper than every reader allows is refused by those readers; not looked at here.
  Json::sax_parse(text, &finder, nlohmann::detail::input_format_t::json, false);
  // The parse returns false both for a duplicate and for malformed text, so only this member tells
  // them apart.
  return finder.found;
}

std::string duplicate_argument_text(std::string_view command, const DuplicateKey& duplicate) {
  // Path ["a"] with key "b" names argument `a` and field `b`; a key repeated at the top level is
  // named as both.
  const std::string& argument = duplicate.path.empty() ? duplicate.key : duplicate.path.front();
  return "invalid args `" + argument + "` for command `" + std::string(command) + "`: duplicate field `" +
         duplicate.key + "`";
}

}  // namespace lf
