#pragma once
// A TCP proxy on a free loopback port in front of a server, that cuts a
// connection at a chosen moment: once armed with a text, the first piece a
// client sends that holds it (in any case) is either dropped with the
// connection (before it reaches the server) or passed on, and the
// connection cut as the server's answer comes (the statement ran, its
// answer lost). Every connection after that passes through whole, unless
// the proxy is closed (it then ends each one as it comes: a server away).
// Runs on
// a thread of its own; plain sockets, no event loop of the test's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvtest {

class CuttingProxy {
public:
    enum class Cut { BeforeItRuns, AfterItRan };

    explicit CuttingProxy(int serverPort)
        : upstream(serverPort)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listenPort = ntohs(address.sin_port);
        thread = std::thread([this] { run(); });
    }
    ~CuttingProxy()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
        ::close(listener);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return listenPort; }
    // The next piece a client sends that holds text cuts its connection;
    // with closeAfter the proxy is closed from then on.
    void arm(const std::string& text, Cut how, bool closeAfter = false)
    {
        std::lock_guard<std::mutex> hold(lock);
        armedText = lower(text);
        armedHow = how;
        closeAfterCut = closeAfter;
        cuts = 0;
    }
    void setClosed(bool value) { closed = value; }
    int cutsMade() const { return cuts; }

private:
    struct Pair {
        int client = -1;
        int server = -1;
        bool cutOnAnswer = false;
    };

    static std::string lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }
    int connectUpstream() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(upstream));
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    static void closePair(Pair& p)
    {
        ::shutdown(p.client, SHUT_RDWR);
        ::shutdown(p.server, SHUT_RDWR);
        ::close(p.client);
        ::close(p.server);
        p.client = p.server = -1;
    }
    static bool sendAll(int s, const char* data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(s, data, static_cast<size_t>(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }
    void run()
    {
        std::vector<Pair> pairs;
        char buffer[65536];
        while (!stopping) {
            std::vector<pollfd> fds { { listener, POLLIN, 0 } };
            for (const Pair& p : pairs) {
                fds.push_back({ p.client, POLLIN, 0 });
                fds.push_back({ p.server, POLLIN, 0 });
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            // Only the pairs polled: one accepted below waits for the next
            // round.
            const std::size_t polled = pairs.size();
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(listener, nullptr, nullptr);
                if (c >= 0 && closed) {
                    ::close(c);
                } else if (c >= 0) {
                    const int s = connectUpstream();
                    if (s < 0)
                        ::close(c);
                    else
                        pairs.push_back({ c, s, false });
                }
            }
            for (std::size_t i = 0; i < polled; ++i) {
                Pair& p = pairs[i];
                const short fromClient = fds[1 + 2 * i].revents;
                const short fromServer = fds[2 + 2 * i].revents;
                if (p.client >= 0 && (fromClient & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.client, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                        continue;
                    if (n <= 0) {
                        closePair(p);
                        continue;
                    }
                    bool cutNow = false;
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        if (!armedText.empty()
                            && lower(std::string(buffer, static_cast<std::size_t>(n))).find(armedText)
                                != std::string::npos) {
                            armedText.clear();
                            ++cuts;
                            if (closeAfterCut)
                                closed = true;
                            if (armedHow == Cut::BeforeItRuns)
                                cutNow = true;
                            else
                                p.cutOnAnswer = true;
                        }
                    }
                    if (cutNow || !sendAll(p.server, buffer, n)) {
                        closePair(p);
                        continue;
                    }
                }
                if (p.server >= 0 && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.server, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                        continue;
                    if (n <= 0 || p.cutOnAnswer || !sendAll(p.client, buffer, n)) {
                        closePair(p);
                        continue;
                    }
                }
            }
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.client < 0; }),
                pairs.end());
        }
        for (Pair& p : pairs)
            if (p.client >= 0)
                closePair(p);
    }

    int upstream;
    int listener = -1;
    int listenPort = 0;
    std::atomic<bool> stopping { false };
    std::thread thread;
    std::mutex lock;
    std::string armedText;
    Cut armedHow = Cut::AfterItRan;
    std::atomic<int> cuts { 0 };
    bool closeAfterCut = false;
    std::atomic<bool> closed { false };
};

} // namespace orvtest
