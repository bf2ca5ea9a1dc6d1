/*
 * Finds the user at the far end of a local TCP connection by looking up the peer's own socket,
 * whose local end is our remote end. endpointsOf reads both addresses and ports from our
 * descriptor, and the two lookups then search with the ends swapped. tcpPeerOwner asks the kernel
 * over netlink first and falls back to the text tables under /proc/net. Nothing is cached, and uid
 * is written only when an owner was found, so callers must test the result before using it.
 */
#include "platform/PeerOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orv::platform {
namespace {

// Both ends of a connection: addresses in network order (an IPv4 address in
// the first four bytes), ports in host order.
struct PeerEndpoints {
    // AF_INET or AF_INET6 once endpointsOf has succeeded. It decides how many address bytes count
    // and which table is read, and may differ from the family of our own socket.
    int family = 0;
    unsigned char localAddress[16] = {};
    unsigned char peerAddress[16] = {};
    std::uint16_t localPort = 0;
    std::uint16_t peerPort = 0;
};

bool isV4Mapped(const unsigned char* a)
{
    static const unsigned char prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    return std::memcmp(a, prefix, sizeof prefix) == 0;
}

// Fills e from the two ends the system reports for fd. Fails for anything but a stream socket, and
// for one that is not connected, because getpeername then gives an error.
bool endpointsOf(int fd, PeerEndpoints& e)
{
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return false;
    // Large enough and suitably aligned for either address family, which is not known until the
    // calls have returned.
    sockaddr_storage local {};
    sockaddr_storage peer {};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
        || local.ss_family != peer.ss_family)
        return false;
    if (local.ss_family == AF_INET) {
        const auto& l = reinterpret_cast<const sockaddr_in&>(local);
        const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
        e.family = AF_INET;
        std::memcpy(e.localAddress, &l.sin_addr, 4);
        std::memcpy(e.peerAddress, &p.sin_addr, 4);
        e.localPort = ntohs(l.sin_port);
        e.peerPort = ntohs(p.sin_port);
        return true;
    }
    if (local.ss_family == AF_INET6) {
        const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
        const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
        e.family = AF_INET6;
        std::memcpy(e.localAddress, &l.sin6_addr, 16);
        std::memcpy(e.peerAddress, &p.sin6_addr, 16);
        e.localPort = ntohs(l.sin6_port);
        e.peerPort = ntohs(p.sin6_port);
        // An IPv4 client of a dual-stack server: its own socket is an IPv4
        // one, and is listed as such.
        if (isV4Mapped(e.localAddress) && isV4Mapped(e.peerAddress)) {
            e.family = AF_INET;
            // Moves the IPv4 bytes to the front, where the lookups expect them, and clears the
            // rest, since ownerFromDiagnostics copies all 16 bytes into its request.
            std::memmove(e.localAddress, e.localAddress + 12, 4);
            std::memmove(e.peerAddress, e.peerAddress + 12, 4);
            std::memset(e.localAddress + 4, 0, 12);
            std::memset(e.peerAddress + 4, 0, 12);
        }
        return true;
    }
    return false;
}

// One exact lookup of the peer's socket (source: the peer's end,
// destination: ours) through the socket diagnostics netlink family.
bool ownerFromDiagnostics(const PeerEndpoints& e, unsigned& uid)
{
    const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0)
        return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag this asks for the one socket that matches the id below, not for a
    // listing.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = static_cast<std::uint8_t>(e.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The ends are swapped here: the source is the peer, because the socket wanted is the peer's
    // and not ours. If the client has port 50000 and we have 8080, sport is 50000 and dport 8080.
    // The fields are in network order, hence htons.
    message.request.id.idiag_sport = htons(e.peerPort);
    message.request.id.idiag_dport = htons(e.localPort);
    std::memcpy(message.request.id.idiag_src, e.peerAddress, 16);
    std::memcpy(message.request.id.idiag_dst, e.localAddress, 16);
    // Marks the request as carrying no cookie, so the kernel matches by addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (::sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        == static_cast<ssize_t>(sizeof message)) {
        // The buffer is read through nlmsghdr pointers, so it needs that type's alignment.
        alignas(nlmsghdr) char reply[8192];
        const ssize_t n = ::recv(nl, reply, sizeof reply, 0);
        if (n > 0) {
            auto* h = reinterpret_cast<nlmsghdr*>(reply);
            ssize_t left = n;
            for (; NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                // An error reply, as for a socket that does not exist, has another type and ends
                // the search with found still false. The length test makes sure a whole
                // inet_diag_msg is present before its fields are read.
                if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    break;
                const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                // The uid is taken only from an answer that names the ports and the peer address
                // asked for. An IPv4 address fills just the first four bytes, so no more are
                // compared.
                if (ntohs(m->id.idiag_sport) == e.peerPort && ntohs(m->id.idiag_dport) == e.localPort
                    && std::memcmp(m->id.idiag_src, e.peerAddress, e.family == AF_INET ? 4 : 16) == 0) {
                    uid = m->idiag_uid;
                    found = true;
                    break;
                }
            }
        }
    }
    ::close(nl);
    return found;
}

// An address of /proc/net/tcp or tcp6: the 32-bit words of the address as
// the kernel holds them, each printed as a host-order number in hex.
bool tableAddressMatches(const std::string& text, const unsigned char* address, int family, std::uint16_t port)
{
    const std::size_t colon = text.find(':');
    const std::size_t words = family == AF_INET ? 1 : 4;
    // Eight hex digits per word, a colon and four port digits: 13 characters for IPv4 and 37 for
    // IPv6. Any other shape is no match.
    if (colon != 8 * words || text.size() != colon + 5)
        return false;
    for (std::size_t w = 0; w < words; ++w) {
        char* end = nullptr;
        const std::string hex = text.substr(8 * w, 8);
        const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 8)
            return false;
        // Storing the number back as a 32-bit word restores the byte order the kernel held. On a
        // little-endian machine "0100007F" becomes the bytes 7F 00 00 01, which is 127.0.0.1.
        const std::uint32_t word = static_cast<std::uint32_t>(value);
        if (std::memcmp(&word, address + 4 * w, 4) != 0)
            return false;
    }
    char* end = nullptr;
    const std::string portText = text.substr(colon + 1);
    const unsigned long p = std::strtoul(portText.c_str(), &end, 16);
    // The port is printed as a plain number, so it compares directly with the host-order port:
    // "1F90" is 8080.
    return end == portText.c_str() + 4 && p == port;
}

} // namespace

unsigned currentUserId() { return static_cast<unsigned>(::getuid()); }

bool tcpPeerOwnerFromTables(int socketFd, unsigned& uid)
{
    PeerEndpoints e;
    if (!endpointsOf(socketFd, e))
        return false;
    // A mapped IPv4 connection was turned into AF_INET by endpointsOf, so its peer is sought in
    // the IPv4 table even when our own socket is an IPv6 one.
    std::ifstream table(e.family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    // This read also fails when the table could not be opened.
    if (!std::getline(table, line)) // the column titles
        return false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, owner;
        // The owner is the eighth column, so the seven before it are read just to reach it. A line
        // with fewer columns is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner))
            continue;
        // The peer's socket: its local end is the peer, its remote end us.
        if (tableAddressMatches(local, e.peerAddress, e.family, e.peerPort)
            && tableAddressMatches(remote, e.localAddress, e.family, e.localPort)) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(owner.c_str(), &end, 10);
            if (end == owner.c_str() || *end != '\0')
                return false;
            uid = static_cast<unsigned>(value);
            return true;
        }
    }
    return false;
}

bool tcpPeerOwner(int socketFd, unsigned& uid)
{
    PeerEndpoints e;
    if (!endpointsOf(socketFd, e))
        return false;
    // A false here covers both a system without these diagnostics and a socket they did not find;
    // either way the tables are tried.
    if (ownerFromDiagnostics(e, uid))
        return true;
    return tcpPeerOwnerFromTables(socketFd, uid);
}

} // namespace orv::platform
