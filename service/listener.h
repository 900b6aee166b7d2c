// The shipped service class "Listener": the request server.
//
// Initialize(logFileName) starts the service log; any other number of arguments is a TypeError that
// reaches the host. Run() builds the dispatch object (which reads the configuration file, so the port
// is the configured one), binds the request server on all interfaces at httpsrvPort, starts one mail
// sender thread and serves one request at a time on the service thread until a stop is requested;
// then it stops and joins the mail senders, logs "Main: ending", ends and joins the messaging control
// thread and the dispatch object's background threads, stops the logging thread, waits for it, and
// sets stopEvent. Failures of serving are logged and end Run normally; a dispatch object that cannot
// be built (its application log cannot be opened) ends Run with that error after the same ending, for
// the host to report.
//
// The request server answers XML-RPC POSTs with the one method "requestHandler" and GETs with picture
// files (service/picture_get.h); under /app/ it serves the web app's files and its upload
// (service/web/app_files.h), to the clients that allowedClients admits (service/web/allowed_clients.h).
#pragma once

#include <string>
#include <vector>

#include "rpc/http_server.h"
#include "service/kv_service_framework.h"

namespace domivo::service {

class DVRequestHandler;

class Listener : public ServiceFramework {
 public:
  void Initialize(const std::vector<std::string>& args) override;
  void Run() override;
};

// The request server's answer to one HTTP request: GET -> a picture (or 403), anything else -> the
// XML-RPC method "requestHandler" of dispatch, answered with the store lock held from the call to the
// end of the answer's encoding. Runs on the serving thread; takes the store lock itself.
rpc::HttpServer::Handler requestServerHandler(DVRequestHandler& dispatch);

}  // namespace domivo::service
