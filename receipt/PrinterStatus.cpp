#include "PrinterStatus.h"

#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PrinterStatus {

namespace {

// A status byte has bit 1 and bit 4 set and bits 0 and 7 clear.
std::optional<uchar> statusByte(std::optional<char> answer) {
    // A missing answer also gives nothing: 0x72 & 0x93 = 0x12 passes, while a zero byte fails.
    if (!answer || (uchar(*answer) & 0x93) != 0x12)
        return std::nullopt;
    return uchar(*answer);
}

// A socket closed when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct AddressList {
    addrinfo *list = nullptr;
    AddressList() = default;
    AddressList(const AddressList &) = delete;
    AddressList &operator=(const AddressList &) = delete;
    ~AddressList() {
        if (list)
            ::freeaddrinfo(list);
    }
};

// A connected socket (non-blocking) to one of the addresses, or -1.
int connectTo(const addrinfo &address, int ms) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0)
        return -1;
    // On EINPROGRESS the socket turns writable when the attempt ends, and SO_ERROR tells success
    // from refusal; a poll timeout or any error closes the socket.
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0)
        return fd;
    if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&p, 1, ms) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

// Sends DLE EOT n and waits for the one byte of the answer; `hungUp` tells when the
// printer closed the connection instead.
std::optional<char> query(int fd, char n, int ms, bool *hungUp) {
    const char request[] = {0x10, 0x04, n};
    // MSG_NOSIGNAL keeps a connection closed by the printer from raising SIGPIPE; a short or
    // failed send counts as a hang-up.
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) {
        *hungUp = true;
        return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    // Silence within ms is no answer, but not a hang-up; recv returning 0 or failing below is one.
    if (::poll(&p, 1, ms) != 1)
        return std::nullopt;
    char answer = 0;
    const ssize_t got = ::recv(fd, &answer, 1, 0);
    if (got != 1) {
        *hungUp = true;
        return std::nullopt;
    }
    return answer;
}

} // namespace

Status decode(std::optional<char> printer, std::optional<char> offlineCause,
              std::optional<char> paper) {
    Status s;
    // Each byte that is absent or not a status byte leaves its fields false.
    if (const auto b = statusByte(printer))
        s.offline = *b & 0x08;
    if (const auto b = statusByte(offlineCause)) {
        s.coverOpen = *b & 0x04;
        s.paperOut = *b & 0x20;
        s.error = *b & 0x40;
    }
    if (const auto b = statusByte(paper)) {
        // Paper out comes from either byte: a paper byte of 0x72 sets paperOut through 0x60 and
        // leaves paperLow clear.
        s.paperOut = s.paperOut || (*b & 0x60);
        s.paperLow = *b & 0x0c;
    }
    return s;
}

QString fault(const Status &status) {
    // The first matching fault wins, in the order paper, cover, error, offline; an all-clear
    // status gives an empty text.
    if (status.paperOut)
        return QStringLiteral("缺纸，请装上纸卷后再打印");
    if (status.coverOpen)
        return QStringLiteral("的纸仓盖开着，请合上后再打印");
    if (status.error)
        return QStringLiteral("出错（切刀卡住或过热），请检查打印机后再打印");
    if (status.offline)
        return QStringLiteral("处于离线状态，请检查打印机后再打印");
    return {};
}

bool networkPrinter(const QString &deviceUri, QString *host, quint16 *port) {
    const QUrl url(deviceUri);
    if (url.scheme() != QLatin1String("socket") || url.host().isEmpty())
        return false;
    if (host)
        *host = url.host();
    if (port)
        *port = quint16(url.port(9100));
    return true;
}

Answer ask(const QString &host, quint16 port, int connectMs, int answerMs) {
    Answer answer;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &addresses.list) != 0)
        return answer;
    // Only the first address that connects is used; if its first reply is not a status byte,
    // answered stays false.
    for (const addrinfo *a = addresses.list; a; a = a->ai_next) {
        const Socket socket(connectTo(*a, connectMs));
        if (socket.fd() < 0)
            continue;
        answer.reached = true;
        const std::optional<char> printer = query(socket.fd(), 1, answerMs, &answer.hungUp);
        if (!statusByte(printer))
            return answer;
        answer.answered = true;
        bool gone = false;
        const std::optional<char> cause = query(socket.fd(), 2, answerMs, &gone);
        const std::optional<char> paper = query(socket.fd(), 4, answerMs, &gone);
        answer.status = decode(printer, cause, paper);
        return answer;
    }
    return answer;
}

} // namespace PrinterStatus
