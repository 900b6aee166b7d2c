// Long HTML answers (the month and print pages, the day popup, the appointment table) travel as a list
// of consecutive pieces that the client joins again. One rule cuts them, so every page is cut alike.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/value.h"

namespace domivo {

// Characters per piece.
inline constexpr size_t kPieceChars = 4095;

// FormArray: the text as consecutive pieces of kPieceChars characters (UTF-8 code points, so no piece
// ends inside a character), the last one shorter; an empty text gives an empty list. A piece may end
// inside a character reference ("&amp;"): the client joins the pieces before it reads the markup.
Value formArray(std::string_view text);

}  // namespace domivo
