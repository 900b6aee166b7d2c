#include "rpc/curl_easy.h"
