#include "service/web/allowed_clients.h"

namespace domivo::service::web {

rpc::HttpServer::PeerFilter allowedClientsFilter(const conf::Config& config) { return {}; }

}  // namespace domivo::service::web
