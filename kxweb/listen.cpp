/*
 * Turns a listen text into a socket address ready for binding. The last colon splits off the port,
 * which is checked first; a host in brackets is then read as IPv6, any other as IPv4. A bad host
 * leaves the result reset with length 0, so use it only after success.
 */
#include "kxweb/listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>

bool parseListenAddress(const std::string& text, ListenAddress& out, std::string& why) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) {
        why = "not ADDR:PORT";
        return false;
    }
    const std::string portText = text.substr(colon + 1);
    // The length is tested before the conversion, so stoul sees at most five digits and cannot
    // throw: "70000" reaches the range test, "123456" does not.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(portText) > 65535) {
        why = "the port is not a number from 0 to 65535";
        return false;
    }
    const uint16_t port = uint16_t(std::stoul(portText));
    std::string host = text.substr(0, colon);
    out = ListenAddress();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a.sin6_addr) != 1) {
            why = "not an IPv6 address";
            return false;
        }
        *reinterpret_cast<sockaddr_in6*>(&out.address) = a;
        out.length = sizeof a;
        out.ipv6 = true;
        return true;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        why = "not an IPv4 address (an IPv6 address goes in brackets)";
        return false;
    }
    *reinterpret_cast<sockaddr_in*>(&out.address) = a;
    out.length = sizeof a;
    return true;
}
