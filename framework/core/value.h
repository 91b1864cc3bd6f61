#pragma once
// The one dynamic value type shared by templates, template data, log
// arguments and failure values. Copying is cheap: payloads that are not
// scalars live behind shared, immutable pointers.

#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace larch::core {

class Value;

enum class Kind : std::uint8_t {
  Nil,       // the absent value, printed "<nil>"
  Bool,
  Int,       // signed 64-bit
  Uint,      // unsigned 64-bit
  Float,     // double
  Complex,   // std::complex<double>
  Text,
  // Trusted kinds: text that the contextual escaper passes unchanged in its
  // own context.
  Html,      // trusted markup (str2html)
  HtmlAttr,  // a trusted attribute name=value
  JS,        // a trusted JS expression
  JSStr,     // trusted text inside a JS string literal
  CSS,       // a trusted style sheet fragment
  URL,       // a trusted URL
  Srcset,    // a trusted srcset attribute value
  Time,
  List,
  Map,
  Record,
  Function,
  Error,
};

// A point in time with the UTC offset it is shown in.
struct Time {
  std::chrono::sys_time<std::chrono::nanoseconds> at{};
  int utc_offset_seconds = 0;
  bool operator==(const Time&) const = default;
};

using List = std::vector<Value>;

// A map with keys of any kind, kept sorted by key (the order in which maps
// print and range).
class Map;

// A named field of a record; the tag is the field's text tag
// (e.g. `form:"name"`), read by form rendering.
struct Field;
struct Record;

// Functions take their arguments as values and return one value. A failing
// function throws; its exception's what() is the failure's text.
using Function = std::function<Value(std::span<const Value>)>;

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int i) : data_(static_cast<std::int64_t>(i)) {}
  Value(long i) : data_(static_cast<std::int64_t>(i)) {}
  Value(long long i) : data_(static_cast<std::int64_t>(i)) {}
  Value(unsigned u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long long u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : data_(d) {}
  Value(std::complex<double> c) : data_(c) {}
  Value(std::string text) : Value(Kind::Text, std::move(text)) {}
  Value(const char* text) : Value(Kind::Text, std::string(text)) {}
  Value(std::string_view text) : Value(Kind::Text, std::string(text)) {}
  Value(Time t) : data_(t) {}
  Value(List list);
  Value(Map map);
  Value(Record record);
  Value(std::shared_ptr<const List> list);
  Value(std::shared_ptr<const Map> map);
  Value(std::shared_ptr<const Record> record);

  // Text that lives as long as the program (a literal): no allocation.
  static Value static_text(std::string_view text, Kind kind = Kind::Text);
  // Text of a given text kind (Text or one of the trusted kinds).
  Value(Kind text_kind, std::string text);
  static Value function(Function f);
  static Value error(std::string message);

  Kind kind() const {
    constexpr Kind by_index[] = {Kind::Nil,  Kind::Bool, Kind::Int,    Kind::Uint,
                                 Kind::Float, Kind::Complex, Kind::Text, Kind::Time,
                                 Kind::List, Kind::Map,  Kind::Record, Kind::Function,
                                 Kind::Error};
    if (auto* text = std::get_if<TextPayload>(&data_)) return text->kind;
    return by_index[data_.index()];
  }
  bool is_nil() const { return kind() == Kind::Nil; }
  bool is_text_kind() const;  // Text or a trusted kind
  bool is_trusted() const;    // a trusted kind

  // Accessors; each requires the matching kind.
  bool as_bool() const { return std::get<bool>(data_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  std::complex<double> as_complex() const { return std::get<std::complex<double>>(data_); }
  // Text, trusted kinds, and Error's message.
  std::string_view as_text() const {
    if (auto* text = std::get_if<TextPayload>(&data_)) return text->view;
    return *std::get<ErrorPayload>(data_).message;
  }
  const Time& as_time() const { return std::get<Time>(data_); }
  const List& as_list() const;
  const Map& as_map() const;
  const Record& as_record() const;
  const Function& as_function() const;

  // Truth in the template language: false, zero numbers, nil, and empty
  // text, lists and maps are false.
  bool truthy() const;

  friend bool operator==(const Value& a, const Value& b);
  // A total order: by kind first, then by value. Used to sort map keys.
  friend bool operator<(const Value& a, const Value& b);

 private:
  struct TextPayload {
    Kind kind;
    std::shared_ptr<const std::string> owned;  // null for static text
    std::string_view view;
  };
  struct ErrorPayload {
    std::shared_ptr<const std::string> message;
  };
  using Data = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                            std::complex<double>, TextPayload, Time,
                            std::shared_ptr<const List>, std::shared_ptr<const Map>,
                            std::shared_ptr<const Record>, std::shared_ptr<const Function>,
                            ErrorPayload>;
  Data data_;
};

class Map {
 public:
  using Entry = std::pair<Value, Value>;

  Map() = default;
  Map(std::initializer_list<Entry> entries);

  // Replaces the value under an existing key.
  void set(Value key, Value value);
  const Value* find(const Value& key) const;
  const Value* find(std::string_view text_key) const;
  bool erase(const Value& key);
  void clear() { entries_.clear(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const Map&, const Map&) = default;

 private:
  std::vector<Entry> entries_;  // sorted by key
};

struct Field {
  std::string name;
  Value value;
  std::string tag;
  bool operator==(const Field&) const = default;
};

struct Record {
  std::string type_name;
  std::vector<Field> fields;
  const Value* find(std::string_view name) const;
  bool operator==(const Record&) const = default;
};

}  // namespace larch::core
