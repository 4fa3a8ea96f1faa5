#pragma once
// Serial ports through termios. A port "handle" is a file descriptor (-1 for none). Every wait is
// measured with poll(); a read or write also ends at once, failing, when cancelFd (an eventfd, or -1
// for none) becomes readable, which is how a stopped session gets its blocked read back.

// Opens the port (a COM name such as "COM5", or a device path) through the shared serial line
// opener (SerialLine.h): exclusively, raw bytes at the baud rate with 8N1, or 7E1 when line begins
// with "E71", no flow control, DTR raised, and whatever waited on the line discarded. Only the
// rates of serialBaudSupported are taken. -1 on failure (logged).
int OpenSerialPort(const char* name, int baud, const char* line);

// Gives up the port's exclusive hold and closes it when the handle is set.
void CloseSerialPort(int handle);

// Checks that the handle is an open port. The time-outs themselves are passed with every read and
// write, so nothing is stored. 0, or -1 (logged).
int SetSerialTimeouts(int handle, int readTimeoutMs, int writeTimeoutMs);

// Reads count bytes; gives up when timeoutMs (0: no limit) has passed in all. Returns the bytes
// read (fewer on a time-out, logged), or -1 on failure.
int ReadSerialPort(int handle, void* buffer, int count, int timeoutMs, int cancelFd = -1);

// Writes count bytes within timeoutMs (0: no limit). Returns the bytes written, or -1 on failure.
int WriteSerialPort(int handle, const void* bytes, int count, int timeoutMs, int cancelFd = -1);

// The baud rates a port may be opened with.
bool serialBaudSupported(int baud);
