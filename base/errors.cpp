/*
 * Maps exceptions to kind names by their dynamic type and joins kind and message for log lines and
 * faults.
 */
#include "base/errors.h"

#include <new>
#include <typeinfo>

namespace domivo {

// Standard exceptions without a case of their own, such as std::length_error, end as
// "RuntimeError".
std::string errorKind(const std::exception& e) {
  if (auto* err = dynamic_cast<const Error*>(&e)) return err->kind();
  if (dynamic_cast<const std::out_of_range*>(&e)) return "IndexError";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "ValueError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  if (dynamic_cast<const std::bad_cast*>(&e)) return "TypeError";
  return "RuntimeError";
}

std::string describe(const std::exception& e) { return errorKind(e) + " ==> " + e.what(); }

std::string faultText(const std::exception& e) { return errorKind(e) + ":" + e.what(); }

}  // namespace domivo
