// Index key expressions: a small whitelisted compiler over one table's
// fields. Accepted: field references (with or without "alias->"), "+" of
// texts, UPPER, LEFT, RIGHT, STR with one to three arguments (without a
// width: the field's width and decimals) and DTOS.
//
// Keys are byte strings of fixed length that sort in the wanted order:
// text as its code page 437 bytes, dates as "yyyymmdd" (the empty date as
// blanks, first), numbers as 8 order-preserving bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/dbf/dbf_file.h"
#include "platform/dbf/result.h"

namespace platform::dbf {

class KeyExpr {
 public:
  // Compiles `text` against the table's fields; Code::invalid_argument with
  // the reason for anything outside the whitelist.
  static Result<KeyExpr> compile(std::string_view text, const Structure& fields);

  KeyExpr() = default;
  const std::string& text() const { return text_; }
  char type() const { return type_; }  // 'C', 'N' or 'D'
  int length() const { return length_; }
  // The key of a record buffer, length() bytes.
  std::string key(const DbfFile& table, const std::string& record) const;
  std::string key(const Structure& fields, const std::vector<std::size_t>& offsets,
                  const std::string& record) const;
  // The bytes to seek for a value: text (a prefix matches), a number or a
  // date, matching the key's type; Code::invalid_argument otherwise.
  Result<std::string> seek_key(const core::Value& value) const;
  // The value a key's bytes stand for (dump tools and checks).
  core::Value decode(std::string_view key) const;

  struct Node;

 private:
  std::string text_;
  char type_ = 'C';
  int length_ = 0;
  std::shared_ptr<const Node> root_;
};

// Order-preserving bytes of a number.
std::string encode_number(double v);
double decode_number(std::string_view bytes);

}  // namespace platform::dbf
