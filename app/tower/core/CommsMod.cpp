#include "CommsMod.h"

#include "Logger.h"
#include "PortNames.h"
#include "SerialLine.h"

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <exception>
#include <poll.h>
#include <unistd.h>

namespace {

// Windows-1252 at 0x80..0x9F; 0 marks the five unassigned bytes (shown as U+FFFD).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The line as the tower needs it: 9600 baud 8N1 without flow control, DTR raised (the tower
// takes it as "a program is listening"), RTS held off, whatever waited before the open purged.
podeska::SerialLineSettings towerLineSettings()
{
    podeska::SerialLineSettings settings;
    settings.baud = 9600;
    settings.framing = podeska::SerialFraming::EightNoneOne;
    settings.raiseDtr = true;
    settings.lowerRts = true;
    settings.purge = true;
    return settings;
}

} // namespace

TCommsModule::TCommsModule(ICommsModuleResponseHandler* handler, QObject* parent)
    : QObject(parent), responseHandler(handler)
{
    TLogger::registerLogType(SerialDebugLogging,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Serial Communications")), false);
}

TCommsModule::~TCommsModule()
{
    closePort();
}

bool TCommsModule::connectToDevice(int portNumber)
{
    return openDevice(QString::number(portNumber),
                      QString::fromStdString(podeska::comPortDevicePath(portNumber)));
}

bool TCommsModule::connectToDevice(const QString& portName)
{
    return openDevice(portName,
                      QString::fromStdString(podeska::resolveSerialPortName(portName.toStdString())));
}

bool TCommsModule::openDevice(const QString& label, const QString& devicePath)
{
    try {
        closePort();
        TLogger::debug(SerialDebugLogging, QStringLiteral("Serial connecting to port: ") + label);

        const std::string path = devicePath.toLocal8Bit().toStdString();
        // The opener takes the lock and the exclusive mode (TIOCEXCL), so neither the firmware
        // library nor a second program instance gets in while the port is open.
        const podeska::SerialLineOpen line =
            path.empty() ? podeska::SerialLineOpen{} : podeska::openSerialLine(path, towerLineSettings());
        if (!line.ok()) {
            // A port number or name that maps to no device path at all reads as "no such device".
            const std::string reason = path.empty() ? podeska::systemErrorText(ENODEV) : line.error.text;
            TLogger::error(QStringLiteral("Cannot open serial port. Windows Last Error: ") +
                           QString::fromLocal8Bit(reason.c_str()));
            return false;
        }
        m_fd = line.fd;
        ++m_openCount;
        m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &TCommsModule::readAvailable);
        TLogger::debug(SerialDebugLogging, QStringLiteral("Serial connected"));
        return true;
    } catch (const std::exception& ex) {
        TLogger::debug(SerialDebugLogging,
                       QStringLiteral("Exception connectToDevice: ") + QString::fromLocal8Bit(ex.what()));
        return false;
    }
}

void TCommsModule::disconnectFromDevice()
{
    closePort();
    currentTag = -1;
}

void TCommsModule::closePort()
{
    if (m_readNotifier) {
        // Unregistered before the descriptor is closed. Inside the notifier's own activation (a
        // handler closing the port) it is deleted once control is back in the event loop.
        m_readNotifier->setEnabled(false);
        if (m_readDepth > 0)
            m_readNotifier->deleteLater();
        else
            delete m_readNotifier;
        m_readNotifier = nullptr;
    }
    if (m_fd >= 0) {
        // Clears the exclusive mode before closing: it belongs to the tty and would outlive this
        // descriptor while another one (a simulator's, say) keeps the tty open, keeping out the
        // next opener, such as the firmware library.
        (void)podeska::closeSerialLine(m_fd);
        m_fd = -1;
    }
}

void TCommsModule::readAvailable()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    const quint64 opening = m_openCount;
    ++m_readDepth;
    for (int piece = 0; piece < kMaxPiecesPerWake; ++piece) {
        char buffer[kMaxReadBytes];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                stopReading();
            break;
        }
        if (n == 0) {
            // With VMIN and VTIME at 0 a read of nothing means "nothing buffered" as well as
            // "hung up"; only the descriptor's state tells them apart.
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
                stopReading();
            break;
        }
        commReceiveData(QByteArray(buffer, static_cast<qsizetype>(n)));
        // The handler may have closed or reopened the port.
        if (m_fd != fd || m_openCount != opening)
            break;
    }
    --m_readDepth;
}

void TCommsModule::stopReading()
{
    // Like any failed read, this is not logged; the port stays open until it is closed.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
}

void TCommsModule::commReceiveData(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    if (m_console && m_console->isConsoleVisible())
        m_console->AddLine(fromAnsi(data));
    if (TLogger::isEnabled(SerialDebugLogging))
        TLogger::debugWithControlChars(SerialDebugLogging, QStringLiteral("Serial Recv: ") + fromAnsi(data));
    if (responseHandler)
        responseHandler->handleResponse(data.constData(), static_cast<int>(data.size()), currentTag);
}

bool TCommsModule::isOneCommandLine(const QString& text)
{
    const qsizetype end = text.endsWith(QLatin1Char('\r')) ? text.size() - 1 : text.size();
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}

bool TCommsModule::sendString(const QString& text, qint32 tag)
{
    if (!isOneCommandLine(text)) {
        TLogger::error(QStringLiteral("Serial data refused, it holds a control character: ") +
                       TLogger::escapeControlChars(text));
        return false;
    }
    TLogger::debugWithControlChars(SerialDebugLogging, QStringLiteral("Serial Send: ") + text);
    currentTag = tag;
    ++m_sendCount;
    if (m_console && m_console->isConsoleVisible())
        m_console->AddLine(QStringLiteral("\r<Command>: ") + text);

    const bool ok = m_fd >= 0 && writeAll(toAnsi(text));
    if (ok)
        TLogger::debug(SerialDebugLogging, QStringLiteral("Serial Sent: ") + QString::number(tag));
    else
        TLogger::error(QStringLiteral("Serial data could not be sent. Tag: ") + QString::number(tag));
    return ok;
}

bool TCommsModule::writeAll(const QByteArray& bytes)
{
    using Clock = std::chrono::steady_clock;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    auto lastProgress = Clock::now();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= n;
            lastProgress = Clock::now();
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress).count();
        if (waited >= m_writeTimeoutMs)
            return false;
        pollfd pfd{m_fd, POLLOUT, 0};
        if (::poll(&pfd, 1, static_cast<int>(m_writeTimeoutMs - waited)) < 0 && errno != EINTR)
            return false;
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}

QByteArray TCommsModule::toAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            for (int i = 0; i < 32; ++i) {
                if (kCp1252High[i] == u) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        out.append(byte);
    }
    return out;
}

QString TCommsModule::fromAnsi(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            out.append(QChar(kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : char16_t(0xFFFD)));
        else
            out.append(QChar(char16_t(b)));
    }
    return out;
}
