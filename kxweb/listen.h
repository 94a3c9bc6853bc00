// The address kxweb listens on, from --listen: "ADDR:PORT" with an IPv4 address, or
// "[ADDR]:PORT" with an IPv6 one; port 0 lets the system choose.
#pragma once

#include <string>
#include <sys/socket.h>

struct ListenAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    bool ipv6 = false;
};

// False and why when the text is not such an address.
bool parseListenAddress(const std::string& text, ListenAddress& out, std::string& why);
