#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Receives every chunk of bytes that arrives on the tower's serial port, unparsed and unframed.
// `size` is at least 1; `tag` is the tag of the command sent last (-1: none outstanding).
class ICommsModuleResponseHandler
{
public:
    virtual ~ICommsModuleResponseHandler() = default;
    virtual void handleResponse(const char* data, int size, qint32 tag) = 0;
};

// Where the serial console shows the traffic; implemented by the console window.
class ICommsConsole
{
public:
    virtual ~ICommsConsole() = default;
    virtual bool isConsoleVisible() const = 0;
    virtual void AddLine(const QString& text) = 0;
};

// The one serial port through which the program talks to a tower: 9600 baud 8N1, no flow
// control, DTR raised, exclusive; opened and closed through the shared serial line opener.
// Received bytes are read as soon as the descriptor is readable (no timer runs while the port
// is idle), in pieces of at most kMaxReadBytes, and each piece is handed on with the tag of the
// last command. Everything here runs on the UI thread that owns the module; nothing is
// thread-safe.
class TCommsModule : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxReadBytes = 2048;
    // Pieces read per wake-up before going back to the event loop, so that a flood of input
    // cannot starve the UI; the notifier wakes the module again for the rest.
    static constexpr int kMaxPiecesPerWake = 16;
    static constexpr int kDefaultWriteTimeoutMs = 4000;
    static inline const QString SerialDebugLogging = QStringLiteral("SerialDebugLogging");

    // `handler` is not owned and may be null; it must outlive the module or be replaced first.
    explicit TCommsModule(ICommsModuleResponseHandler* handler, QObject* parent = nullptr);
    ~TCommsModule() override;

    // Opens COM port `portNumber` (closing an open port first); true when the port is open.
    bool connectToDevice(int portNumber);
    // Opens a port by name: "COM<n>" or a device path.
    bool connectToDevice(const QString& portName);
    // Closes the port if open and forgets the tag.
    void disconnectFromDevice();
    bool isConnected() const { return m_fd >= 0; }

    // Writes all of `text` (callers end commands with a carriage return). The tag is stored
    // before the write, whether or not the write succeeds. True when every byte was written.
    // A text that is more than one line, that is, holds a control character other than one
    // carriage return at its end, is refused and nothing is written: such a text could carry a
    // second command.
    bool sendString(const QString& text, qint32 tag);
    static bool isOneCommandLine(const QString& text);
    void resetTag() { currentTag = -1; }
    // Makes `tag` current again without sending: the tower manager goes back to a command whose
    // answer still waits once another command's answer has come.
    void setTag(qint32 tag) { currentTag = tag; }
    qint32 tag() const { return currentTag; }
    // How many sends there have been so far; tells whether anything was sent since a given moment.
    quint64 sendCount() const { return m_sendCount; }

    void setResponseHandler(ICommsModuleResponseHandler* handler) { responseHandler = handler; }
    // The serial console (not owned; null to detach).
    void setConsole(ICommsConsole* console) { m_console = console; }

    // A send gives up when this long passes without any byte being written.
    void setWriteTimeoutMs(int ms) { m_writeTimeoutMs = ms; }
    int writeTimeoutMs() const { return m_writeTimeoutMs; }

    // One received chunk: to the console, the log and the response handler.
    void commReceiveData(const QByteArray& data);

    // The serial line's 8-bit text (Windows-1252; unmappable characters become '?').
    static QByteArray toAnsi(const QString& text);
    static QString fromAnsi(const QByteArray& bytes);

private:
    bool openDevice(const QString& label, const QString& devicePath);
    void closePort();
    void readAvailable();
    // The descriptor hung up or failed: stop the wake-ups, which would otherwise never end.
    void stopReading();
    bool writeAll(const QByteArray& bytes);

    int m_fd = -1;
    // Counts the opens, so that a read loop sees when its handler closed or reopened the port.
    quint64 m_openCount = 0;
    QSocketNotifier* m_readNotifier = nullptr;
    int m_readDepth = 0; // > 0 while a read loop runs (it may call back into closePort)
    qint32 currentTag = -1;
    quint64 m_sendCount = 0;
    ICommsModuleResponseHandler* responseHandler = nullptr;
    ICommsConsole* m_console = nullptr;
    int m_writeTimeoutMs = kDefaultWriteTimeoutMs;
};
