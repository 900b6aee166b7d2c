// The set-up record classes: the page store.
#include "records/registry.h"
#include "records/setup/setup_page_list_obj.h"

namespace domivo::records {

void registerSetupRecords() { addDefaultRecordClass<SetupPageListObj>(); }

}  // namespace domivo::records
