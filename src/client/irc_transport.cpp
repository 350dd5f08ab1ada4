/*
 * Carries a byte stream over a non-blocking TCP socket, with optional TLS through OpenSSL. Open
 * resolves the host and starts the connection, and Advance is then called repeatedly until it
 * returns kReady, going through the TCP connect, StartTls and Handshake. Only after that may Read
 * and Write be used. want_write_ links these steps to PollEvents: it records that TLS is waiting
 * for the socket to become writable. A kFailed result leaves the socket and TLS objects in place
 * until Close, which Open and the destructor also call.
 */
#include "client/irc_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace client {
namespace {

// The reason OpenSSL gives for the last failure, or fallback.
std::string TlsError(const char* fallback) {
    // OpenSSL queues errors per thread. This takes the oldest and clears the rest, so that they
    // cannot be blamed for a later failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Decides how the certificate is matched. The IPv6 buffer also has room for the shorter IPv4 form,
// and the parsed address itself is not used.
bool IsIpAddress(const std::string& host) {
    in6_addr any{};
    return ::inet_pton(AF_INET, host.c_str(), &any) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

}  // namespace

IrcTransport::IrcTransport() = default;

IrcTransport::~IrcTransport() { Close(); }

bool IrcTransport::Open(const std::string& host, std::uint16_t port, const TlsOptions& tls,
                        std::string& error) {
    // Drops any earlier connection first, so Open can be used to reconnect. The host and options
    // are kept because StartTls needs them only after TCP is up.
    Close();
    host_ = host;
    tls_options_ = tls;
    tls_ = tls.enabled;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port_text = std::to_string(port);
    // The lookup finishes before this returns, so this step can take time even though the connect
    // below does not wait.
    const int status = ::getaddrinfo(host.c_str(), port_text.c_str(), &hints, &found);
    if (status != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(status);
        return false;
    }
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Lines are queued and paced by the room and written together; the kernel holding
        // a reply back until the server acknowledges the one before (Nagle) only delays it.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // EINPROGRESS is the normal answer of a non-blocking connect and counts as started;
        // Advance reports the outcome later. On another error fd goes back to -1, which lets the
        // loop try the next address.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = "cannot connect to " + host + ":" + port_text;
        return false;
    }
    fd_ = fd;
    return true;
}

IrcTransport::Progress IrcTransport::Advance(std::string& error) {
    if (fd_ < 0) {
        error = "not connected";
        return Progress::kFailed;
    }
    if (!connected_) {
        pollfd p{fd_, POLLOUT, 0};
        // The zero timeout makes this a check and not a wait. An interrupted poll also counts as
        // pending and is simply repeated on the next call.
        if (::poll(&p, 1, 0) <= 0) return Progress::kPending;
        int status = 0;
        socklen_t size = sizeof status;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &status, &size);
        // The socket becomes writable when the connect fails as well as when it succeeds, so only
        // SO_ERROR tells the two apart.
        if (status != 0) {
            error = std::string("cannot connect: ") + std::strerror(status);
            return Progress::kFailed;
        }
        connected_ = true;
        if (!tls_) return Progress::kReady;
        // kPending from StartTls means that the setup worked, and control goes on to the first
        // handshake step in this same call.
        if (const Progress p2 = StartTls(error); p2 != Progress::kPending) return p2;
    }
    if (!tls_ || handshaken_) return Progress::kReady;
    return Handshake(error);
}

IrcTransport::Progress IrcTransport::StartTls(std::string& error) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) {
        error = TlsError("cannot set up TLS");
        return Progress::kFailed;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // With this mode a client breaks off the handshake when the server's certificate does not
    // verify, so kReady is not reached.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    // A given ca_file replaces the system's store and is not added to it.
    const bool trusted =
        tls_options_.ca_file.empty()
            ? SSL_CTX_set_default_verify_paths(ctx_) == 1
            : SSL_CTX_load_verify_locations(ctx_, tls_options_.ca_file.c_str(), nullptr) == 1;
    if (!trusted) {
        error = "cannot read the trusted certificates" +
                (tls_options_.ca_file.empty() ? std::string() : " in " + tls_options_.ca_file) +
                ": " + TlsError("unknown error");
        return Progress::kFailed;
    }
    if (!tls_options_.client_cert.empty()) {
        // Without a separate key file the certificate file must hold the key too. The last check
        // below catches a key that does not belong to the certificate.
        const std::string& key =
            tls_options_.client_key.empty() ? tls_options_.client_cert : tls_options_.client_key;
        if (SSL_CTX_use_certificate_chain_file(ctx_, tls_options_.client_cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx_) != 1) {
            error = "cannot use the client certificate " + tls_options_.client_cert + ": " +
                    TlsError("unknown error");
            return Progress::kFailed;
        }
    }
    ssl_ = SSL_new(ctx_);
    // SSL_set_fd does not hand over ownership of the descriptor, so Close has to close it
    // separately.
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1) {
        error = TlsError("cannot set up TLS");
        return Progress::kFailed;
    }
    // The certificate must name the host we asked for: an address, or a DNS name (also
    // sent as SNI).
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is checked against the IP entries of the certificate and sent without SNI, which
    // carries DNS names only. If this step failed unnoticed, a valid certificate for some other
    // host would be accepted.
    const bool named =
        IsIpAddress(host_)
            ? X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()) == 1
            : (SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                        const_cast<char*>(host_.c_str())) == 1 &&
               SSL_set1_host(ssl_, host_.c_str()) == 1);
    if (!named) {
        error = TlsError("cannot set the host name to verify");
        return Progress::kFailed;
    }
    // Nothing has been sent yet: this only sets the client role, and Handshake sends the first
    // bytes.
    SSL_set_connect_state(ssl_);
    return Progress::kPending;
}

IrcTransport::Progress IrcTransport::Handshake(std::string& error) {
    // SSL_get_error also looks at the error queue, so an old entry could turn a plain "try again"
    // into a failure. Read and Write clear it for the same reason.
    ERR_clear_error();
    const int result = SSL_connect(ssl_);
    if (result == 1) {
        handshaken_ = true;
        want_write_ = false;
        return Progress::kReady;
    }
    const int reason = SSL_get_error(ssl_, result);
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
        // Waiting to read clears the flag; otherwise poll would keep waking at once on a writable
        // socket.
        want_write_ = reason == SSL_ERROR_WANT_WRITE;
        return Progress::kPending;
    }
    const long verify = SSL_get_verify_result(ssl_);
    if (verify != X509_V_OK) {
        error = std::string("TLS: the server's certificate is refused: ") +
                X509_verify_cert_error_string(verify);
        ERR_clear_error();
    } else {
        // A server that speaks plain text answers the greeting with a line of text, which
        // TLS reads as a record of an unknown version.
        const int cause = ERR_GET_REASON(ERR_peek_error());
        const bool plain = cause == SSL_R_WRONG_VERSION_NUMBER || cause == SSL_R_UNKNOWN_PROTOCOL ||
                           cause == SSL_R_PACKET_LENGTH_TOO_LONG;
        error = "TLS handshake failed: " + TlsError("the server closed the connection") +
                (plain ? std::string(kNotTlsHint) : std::string());
    }
    return Progress::kFailed;
}

// size must be above 0, since recv returns 0 for an empty buffer and that is taken here as the
// peer closing. Under TLS it must also fit an int.
ssize_t IrcTransport::Read(char* buffer, std::size_t size, std::string& error) {
    if (fd_ < 0) return -1;
    if (!tls_) {
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
            if (n > 0) return n;
            if (n == 0) {
                error.clear();
                return -1;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            error = std::string("connection lost: ") + std::strerror(errno);
            return -1;
        }
    }
    ERR_clear_error();
    const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
    if (n > 0) return n;
    const int reason = SSL_get_error(ssl_, n);
    if (reason == SSL_ERROR_WANT_READ) return 0;
    if (reason == SSL_ERROR_WANT_WRITE) {
        // TLS may have to send protocol data before it can go on reading, so PollEvents must ask
        // for writability even without output.
        want_write_ = true;
        return 0;
    }
    // The peer sent a close notify, the orderly end of a TLS session, so error is left empty.
    if (reason == SSL_ERROR_ZERO_RETURN) {
        error.clear();
        return -1;
    }
    error = "connection lost: " + TlsError(reason == SSL_ERROR_SYSCALL ? "closed" : "TLS error");
    return -1;
}

ssize_t IrcTransport::Write(const char* buffer, std::size_t size, std::string& error) {
    if (fd_ < 0) return -1;
    if (size == 0) return 0;
    if (!tls_) {
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error result; without it
            // SIGPIPE could end the process.
            const ssize_t n = ::send(fd_, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            error = std::string("connection lost: ") + std::strerror(errno);
            return -1;
        }
    }
    ERR_clear_error();
    // The cap keeps the length within an int, and the caller offers the rest again: 40000 bytes
    // can go out as 16384, 16384 and 7232. After a result of 0 the next call must pass the same
    // bytes at the same address, as OpenSSL refuses a changed retry by default.
    const int n = SSL_write(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, 16384)));
    if (n > 0) {
        want_write_ = false;
        return n;
    }
    const int reason = SSL_get_error(ssl_, n);
    if (reason == SSL_ERROR_WANT_WRITE || reason == SSL_ERROR_WANT_READ) {
        want_write_ = reason == SSL_ERROR_WANT_WRITE;
        return 0;
    }
    error = "connection lost: " + TlsError("TLS error");
    return -1;
}

void IrcTransport::ShutdownWrite() {
    if (fd_ < 0) return;
    // The close notify has to go out before the half-close, after which nothing can be sent.
    // Without a finished handshake there is no session to end. Reading stays possible.
    if (ssl_ != nullptr && handshaken_) SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_WR);
}

// Can be called repeatedly, as each handle is reset once it is released. host_ and the options
// stay until the next Open.
void IrcTransport::Close() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    ssl_ = nullptr;
    ctx_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connected_ = handshaken_ = want_write_ = false;
    ERR_clear_error();
}

bool IrcTransport::open() const { return fd_ >= 0; }

// Bytes that OpenSSL has already decrypted do not make the socket readable, so a caller that only
// polls could sleep while input waits here.
bool IrcTransport::Buffered() const { return ssl_ != nullptr && SSL_pending(ssl_) > 0; }

short IrcTransport::PollEvents(bool has_output) const {
    if (fd_ < 0) return 0;
    if (!connected_) return POLLOUT;
    // POLLOUT is asked for only when needed: an idle socket is nearly always writable and would
    // make each poll return at once.
    return static_cast<short>(POLLIN | ((has_output || want_write_) ? POLLOUT : 0));
}

bool IrcTransport::WaitOrRead(bool has_output, int ms, int fd) const {
    // A negative descriptor is skipped by poll: without a socket this just sleeps.
    pollfd p[2] = {{fd_, PollEvents(has_output), 0}, {fd, POLLIN, 0}};
    // The result speaks only for fd; readiness of the connection just ends the wait. POLLHUP and
    // POLLERR count as readable so that the caller reads fd and sees its end or error.
    return ::poll(p, 2, ms) > 0 && fd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace client
