/*
 * Cuts text front to back, each piece starting where the last ended, so joining them restores the
 * text.
 */
#include "base/pieces.h"

#include <string>

#include "base/text.h"

namespace domivo {

Value formArray(std::string_view text) {
  Value pieces = Value::newList();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = utf8Advance(text, start, kPieceChars);
    pieces.asList()->append(std::string(text.substr(start, end - start)));
    start = end;
  }
  return pieces;
}

}  // namespace domivo
