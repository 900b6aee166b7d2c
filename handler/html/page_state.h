// The page state the HTML pages share between requests: the members the client shows, their colours
// and the selection, and the member colour rule every calendar page uses.
//
// Thread rule: used only on the request server's thread, one request at a time (guarded by
// odb::storeMutex(), which the dispatcher holds while a request runs).
#pragma once

#include <string>
#include <vector>

#include "base/value.h"

namespace domivo::handler::html {

struct PageState {
  std::vector<std::string> applnUser;       // every member the client shows, in its order
  std::vector<std::string> applnUserColor;  // the colour of each, safe for markup (html_text.h)
  std::vector<std::string> selUser;         // the members whose entries are shown

  // Sets the state from the client's arguments. TypeError (the state unchanged) when a list is not a
  // list of texts or the colours do not pair with the members.
  void set(const Value& userName, const Value& appUser, const Value& userColor);

  // The member colour of an entry whose members are `users` (list of names):
  //  - several members while everyone is shown: "black";
  //  - everyone shown: the colour of the member named like the entry's first member;
  //  - some shown: the colour of the member named like the first selected member;
  //  - no such member: "black".
  // Names compare without regard to ASCII case. IndexError when the rule needs a first name of an
  // empty list (an entry without members while everyone is shown, or an empty selection).
  std::string getUserColor(const std::vector<std::string>& users) const;
  // The same for a list value of names; TypeError when users is not a list.
  std::string getUserColor(const Value& users) const;
};

// The texts of a list value; TypeError when it is not a list of texts.
std::vector<std::string> textList(const Value& list);

}  // namespace domivo::handler::html
