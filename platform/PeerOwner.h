#pragma once
// Who is at the other end of a TCP connection made from this machine. A
// loopback connection has both of its sockets in this machine's tables, and
// the system records the user that owns each; the servers that let local
// programs drive the user's views use it to serve only that user's own
// programs.

namespace orv::platform {

// The real user id of this process.
unsigned currentUserId();

// The user id that owns the other end of the connected TCP socket socketFd,
// when that end is a socket of this machine (IPv4 or IPv6). False when it
// cannot be found: a peer on another machine, a socket that is not a
// connected TCP socket, or a system that tells nobody. The system's socket
// diagnostics (sock_diag) are asked first, its socket tables under
// /proc/net after them.
bool tcpPeerOwner(int socketFd, unsigned& uid);

// The same answer from the socket tables under /proc/net alone.
bool tcpPeerOwnerFromTables(int socketFd, unsigned& uid);

} // namespace orv::platform
