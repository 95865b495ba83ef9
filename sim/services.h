#pragma once
// The instrument services beside identification and parameters: the binary frame (password,
// NOP, I/O cells), the restart code, subordinate devices and the firmware upgrade loader.
// Every instrument of the network has them, each with its own state.
//
// Binary request (text between 00 and 01):  addr | code | data | 0x80 + size of text
// Binary answer:                             addr | reply data | 0x82 + 2 count, or 82

#include "codec.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sim {

// Statuses of the loader and the subordinate devices.
enum ServiceStatus {
    StatusLoaderClosed = 0x05, // a buffer command before the L2 loader was started
    StatusOutOfRange = 0x06,   // beyond the loader's buffer, or no such subordinate device
};

struct ServiceOptions {
    std::vector<std::string> subdevices; // ADDR:COUNT
    int restartCode = 0x01;              // Power On Reset
    std::string flashDump;               // file that receives the FLASH image after each write
    int flashUnit = 1;                   // bytes per step of the 16-bit FLASH address
    int loaderBuffer = 256;              // bytes in the loader's FLASH buffer
};

void AddServiceOptions(CLI::App& app, ServiceOptions& options);

// A decoded binary request; code -1 when the text is no binary frame.
struct BinaryRequest {
    int address = -1;
    int code = -1;
    std::string data;
};
// The text is a binary frame: its last byte is its own length byte and the code is one of
// 0x44..0x48 (a text frame ends in a hex digit).
bool parseBinaryRequest(const std::string& text, BinaryRequest* req);

class Services {
  public:
    bool configure(const ServiceOptions& options, std::string* error);
    // The text-frame codes answered here.
    static bool answers(int code);
    // A text-frame command: the status, with the reply fields in *fields. For 0x0C the
    // loader's answer is no frame: *raw is set and *fields is the text to send as it is.
    int answer(const Request& req, std::string* fields, bool* raw);
    // A binary command to an instrument of the network: the answer text, or none.
    std::optional<std::string> answerBinary(const BinaryRequest& req);

  private:
    struct State {
        std::vector<uint8_t> cells = std::vector<uint8_t>(65536, 0);
        bool passwordGiven = false;
        int subdevices = 0;
        bool loaderOpen = false;
        std::vector<uint8_t> buffer;
        std::vector<bool> filled;
    };
    State& state(int address);
    int answerLoader(State& s, const Request& req);
    int fillBuffer(State& s, const std::string& fields);
    int commitBuffer(State& s, const std::string& fields);
    int subdeviceInfo(int address, const State& s, const std::string& fields, std::string* out);
    std::optional<std::string> readCells(State& s, const BinaryRequest& req);
    std::optional<std::string> writeCells(State& s, const BinaryRequest& req);
    void dumpFlash();

    ServiceOptions options_;
    std::map<int, int> subdevices_; // address -> count, from the options
    std::map<int, State> states_;
    std::vector<uint8_t> flash_; // the FLASH image the loaders wrote (0xFF where unwritten)
};

} // namespace sim
