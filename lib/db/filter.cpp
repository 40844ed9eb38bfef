/*
 * Compiles the text of a filter expression into a tree of closures that evaluate it against any
 * work area. A recursive-descent Parser goes from the lowest precedence to the highest: .OR.,
 * .AND., .NOT. or !, one comparison, + and -, * and /, unary minus, then the operand. Each Node
 * pairs a type letter with its evaluator, and types are checked while parsing, so evaluation
 * converts values without checks. Fields are bound by their position in the given structure.
 * compile_filter accepts only a logical result and turns every SyntaxError into no filter.
 */
#include "lib/db/filter.h"

#include "platform/core/cp437.h"
#include "platform/core/names.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

namespace {

using platform::core::trim_left;
using platform::core::trim_right;
using platform::core::upper;

// eval receives the work area at each call, so one compiled tree can be run against every record.
// The type letter is the only thing the parser checks.
struct Node {
  char type = 'U';  // C, N, D, L
  std::function<Value(pd::WorkArea&)> eval;
};

// Thrown only while parsing; compile_filter catches it.
struct SyntaxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gives -1, 0 or 1. For 'L', false sorts before true. Any type other than N, D or L compares the
// texts byte by byte.
int compare(const Value& a, const Value& b, char type) {
  if (type == 'N') {
    const double x = a.as_double(), y = b.as_double();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (type == 'D') {
    const auto x = a.as_date().serial(), y = b.as_date().serial();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (type == 'L') return static_cast<int>(a.as_bool()) - static_cast<int>(b.as_bool());
  const int c = a.as_text().compare(b.as_text());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The parser keeps a view of the text and a reference to the structure, and neither is needed
// after parse. Literals are copied into their closures, and fields are captured by index only.
class Parser {
 public:
  Parser(std::string_view text, const pd::Structure& fields) : s_(text), fields_(fields) {}

  // The whole text must be consumed, so "NUM = 1 X" fails with "trailing text".
  Node parse() {
    Node n = disjunction();
    skip_blanks();
    if (pos_ != s_.size()) throw SyntaxError("trailing text");
    return n;
  }

 private:
  void skip_blanks() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Consumes `word` (case-insensitive) when it comes next.
  bool accept(std::string_view word) {
    // `word` is always given in upper case, so any case of the input matches. No word boundary is
    // checked, so ".AND.X" still takes ".AND.".
    skip_blanks();
    if (s_.size() - pos_ < word.size()) return false;
    if (upper(std::string(s_.substr(pos_, word.size()))) != word) return false;
    pos_ += word.size();
    return true;
  }
  void expect(std::string_view word) {
    if (!accept(word)) throw SyntaxError("expected " + std::string(word));
  }
  // Throws the same "type" error whatever the mismatch, so a wrong operand type makes the filter
  // fail to compile.
  static void need(const Node& n, char type) {
    if (n.type != type) throw SyntaxError("type");
  }

  // Chains are built left-associatively, "a .OR. b .OR. c" as (a .OR. b) .OR. c. The C++ || skips
  // the right side once the left is true.
  Node disjunction() {
    Node left = conjunction();
    while (accept(".OR.")) {
      Node right = conjunction();
      need(left, 'L');
      need(right, 'L');
      left = {'L', [l = left.eval, r = right.eval](pd::WorkArea& a) -> Value {
                return l(a).as_bool() || r(a).as_bool();
              }};
    }
    return left;
  }

  // The same shape as disjunction, binding tighter. The C++ && skips the right side once the left
  // is false.
  Node conjunction() {
    Node left = negation();
    while (accept(".AND.")) {
      Node right = negation();
      need(left, 'L');
      need(right, 'L');
      left = {'L', [l = left.eval, r = right.eval](pd::WorkArea& a) -> Value {
                return l(a).as_bool() && r(a).as_bool();
              }};
    }
    return left;
  }

  // '!' counts as negation only when it does not start "!="; the comma expression advances pos_
  // inside the condition. Recursing lets "!!X" or ".NOT. .NOT. X" nest.
  Node negation() {
    skip_blanks();
    if (accept(".NOT.") ||
        (pos_ < s_.size() && s_[pos_] == '!' && s_.substr(pos_, 2) != "!=" && (++pos_, true))) {
      Node n = negation();
      need(n, 'L');
      return {'L', [e = n.eval](pd::WorkArea& a) -> Value { return !e(a).as_bool(); }};
    }
    return comparison();
  }

  // At most one comparison is taken. In "A < B < C" the second "<" is left over and parse rejects
  // it as trailing text.
  Node comparison() {
    Node left = sum();
    // Two-character operators are tried before their one-character prefixes, so "<=" is never read
    // as "<" followed by "=".
    static const char* const kOps[] = {"==", "!=", "<>", "<=", ">=", "=", "#", "<", ">", "$"};
    for (const char* op : kOps) {
      if (!accept(op)) continue;
      Node right = sum();
      const std::string o = op;
      // True when the left text occurs inside the right: "AB" $ "CABD" is true.
      if (o == "$") {
        need(left, 'C');
        need(right, 'C');
        return {'L', [l = left.eval, r = right.eval](pd::WorkArea& a) -> Value {
                  return r(a).as_text().find(l(a).as_text()) != std::string::npos;
                }};
      }
      // Apart from $, both sides must have the same type: comparing a number with a text does not
      // compile.
      if (left.type != right.type) throw SyntaxError("type");
      const char type = left.type;
      return {'L', [l = left.eval, r = right.eval, o, type](pd::WorkArea& a) -> Value {
                Value x = l(a), y = r(a);
                // Only C comparisons other than "==" are adjusted. With exact_comparison on, both
                // sides lose trailing blanks, so "ROSSI  " = "ROSSI" holds. With it off, a longer
                // left side is cut to the right's length, so "ROSSI" = "RO" holds but "RO" =
                // "ROSSI" does not. "==" compares the texts as they are.
                if (type == 'C' && o != "==") {
                  if (exact_comparison()) {
                    x = trim_right(x.as_text());
                    y = trim_right(y.as_text());
                  } else if (x.as_text().size() > y.as_text().size()) {
                    x = x.as_text().substr(0, y.as_text().size());
                  }
                }
                const int c = compare(x, y, type);
                // The only operator left after the others is ">=".
                if (o == "==" || o == "=") return c == 0;
                if (o == "!=" || o == "<>" || o == "#") return c != 0;
                if (o == "<") return c < 0;
                if (o == "<=") return c <= 0;
                if (o == ">") return c > 0;
                return c >= 0;
              }};
    }
    return left;
  }

  // C+C joins the texts, and C-C drops the left's trailing blanks first, so "AB  " - "C" gives
  // "ABC". N with N gives a number of width 10 with 2 decimals. A date plus or minus a number
  // moves it by that many whole days. Every other pairing, N + D included, is a type error.
  Node sum() {
    Node left = product();
    for (;;) {
      const bool plus = accept("+");
      if (!plus && !accept("-")) return left;
      Node right = product();
      if (left.type == 'C' && right.type == 'C') {
        left = {'C', [l = left.eval, r = right.eval, plus](pd::WorkArea& a) -> Value {
                  return plus ? l(a).as_text() + r(a).as_text()
                              : trim_right(l(a).as_text()) + r(a).as_text();
                }};
      } else if (left.type == 'N' && right.type == 'N') {
        left = {'N', [l = left.eval, r = right.eval, plus](pd::WorkArea& a) -> Value {
                  const double x = l(a).as_double(), y = r(a).as_double();
                  return Number{plus ? x + y : x - y, 10, 2};
                }};
      } else if (left.type == 'D' && right.type == 'N') {
        left = {'D', [l = left.eval, r = right.eval, plus](pd::WorkArea& a) -> Value {
                  const int days = static_cast<int>(r(a).as_double());
                  return l(a).as_date() + (plus ? days : -days);
                }};
      } else {
        throw SyntaxError("type");
      }
    }
  }

  // Division by zero evaluates to 0, not an error. Every result is a number of width 10 with 2
  // decimals.
  Node product() {
    Node left = unary();
    for (;;) {
      const bool times = accept("*");
      if (!times && !accept("/")) return left;
      Node right = unary();
      need(left, 'N');
      need(right, 'N');
      left = {'N', [l = left.eval, r = right.eval, times](pd::WorkArea& a) -> Value {
                const double x = l(a).as_double(), y = r(a).as_double();
                return Number{times ? x * y : (y == 0 ? 0 : x / y), 10, 2};
              }};
    }
  }

  // Unary minus keeps the operand's width and decimals and flips only its value.
  Node unary() {
    if (accept("-")) {
      Node n = unary();
      need(n, 'N');
      return {'N', [e = n.eval](pd::WorkArea& a) -> Value {
                Number v = e(a).as_number();
                v.value = -v.value;
                return v;
              }};
    }
    return primary();
  }

  Node primary() {
    skip_blanks();
    if (pos_ >= s_.size()) throw SyntaxError("end of text");
    const char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      Node n = disjunction();
      expect(")");
      return n;
    }
    // Either quote opens a literal, which ends at the next quote of the same kind, with no
    // escapes.
    if (c == '"' || c == '\'') {
      const auto end = s_.find(c, pos_ + 1);
      if (end == std::string_view::npos) throw SyntaxError("unclosed text");
      const std::string lit(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return {'C', [lit](pd::WorkArea&) -> Value { return lit; }};
    }
    // .T. and .F. are tried first because they also start with a dot. The scan then takes digits
    // and at most one point, counting the digits after it: "12.50" gives 2 decimals, and ".5" and
    // "5." are accepted.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      if (accept(".T.")) return {'L', [](pd::WorkArea&) -> Value { return true; }};
      if (accept(".F.")) return {'L', [](pd::WorkArea&) -> Value { return false; }};
      const std::size_t start = pos_;
      int decimals = 0;
      bool point = false;
      while (pos_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[pos_])) || (s_[pos_] == '.' && !point))) {
        if (s_[pos_] == '.')
          point = true;
        else if (point)
          ++decimals;
        ++pos_;
      }
      // Only an empty scan or a lone "." is rejected, so ".X" fails here.
      if (pos_ == start || (pos_ == start + 1 && point)) throw SyntaxError("number");
      const double v = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
      return {'N', [v, decimals](pd::WorkArea&) -> Value { return Number{v, 10, decimals}; }};
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') throw SyntaxError("operand");
    // In "movi->num" the alias is dropped and NUM is looked up in this structure, whatever the
    // alias. A name followed by "(" (blanks allowed between them) is a function call.
    std::string name = word();
    skip_blanks();
    if (s_.substr(pos_, 2) == "->") {
      pos_ += 2;
      skip_blanks();
      name = word();
      skip_blanks();
    } else if (pos_ < s_.size() && s_[pos_] == '(') {
      ++pos_;
      return call(name);
    }
    return field(name);
  }

  // Takes letters, digits and '_' and returns them in upper case, the form field() and call()
  // compare against.
  std::string word() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
      ++pos_;
    if (pos_ == start) throw SyntaxError("name");
    return upper(std::string(s_.substr(start, pos_ - start)));
  }

  // Field names match in any case. A memo is typed C and read as its text. A read failure gives an
  // empty value instead of throwing, unlike db::field. An unknown name fails the compile.
  Node field(const std::string& name) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (upper(fields_[i].name) != name) continue;
      char type = fields_[i].type;
      if (type == 'M') type = 'C';
      const int index = static_cast<int>(i);
      return {type, [index, type](pd::WorkArea& a) -> Value {
                auto v = a.get(index);
                if (!v.ok()) return Value{};
                if (type == 'C' && v.value().is_memo()) return v.value().as_text();
                return v.take();
              }};
    }
    throw SyntaxError("unknown field " + name);
  }

  // "()" gives no arguments. Each argument is a full expression, so "UPPER(A + B)" parses.
  std::vector<Node> arguments() {
    std::vector<Node> args;
    if (accept(")")) return args;
    do args.push_back(disjunction());
    while (accept(","));
    expect(")");
    return args;
  }

  // The number and types of the arguments are checked here while parsing; evaluation only
  // converts.
  Node call(const std::string& name) {
    std::vector<Node> args = arguments();
    auto arity = [&](std::size_t lo, std::size_t hi) {
      if (args.size() < lo || args.size() > hi) throw SyntaxError("arguments of " + name);
    };
    auto text_fn = [&](std::string (*f)(std::string_view)) -> Node {
      arity(1, 1);
      need(args[0], 'C');
      return {'C', [e = args[0].eval, f](pd::WorkArea& a) -> Value { return f(e(a).as_text()); }};
    };
    if (name == "UPPER") return text_fn(upper);
    if (name == "LOWER") return text_fn(platform::core::lower);
    if (name == "TRIM" || name == "RTRIM") return text_fn(trim_right);
    if (name == "LTRIM") return text_fn(trim_left);
    if (name == "ALLTRIM") return text_fn(platform::core::trim);
    // A negative count counts as 0, and a count at or past the length gives the whole text:
    // RIGHT("ABCDE",2) is "DE".
    if (name == "LEFT" || name == "RIGHT") {
      arity(2, 2);
      need(args[0], 'C');
      need(args[1], 'N');
      const bool left = name == "LEFT";
      return {'C', [t = args[0].eval, n = args[1].eval, left](pd::WorkArea& a) -> Value {
                const std::string s = t(a).as_text();
                const auto k = static_cast<std::size_t>(std::max(0.0, n(a).as_double()));
                if (k >= s.size()) return s;
                return left ? s.substr(0, k) : s.substr(s.size() - k);
              }};
    }
    // Positions start at 1, and a start below 1 counts as 1. SUBSTR("ABCDE",2,3) gives from = 1
    // and "BCD". A start past the end gives empty text, and without a count the rest is taken.
    if (name == "SUBSTR") {
      arity(2, 3);
      need(args[0], 'C');
      need(args[1], 'N');
      if (args.size() == 3) need(args[2], 'N');
      auto count = args.size() == 3 ? args[2].eval : nullptr;
      return {'C', [t = args[0].eval, st = args[1].eval, count](pd::WorkArea& a) -> Value {
                const std::string s = t(a).as_text();
                const auto from = static_cast<std::size_t>(std::max(1.0, st(a).as_double())) - 1;
                if (from >= s.size()) return std::string{};
                const auto n = count ? static_cast<std::size_t>(std::max(0.0, count(a).as_double()))
                                     : std::string::npos;
                return s.substr(from, n);
              }};
    }
    // Without a width, Number::str() decides the shape. With a width and no decimals, 0 decimals
    // are used, as in str(movi->num,6).
    if (name == "STR") {
      arity(1, 3);
      need(args[0], 'N');
      for (std::size_t i = 1; i < args.size(); ++i) need(args[i], 'N');
      auto w = args.size() > 1 ? args[1].eval : nullptr;
      auto d = args.size() > 2 ? args[2].eval : nullptr;
      return {'C', [v = args[0].eval, w, d](pd::WorkArea& a) -> Value {
                const Number n = v(a).as_number();
                if (!w) return n.str();
                return n.str(static_cast<int>(w(a).as_double()),
                             d ? static_cast<int>(d(a).as_double()) : 0);
              }};
    }
    // strtod skips leading blanks and reads what it can, so "  12.5X" gives 12.5 and text with no
    // number gives 0. The result has 2 decimals.
    if (name == "VAL") {
      arity(1, 1);
      need(args[0], 'C');
      return {'N', [e = args[0].eval](pd::WorkArea& a) -> Value {
                return Number{std::strtod(e(a).as_text().c_str(), nullptr), 10, 2};
              }};
    }
    if (name == "DTOS") {
      arity(1, 1);
      need(args[0], 'D');
      return {'C', [e = args[0].eval](pd::WorkArea& a) -> Value { return e(a).as_date().key(); }};
    }
    // For C and any other type not listed, only blanks count as empty. N is empty at 0, D when its
    // date is empty, and L when false.
    if (name == "EMPTY") {
      arity(1, 1);
      const char type = args[0].type;
      return {'L', [e = args[0].eval, type](pd::WorkArea& a) -> Value {
                const Value v = e(a);
                switch (type) {
                  case 'N':
                    return v.as_double() == 0;
                  case 'D':
                    return v.as_date().empty();
                  case 'L':
                    return !v.as_bool();
                  default:
                    return trim_left(v.as_text()).empty();
                }
              }};
    }
    // Reads the deletion mark of the record the area is on at evaluation time.
    if (name == "DELETED") {
      arity(0, 0);
      return {'L', [](pd::WorkArea& a) -> Value { return a.deleted(); }};
    }
    throw SyntaxError("unknown function " + name);
  }

  std::string_view s_;
  // The cursor into s_. Every scanning step leaves it on the first character it did not consume.
  std::size_t pos_ = 0;
  const pd::Structure& fields_;
};

}  // namespace

// One program-wide setting, true at start. Compiled filters read it at each evaluation, so
// changing it affects filters already built.
bool& exact_comparison() {
  static bool exact = true;
  return exact;
}

// Gives no filter for a syntax or type error, or for a result that is not logical: "NAME" alone, a
// C expression, gives none.
std::optional<Filter> compile_filter(std::string_view text, const pd::Structure& fields) {
  try {
    Node n = Parser(text, fields).parse();
    if (n.type != 'L') return std::nullopt;
    return Filter([e = std::move(n.eval)](pd::WorkArea& a) { return e(a).as_bool(); });
  } catch (const SyntaxError&) {
    return std::nullopt;
  }
}

}  // namespace db
