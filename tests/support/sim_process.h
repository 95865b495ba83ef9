#pragma once
// Starts orlix-sim for a test and stops it again (POSIX, no Qt).
//
//   TempDir dir;
//   SimProcess sim({"--pty", dir.file("com1"), "--log", dir.file("sim.log")});
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   ... open sim.ptyPath() or connect to 127.0.0.1:sim.tcpPort() ...
//   sim.waitForLogLines(3, 5.0);
//
// SerialLine and RelayClient talk to it the way a program does: a raw serial port on the
// pseudo-terminal, and a TCP connection to the relay on 127.0.0.1.

#include <string>
#include <sys/types.h>
#include <vector>

// Seconds on the monotonic clock.
double monotonicSeconds();

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

class SimProcess {
  public:
    // The built orlix-sim beside the test programs.
    static std::string defaultBinary();

    // args: orlix-sim's options. Waits up to readyTimeoutSeconds for its ready line.
    explicit SimProcess(std::vector<std::string> args, std::string binary = defaultBinary(),
                        double readyTimeoutSeconds = 10.0);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; } // why it is not ok
    pid_t pid() const { return pid_; }
    const std::string& ptyPath() const { return ptyPath_; } // "" without --pty
    int tcpPort() const { return tcpPort_; }                // 0 without --tcp
    const std::string& logPath() const { return logPath_; } // the --log argument, or ""

    // The log's complete lines so far (each one JSON object).
    std::vector<std::string> logLines() const;
    // True once the log holds at least n lines; false after timeoutSeconds.
    bool waitForLogLines(std::size_t n, double timeoutSeconds) const;

    // SIGTERM, then waits up to timeoutSeconds (SIGKILL after that). Returns the exit
    // status, or -1 when it had to be killed or was not running. Idempotent.
    int stop(double timeoutSeconds = 5.0);

  private:
    bool readReadyLine(int fd, double timeoutSeconds);

    bool ok_ = false;
    std::string error_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    std::string ptyPath_;
    int tcpPort_ = 0;
    std::string logPath_;
};

// The pseudo-terminal opened as a raw serial port (38400 8N1, no flow control).
class SerialLine {
  public:
    explicit SerialLine(const std::string& path);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool write(const std::string& bytes);
    // n bytes, or false after timeoutSeconds (what did come is in *out).
    bool readBytes(std::size_t n, std::string* out, double timeoutSeconds);
    // Every byte up to and including the next 0x01.
    bool readFrame(std::string* out, double timeoutSeconds);

  private:
    bool readByte(char* byte, double deadline);

    int fd_ = -1;
    std::string pending_; // read from the line but not yet handed out
};

// A connection to the relay at 127.0.0.1:port.
class RelayClient {
  public:
    explicit RelayClient(int port);
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // One relay message: its type byte, 4 hex digits of length, the payload.
    bool readMessage(std::string* out, double timeoutSeconds);

  private:
    bool readExactly(std::size_t n, std::string* out, double deadline);

    int fd_ = -1;
};

// Frames built by hand, apart from the program's and the simulator's own codecs.
// Command text: dest, src, tag, code as 2 hex digits each, the fields, the xor as 2 digits.
std::string commandText(int dest, int src, int tag, int code, const std::string& fields = "");
// The command's bytes on the serial line: FF FF 00 text 01.
std::string lineCommand(const std::string& text);

struct ReplyText {
    int dest = -1, src = -1, tag = -1, status = -1;
    std::string fields;      // between the status and the checksum
    bool checksumOk = false; // the last two digits are the xor of everything before them
};
// text: a reply's characters between 00 and 01 (or a relay "b" message's payload).
bool splitReply(const std::string& text, ReplyText* out);
// A reply frame off the line: skips bytes up to the 00, drops the 01.
bool splitLineReply(const std::string& bytes, ReplyText* out);
