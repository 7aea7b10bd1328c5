#include "connection.h"

#include "request-exchange.h"

http_t* connect_to_server(const ConnectionSettings& settings) {
    if (settings.user_name) {
        cupsSetUser(settings.user_name->c_str());
    }
    if (settings.server_name) {
        cupsSetServer(settings.server_name->c_str());
    }
    if (settings.encryption_required) {
        cupsSetEncryption(HTTP_ENCRYPTION_REQUIRED);
    }
    // The 2.4 headers mark this call deprecated in favour of httpConnect2, which it wraps with
    // the library's defaults for address family, blocking and timeout: exactly what we want.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return httpConnectEncrypt(cupsServer(), ippPort(), cupsEncryption());
#pragma GCC diagnostic pop
}

void close_connection(http_t* connection) {
    if (connection != nullptr) {
        forget_connection(connection);
        httpClose(connection);
    }
}
