// The owner of the other end of a loopback TCP connection, found both ways,
// for a client of our own user and, where the test may take another user's
// identity, for a client of another user.

#include "platform/PeerOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

using orv::platform::currentUserId;
using orv::platform::tcpPeerOwner;
using orv::platform::tcpPeerOwnerFromTables;

// A listening socket on a free loopback port of the family.
class PeerOwnerListener {
public:
    // Any failing step leaves port at 0, which is what ok() tests. Port 0 in the bind asks the
    // kernel for a free port, and getsockname then reads back the one it chose.
    explicit PeerOwnerListener(int family)
        : family(family)
    {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address {};
        socklen_t length = 0;
        fill(address, length, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0)
            return;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port)
                                     : ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    }
    ~PeerOwnerListener()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ok() const { return port != 0; }

    // Sets length to the size of the family's own structure, because bind and connect are given
    // that size and not the size of sockaddr_storage, which is large enough for either family. The
    // address is the loopback one, and p is in host byte order.
    void fill(sockaddr_storage& address, socklen_t& length, std::uint16_t p) const
    {
        std::memset(&address, 0, sizeof address);
        if (family == AF_INET) {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(p);
            length = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(p);
            length = sizeof a;
        }
    }
    // A connected client socket; -1 on failure.
    int connectClient() const
    {
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address {};
        socklen_t length = 0;
        fill(address, length, port);
        if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0)
            return client;
        if (client >= 0)
            ::close(client);
        return -1;
    }
    // Blocks until a client has connected; the caller owns the returned descriptor and closes it.
    int acceptOne() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

    int family;
    int fd = -1;
    std::uint16_t port = 0;
};

TEST(PeerOwner, aClientOfOurOwnIsOursBothWaysOnBothFamilies)
{
    for (int family : { AF_INET, AF_INET6 }) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
        PeerOwnerListener listener(family);
        if (family == AF_INET6 && !listener.ok())
            continue; // a machine without IPv6 loopback
        ASSERT_TRUE(listener.ok());
        // One thread can do both ends: the kernel completes the connection from the listen queue,
        // so connect returns before accept is called.
        const int client = listener.connectClient();
        ASSERT_GE(client, 0);
        const int served = listener.acceptOne();
        ASSERT_GE(served, 0);
        unsigned uid = 12345;
        EXPECT_TRUE(tcpPeerOwner(served, uid));
        EXPECT_EQ(uid, currentUserId());
        // Set back to a value that is not expected, so the second lookup can't pass on the answer
        // the first one left.
        uid = 12345;
        EXPECT_TRUE(tcpPeerOwnerFromTables(served, uid));
        EXPECT_EQ(uid, currentUserId());
        ::close(served);
        ::close(client);
    }
}

TEST(PeerOwner, whatIsNoConnectedTcpSocketHasNoOwner)
{
    unsigned uid = 7;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // In turn no descriptor at all, a descriptor that is no socket, a TCP socket without a peer
    // and a socket that is not TCP.
    for (int fd : { -1, pipeEnds[0], unconnected, datagram }) {
        EXPECT_FALSE(tcpPeerOwner(fd, uid)) << fd;
        EXPECT_FALSE(tcpPeerOwnerFromTables(fd, uid)) << fd;
    }
    // A failed lookup leaves the caller's variable as it was, here at 7 after eight failed calls.
    EXPECT_EQ(uid, 7u);
    for (int fd : { pipeEnds[0], pipeEnds[1], unconnected, datagram })
        ::close(fd);
}

TEST(PeerOwner, aClientOfAnotherUserIsThatUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's identity needs root";
    // Made before the fork, so the child inherits the object and knows the port to connect to.
    PeerOwnerListener listener(AF_INET);
    ASSERT_TRUE(listener.ok());
    const unsigned other = 65534;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(other) != 0 || ::setuid(other) != 0)
            _exit(2);
        const int client = listener.connectClient();
        if (client < 0)
            _exit(3);
        char done = 0;
        // Stay connected until the parent has looked.
        if (::read(ready[0], &done, 1) != 1)
            _exit(4);
        // _exit skips the exit handlers and the buffered output that the child inherited from the
        // test program.
        _exit(0);
    }
    const int served = listener.acceptOne();
    ASSERT_GE(served, 0);
    // 0 is the test's own user here, so a lookup that left uid alone or named the server's side
    // would not match 65534.
    unsigned uid = 0;
    EXPECT_TRUE(tcpPeerOwner(served, uid));
    EXPECT_EQ(uid, other);
    uid = 0;
    EXPECT_TRUE(tcpPeerOwnerFromTables(served, uid));
    EXPECT_EQ(uid, other);
    // Lets the child go, and has to come before waitpid: the child waits for this byte, and the
    // parent would wait for the child.
    ASSERT_EQ(::write(ready[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit codes 2, 3 and 4 stand for a failed change of user, connection and read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(served);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
