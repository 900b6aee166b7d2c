#include "handler/setup/setup_page_list_obj.h"

namespace domivo::handler::setup {

SetupPageListObj::SetupPageListObj() : Record(kClassName) { define("pageList", Value::newMap()); }

void SetupPageListObj::addPageDetail(const Value& key, Value dict) {
  pageList().asMap()->set(key, std::move(dict));
  markChanged();
}

void registerSetupRecords() {
  registerRecordClass(SetupPageListObj::kClassName, [] { return std::make_shared<SetupPageListObj>(); });
}

namespace {
// Registration at load time: a store opened before the first set-up request can still read "Setup".
const bool kRegistered = (registerSetupRecords(), true);
}  // namespace

}  // namespace domivo::handler::setup
