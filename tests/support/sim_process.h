#pragma once
// orlix-sim started for a test and stopped again (POSIX, no Qt), on the kit's Program.
//
//   TempDir dir;
//   SimProcess sim({"--pty", dir.file("com1"), "--log", dir.file("sim.log")});
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   ... open sim.ptyPath() or connect to 127.0.0.1:sim.tcpPort() ...
//   sim.waitForLogLines(3, 5.0);
//
// SerialLine and RelayClient talk to it the way a program does: a raw serial port on the
// pseudo-terminal, and a TCP connection to the relay on 127.0.0.1.

#include "support/frames.h"
#include "support/program.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class SimProcess {
  public:
    // args: orlix-sim's options. Waits up to readyTimeoutSeconds for its ready line.
    explicit SimProcess(std::vector<std::string> args, double readyTimeoutSeconds = 10.0);
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; } // why it is not ok
    pid_t pid() const { return program_->pid(); }
    const std::string& ptyPath() const { return ptyPath_; } // "" without --pty
    int tcpPort() const { return tcpPort_; }                // 0 without --tcp
    const std::string& logPath() const { return logPath_; } // the --log argument, or ""

    // The log's complete lines so far (each one JSON object).
    std::vector<std::string> logLines() const;
    // True once the log holds at least n lines; false after timeoutSeconds.
    bool waitForLogLines(std::size_t n, double timeoutSeconds) const;

    // SIGTERM, then waits up to timeoutSeconds (SIGKILL after that). Returns the status
    // as Program::stop() gives it. Idempotent.
    int stop(double timeoutSeconds = 5.0) { return program_->stop(timeoutSeconds); }

  private:
    bool readReadyLine(double timeoutSeconds);

    std::unique_ptr<Program> program_;
    bool ok_ = false;
    std::string error_;
    std::string ptyPath_;
    int tcpPort_ = 0;
    std::string logPath_;
};

// The serial numbers of the pump modules orlix-sim carries with these options, in order
// (its --list-serials lines).
std::vector<std::string> ListSerials(std::vector<std::string> options);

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
