/*
 * Compiles a key expression into a tree of shared, immutable nodes by recursive descent over one
 * table's fields, then evaluates that tree against a raw record buffer to give fixed-length key
 * bytes. The parser checks types, argument counts and widths and sets each node's output length,
 * so evaluation does no checking of its own. compile wraps the parse and bounds the key to 1..240
 * bytes. key picks numeric or text evaluation from the root's type, seek_key turns a value into
 * comparable bytes of the same kind, and decode turns key bytes back into a value.
 */
#include "platform/dbf/key_expr.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::dbf {

// A compiled expression node. Text nodes produce bytes of a fixed length;
// numeric nodes a double; date nodes their "yyyymmdd" bytes.
struct KeyExpr::Node {
  // length is the node's output size in bytes; for field nodes width and decimals hold the field's
  // own, for STR nodes the requested ones.
  enum Op { field, concat, upper, left, right, str, dtos, number } op = field;
  char type = 'C';
  int length = 0;
  int field_index = -1;
  int width = 0, decimals = 0;  // STR
  double constant = 0;
  std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using Node = KeyExpr::Node;
using NodePtr = std::shared_ptr<const Node>;

// Borrowed pointers, valid only for one key() call.
struct Context {
  const std::vector<std::size_t>* offsets;
  const Structure* fields;
  const std::string* record;
};

double eval_number(const Node& n, const Context& c);

// Blanks, an optional minus and digits without a leading zero (or a lone
// zero), filling the width: the text STR gives for that whole number.
bool canonical_integer(std::string_view t) {
  // Examples: "  42" and "   0" pass; " 042", "  -0", "    " and "-" fail.
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && t[i] == '-') ++i;
  const std::size_t digits = i;
  if (digits == t.size()) return false;
  // Rejects a zero that starts a longer number, or a zero that follows a minus.
  if (t[digits] == '0' && (digits + 1 != t.size() || (digits > 0 && t[digits - 1] == '-')))
    return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// Appends exactly n.length bytes to out, so nested nodes build the key in one buffer.
void eval_text(const Node& n, const Context& c, std::string& out) {
  switch (n.op) {
    case Node::field: {
      const auto i = static_cast<std::size_t>(n.field_index);
      // Raw field bytes are used, so a 'D' field gives its stored "yyyymmdd" (or blanks).
      out.append(*c.record, (*c.offsets)[i], static_cast<std::size_t>((*c.fields)[i].length));
      return;
    }
    case Node::concat:
      for (const auto& a : n.args) eval_text(*a, c, out);
      return;
    case Node::upper: {
      // Only the bytes this node appended are uppercased, and only ASCII a-z.
      const std::size_t from = out.size();
      eval_text(*n.args[0], c, out);
      for (std::size_t i = from; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
      return;
    }
    case Node::left:
    case Node::right: {
      std::string inner;
      eval_text(*n.args[0], c, inner);
      const auto len = static_cast<std::size_t>(n.length);
      if (n.op == Node::left)
        out.append(inner, 0, len);
      else
        out.append(inner, inner.size() - len, len);
      return;
    }
    case Node::str: {
      const Node& arg = *n.args[0];
      if (arg.op == Node::field && n.decimals == 0 && arg.decimals == 0 && n.width == arg.width) {
        // A whole number stored as STR writes it is its own key.
        const auto i = static_cast<std::size_t>(arg.field_index);
        const std::string_view raw(c.record->data() + (*c.offsets)[i],
                                   static_cast<std::size_t>(arg.width));
        // A field holding "012" is not canonical and falls through to be reformatted through
        // core::Number.
        if (canonical_integer(raw)) {
          out += raw;
          return;
        }
      }
      core::Number num{eval_number(arg, c), n.width, n.decimals};
      out += num.str();
      return;
    }
    case Node::dtos:
      eval_text(*n.args[0], c, out);  // a date node's bytes are already yyyymmdd
      return;
    // Literals serve only as width arguments and are never a function's first argument, so they
    // add no text.
    case Node::number:
      return;
  }
}

// The field is not NUL-terminated, so up to 31 of its bytes are copied into a terminated buffer
// first. An all-blank field converts nothing, end stays at buf, and 0 is returned.
double eval_number(const Node& n, const Context& c) {
  if (n.op == Node::number) return n.constant;
  const auto i = static_cast<std::size_t>(n.field_index);
  const char* p = c.record->data() + (*c.offsets)[i];
  char buf[32];
  const auto len = std::min(sizeof buf - 1, static_cast<std::size_t>((*c.fields)[i].length));
  std::memcpy(buf, p, len);
  buf[len] = '\0';
  char* end = nullptr;
  const double v = std::strtod(buf, &end);
  return end == buf ? 0.0 : v;
}

// kMaxDepth bounds term recursion; kMaxLiteral is the largest width literal accepted.
constexpr int kMaxDepth = 32;
constexpr double kMaxLiteral = 255;

class Parser {
 public:
  Parser(std::string_view text, const Structure& fields) : s_(text), fields_(fields) {}

  Result<NodePtr> parse() {
    NodePtr n = expr();
    skip_space();
    // Text left after a complete expression is an error; the reported column is 1-based.
    if (error_.empty() && pos_ != s_.size()) fail("unexpected text");
    if (!error_.empty())
      return Status(Code::invalid_argument, "",
                    "key expression \"" + std::string(s_) + "\": " + error_ + " at column " +
                        std::to_string(error_pos_ + 1));
    return n;
  }

 private:
  void fail(const std::string& why) {
    // Only the first error and its position are kept, because every caller returns nullptr after a
    // failure and later fails would hide the cause.
    if (error_.empty()) {
      error_ = why;
      error_pos_ = pos_;
    }
  }
  void skip_space() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool eat(char ch) {
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }
  // The identifier comes back uppercased, so "items->cod" and "ITEMS->COD" compile the same;
  // field_ref compares this form to the Structure's names.
  std::string ident() {
    skip_space();
    std::string id;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
      id += static_cast<char>(std::toupper(static_cast<unsigned char>(s_[pos_++])));
    return id;
  }

  // A lone term is returned as it is; with "+" the operands become one concat node whose length is
  // their sum, e.g. STR(WHO,3)+STR(SEQ,6) gives 9.
  NodePtr expr() {
    NodePtr first = term();
    if (!first) return nullptr;
    if (!peek_plus()) return first;
    auto cat = std::make_shared<Node>();
    cat->op = Node::concat;
    cat->type = 'C';
    cat->args.push_back(first);
    while (eat('+')) {
      NodePtr t = term();
      if (!t) return nullptr;
      cat->args.push_back(t);
    }
    for (const auto& a : cat->args) {
      if (a->type != 'C') {
        fail("\"+\" joins texts only; use STR or DTOS");
        return nullptr;
      }
      cat->length += a->length;
    }
    return cat;
  }
  bool peek_plus() {
    skip_space();
    return pos_ < s_.size() && s_[pos_] == '+';
  }

  // Digits only, with no sign or point; pos_ moves only on success, so call can retry the same
  // text as an expression.
  NodePtr number_literal() {
    skip_space();
    const char* begin = s_.data() + pos_;
    std::size_t n = 0;
    while (pos_ + n < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + n]))) ++n;
    if (n == 0) return nullptr;
    // Widths are small: a long literal is refused before any conversion.
    const double value =
        n > 3 ? kMaxLiteral + 1 : std::strtod(std::string(begin, n).c_str(), nullptr);
    if (value > kMaxLiteral) {
      fail("number larger than " + std::to_string(kMaxLiteral));
      return nullptr;
    }
    auto node = std::make_shared<Node>();
    node->op = Node::number;
    node->type = 'N';
    node->constant = value;
    pos_ += n;
    return node;
  }

  NodePtr term() {
    // Each level costs stack: a text nested deeper than any key is refused.
    if (++depth_ > kMaxDepth) {
      fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
      return nullptr;
    }
    NodePtr n = term_inside();
    --depth_;
    return n;
  }
  NodePtr term_inside() {
    skip_space();
    if (eat('(')) {
      NodePtr inner = expr();
      if (!eat(')')) fail("\")\" expected");
      return inner;
    }
    const std::size_t start = pos_;
    std::string name = ident();
    if (name.empty()) {
      fail("field or function expected");
      return nullptr;
    }
    skip_space();
    // Whatever name stands before "->" is dropped; "items->cod" resolves to field COD.
    if (s_.substr(pos_, 2) == "->") {
      pos_ += 2;  // the alias names this table: the key runs over its own fields
      name = ident();
      return field_ref(name);
    }
    if (eat('(')) return call(name, start);
    return field_ref(name);
  }

  NodePtr field_ref(const std::string& name) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].name != name) continue;
      const FieldDef& f = fields_[i];
      if (f.type != 'C' && f.type != 'N' && f.type != 'D') {
        fail("field " + name + " of type " + f.type + " cannot form a key");
        return nullptr;
      }
      auto n = std::make_shared<Node>();
      n->op = Node::field;
      n->field_index = static_cast<int>(i);
      n->type = f.type;
      // A numeric field used as a whole key is encoded in 8 bytes; width and decimals are kept for
      // STR's one-argument form.
      n->length = f.type == 'N' ? 8 : f.length;
      n->width = f.length;
      n->decimals = f.decimals;
      return n;
    }
    fail("no field " + name);
    return nullptr;
  }

  NodePtr call(const std::string& fn, std::size_t start) {
    std::vector<NodePtr> args;
    if (!eat(')')) {
      do {
        NodePtr a = number_literal();
        if (!a) a = expr();
        if (!a) return nullptr;
        args.push_back(a);
      } while (eat(','));
      if (!eat(')')) {
        fail("\")\" expected");
        return nullptr;
      }
    }
    auto n = std::make_shared<Node>();
    n->args = args;
    auto want = [&](std::size_t lo, std::size_t hi, char first_type) {
      if (args.size() < lo || args.size() > hi) {
        // pos_ is reset to the function name so the error column points at the call.
        pos_ = start;
        fail(fn + ": wrong number of arguments");
        return false;
      }
      // The first argument must be of the given type and not a bare literal; every later argument
      // must be a literal.
      if (args[0]->type != first_type || args[0]->op == Node::number) {
        pos_ = start;
        fail(fn + ": argument of the wrong type");
        return false;
      }
      for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i]->op != Node::number) {
          pos_ = start;
          fail(fn + ": widths must be numbers");
          return false;
        }
      return true;
    };
    if (fn == "UPPER") {
      if (!want(1, 1, 'C')) return nullptr;
      n->op = Node::upper;
      n->length = args[0]->length;
    } else if (fn == "LEFT" || fn == "RIGHT") {
      if (!want(2, 2, 'C')) return nullptr;
      n->op = fn == "LEFT" ? Node::left : Node::right;
      // Clamped to the argument: LEFT(COD,20) over an 8-byte COD is 8 long. LEFT(COD,0) has length
      // 0, which compile rejects if it is the whole key.
      n->length = std::min(args[0]->length, static_cast<int>(args[1]->constant));
      if (n->length < 0) n->length = 0;
    } else if (fn == "STR") {
      if (!want(1, 3, 'N')) return nullptr;
      n->op = Node::str;
      if (args.size() == 1) {
        if (args[0]->op != Node::field) {
          fail("STR of a computed number needs a width");
          return nullptr;
        }
        n->width = args[0]->width;
        n->decimals = args[0]->decimals;
      } else {
        n->width = static_cast<int>(args[1]->constant);
        n->decimals = args.size() == 3 ? static_cast<int>(args[2]->constant) : 0;
      }
      // Width 1..30 with decimals below width: STR(SEQ,6,2) passes, STR(SEQ,3,3) fails.
      if (n->width < 1 || n->width > 30 || n->decimals < 0 || n->decimals >= n->width) {
        fail("STR: bad width or decimals");
        return nullptr;
      }
      n->length = n->width;
    } else if (fn == "DTOS") {
      if (!want(1, 1, 'D')) return nullptr;
      n->op = Node::dtos;
      n->length = 8;
    } else {
      pos_ = start;
      fail("function " + fn + " is not allowed in a key");
      return nullptr;
    }
    // Every function result is text.
    n->type = 'C';
    return n;
  }

  std::string_view s_;
  const Structure& fields_;
  std::size_t pos_ = 0;
  std::string error_;
  std::size_t error_pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// Byte order matches numeric order: a positive value gets its sign bit set, a negative one all
// bits inverted. 1.0 (0x3FF0...) becomes 0xBFF0..., -1.0 (0xBFF0...) becomes 0x400F..., so -1
// sorts first.
std::string encode_number(double v) {
  // -0.0 == 0 holds, so the assignment turns -0 into +0.
  if (v == 0) v = 0;  // one key for -0 and +0
  auto bits = std::bit_cast<std::uint64_t>(v);
  bits = (bits & 0x8000000000000000ULL) ? ~bits : bits ^ 0x8000000000000000ULL;
  std::string out(8, '\0');
  // Most significant byte first, so a plain byte comparison follows the number.
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
  return out;
}

double decode_number(std::string_view b) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8 && i < b.size(); ++i)
    bits = (bits << 8) | static_cast<unsigned char>(b[i]);
  // A set top bit means the value was positive; the transform of encode_number is undone.
  bits = (bits & 0x8000000000000000ULL) ? bits ^ 0x8000000000000000ULL : ~bits;
  return std::bit_cast<double>(bits);
}

Result<KeyExpr> KeyExpr::compile(std::string_view text, const Structure& fields) {
  Parser p(text, fields);
  auto root = p.parse();
  if (!root.ok()) return root.status();
  KeyExpr k;
  k.text_ = std::string(text);
  k.root_ = root.value();
  // The key is numeric or date only when the whole expression is a bare 'N' or 'D' field; every
  // other root is text.
  k.type_ = k.root_->type;
  k.length_ = k.root_->length;
  // The length is the root's computed length, known before any record is seen.
  if (k.length_ < 1 || k.length_ > 240)
    return Status(Code::invalid_argument, "",
                  "key expression \"" + k.text_ + "\": key of 1 to 240 bytes expected");
  return k;
}

std::string KeyExpr::key(const Structure& fields, const std::vector<std::size_t>& offsets,
                         const std::string& record) const {
  Context c{&offsets, &fields, &record};
  // Numeric keys are the 8 encoded bytes of the field's value.
  if (type_ == 'N') return encode_number(eval_number(*root_, c));
  std::string out;
  // length_ bytes are reserved because eval_text appends exactly that many.
  out.reserve(static_cast<std::size_t>(length_));
  eval_text(*root_, c, out);
  return out;
}

std::string KeyExpr::key(const DbfFile& table, const std::string& record) const {
  return key(table.fields(), table.offsets(), record);
}

Result<std::string> KeyExpr::seek_key(const core::Value& value) const {
  auto wrong = [&] {
    return Status(
        Code::invalid_argument, "",
        std::string("seek value of type ") + value.type() + " for a key of type " + type_);
  };
  switch (type_) {
    case 'N':
      if (!value.is_number()) return wrong();
      return encode_number(value.as_double());
    case 'D':
      if (value.is_date()) return value.as_date().key();
      // Text for a date key is used as given, so "2024" would seek as a prefix.
      if (value.is_text()) return value.as_text();
      return wrong();
    default:
      if (!value.is_text()) return wrong();
      // Longer text is cut to the key length; shorter text is not padded, so it seeks as a prefix.
      return value.as_text().substr(0, static_cast<std::size_t>(length_));
  }
}

core::Value KeyExpr::decode(std::string_view key) const {
  // Decoded numbers come back with width 19 and 6 decimals, whatever the field had.
  if (type_ == 'N') return core::Number{decode_number(key), 19, 6};
  if (type_ == 'D') return core::Date::from_key(key);
  return std::string(key);
}

}  // namespace platform::dbf
